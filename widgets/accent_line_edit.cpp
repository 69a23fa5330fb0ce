/*
 * Gives a single-line field an insertion cursor of its own colour. A proxy style shared by the
 * fields makes the toolkit's cursor zero wide, and painting lays a one-pixel bar over the finished
 * field. A timer flips the visibility flag and requests a repaint; gaining focus starts it and
 * losing focus stops it.
 */
#include "widgets/accent_line_edit.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>

namespace vellumo {
namespace {

// The toolkit's own cursor is made zero wide; the field draws its own.
class NoCaretStyle : public QProxyStyle {
 public:
  NoCaretStyle() : QProxyStyle("Fusion") {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* no_caret_style() {
  // One instance serves all fields, since setStyle does not take ownership of the style.
  static NoCaretStyle* style = new NoCaretStyle;  // lives as long as the process
  return style;
}

}  // namespace

AccentLineEdit::AccentLineEdit(QWidget* parent, const QColor& text, const QColor& background,
                               const QColor& disabled_text, const QColor& cursor)
    : QLineEdit(parent), _cursor(cursor) {
  setStyle(no_caret_style());
  setFrame(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, background);
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::Disabled, QPalette::Base, background);
  pal.setColor(QPalette::Disabled, QPalette::Text, disabled_text);
  setPalette(pal);
  setTextMargins(2, 1, 2, 1);
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // Each timeout flips the cursor once, so a full flash of 1000 ms needs an interval of 500. A
  // flash time of zero or less also gives 500.
  _blink.setInterval(flash > 0 ? flash / 2 : 500);
  connect(&_blink, &QTimer::timeout, this, [this] {
    _cursor_shown = !_cursor_shown;
    update();
  });
}

void AccentLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Shown at once, whatever phase the last blink stopped in.
  _cursor_shown = true;
  _blink.start();
}

void AccentLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  _blink.stop();
  update();
}

void AccentLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!hasFocus() || !isEnabled() || !_cursor_shown || isReadOnly()) return;
  const QRect caret = cursorRect();
  QPainter painter(this);
  // cursorRect is wider than the cursor itself, so the bar goes in its middle column.
  painter.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()), _cursor);
}

}  // namespace vellumo
