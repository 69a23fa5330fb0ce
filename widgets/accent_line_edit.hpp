// A flat single-line entry field whose insertion cursor is drawn in its own colour
// (Qt would draw it in the text colour).
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QTimer>

namespace vellumo {

class AccentLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  AccentLineEdit(QWidget* parent, const QColor& text, const QColor& background, const QColor& disabled_text,
                 const QColor& cursor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QColor _cursor;
  QTimer _blink;
  bool _cursor_shown = true;
};

}  // namespace vellumo
