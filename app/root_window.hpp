// The top-level window the main window is built into. A close request from the window
// manager is handed to whoever owns the window instead of closing it.
#pragma once

#include <QWidget>
#include <functional>

namespace vellumo {

class RootWindow : public QWidget {
  Q_OBJECT

 public:
  explicit RootWindow(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void()> on_close_request;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace vellumo
