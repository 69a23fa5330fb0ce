#include "widgets/rounded_button.hpp"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/command_guard.hpp"
#include "widgets/keyboard_use.hpp"
#include "widgets/rounded_outline.hpp"

namespace vellumo {

void draw_button_label(QPainter& painter, const QWidget& widget, const QFont& font, const QColor& color,
                       const QString& text) {
  const QFontMetricsF metrics(font);
  // The label's anchor: each half rounded down to a whole pixel.
  const int cx = widget.width() / 2;
  const int cy = widget.height() / 2;
  const QPointF centre(cx, cy);
  const double w = metrics.horizontalAdvance(text);
  const double top = centre.y() - metrics.height() / 2;
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QPointF(centre.x() - w / 2, top + metrics.ascent()), text);
}

RoundedButton::RoundedButton(QWidget* parent, const QString& text, std::function<void()> command,
                             const Options& options)
    : QWidget(parent),
      _cmd(std::move(command)),
      _bg(options.bg_color),
      _hov(options.hover_color),
      _r(options.radius),
      _bw(options.width),
      _bh(options.height),
      _fg(options.fg_color),
      _parent_bg(options.parent_bg),
      _font(options.font),
      _text(text),
      _fill(_bg),
      _label(_fg) {
  setFixedSize(_bw, _bh);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches it; a press runs it without taking the focus from a field being typed in.
  setFocusPolicy(Qt::TabFocus);
}

void RoundedButton::set_state(std::string_view state) {
  _dis = state == "disabled";
  // Tab passes over a disabled button, as it does over a disabled control.
  setFocusPolicy(_dis ? Qt::NoFocus : Qt::TabFocus);
  if (_dis && hasFocus()) clearFocus();
  _set_color(_dis ? qcolor(BORDER) : _bg);
  _label = _dis ? qcolor(DIM) : _fg;
  update();
}

void RoundedButton::set_text(const QString& text) {
  _text = text;
  update();
}

void RoundedButton::_set_color(const QColor& color) {
  _fill = color;
  update();
}

void RoundedButton::_on_enter() {
  if (!_dis) _set_color(_hov);
}

void RoundedButton::_on_leave() {
  if (!_dis) _set_color(_bg);
}

void RoundedButton::_on_click() {
  if (!_dis) run_guarded(_cmd);
}

void RoundedButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _parent_bg);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillPath(smoothed_polygon(button_outline_points(_bw, _bh, _r)), _fill);
  draw_button_label(painter, *this, _font, _label, _text);
}

// The whole button, label included, is one hover region: the colours hold until the
// pointer leaves the button.
void RoundedButton::enterEvent(QEnterEvent*) { _on_enter(); }
void RoundedButton::leaveEvent(QEvent*) {
  if (!shows_keyboard_focus(this)) _on_leave();
}

void RoundedButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _on_click();
}

void RoundedButton::keyPressEvent(QKeyEvent* event) {
  if (!is_activation_key(event)) return QWidget::keyPressEvent(event);
  _on_click();
}

// Focus that the keyboard brought shows as the pointer's look.
void RoundedButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (shows_keyboard_focus(this)) _on_enter();
}

void RoundedButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (!underMouse()) _on_leave();
}

}  // namespace vellumo
