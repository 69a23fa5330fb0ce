// The main window: its geometry, the file-list and batch states, progress, the outcome
// of a batch, the Start command's checks, and the exit guard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "base/constants.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "gui_support.hpp"
#include "test_support.hpp"
#include "widgets/drop_zone.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::test {
namespace {

class MainWindow : public ::testing::Test {
 protected:
  QString main_caption() const { return app.drop_zone->item(app._dz_main)->text; }
  QString sub_caption() const { return app.drop_zone->item(app._dz_sub)->text; }
  QColor status_color() const { return app.status_lbl->palette().color(QPalette::WindowText); }
  bool wait_for_batch() {
    return wait_until([&] { return !app.conv_btn->disabled(); });
  }

  std::atomic<bool> hold{false};
  RootWindow root;
  RecordingApp app{&root, &hold};
  TempDir dir;
};

TEST_F(MainWindow, FixedSizeAndTheMainControlsWhereTheyBelong) {
  root.show();
  QTest::qWait(10);
  EXPECT_EQ(root.size(), QSize(700, 680));
  EXPECT_EQ(root.minimumSize(), root.maximumSize());
  EXPECT_EQ(root.windowTitle(), "Vellumo  by Orrinwade");
  EXPECT_EQ(app.drop_zone->size(), QSize(652, 148));
  EXPECT_EQ(app.drop_zone->mapTo(&root, QPoint(0, 0)).x(), 24);
  EXPECT_EQ(app.conv_btn->size(), QSize(652, 48));
  EXPECT_EQ(app.conv_btn->mapTo(&root, QPoint(0, 0)).x(), 24);
  EXPECT_EQ(app.status_lbl->mapTo(&root, QPoint(0, app.status_lbl->height())).y(), 680);
  EXPECT_EQ(pixel(&root, 350, 5), qcolor(MENU_BAR));
  EXPECT_EQ(pixel(&root, 350, 27), qcolor(ACCENT));  // the header's accent line under the strip
  EXPECT_EQ(app.conv_btn->fill(), qcolor(ACCENT));
  EXPECT_FALSE(app.dir_entry->isEnabled());
  EXPECT_TRUE(app.dir_pick->disabled());
  EXPECT_TRUE(app.recursive_var());
  EXPECT_FALSE(app.embed_images_var());
  EXPECT_EQ(app.out_mode(), "same");
}

TEST_F(MainWindow, SettingAndClearingFiles) {
  EXPECT_EQ(main_caption(), "Drop files here");
  EXPECT_EQ(sub_caption(), "or select below");
  EXPECT_EQ(app.status_var(), "Ready.");

  app._set_files({"/data/one/report.pdf"});
  EXPECT_EQ(main_caption(), "report.pdf");
  EXPECT_EQ(sub_caption(), "1 file ready");
  EXPECT_EQ(app.status_var(), "1 file(s) loaded.");
  EXPECT_EQ(app.drop_zone->item(app._dz_icon)->color, qcolor(ACCENT));
  EXPECT_EQ(app.drop_zone->item(app._dz_main)->color, qcolor(TEXT));
  EXPECT_EQ(app.drop_zone->item(app._dz_sub)->color, qcolor(ACCENT));

  app.drop_zone->highlight(true);
  app._set_files({"a.txt", "b.txt", "a.txt"});
  EXPECT_EQ(app.files.size(), 3u);  // never de-duplicated
  EXPECT_EQ(main_caption(), "3 files selected");
  EXPECT_EQ(sub_caption(), "3 files ready");
  EXPECT_EQ(app.status_var(), "3 file(s) loaded.");
  EXPECT_EQ(status_color(), qcolor(DIM));
  EXPECT_EQ(app.drop_zone->item(app.drop_zone->find_withtag("border").front())->color, qcolor(BORDER));

  app._clear();
  EXPECT_TRUE(app.files.empty());
  EXPECT_EQ(main_caption(), "Drop files here");
  EXPECT_EQ(app.drop_zone->item(app._dz_icon)->color, qcolor(BORDER));
  EXPECT_EQ(app.drop_zone->item(app._dz_main)->color, qcolor(DIM));
  EXPECT_EQ(app.status_var(), "Ready.");
}

TEST_F(MainWindow, ProgressClimbsWithTheEvents) {
  const int expected[] = {0, 33, 66, 100};
  for (int done = 0; done <= 3; ++done) {
    app._on_progress(done, 3, "/in/folder/notes.txt");
    EXPECT_EQ(app._prog_bar->value(), expected[done]);
    EXPECT_EQ(app.conv_btn->text(), QString("Converting %1/3...").arg(done));
  }
  EXPECT_EQ(app._prog_lbl->text(), "Processing: notes.txt");
  EXPECT_EQ(app.status_var(), "Your files. Your device. AI-ready Markdown.");
  EXPECT_EQ(status_color(), qcolor(ACCENT));
  app._on_progress(0, 0, "x");
  EXPECT_EQ(app._prog_bar->value(), 0);
}

TEST_F(MainWindow, OutcomeOfABatch) {
  struct Case {
    std::vector<std::string> ok, fail;
    std::string status;
    std::string_view color;
    std::string title, message, kind;
  };
  const std::vector<Case> cases = {
      {{}, {"a.pdf: bad", "b.txt: worse"}, "2 error(s).", RED, "Error", "a.pdf: bad\nb.txt: worse", "error"},
      {{"/out/x.md"},
       {"x.zip: 1/3 entries inside the ZIP failed"},
       "1 OK, 1 error(s).",
       RED,
       "Partial Success",
       "1 file(s) converted.\n\nErrors:\nx.zip: 1/3 entries inside the ZIP failed",
       "warning"},
      {{"/out/a.md"},
       {},
       "1 file(s) converted.",
       GREEN,
       "Done",
       "Done.\n\nSaved as:\na.md\n\nin: /out",
       "info"},
      {{"/one/a.md", "/two/b.md"},
       {},
       "2 file(s) converted.",
       GREEN,
       "Done",
       "2 files converted.\n\nFolder: /one",
       "info"},
  };
  for (const Case& c : cases) {
    app._set_files({"chosen while it ran.txt"});
    app.conv_btn->set_state("disabled");
    app._on_progress(1, 2, "x");
    app.notices.clear();
    app._done(c.ok, c.fail);
    EXPECT_EQ(app.status_var().toStdString(), c.status);
    EXPECT_EQ(status_color(), qcolor(c.color)) << c.status;
    ASSERT_EQ(app.notices.size(), 1u);
    EXPECT_EQ(app.notices[0].title, c.title);
    EXPECT_EQ(app.notices[0].message, c.message);
    EXPECT_EQ(app.notices[0].kind, c.kind);
    EXPECT_TRUE(app.files.empty());
    EXPECT_EQ(main_caption(), "Drop files here");
    EXPECT_EQ(app._prog_bar->value(), 0);
    EXPECT_EQ(app._prog_lbl->text(), "");
    EXPECT_FALSE(app.conv_btn->disabled());
    EXPECT_EQ(app.conv_btn->text(), "Start Conversion");
  }
}

TEST_F(MainWindow, StartWithNoFilesWarnsAndStartsNothing) {
  press(app.conv_btn);
  ASSERT_EQ(app.notices.size(), 1u);
  EXPECT_EQ(app.notices[0].title, "No Files");
  EXPECT_EQ(app.notices[0].message, "Please select file(s) first.");
  EXPECT_EQ(app.notices[0].kind, "warning");
  EXPECT_FALSE(app.conv_btn->disabled());
  EXPECT_FALSE(app._converting);
}

TEST_F(MainWindow, CustomFolderMustBeAnExistingFolder) {
  write_file(dir.file("a.txt"), "x");
  app._set_files({dir.file("a.txt")});
  app.set_out_mode("custom");
  app._toggle();
  EXPECT_TRUE(app.dir_entry->isEnabled());
  EXPECT_FALSE(app.dir_pick->disabled());
  for (const std::string& bad : {std::string(), std::string("   "), dir.file("a.txt"), dir.file("missing")}) {
    app.notices.clear();
    app.set_out_dir(bad);
    app._convert();
    ASSERT_EQ(app.notices.size(), 1u) << bad;
    EXPECT_EQ(app.notices[0].title, "Error");
    EXPECT_EQ(app.notices[0].message, "Please set a valid output folder.");
    EXPECT_EQ(app.notices[0].kind, "error");
    EXPECT_FALSE(app.conv_btn->disabled());
    EXPECT_EQ(app.status_var(), "1 file(s) loaded.");
    EXPECT_EQ(app.files.size(), 1u);
  }
  // Spaces around an existing folder are trimmed away.
  std::filesystem::create_directory(dir.path / "out");
  app.set_out_dir("  " + dir.file("out") + " ");
  app.notices.clear();
  app._convert();
  EXPECT_TRUE(app.conv_btn->disabled());
  EXPECT_EQ(app.conv_btn->text(), "Converting...");  // before the first progress event arrives
  EXPECT_EQ(app.status_var(), "Converting...");
  ASSERT_TRUE(wait_for_batch());
  EXPECT_EQ(read_file(dir.path / "out" / "a.md"), "# a.txt\n");
  ASSERT_EQ(app.notices.size(), 1u);
  EXPECT_EQ(app.notices[0].title, "Done");
  EXPECT_FALSE(app._converting);
}

TEST_F(MainWindow, SameFolderModeIgnoresTheFolderField) {
  write_file(dir.file("a.txt"), "x");
  app.set_out_dir("/definitely/not/a/folder");
  app._set_files({dir.file("a.txt")});
  app._convert();
  ASSERT_TRUE(wait_for_batch());
  EXPECT_EQ(read_file(dir.path / "a.md"), "# a.txt\n");
  ASSERT_EQ(app.notices.size(), 1u);
  EXPECT_EQ(app.notices[0].kind, "info");
}

TEST_F(MainWindow, ListChosenDuringABatchIsNotPartOfItAndIsClearedAtTheEnd) {
  write_file(dir.file("a.txt"), "x");
  write_file(dir.file("later.txt"), "x");
  app._set_files({dir.file("a.txt")});
  hold = true;
  app._convert();
  app._set_files({dir.file("later.txt")});
  app._clear();
  EXPECT_EQ(app.status_var(), "Ready.");
  ASSERT_TRUE(wait_until([&] { return app.status_var().startsWith("Your files"); }));
  app._set_files({dir.file("later.txt")});
  hold = false;
  ASSERT_TRUE(wait_for_batch());
  EXPECT_TRUE(app.files.empty());
  EXPECT_TRUE(std::filesystem::exists(dir.path / "a.md"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "later.md"));
  EXPECT_EQ(app.status_var(), "1 file(s) converted.");
}

TEST_F(MainWindow, ErrorLogCommandWithoutALog) {
  // Any existing log steps aside for the test and comes back afterwards.
  const std::filesystem::path log = fs_path(LOG), aside = fs_path(LOG + ".aside");
  std::error_code ec;
  std::filesystem::rename(log, aside, ec);
  app._open_log();
  if (!ec) std::filesystem::rename(aside, log, ec);
  ASSERT_EQ(app.notices.size(), 1u);
  EXPECT_EQ(app.notices[0].title, "Error Log");
  EXPECT_EQ(app.notices[0].message, "No error log found.");
  EXPECT_EQ(app.notices[0].kind, "info");
}

TEST(MainWindowWithoutDragAndDrop, EmptyLookSaysNoFilesSelected) {
  HAS_DND = false;
  {
    RootWindow root;
    RecordingApp app(&root);
    EXPECT_EQ(app.drop_zone->item(app._dz_main)->text, "No files selected yet");
    EXPECT_EQ(app.drop_zone->item(app._dz_sub)->text, "");
    EXPECT_FALSE(app.drop_zone->acceptDrops());
    app._set_files({"a.txt"});
    app._clear();
    EXPECT_EQ(app.drop_zone->item(app._dz_main)->text, "No files selected yet");
  }
  HAS_DND = true;
}

// The exit guard with the real question dialog.
class ExitGuard : public ::testing::Test {
 protected:
  struct QuestionApp : RecordingApp {
    using RecordingApp::RecordingApp;
    bool _confirm(const QString& title, const QString& message, QWidget* parent) override {
      questions.push_back(title.toStdString());
      return App::_confirm(title, message, parent);
    }
  };
  std::atomic<bool> hold{false};
  RootWindow root;
  QuestionApp app{&root, &hold};
  TempDir dir;

