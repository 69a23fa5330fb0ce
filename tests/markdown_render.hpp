// Renders Markdown to HTML with a real CommonMark/GFM implementation (the cmark-gfm
// program), so that tests can check what a reader of our Markdown actually sees.
#pragma once

#include <cstdio>
#include <string>

#include "test_support.hpp"

namespace vellumo::test {

inline bool have_cmark_gfm() { return std::system("cmark-gfm --version >/dev/null 2>&1") == 0; }

inline std::string render_gfm(const std::string& markdown) {
  TempDir dir;
  write_file(dir.path / "in.md", markdown);
  std::string cmd = "cmark-gfm -e table -e strikethrough '" + dir.file("in.md") + "'";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string html;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, n);
  ::pclose(p);
  return html;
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
