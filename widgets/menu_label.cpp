#include "widgets/menu_label.hpp"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "base/constants.hpp"
#include "widgets/keyboard_use.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo {

MenuLabel::MenuLabel(QWidget* parent, const QString& text, QMenu* menu) : QLabel(text, parent), _menu(menu) {
  setFont(ui_font(10));
  setContentsMargins(10, 2, 10, 2);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, qcolor(TEXT));
  setPalette(pal);
  _set_background(qcolor(MENU_BAR));
}

void MenuLabel::_set_background(const QColor& color) { set_background(this, color); }

void MenuLabel::enterEvent(QEnterEvent*) { _set_background(qcolor(SURF)); }
void MenuLabel::leaveEvent(QEvent*) {
  if (!shows_keyboard_focus(this)) _set_background(qcolor(MENU_BAR));
}

// Focus that the keyboard brought shows as the pointer's look.
void MenuLabel::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  if (shows_keyboard_focus(this)) _set_background(qcolor(SURF));
}

void MenuLabel::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  if (!underMouse()) _set_background(qcolor(MENU_BAR));
}

void MenuLabel::keyPressEvent(QKeyEvent* event) {
  if (is_activation_key(event) || (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier))
    return _pop_up();
  QLabel::keyPressEvent(event);
}

namespace {

// The command of one menu entry, kept with its action.
class MenuCommand : public QObject {
 public:
  MenuCommand(QAction* action, std::function<void()> command)
      : QObject(action), command(std::move(command)) {}
  std::function<void()> command;
};

}  // namespace

void MenuLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _pop_up();
}

void MenuLabel::_pop_up() {
  _set_background(qcolor(SURF));
  QAction* chosen = _menu->exec(mapToGlobal(QPoint(0, height())));
  _set_background(qcolor(shows_keyboard_focus(this) ? SURF : MENU_BAR));
  if (!chosen) return;
  if (auto* entry = chosen->findChild<MenuCommand*>(QString(), Qt::FindDirectChildrenOnly)) {
    const std::function<void()> command = entry->command;  // the command may rebuild the menu
    command();
  }
}

QAction* add_menu_command(QMenu* menu, const QString& text, std::function<void()> command) {
  QAction* action = menu->addAction(text);
  new MenuCommand(action, std::move(command));
  return action;
}

QMenu* make_styled_menu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setTearOffEnabled(false);
  menu->setFont(ui_font(10));
  menu->setStyleSheet(QString("QMenu { background: %1; color: %2; border: 0px; }"
                              "QMenu::item { padding: 3px 20px 3px 12px; background: transparent; }"
                              "QMenu::item:selected { background: %3; color: %4; }"
                              "QMenu::separator { height: 1px; background: %5; margin: 3px 0px; }")
                          .arg(qcolor(CARD).name(), qcolor(TEXT).name(), qcolor(SURF).name(),
                               qcolor(ACCENT).name(), qcolor(BORDER).name()));
  return menu;
}

}  // namespace vellumo
