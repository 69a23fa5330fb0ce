// Helpers of the GUI tests: answering modal dialogs from inside their event loop,
// pointer events for the drawn controls, converters with scripted behaviour, and an
// App whose notifications are recorded instead of shown.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.hpp"
#include "app/root_window.hpp"
#include "converter/converter.hpp"

namespace vellumo::test {

// Writes the pictures of `./dev screenshots` into `folder`; 0 on success.
int write_screenshots(const std::string& folder);

// Runs `act` on the next modal dialog that is not `except`, once it is open.
inline void on_next_dialog(std::function<void(QDialog*)> act, QWidget* except = nullptr) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act, except] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog == except || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

// Waits, processing events, until `done` holds or about ten seconds have passed.
inline bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(5);
  return done();
}

inline void press(QWidget* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at); }
inline void press(QWidget* w) { press(w, w->rect().center()); }

inline void enter(QWidget* w, QPointF at = {1, 1}) {
  QEnterEvent e(at, w->mapToGlobal(at), w->mapToGlobal(at));
  QApplication::sendEvent(w, &e);
}

inline void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

inline QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

// Writes "# {file name}" for every source; fails for names containing "bad", and
// waits while `hold` is set.
class ScriptedConverter final : public Converter {
 public:
  explicit ScriptedConverter(std::atomic<bool>* hold = nullptr) : hold_(hold) {}
  std::string convert(const std::string& path, const ConverterOptions&) override {
    while (hold_ && hold_->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (path.find("bad") != std::string::npos) throw ConversionError("scripted failure");
    return "# " + path.substr(path.find_last_of('/') + 1) + "\n";
  }

 private:
  std::atomic<bool>* hold_;
};

struct Notice {
  std::string title;
  std::string message;
  std::string kind;
};

// An App whose notifications are recorded and whose questions get scripted answers.
class RecordingApp : public App {
 public:
  explicit RecordingApp(RootWindow* root, std::atomic<bool>* hold = nullptr)
      : RecordingApp(root, [hold] { return std::make_unique<ScriptedConverter>(hold); }) {}
  RecordingApp(RootWindow* root, const ConverterFactory& make_converter) : App(root, make_converter) {
    _quit = [this] { ++quits; };
  }
  void _notify(const QString& title, const QString& message, std::string_view kind, QWidget*) override {
    notices.push_back({title.toStdString(), message.toStdString(), std::string(kind)});
  }
  bool _confirm(const QString& title, const QString&, QWidget*) override {
    questions.push_back(title.toStdString());
    return answer;
  }
  std::vector<Notice> notices;
  std::vector<std::string> questions;
  bool answer = false;
  int quits = 0;
};

}  // namespace vellumo::test
