// The pictures of the main window in its states and of every dialog, for looking at
// (./dev screenshots), and a test that they can all be made.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QImage>
#include <filesystem>
#include <functional>

#include "app/main_window.hpp"
#include "app/root_window.hpp"
#include "gui_support.hpp"
#include "test_support.hpp"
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
  return ok ? 0 : 1;
}

TEST(Screenshots, EveryPictureIsWritten) {
  TempDir out;
  ASSERT_EQ(write_screenshots(out.str()), 0);
  for (const char* name : {"main_empty", "main_one_file", "main_several_files", "main_custom_output",
                           "main_converting", "main_after_failures", "dialog_info", "dialog_warning",
                           "dialog_error", "dialog_confirm_exit", "dialog_partial_success"}) {
    QImage image(QString::fromStdString(out.file(std::string(name) + ".png")));
    EXPECT_FALSE(image.isNull()) << name;
  }
  EXPECT_EQ(QImage(QString::fromStdString(out.file("main_empty.png"))).size(), QSize(700, 680));
}

}  // namespace vellumo::test
