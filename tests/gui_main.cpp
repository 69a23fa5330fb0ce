// Main of the GUI tests: Qt's offscreen platform unless told otherwise, one
// QApplication for every test, then GoogleTest. With "--screenshots DIR" it writes the
// pictures of the window and the dialogs instead of testing.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.hpp"
#include "base/constants.hpp"
#include "gui_support.hpp"

int main(int argc, char** argv) {
  // Test discovery runs this binary without ctest's environment.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  vellumo::_prepare_toolkit(app);
  vellumo::HAS_DND = true;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshots") == 0) return vellumo::test::write_screenshots(argv[i + 1]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