  void start_held_batch() {
    write_file(dir.file("a.txt"), "x");
    app._set_files({dir.file("a.txt")});
    hold = true;
    app._convert();
  }
  void finish_batch() {
    hold = false;
    wait_until([&] { return !app.conv_btn->disabled(); });
  }
};

TEST_F(ExitGuard, IdleClosesAtOnce) {
  root.close();
  EXPECT_EQ(app.quits, 1);
  EXPECT_TRUE(app.questions.empty());
}

TEST_F(ExitGuard, DuringABatchAsksAndOnlyYesQuits) {
  start_held_batch();
  for (const char* answer : {"no", "close", "yes"}) {
    on_next_dialog([answer](QDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Conversion in progress");
      if (QString(answer) == "close")
        d->reject();
      else
        press(d->findChild<QWidget*>(answer));
    });
    root.close();
  }
  EXPECT_EQ(app.questions.size(), 3u);
  EXPECT_EQ(app.quits, 1);
  finish_batch();
}

TEST_F(ExitGuard, BatchEndingUnderTheQuestionShowsItsOutcomeAboveIt) {
  start_held_batch();
  bool outcome_seen = false;
  on_next_dialog([&](QDialog* question) {
    hold = false;  // the batch ends while the question waits
    wait_until([&] { return !app.notices.empty(); });
    outcome_seen = app.status_var() == "1 file(s) converted." && question->isVisible();
    press(question->findChild<QWidget*>("yes"));
  });
  app._request_exit();
  EXPECT_TRUE(outcome_seen);
  EXPECT_EQ(app.quits, 1);
  EXPECT_FALSE(app.conv_btn->disabled());
}

}  // namespace
}  // namespace vellumo::test
