// Start-up: the process identity and the fatal path when the window cannot be built.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "app/error_log.hpp"
#include "app/file_names.hpp"
#include "app/startup.hpp"
#include "gui_support.hpp"
#include "test_support.hpp"

namespace vellumo::test {
namespace {

TEST(Startup, ProcessIdentity) { EXPECT_EQ(_process_identity(), "Orrinwade.Vellumo.1.1"); }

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

}  // namespace
}  // namespace vellumo::test
