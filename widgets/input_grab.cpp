#include "widgets/input_grab.hpp"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <algorithm>

namespace vellumo {
namespace {

bool is_input(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputGrab::InputGrab(QWidget* window) : QObject(window) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible()) blocked_.emplace_back(w);
  qApp->installEventFilter(this);
}

InputGrab::~InputGrab() {
  if (qApp) qApp->removeEventFilter(this);
}

bool InputGrab::blocks(const QObject* target) const {
  // Input reaches a window's native window first and then its widgets: either is held.
  const QWidget* widget_top =
      target->isWidgetType() ? static_cast<const QWidget*>(target)->window() : nullptr;
  const auto* window = qobject_cast<const QWindow*>(target);
  if (!widget_top && !window) return false;
  return std::any_of(blocked_.begin(), blocked_.end(), [&](const QPointer<QWidget>& w) {
    return w && (w == widget_top || (window && w->windowHandle() == window));
  });
}

bool InputGrab::eventFilter(QObject* watched, QEvent* event) {
  return is_input(event->type()) && blocks(watched);
}

}  // namespace vellumo
