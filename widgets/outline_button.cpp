#include "widgets/outline_button.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include "widgets/command_guard.hpp"
#include "widgets/keyboard_use.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/rounded_outline.hpp"

namespace vellumo {

OutlineButton::OutlineButton(QWidget* parent, const QString& text, std::function<void()> command,
                             const Options& options)
    : QWidget(parent),
      _cmd(std::move(command)),
      _color(options.color),
      _hov(options.hover_color),
      _r(options.radius),
      _bw(options.width),
      _bh(options.height),
      _parent_bg(options.parent_bg),
      _font(options.font),
      _text(text),
      _current(_color) {
  setFixedSize(_bw, _bh);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches it; a press runs it without taking the focus from a field being typed in.
  setFocusPolicy(Qt::TabFocus);
}

void OutlineButton::_on_enter() {
  _current = _hov;
  update();
}

void OutlineButton::_on_leave() {
  _current = _color;
  update();
}

void OutlineButton::_on_click() { run_guarded(_cmd); }

void OutlineButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _parent_bg);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QPen pen(_current, 1.5);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(smoothed_polygon(button_outline_points(_bw, _bh, _r)));
  draw_button_label(painter, *this, _font, _current, _text);
}

// One hover region for the whole button, label included.
void OutlineButton::enterEvent(QEnterEvent*) { _on_enter(); }
void OutlineButton::leaveEvent(QEvent*) {
  if (!shows_keyboard_focus(this)) _on_leave();
}

void OutlineButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _on_click();
}

void OutlineButton::keyPressEvent(QKeyEvent* event) {
  if (!is_activation_key(event)) return QWidget::keyPressEvent(event);
  _on_click();
}

// Focus that the keyboard brought shows as the pointer's look.
void OutlineButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (shows_keyboard_focus(this)) _on_enter();
}

void OutlineButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (!underMouse()) _on_leave();
}

}  // namespace vellumo
