// The outline-only rounded button for secondary actions: outline and label change
// colour together while the pointer is over it. Always runs its command on press.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

#include "base/constants.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo {

class OutlineButton : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QColor color = qcolor(DIM);
    QColor hover_color = qcolor(TEXT);
    QFont font = ui_font(10);
    int width = 90;
    int height = 38;
    int radius = 10;
    QColor parent_bg = qcolor(BG);
  };

  OutlineButton(QWidget* parent, const QString& text, std::function<void()> command, const Options& options);
  OutlineButton(QWidget* parent, const QString& text, std::function<void()> command)
      : OutlineButton(parent, text, std::move(command), Options{}) {}

  QString text() const { return _text; }
  QColor current_color() const { return _current; }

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
  std::function<void()> _cmd;
  QColor _color;
  QColor _hov;
  int _r;
  int _bw;
  int _bh;
  QColor _parent_bg;
  QFont _font;
  QString _text;
  QColor _current;  // outline and label colour now
};

}  // namespace vellumo
