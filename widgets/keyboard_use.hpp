// Keyboard use of the drawn controls: Tab reaches them, Space or Enter runs them, and
// while the keyboard put the focus on one it looks as if the pointer were over it (the
// window's look has no focus rings).
#pragma once

class QKeyEvent;
class QWidget;

namespace vellumo {

// Space, Return or Enter without a modifier, and not a key held down.
bool is_activation_key(const QKeyEvent* event);

// The widget has the focus, and the last focus change in its window came from the keyboard.
bool shows_keyboard_focus(const QWidget* widget);

}  // namespace vellumo
