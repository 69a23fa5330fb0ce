// The selection commands and dropping onto the drop zone.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAbstractItemView>
#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "app/selection.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "gui_support.hpp"
#include "platform/platform.hpp"
#include "test_support.hpp"
#include "widgets/drop_zone.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::test {
namespace {

class Selection : public ::testing::Test {
 protected:
  Selection() {
    write_file(dir.file("docs/a.txt"), "x");
    write_file(dir.file("docs/sub/b.csv"), "x");
    write_file(dir.file("docs/skip.bin"), "x");
    std::filesystem::create_directories(dir.path / "empty1" / "deeper");
    std::filesystem::create_directories(dir.path / "empty2");
    app._pickers.files = [this](QWidget*) { return chosen_files; };
    app._pickers.folders = [this](std::uintptr_t) {
      ++multi_opened;
      return chosen_folders;
    };
    app._pickers.folder = [this](QWidget*, const QString& title) {
      single_titles.push_back(title.toStdString());
      return single_choice;
    };
  }

  // A drop as Qt delivers it: enter, then drop, with the paths as URLs.
  void drop(const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    QDragEnterEvent enter_event(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.drop_zone, &enter_event);
    highlighted_on_enter = border() == qcolor(ACCENT);
    QDropEvent drop_event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.drop_zone, &drop_event);
  }
  QColor border() const { return app.drop_zone->item(app.drop_zone->find_withtag("border").front())->color; }

  TempDir dir;
  RootWindow root;
  RecordingApp app{&root};
  std::vector<std::string> chosen_files, chosen_folders, single_titles;
  std::optional<std::string> single_choice;
  int multi_opened = 0;
  bool highlighted_on_enter = false;
};

TEST_F(Selection, FileDialogReplacesTheListAndCancelKeepsIt) {
  chosen_files = {dir.file("docs/skip.bin"), dir.file("docs/a.txt")};
  app._browse();
  EXPECT_EQ(app.files, chosen_files);  // no extension check here
  chosen_files.clear();
  app._browse();
  EXPECT_EQ(app.files.size(), 2u);
}

TEST_F(Selection, FolderCommandScansEveryChosenFolderInOrder) {
  chosen_folders = {dir.file("docs/sub"), dir.file("docs")};
  app._browse_folder();
  EXPECT_EQ(app.files, (std::vector<std::string>{dir.file("docs/sub/b.csv"), dir.file("docs/a.txt"),
                                                 dir.file("docs/sub/b.csv")}));
  EXPECT_TRUE(single_titles.empty());
}

TEST_F(Selection, CancelledMultiPickerFallsBackToTheSingleFolderDialog) {
  app._set_files({"kept.txt"});
  app._browse_folder();
  EXPECT_EQ(multi_opened, 1);
  EXPECT_EQ(single_titles, std::vector<std::string>{"Select Folder"});
  EXPECT_EQ(app.files, std::vector<std::string>{"kept.txt"});
  EXPECT_TRUE(app.notices.empty());

  single_choice = dir.file("docs");
  app._browse_folder();
  EXPECT_EQ(app.files.size(), 2u);
}

TEST_F(Selection, FailingPickerCountsAsNothingChosen) {
  app._pickers.folders = [](std::uintptr_t) -> std::vector<std::string> {
    throw std::runtime_error("no COM");
  };
  single_choice = dir.file("docs");
  app._browse_folder();
  EXPECT_EQ(app.files.size(), 2u);
}

TEST_F(Selection, EmptyFoldersGiveOneMessageWithTheSubfolderNoteWhenRecursive) {
  chosen_folders = {dir.file("empty1"), dir.file("empty2")};
  app._set_files({"kept.txt"});
  for (bool recursive : {true, false}) {
    app.notices.clear();
    app.set_recursive(recursive);
    app._browse_folder();
    ASSERT_EQ(app.notices.size(), 1u);
    EXPECT_EQ(app.notices[0].title, "Empty Folder");
    EXPECT_EQ(app.notices[0].message,
              recursive ? "No supported files found (including subfolders)." : "No supported files found.");
    EXPECT_EQ(app.notices[0].kind, "info");
  }
  EXPECT_EQ(app.files, std::vector<std::string>{"kept.txt"});
}

TEST_F(Selection, FlatScanWhenSubfoldersAreOff) {
  chosen_folders = {dir.file("docs")};
  app.set_recursive(false);
  app._browse_folder();
  EXPECT_EQ(app.files, std::vector<std::string>{dir.file("docs/a.txt")});
}

TEST_F(Selection, OutputFolderFillsTheFieldButNotTheMode) {
  single_choice = dir.file("docs");
  app._browse_out();
  EXPECT_EQ(single_titles, std::vector<std::string>{"Choose Output Folder"});
  EXPECT_EQ(app.out_dir(), dir.file("docs"));
  EXPECT_EQ(app.out_mode(), "same");
  single_choice.reset();
  app._browse_out();
  EXPECT_EQ(app.out_dir(), dir.file("docs"));
}

