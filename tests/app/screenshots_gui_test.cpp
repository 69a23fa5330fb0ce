// The pictures of the main window in its states, of every dialog and information window,
// of the badge and the icon, for looking at (./dev screenshots); the test makes them all
// once, into the build tree.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/main_window.hpp"
#include "app/root_window.hpp"
#include "base/file_names.hpp"
#include "branding/app_icon.hpp"
#include "branding/logo_badge.hpp"
#include "gui_support.hpp"
#include "test_support.hpp"
#include "widgets/info_windows.hpp"
#include "widgets/input_grab.hpp"
#include "widgets/message_dialogs.hpp"
#include "widgets/rounded_button.hpp"

namespace vellumo::test {
namespace {

bool save(QWidget* w, const std::string& folder, const char* name) {
  return w->grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

// Opens a dialog through `open` and saves its picture once it shows, then closes it.
bool save_dialog(const std::string& folder, const char* name, const std::function<void()>& open) {
  bool saved = false;
  on_next_dialog([&](QDialog* d) {
    QTest::qWait(20);
    saved = save(d, folder, name);
    d->reject();
  });
  open();
  return saved;
}

QWidget* shown_window(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

bool has_input_grab(const QWidget* w) {
  // InputGrab declares no meta-object, so findChild<InputGrab*> would take any child.
  const QObjectList kids = w->children();
  return std::any_of(kids.begin(), kids.end(),
                     [](const QObject* o) { return dynamic_cast<const InputGrab*>(o) != nullptr; });
}

// The information windows: About and the credits are modal the toolkit's way, Help
// holds the other windows with an input grab of its own (so that the wheel still reaches
// it), so each is found by its title once it shows.
bool save_information_windows(const std::string& folder) {
  bool ok = true;
  QWidget root;
  root.setFixedSize(700, 680);
  root.show();
  struct Shot {
    void (*show)(QWidget*);
    const char* title;
    const char* file;
    bool grab;  // held by its own input grab rather than modal
  };
  for (const Shot& s : {Shot{info_windows::_show_about, "About Vellumo", "info-about", false},
                        Shot{info_windows::_show_license, "License & Credits", "info-license", false},
                        Shot{info_windows::_show_help, "Help", "info-help", true}}) {
    s.show(&root);
    QApplication::processEvents();
    QWidget* window = shown_window(s.title);
    if (!window || has_input_grab(window) != s.grab) return false;
    ok &= save(window, folder, s.file);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return ok;
}

bool save_image(const QImage& image, const std::string& folder, const QString& name) {
  return image.save(QString::fromStdString(folder) + "/" + name + ".png");
}

// The badge around a plain test pattern (no real logo ships with the sources) and the
// icon in a few sizes, each also enlarged without smoothing to see it pixel by pixel.
bool save_branding(const std::string& folder) {
  QImage pattern(120, 120, QImage::Format_ARGB32);
  pattern.fill(Qt::transparent);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if ((x / 30 + y / 30) % 2 == 0) pattern.setPixel(x, y, qRgba(240, 240, 240, 255));
  const QImage badge = _compose_badge(pattern);
  bool ok = save_image(badge, folder, "badge-test-pattern");
  ok &= save_image(badge.scaled(272, 272, Qt::IgnoreAspectRatio, Qt::FastTransformation), folder,
                   "badge-test-pattern-enlarged");
  for (int size : {16, 32, 64, 256}) {
    const QImage& icon = _render_icon_frame(size);
    ok &= save_image(icon, folder, QString("icon-%1").arg(size));
    ok &= save_image(icon.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation), folder,
                     QString("icon-%1-enlarged").arg(size));
  }
  return ok;
}

}  // namespace

int write_screenshots(const std::string& folder) {
  std::filesystem::create_directories(folder);
  TempDir sources;
  write_file(sources.file("report.txt"), "x");
  write_file(sources.file("table.csv"), "a,b\n1,2\n");
  write_file(sources.file("bad notes.txt"), "x");
  bool ok = true;
  {
    RootWindow root;
    std::atomic<bool> hold{false};
    App app(&root, [&hold] { return std::make_unique<ScriptedConverter>(&hold); });
    app._quit = [] {};
    root.move(40, 40);
    root.show();
    QCursor::setPos(790, 790);  // away from every control, so nothing shows its hover look
    QTest::qWait(50);
    ok &= save(&root, folder, "main_empty");
    app._set_files({sources.file("report.txt")});
    ok &= save(&root, folder, "main_one_file");
    app._set_files({sources.file("report.txt"), sources.file("table.csv"), sources.file("bad notes.txt")});
    ok &= save(&root, folder, "main_several_files");
    app.set_out_mode("custom");
    app._toggle();
    app.set_out_dir(sources.str());
    ok &= save(&root, folder, "main_custom_output");
    app.set_out_mode("same");
    app._toggle();

    hold = true;
    app._convert();
    wait_until([&] { return app.conv_btn->text().startsWith("Converting 0/3"); });
    ok &= save(&root, folder, "main_converting");
    ok &= save_dialog(folder, "dialog_confirm_exit", [&] { app._request_exit(); });
    bool summary = false;
    on_next_dialog([&](QDialog* d) {
      QTest::qWait(20);
      summary = save(d, folder, "dialog_partial_success");
      d->reject();
    });
    hold = false;
    wait_until([&] { return summary; });
    ok &= summary;
    ok &= save(&root, folder, "main_after_failures");

    ok &= save_dialog(folder, "dialog_info", [&] {
      app._notify("Done", "Done.\n\nSaved as:\nreport.md\n\nin: /home/user/Documents", "info");
    });
    ok &= save_dialog(folder, "dialog_warning",
                      [&] { app._notify("No Files", "Please select file(s) first.", "warning"); });
    ok &= save_dialog(folder, "dialog_error", [&] {
      app._notify("Error", "bad notes.txt: scripted failure\nscan.tiff: unsupported file type", "error");
    });
  }
  ok &= save_information_windows(folder);
  ok &= save_branding(folder);
  return ok ? 0 : 1;
}

// Written into the build tree (or where VELLUMO_SCREENSHOTS says), so that every test run
// leaves the current pictures to look at.
TEST(Screenshots, EveryPictureIsWritten) {
  const char* chosen = std::getenv("VELLUMO_SCREENSHOTS");
  const std::string folder = chosen && *chosen ? chosen : VELLUMO_SCREENSHOT_DIR;
  for (const char* name : {"main_empty", "info-help", "icon-16"})
    std::filesystem::remove(fs_path(folder + "/" + name + ".png"));
  ASSERT_EQ(write_screenshots(folder), 0);
  for (const char* name :
       {"main_empty", "main_one_file", "main_several_files", "main_custom_output", "main_converting",
        "main_after_failures", "dialog_info", "dialog_warning", "dialog_error", "dialog_confirm_exit",
        "dialog_partial_success", "info-about", "info-license", "info-help", "badge-test-pattern", "icon-16",
        "icon-256-enlarged"}) {
    QImage image(QString::fromStdString(folder + "/" + name + ".png"));
    EXPECT_FALSE(image.isNull()) << name;
  }
  EXPECT_EQ(QImage(QString::fromStdString(folder + "/main_empty.png")).size(), QSize(700, 680));
  EXPECT_EQ(QImage(QString::fromStdString(folder + "/info-help.png")).size(), QSize(500, 440));
}

}  // namespace vellumo::test
