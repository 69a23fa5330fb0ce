#include "app/startup.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <fmt/format.h>

#include "app/constants.hpp"
#include "app/error_log.hpp"
#include "app/root_window.hpp"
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

int run_application(int argc, char** argv) {
  platform::set_app_identity(_process_identity());
  GuardedApplication qt(argc, argv);
  _prepare_toolkit(qt);
  HAS_DND = true;  // Qt delivers file drops on every platform it runs on
  return _run_main_window();
}

}  // namespace vellumo
