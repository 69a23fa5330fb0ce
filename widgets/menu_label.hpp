// One label of the drawn menu strip: SURF under the pointer, and a press pops up its
// menu at the label's bottom-left corner (the strip is drawn, not a native menu bar).
// Tab reaches it too, and Space, Enter or the down arrow pop its menu up.
#pragma once

#include <QLabel>
#include <functional>

class QAction;
class QMenu;

namespace vellumo {

class MenuLabel : public QLabel {
  Q_OBJECT

 public:
  MenuLabel(QWidget* parent, const QString& text, QMenu* menu);
  QMenu* menu() const { return _menu; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void _set_background(const QColor& color);
  void _pop_up();
  QMenu* _menu;
};

// Adds an entry whose command runs once the menu has closed and its label has gone back
// to MENU_BAR, not inside the menu's own event loop (a dialog it opens would otherwise
// find the menu still open underneath).
QAction* add_menu_command(QMenu* menu, const QString& text, std::function<void()> command);

// A pop-up menu in the palette: CARD, TEXT, highlighted entry SURF with ACCENT text.
QMenu* make_styled_menu(QWidget* parent);

}  // namespace vellumo
