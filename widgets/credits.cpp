#include "widgets/credits.hpp"

#include <fmt/format.h>

#include "base/constants.hpp"
#include "third_party_notices.hpp"

namespace vellumo::credits {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "zlib (through libzip)" -> "zlib"; "BSD-3-Clause (with PCRE2 exception)" -> "BSD-3-Clause".
std::string without_remark(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.back() == ')') {
    int depth = 0;
    for (std::size_t i = s.size(); i-- > 0;) {
      if (s[i] == ')') ++depth;
      if (s[i] == '(' && --depth == 0) {
        if (i > 0) return std::string(trim(s.substr(0, i)));
        break;
      }
    }
  }
  return std::string(s);
}

std::vector<std::string_view> cells(std::string_view row) {
  std::vector<std::string_view> out;
  row = trim(row);
  if (row.starts_with('|')) row.remove_prefix(1);
  if (row.ends_with('|')) row.remove_suffix(1);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= row.size(); ++i) {
    if (i == row.size() || row[i] == '|') {
      out.push_back(trim(row.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

std::vector<Package> parse_notices(std::string_view text) {
  std::vector<Package> packages;
  bool in_table = false, header_seen = false;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.starts_with('|')) {
      if (in_table) break;  // only the first table lists what is linked
      continue;
    }
    in_table = true;
    const auto row = cells(line);
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    if (row.empty() || row.front().starts_with("---") || row.front().starts_with(":-")) continue;
    if (row.size() < 2 || row.front().empty()) continue;
    packages.push_back({without_remark(row.front()), without_remark(row.back())});
  }
  return packages;
}

const std::vector<Package>& third_party_packages() {
  static const std::vector<Package> packages = parse_notices(build_settings::THIRD_PARTY_NOTICES);
  return packages;
}

std::vector<std::string> package_lines(const std::vector<Package>& packages) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < packages.size(); i += 3) {
    std::string line;
    for (std::size_t k = i; k < std::min(i + 3, packages.size()); ++k) {
      if (k > i) line += ", ";
      line += fmt::format("{} ({})", packages[k].name, packages[k].licence);
    }
    if (i + 3 < packages.size()) line += ',';
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> converter_notice() {
  return {
      fmt::format("{} converts documents with its own converter,", PRODUCT_NAME),
      fmt::format("by {}, built on the open-source libraries it credits.", PRODUCT_PUBLISHER),
      fmt::format("{} is developed independently and is not affiliated", PRODUCT_NAME),
      "with or endorsed by the authors of those libraries.",
  };
}

std::string credits_text() {
  std::vector<std::string> lines = {
      fmt::format("{} v{}", PRODUCT_NAME, PRODUCT_VERSION),
      fmt::format("Copyright (c) {}. Licensed under the GNU GPL v3 or later.", PRODUCT_PUBLISHER),
      "",
      fmt::format("This product uses the {} document converter.", PRODUCT_NAME),
      fmt::format("Copyright (c) {}", PRODUCT_PUBLISHER),
      "License: GPL-3.0-or-later",
      fmt::format("{}/vellumo", PRODUCT_WEBSITE),
      "",
      "Additional open-source packages:",
  };
  for (std::string& line : package_lines(third_party_packages())) lines.push_back(std::move(line));
  lines.insert(lines.end(),
               {"", "Full license texts: THIRD_PARTY_NOTICES.md", "in the installation directory."});
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace vellumo::credits
