// Pictures of the information windows and the icon for looking at, written only when
// VELLUMO_SCREENSHOTS names a folder (./dev screenshots).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "branding/app_icon.hpp"
#include "branding/logo_badge.hpp"
#include "widgets/info_windows.hpp"

namespace vellumo {
namespace {

TEST(Screenshots, InformationWindowsAndIcon) {
  const char* folder = std::getenv("VELLUMO_SCREENSHOTS");
  if (!folder || !*folder) GTEST_SKIP() << "set VELLUMO_SCREENSHOTS to a folder to write the pictures";
  QDir dir(QString::fromLocal8Bit(folder));
  ASSERT_TRUE(dir.mkpath("."));
  QWidget root;
  root.setFixedSize(700, 680);
  root.show();
  struct Shot {
    void (*show)(QWidget*);
    const char* title;
    const char* file;
  };
  for (const Shot& s : {Shot{info_windows::_show_about, "About Vellumo", "info-about.png"},
                        Shot{info_windows::_show_license, "License & Credits", "info-license.png"},
                        Shot{info_windows::_show_help, "Help", "info-help.png"}}) {
    s.show(&root);
    QApplication::processEvents();
    QWidget* window = QApplication::activeModalWidget();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), s.title);
    EXPECT_TRUE(window->grab().save(dir.filePath(s.file)));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The badge around a plain test pattern (no real logo ships with the sources), enlarged.
  QImage pattern(120, 120, QImage::Format_ARGB32);
  pattern.fill(Qt::transparent);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if ((x / 30 + y / 30) % 2 == 0) pattern.setPixel(x, y, qRgba(240, 240, 240, 255));
  const QImage badge = _compose_badge(pattern);
  EXPECT_TRUE(badge.save(dir.filePath("badge-test-pattern.png")));
  EXPECT_TRUE(badge.scaled(272, 272, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .save(dir.filePath("badge-test-pattern-enlarged.png")));
  for (int size : {16, 32, 64, 256}) {
    const QImage& icon = _render_icon_frame(size);
    EXPECT_TRUE(icon.save(dir.filePath(QString("icon-%1.png").arg(size))));
    // Enlarged without smoothing, to see the small sizes pixel by pixel.
    EXPECT_TRUE(icon.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(dir.filePath(QString("icon-%1-enlarged.png").arg(size))));
  }
}

}  // namespace
}  // namespace vellumo
