#include "widgets/keyboard_use.hpp"

#include <QKeyEvent>
#include <QWidget>

namespace vellumo {

bool is_activation_key(const QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  return !event->isAutoRepeat() && modifiers == Qt::NoModifier &&
         (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

bool shows_keyboard_focus(const QWidget* widget) {
  return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace vellumo
