// The filled rounded button: a label centred on a rounded shape whose fill changes
// while the pointer is over it; it can be disabled and relabelled. Runs its command on press.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

#include "base/constants.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo {

class RoundedButton : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QColor bg_color = qcolor(SURF);
    QColor fg_color = qcolor(TEXT);
    QColor hover_color = qcolor(BORDER);
    QFont font = ui_font(10);
    int width = 160;
    int height = 38;
    int radius = 10;
    QColor parent_bg = qcolor(BG);
  };

  RoundedButton(QWidget* parent, const QString& text, std::function<void()> command, const Options& options);
  RoundedButton(QWidget* parent, const QString& text, std::function<void()> command)
      : RoundedButton(parent, text, std::move(command), Options{}) {}

  // "disabled" disables the button; any other state enables it.
  void set_state(std::string_view state);
  void set_text(const QString& text);

  QString text() const { return _text; }
  QColor fill() const { return _fill; }
  QColor label_color() const { return _label; }
  bool disabled() const { return _dis; }

  void _on_enter();
  void _on_leave();
  void _on_click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void _set_color(const QColor& color);

  std::function<void()> _cmd;
  QColor _bg;
  QColor _hov;
  int _r;
  int _bw;
  int _bh;
  QColor _fg;
  bool _dis = false;
  QColor _parent_bg;
  QFont _font;
  QString _text;
  QColor _fill;   // current fill of the shape
  QColor _label;  // current label colour
};

// Draws `text` centred on the point (w / 2, h / 2), both halves rounded down.
void draw_button_label(QPainter& painter, const QWidget& widget, const QFont& font, const QColor& color,
                       const QString& text);

}  // namespace vellumo
