// Renders Markdown to HTML with a real CommonMark/GFM implementation (the cmark-gfm
// program), so that tests can check what a reader of our Markdown actually sees.
#pragma once

#include <string>

#include "test_support.hpp"

namespace vellumo::test {

inline bool have_cmark_gfm() { return have_program("cmark-gfm"); }

// `raw_html` lets inline HTML through as it stands (cmark-gfm's --unsafe), as GitHub does.
inline std::string render_gfm(const std::string& markdown, bool raw_html = false) {
  TempDir dir;
  write_file(dir.path / "in.md", markdown);
  return run_output(std::string("cmark-gfm ") + (raw_html ? "--unsafe " : "") +
                    "-e table -e strikethrough '" + dir.file("in.md") + "'");
}

inline std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace vellumo::test
