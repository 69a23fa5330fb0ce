#include "conversion/outcome.hpp"

#include <gtest/gtest.h>

#include "base/constants.hpp"

namespace vellumo {
namespace {

TEST(BatchOutcome, PicksTheFirstMatchingRow) {
  struct Case {
    std::vector<std::string> ok, fail;
    std::string status, title, message, kind;
    std::string_view color;
  };
  const Case cases[] = {
      {{}, {"a.pdf: boom", "b.txt: bad"}, "2 error(s).", "Error", "a.pdf: boom\nb.txt: bad", "error", RED},
      {{"/o/x.md"},
       {"x.zip: 1/3 entries inside the ZIP failed"},
       "1 OK, 1 error(s).",
       "Partial Success",
       "1 file(s) converted.\n\nErrors:\nx.zip: 1/3 entries inside the ZIP failed",
       "warning",
       RED},
      {{"/o/r.md"}, {}, "1 file(s) converted.", "Done", "Done.\n\nSaved as:\nr.md\n\nin: /o", "info", GREEN},
      {{"/o/a.md", "/p/b.md"},
       {},
       "2 file(s) converted.",
       "Done",
       "2 files converted.\n\nFolder: /o",
       "info",
       GREEN},
  };
  for (const auto& c : cases) {
    BatchOutcome o = batch_outcome(c.ok, c.fail);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.title, c.title);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.color, c.color);
  }
}

}  // namespace
}  // namespace vellumo
