// Commands reached from anywhere in the application: Ctrl+O from every window, and the
// menu commands, which run once their menu has closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "base/constants.hpp"
#include "gui_support.hpp"
#include "widgets/info_windows.hpp"
#include "widgets/menu_label.hpp"
#include "widgets/message_dialogs.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::test {
namespace {

QWidget* find_window(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == title && w->isVisible()) return w;
  return nullptr;
}

void destroy_deferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class Commands : public ::testing::Test {
 protected:
  Commands() {
    app._pickers.files = [this](QWidget*) {
      ++file_dialogs;
      return std::vector<std::string>{};
    };
    root.show();
  }
  void ctrl_o(QWidget* target) {
    QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
    QTest::qWait(5);
  }

  RootWindow root;
  RecordingApp app{&root};
  int file_dialogs = 0;
};

TEST_F(Commands, CtrlOOpensTheFileDialogFromEveryWindow) {
  ctrl_o(&root);
  EXPECT_EQ(file_dialogs, 1) << "main window";
  ctrl_o(app.dir_entry);
  EXPECT_EQ(file_dialogs, 2) << "a field of the main window";

  // The information windows are modal: the key still reaches the command.
  const std::pair<void (*)(QWidget*), const char*> windows[] = {
      {info_windows::_show_help, "Help"},
      {info_windows::_show_about, "About Vellumo"},
      {info_windows::_show_license, "License & Credits"}};
  for (const auto& [show, title] : windows) {
    const int before = file_dialogs;
    show(&root);
    QWidget* w = find_window(title);
    ASSERT_NE(w, nullptr);
    ctrl_o(w);
    EXPECT_EQ(file_dialogs, before + 1) << w->windowTitle().toStdString();
    w->close();
    destroy_deferred();
  }

  // A message dialog waiting in its own event loop.
  int inside = -1;
  on_next_dialog([&](QDialog* d) {
    ctrl_o(d);
    inside = file_dialogs;
    d->reject();
  });
  const int before = file_dialogs;
  dialogs::notify(&root, "Error", "scripted failure", "error");
  EXPECT_EQ(inside, before + 1);

  // Other keys, other modifiers and held-down repeats do nothing.
  QTest::keyClick(&root, Qt::Key_O);
  QTest::keyClick(&root, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(&root, Qt::Key_P, Qt::ControlModifier);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, "", true);
  QApplication::sendEvent(&root, &repeat);
  QTest::qWait(5);
  EXPECT_EQ(file_dialogs, before + 1);
}

TEST_F(Commands, CtrlOIsNotTakenAgainWhileItsDialogIsOpen) {
  int nested = -1;
  app._pickers.files = [&](QWidget*) {
    ++file_dialogs;
    if (file_dialogs == 1) {  // pressed again while "the dialog" is open
      ctrl_o(&root);
      nested = file_dialogs;
    }
    return std::vector<std::string>{};
  };
  ctrl_o(&root);
  EXPECT_EQ(nested, 1);
  ctrl_o(&root);
  EXPECT_EQ(file_dialogs, 2);
}

// A command chosen from a menu runs after the menu has closed, so the menu's label is
// back to MENU_BAR and no menu is showing while the command's dialog is open.
TEST_F(Commands, MenuCommandsRunOnceTheMenuHasClosed) {
  MenuLabel* file = nullptr;
  for (MenuLabel* l : root.findChildren<MenuLabel*>())
    if (l->text() == "File") file = l;
  ASSERT_NE(file, nullptr);
  QColor label_bg;
  bool menu_visible = true;
  app._pickers.files = [&](QWidget*) {
    ++file_dialogs;
    label_bg = file->palette().color(QPalette::Window);
    menu_visible = file->menu()->isVisible();
    return std::vector<std::string>{};
  };
  QTimer::singleShot(20, file->menu(), [menu = file->menu()] {
    menu->setActiveAction(menu->actions().front());  // "Open Files  Ctrl+O"
    QTest::keyClick(menu, Qt::Key_Return);
  });
  press(file);
  QTest::qWait(5);
  EXPECT_EQ(file_dialogs, 1);
  EXPECT_FALSE(menu_visible);
  EXPECT_EQ(label_bg, qcolor(MENU_BAR));
}

}  // namespace
}  // namespace vellumo::test
