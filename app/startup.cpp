#include "app/startup.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "app/root_window.hpp"
#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "build_settings.hpp"
#include "conversion/batch_job.hpp"
#include "platform/platform.hpp"

namespace vellumo {
namespace {

// Keeps an error inside one event handler from escaping into the toolkit.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      qWarning("event handler failed: %s", e.what());
    } catch (...) {
      qWarning("event handler failed");
    }
    return false;
  }
};

QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::string _process_identity() {
  return fmt::format("{}.{}.{}", PRODUCT_PUBLISHER, PRODUCT_SHORT, PRODUCT_VERSION);
}

void _prepare_toolkit(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  // Wayland and X11 shells match a window to its desktop entry (icon, name) by this name.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(build_settings::DESKTOP_ENTRY));
  app.setQuitOnLastWindowClosed(false);
}

int _run_main_window(const ConverterFactory& make_converter) {
  try {
    RootWindow root;
    App app(&root, make_converter);
    root.show();
    const int status = QApplication::exec();
    if (App::_batches_alive() > 0) {
      // A batch is still writing: end here, without tearing down what its worker uses.
      // Every output is complete or absent (at most a ".part" file stays).
      std::fflush(nullptr);
      std::_Exit(status);
    }
    return status;
  } catch (...) {
    _log("FATAL: " + _trace("start-up"));
    try {
      QMessageBox::critical(nullptr, qstr(fmt::format("{} Error", PRODUCT_NAME)),
                            qstr(fmt::format("A fatal error occurred and Vellumo has to close.\n"
                                             "Details were written to the error log ({}).",
                                             LOG)));
    } catch (...) {
      // Nothing more can be told; the log line is written.
    }
    return 1;
  }
}

namespace {

// What the toolkit said while it started, for the log entry should it give up.
std::string& start_messages() {
  static std::string messages;
  return messages;
}
QtMessageHandler toolkit_handler = nullptr;

// The toolkit ends the process on its own (abort) when no platform plugin starts, as
// without a display, before any handler of ours could run: log it and tell the terminal.
void on_toolkit_start_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    start_messages() += message.toStdString() + "\n";
    if (toolkit_handler) toolkit_handler(type, context, message);
    return;
  }
  _log("FATAL: " + _toolkit_start_failure(start_messages() + message.toStdString()));
  std::fputs(fmt::format("{} cannot open its window: no usable display was found (the window system could "
                         "not be reached).\nDetails were written to the error log ({}).\n",
                         PRODUCT_NAME, LOG)
                 .c_str(),
             stderr);
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

std::string _toolkit_start_failure(const std::string& messages) {
  std::string text = "the GUI toolkit could not start (no usable display):\n";
  for (char c : messages)
    if (c != '\r') text += c;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int run_application(int argc, char** argv) {
  platform::set_app_identity(_process_identity());
  toolkit_handler = qInstallMessageHandler(on_toolkit_start_message);
  GuardedApplication qt(argc, argv);
  qInstallMessageHandler(toolkit_handler);
  start_messages().clear();
  _prepare_toolkit(qt);
  HAS_DND = true;  // Qt delivers file drops on every platform it runs on
  return _run_main_window();
}

}  // namespace vellumo