TEST_F(Selection, DropTakesFilesAsGivenAndExpandsFoldersInPlace) {
  write_file(dir.file("with space.txt"), "x");
  drop({dir.file("scan.tiff"), dir.file("with space.txt"), dir.file("docs")});
  EXPECT_TRUE(highlighted_on_enter);
  EXPECT_EQ(border(), qcolor(BORDER));
  EXPECT_EQ(app.files, (std::vector<std::string>{dir.file("scan.tiff"), dir.file("with space.txt"),
                                                 dir.file("docs/a.txt"), dir.file("docs/sub/b.csv")}));
}

TEST_F(Selection, DropFollowsALinkToAFolder) {
  std::filesystem::create_directory_symlink(dir.path / "docs", dir.path / "link");
  app.set_recursive(false);
  drop({dir.file("link")});
  EXPECT_EQ(app.files, std::vector<std::string>{dir.file("link/a.txt")});
}

TEST_F(Selection, DropOfEmptyFoldersChangesNothingAndSaysNothing) {
  app._set_files({"kept.txt"});
  drop({dir.file("empty1"), dir.file("empty2")});
  EXPECT_EQ(app.files, std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(app.status_var(), "1 file(s) loaded.");
  EXPECT_TRUE(app.notices.empty());
}

TEST_F(Selection, DragEnteringAndLeavingSwitchesTheHighlight) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/x.txt")});
  QDragEnterEvent enter_event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(app.drop_zone, &enter_event);
  EXPECT_TRUE(enter_event.isAccepted());
  EXPECT_EQ(border(), qcolor(ACCENT));
  QDragLeaveEvent leave_event;
  QApplication::sendEvent(app.drop_zone, &leave_event);
  EXPECT_EQ(border(), qcolor(BORDER));
  EXPECT_EQ(app.drop_zone->find_withtag("border").size(), 1u);
  EXPECT_FALSE(root.acceptDrops());  // only the drop zone is a target
}

// The picker of several folders has the title of the single-folder dialog, not Qt's own.
TEST(FolderPicker, TitledAsTheSingleFolderDialogAndMultiSelecting) {
  QString title;
  bool extended = false;
  on_next_dialog([&](QDialog* d) {
    title = d->windowTitle();
    auto* view = d->findChild<QAbstractItemView*>("listView");
    extended = view && view->selectionMode() == QAbstractItemView::ExtendedSelection;
    d->reject();
  });
  std::string failure;
  EXPECT_TRUE(platform::pick_folders(0, failure).empty());
  EXPECT_EQ(title, "Select Folder");
  EXPECT_TRUE(extended);
}

TEST(FileDialogFilters, AllFilesListsNamesWithoutAnExtension) {
  TempDir dir;
  for (const char* name : {"README", "notes.txt", "Makefile", "report.final.pdf"})
    write_file(dir.file(name), "x");
  const QStringList filters = _file_filters().split(";;");
  ASSERT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].startsWith("Supported Files (*.pdf *.docx "));
  ASSERT_TRUE(filters[1].startsWith("All Files (")) << filters[1].toStdString();
  // The patterns as the dialog takes them: what stands between the parentheses.
  const QString inside = filters[1].section('(', 1).chopped(1);
  const QStringList listed =
      QDir(QString::fromStdString(dir.path.string())).entryList(inside.split(' '), QDir::Files, QDir::Name);
  EXPECT_EQ(listed, QStringList({"Makefile", "README", "notes.txt", "report.final.pdf"}));
}

// Qt sends no leave event for a drag it was told to refuse, so a refused drag must
// never switch the highlight on.
TEST_F(Selection, OnlyDragsCarryingLocalFilesAreHighlighted) {
  struct Case {
    const char* what;
    std::function<void(QMimeData&)> fill;
    bool accepted;
  };
  const Case cases[] = {
      {"plain text", [](QMimeData& d) { d.setText("some words"); }, false},
      {"a web address", [](QMimeData& d) { d.setUrls({QUrl("https://example.com/a.pdf")}); }, false},
      {"a local file and a web address",
       [](QMimeData& d) {
         d.setUrls({QUrl("https://example.com/a.pdf"), QUrl::fromLocalFile("/tmp/a.pdf")});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMimeData data;
    c.fill(data);
    QDragEnterEvent enter_event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.drop_zone, &enter_event);
    EXPECT_EQ(enter_event.isAccepted(), c.accepted);
    EXPECT_EQ(border(), qcolor(c.accepted ? ACCENT : BORDER));
    QDragMoveEvent move_event(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.drop_zone, &move_event);
    EXPECT_EQ(move_event.isAccepted(), c.accepted);
    if (c.accepted) {
      QDragLeaveEvent leave_event;
      QApplication::sendEvent(app.drop_zone, &leave_event);
    }
    EXPECT_EQ(border(), qcolor(BORDER));
  }
}

TEST_F(Selection, UnreadableFolderInADropIsLoggedAndChangesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  write_file(dir.file("locked/a.txt"), "x");
  std::filesystem::permissions(dir.path / "locked", std::filesystem::perms::none);
  app.set_recursive(false);
  app._set_files({"kept.txt"});
  drop({dir.file("locked")});
  EXPECT_EQ(app.files, std::vector<std::string>{"kept.txt"});
  EXPECT_NE(read_file(fs_path(LOG)).find("Drop error: "), std::string::npos);
}

}  // namespace
}  // namespace vellumo::test
