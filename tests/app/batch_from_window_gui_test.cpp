// A whole batch through the window with the real converter: a dropped file and
// folder, a ZIP archive, an output folder, and the summary at the end.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "base/file_names.hpp"
#include "gui_support.hpp"
#include "test_support.hpp"
#include "widgets/drop_zone.hpp"
#include "widgets/rounded_button.hpp"
#include "zip_fixture.hpp"

namespace vellumo::test {
namespace {

TEST(BatchFromWindow, DropZipFolderIntoAnOutputFolderEndToEnd) {
  TempDir dir;
  write_file(dir.file("in/notes.txt"), "Plain notes\n");
  write_file(dir.file("in/deeper/table.csv"), "a,b\n1,2\n");
  write_file(dir.file("in/skip.bin"), "binary");
  write_zip(dir.file("bundle.zip"), {{"inside.txt", "Inside the archive\n"}, {"data.json", "{\"k\": 1}"}});
  write_file(dir.file("scan.tiff"), "not supported");
  std::filesystem::create_directory(dir.path / "out");

  RootWindow root;
  RecordingApp app(&root, make_document_converter);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("bundle.zip"))),
                QUrl::fromLocalFile(QString::fromStdString(dir.file("in"))),
                QUrl::fromLocalFile(QString::fromStdString(dir.file("scan.tiff")))});
  QDragEnterEvent enter_zone(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(app.drop_zone, &enter_zone);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(app.drop_zone, &drop);
  ASSERT_EQ(app.files.size(), 4u);
  EXPECT_EQ(app.drop_zone->item(app._dz_main)->text, "4 files selected");

  app.set_out_mode("custom");
  app._toggle();
  app.set_out_dir(dir.file("out"));
  press(app.conv_btn);
  ASSERT_TRUE(wait_until([&] { return !app.notices.empty(); }));

  EXPECT_EQ(app.status_var(), "3 OK, 1 error(s).");
  EXPECT_EQ(app.notices[0].title, "Partial Success");
  EXPECT_EQ(app.notices[0].message, "3 file(s) converted.\n\nErrors:\nscan.tiff: unsupported file type");
  EXPECT_EQ(read_file(dir.path / "out" / "notes.md"), "Plain notes\n");
  const std::string combined = read_file(dir.path / "out" / "bundle.md");
  EXPECT_NE(combined.find("# Source: inside.txt"), std::string::npos);
  EXPECT_NE(combined.find("# Source: data.json"), std::string::npos);
  EXPECT_NE(read_file(dir.path / "out" / "table.md").find("| a | b |"), std::string::npos);
  EXPECT_TRUE(app.files.empty());
  EXPECT_FALSE(app._converting);
}

}  // namespace
}  // namespace vellumo::test
