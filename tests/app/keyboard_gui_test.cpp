// Keyboard use of the main window: Tab reaches every control in the order they stand,
// Space runs and toggles them, and focus the keyboard brings shows quietly, without a
// focus ring.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "base/constants.hpp"
#include "gui_support.hpp"
#include "widgets/menu_label.hpp"
#include "widgets/outline_button.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::test {
namespace {

int accent_pixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == qcolor(ACCENT)) ++n;
  return n;
}

class Keyboard : public ::testing::Test {
 protected:
  Keyboard() {
    app._pickers.files = [this](QWidget*) {
      ++file_dialogs;
      return std::vector<std::string>{};
    };
    root.show();
    root.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
  }

  QWidget* tab(bool forward = true) {
    QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &root;
    QTest::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab);
    return QApplication::focusWidget();
  }

  // The controls Tab visits, starting after the current one, once round.
  std::vector<QWidget*> tab_round() {
    std::vector<QWidget*> seen;
    for (int i = 0; i < 40; ++i) {
      QWidget* w = tab();
      if (!w || (!seen.empty() && w == seen.front())) break;
      seen.push_back(w);
    }
    return seen;
  }

  QWidget* menu_label(const QString& name) {
    for (MenuLabel* l : root.findChildren<MenuLabel*>())
      if (l->text() == name) return l;
    return nullptr;
  }

  RootWindow root;
  RecordingApp app{&root};
  int file_dialogs = 0;
};

// The two output choices are one stop, on the one that holds; the arrow keys move
// between them and choose as they go.
TEST_F(Keyboard, TabReachesEveryControlInTheOrderTheyStand) {
  const std::vector<QWidget*> same_folder = {
      menu_label("File"), menu_label("Settings"), menu_label("Help"), app._btn_file,   app._btn_dir,
      app._btn_clear,     app._recursive_box,     app._embed_box,     app._same_radio, app.conv_btn};
  app.conv_btn->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(tab_round(), same_folder);
  // Backtab goes the other way.
  app._btn_file->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(tab(false), menu_label("Help"));

  // Down on the choice takes the custom folder; its field and "..." button join the round.
  app._same_radio->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app._same_radio, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), app._custom_radio);
  EXPECT_EQ(app.out_mode(), "custom");
  EXPECT_TRUE(app.dir_entry->isEnabled());
  std::vector<QWidget*> custom = same_folder;
  custom[8] = app._custom_radio;
  custom.insert(custom.end() - 1, {app.dir_entry, app.dir_pick});
  app.conv_btn->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(tab_round(), custom);

  // Chosen with the pointer, the choice still is the stop.
  QTest::mouseClick(app._same_radio, Qt::LeftButton);
  EXPECT_EQ(app.out_mode(), "same");
  app._embed_box->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tab(), app._same_radio);
}

TEST_F(Keyboard, SpaceTogglesTheChoicesAndRunsTheButtons) {
  app._recursive_box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app._recursive_box, Qt::Key_Space);
  EXPECT_FALSE(app.recursive_var());
  app._embed_box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app._embed_box, Qt::Key_Space);
  EXPECT_TRUE(app.embed_images_var());

  // Choosing by keyboard runs the switch as a click does.
  app.set_out_mode("custom");
  app._toggle();
  app._same_radio->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app._same_radio, Qt::Key_Space);
  EXPECT_EQ(app.out_mode(), "same");
  EXPECT_FALSE(app.dir_entry->isEnabled());
  EXPECT_TRUE(app.dir_pick->disabled());

  app._btn_file->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app._btn_file, Qt::Key_Space);
  EXPECT_EQ(file_dialogs, 1);
  QTest::keyClick(app._btn_file, Qt::Key_Return);
  EXPECT_EQ(file_dialogs, 2);
  QTest::keyClick(app._btn_file, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(file_dialogs, 2);

  app._set_files({"/nowhere/a.txt"});
  app._btn_clear->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app._btn_clear, Qt::Key_Space);
  EXPECT_TRUE(app.files.empty());
  app.conv_btn->setFocus(Qt::TabFocusReason);
  QTest::keyClick(app.conv_btn, Qt::Key_Space);
  ASSERT_EQ(app.notices.size(), 1u);
  EXPECT_EQ(app.notices[0].title, "No Files");
}

TEST_F(Keyboard, FocusFromTheKeyboardShowsAsThePointersLookAndNoRing) {
  // A click toggles without taking the focus or showing anything of it.
  QTest::mouseClick(app._recursive_box, Qt::LeftButton);
  EXPECT_FALSE(app.recursive_var());
  EXPECT_FALSE(app._recursive_box->hasFocus());
  EXPECT_EQ(accent_pixels(app._recursive_box), 0);

  app._btn_clear->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(tab(), app._recursive_box);
  EXPECT_GT(accent_pixels(app._recursive_box), 0);  // the indicator's rim, nothing more
  EXPECT_EQ(tab(false), app._btn_clear);
  EXPECT_EQ(accent_pixels(app._recursive_box), 0);
  EXPECT_EQ(app._btn_clear->current_color(), qcolor(RED));
  EXPECT_EQ(tab(false), app._btn_dir);
  EXPECT_EQ(app._btn_clear->current_color(), qcolor(DIM));
  EXPECT_EQ(app._btn_dir->fill(), qcolor(BORDER));
  // The pointer leaving does not take the look away while the focus stays.
  leave(app._btn_dir);
  EXPECT_EQ(app._btn_dir->fill(), qcolor(BORDER));
  tab();
  EXPECT_EQ(app._btn_dir->fill(), qcolor(SURF));

  // A disabled button is passed over, and loses the focus when it is disabled.
  app.conv_btn->setFocus(Qt::TabFocusReason);
  app.conv_btn->set_state("disabled");
  EXPECT_FALSE(app.conv_btn->hasFocus());
  EXPECT_EQ(app.conv_btn->focusPolicy(), Qt::NoFocus);
  app.conv_btn->set_state("normal");
  EXPECT_EQ(app.conv_btn->focusPolicy(), Qt::TabFocus);
}

}  // namespace
}  // namespace vellumo::test
