// Asset lookup order, and the icon images that a window and every later window get.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "base/error_log.hpp"
#include "branding/window_icon.hpp"
#include "tests/test_support.hpp"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

std::string log_text() { return test::read_file(LOG); }

TEST(FindAsset, CandidatesInOrder) {
  const auto c = _asset_candidates("vellumo.ico", "/opt/app/bin");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "/opt/app/bin/vellumo.ico");
  EXPECT_EQ(c[1], "/opt/app/share/vellumo/vellumo.ico");
  EXPECT_EQ(c[2], "/opt/app/graphics/vellumo.ico");
}

TEST(FindAsset, FirstExistingCandidateWins) {
  test::TempDir root;
  const std::string bin = root.file("bin");
  fs::create_directories(bin);
  EXPECT_EQ(_find_asset_from("vellumo.ico", bin), std::nullopt);

  test::write_file(root.path / "graphics" / "vellumo.ico", "g");
  EXPECT_EQ(_find_asset_from("vellumo.ico", bin), root.file("graphics/vellumo.ico"));

  test::write_file(root.path / "share" / "vellumo" / "vellumo.ico", "s");
  EXPECT_EQ(_find_asset_from("vellumo.ico", bin), root.file("share/vellumo/vellumo.ico"));

  test::write_file(root.path / "bin" / "vellumo.ico", "b");
  EXPECT_EQ(_find_asset_from("vellumo.ico", bin), root.file("bin/vellumo.ico"));

  // Any kind of entry counts: a folder of that name, a dangling link.
  fs::create_directories(root.path / "bin" / "orrinwade-logo.png");
  EXPECT_EQ(_find_asset_from("orrinwade-logo.png", bin), root.file("bin/orrinwade-logo.png"));
  fs::create_symlink(root.path / "missing", root.path / "graphics" / "x.png");
  EXPECT_EQ(_find_asset_from("x.png", bin), root.file("graphics/x.png"));
}

TEST(FindAsset, TheBuiltIconFileIsFoundFromTheTestProgram) {
  // The tests live in tests/ of the build tree; the build puts the icon in graphics/ beside it.
  const auto ico = _find_asset("vellumo.ico");
  ASSERT_TRUE(ico.has_value());
  EXPECT_EQ(fs::path(*ico).parent_path().filename(), "graphics");
}

TEST(WindowIcon, ThreeSizesOnTheWindowAndAsTheDefaultOfLaterWindows) {
  const std::string before = log_text();
  QWidget window;
  window.setWindowTitle("Vellumo  by Orrinwade");
  _apply_window_icon(&window);
  const QList<QSize> sizes = window.windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(64, 64)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_EQ(sizes.size(), 3);

  QWidget later;
  EXPECT_EQ(later.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
  EXPECT_EQ(later.windowIcon().availableSizes().size(), 3);

  // The delayed native step runs once on the event loop and is a no-op here; nothing logged
  // (other test processes write to the same log meanwhile, so only the icon's labels count).
  QTest::qWait(300);
  const std::string added = log_text().substr(before.size());
  EXPECT_EQ(added.find("] WM_SETICON: "), std::string::npos) << added;
  EXPECT_EQ(added.find("] iconphoto: "), std::string::npos) << added;
}

TEST(WindowIcon, NullWindowIsAbsorbed) { EXPECT_NO_THROW(_apply_window_icon(nullptr)); }

TEST(WindowIcon, DelayedStepDoesNotOutliveItsWindow) {
  auto* window = new QWidget;
  _apply_window_icon(window);
  delete window;
  QTest::qWait(300);  // the timer went with the window; nothing to crash on
  SUCCEED();
}

}  // namespace
}  // namespace vellumo
