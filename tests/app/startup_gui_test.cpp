// Start-up: the process identity and the fatal path when the window cannot be built.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>

#include "app/startup.hpp"
#include "base/error_log.hpp"
#include "base/file_names.hpp"
#include "gui_support.hpp"
#include "test_support.hpp"

namespace vellumo::test {
namespace {

TEST(Startup, ProcessIdentity) { EXPECT_EQ(_process_identity(), "Orrinwade.Vellumo.1.1"); }

// The shell matches the window to the installed entry, and with it the icon, by this name.
TEST(Startup, DesktopFileNameIsTheInstalledEntry) {
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "com.orrinwade.Vellumo");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VELLUMO_SOURCE_DIR) / "branding" / "desktop" /
                                      (QGuiApplication::desktopFileName().toStdString() + ".desktop")));
}

TEST(Startup, ConverterThatCannotBeCreatedEndsInTheFatalHandler) {
  const std::string before = read_file(fs_path(LOG));
  QString title, text;
  on_next_dialog([&](QDialog* d) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      title = box->windowTitle();
      text = box->text();
    }
    d->reject();
  });
  const int status = _run_main_window(
      []() -> std::unique_ptr<Converter> { throw std::runtime_error("converter unavailable"); });
  EXPECT_NE(status, 0);
  EXPECT_EQ(title, "Vellumo Error");
  EXPECT_EQ(text.toStdString(),
            "A fatal error occurred and Vellumo has to close.\nDetails were written to the error log (" +
                LOG + ").");
  const std::string added = read_file(fs_path(LOG)).substr(before.size());
  const auto at = added.find("] FATAL: ");
  ASSERT_NE(at, std::string::npos) << added;
  EXPECT_NE(added.find("converter unavailable", at), std::string::npos);
  EXPECT_NE(added.find('\n', at), added.size() - 1);  // a multi-line trace
}

// Without a display the toolkit would abort before our fatal handler ran; the start must
// end with a "FATAL: " entry in the log and a message on the terminal instead.
TEST(Startup, WithoutADisplayTheLogAndTheTerminalAreTold) {
  const std::pair<const char*, const char*> setups[] = {
      {"no display at all", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"},
      {"a display nobody serves", "env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=:987"},
  };
  for (const auto& [what, env] : setups) {
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string err = dir.file("stderr.txt");
    const std::string command = std::string(env) + " APPDATA='" + dir.path.string() + "' '" + VELLUMO_APP +
                                "' 2>'" + err + "' >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string told = read_file(err);
    EXPECT_NE(told.find("Vellumo cannot open its window: no usable display was found"), std::string::npos)
        << told;
    const std::string log_path = _log_location(dir.path.string());
    EXPECT_NE(told.find("Details were written to the error log (" + log_path + ")."), std::string::npos)
        << told;
    const std::string log = read_file(fs_path(log_path));
    EXPECT_NE(log.find("] FATAL: the GUI toolkit could not start (no usable display):\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("platform plugin"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vellumo::test
