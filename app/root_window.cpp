#include "app/root_window.hpp"

#include <QCloseEvent>

namespace vellumo {

void RootWindow::closeEvent(QCloseEvent* event) {
  if (!on_close_request) return QWidget::closeEvent(event);
  // The owner decides; the window itself stays until the event loop ends.
  event->ignore();
  on_close_request();
}

}  // namespace vellumo
