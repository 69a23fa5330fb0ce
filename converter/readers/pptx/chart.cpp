#include "converter/readers/pptx/chart.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "converter/ooxml/number_format.hpp"
#include "converter/ooxml/package.hpp"

namespace vellumo::pptx {
namespace {

using ooxml::child;
using ooxml::local_name;

// Enough for any chart a person reads; a hostile part cannot make the table explode.
constexpr std::size_t MAX_SERIES = 256;
constexpr std::size_t MAX_POINTS = 100'000;

struct Series {
  std::string name;
  std::map<std::uint32_t, std::string> categories;
  std::map<std::uint32_t, std::string> values;
};

// A cached number as the chart shows it: through its format code (a point's own, else
// the cache's), or without one as the shortest decimal that reads back as the same number.
std::string shown_number(std::string_view value, std::string_view code, bool date1904) {
  double number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(number))
    return std::string(value);
  if (code.empty()) {
    char buffer[64];
    auto [stop, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc() ? std::string(buffer, stop) : std::string(value);
  }
  return ooxml::NumberFormat(code).format_number(
      number, date1904 ? ooxml::DateSystem::d1904 : ooxml::DateSystem::d1900);
}

// Points of a cache (c:strCache, c:numCache, or the first level of c:multiLvlStrCache)
// below a reference or literal holder such as c:cat or c:val.
std::map<std::uint32_t, std::string> cached_points(const pugi::xml_node& holder, bool date1904 = false) {
  std::map<std::uint32_t, std::string> points;
  pugi::xml_node cache;
  for (pugi::xml_node ref : holder.children()) {
    if (ref.type() != pugi::node_element) continue;
    std::string_view name = local_name(ref);
    if (name == "strLit" || name == "numLit") {
      cache = ref;
    } else {
      for (pugi::xml_node c : ref.children()) {
        std::string_view cn = local_name(c);
        if (cn == "strCache" || cn == "numCache") cache = c;
        if (cn == "multiLvlStrCache") cache = child(c, "lvl");
      }
    }
    if (cache) break;
  }
  const std::string_view cache_name = local_name(cache);
  const bool numbers = cache_name == "numCache" || cache_name == "numLit";
  const std::string_view cache_code = child(cache, "formatCode").text().get();
  for (pugi::xml_node pt : cache.children()) {
    if (local_name(pt) != "pt" || points.size() >= MAX_POINTS) continue;
    std::string_view idx = pt.attribute("idx").value();
    std::uint32_t i = 0;
    auto [end, ec] = std::from_chars(idx.data(), idx.data() + idx.size(), i);
    if (ec != std::errc() || end != idx.data() + idx.size()) continue;
    const std::string_view v = child(pt, "v").text().get();
    if (!numbers) {
      points[i] = std::string(v);
      continue;
    }
    pugi::xml_attribute own = pt.attribute("formatCode");
    points[i] = shown_number(v, own ? std::string_view(own.value()) : cache_code, date1904);
  }
  return points;
}

std::string rich_text(const pugi::xml_node& rich) {
  std::string out;
  for (pugi::xml_node p : rich.children()) {
    if (local_name(p) != "p") continue;
    std::string line;
    for (pugi::xml_node r : p.children())
      if (local_name(r) == "r" || local_name(r) == "fld") line += child(r, "t").text().get();
    if (line.empty()) continue;
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

// The text of a c:tx: rich text, a cached string reference, or a literal value.
std::string tx_text(const pugi::xml_node& tx) {
  if (pugi::xml_node rich = child(tx, "rich")) return rich_text(rich);
  if (child(tx, "strRef")) {
    auto points = cached_points(tx);
    return points.empty() ? std::string() : points.begin()->second;
  }
  return child(tx, "v").text().get();
}

}  // namespace

Blocks chart_blocks(const pugi::xml_document& doc) {
  pugi::xml_node chart = child(doc.document_element(), "chart");
  const std::string_view d1904 = child(doc.document_element(), "date1904").attribute("val").value();
  const bool date1904 = d1904 == "1" || d1904 == "true";
  std::vector<Series> series;
  for (pugi::xml_node plot : child(chart, "plotArea").children()) {
    std::string_view kind = local_name(plot);
    if (!kind.ends_with("Chart")) continue;
    for (pugi::xml_node ser : plot.children()) {
      if (local_name(ser) != "ser" || series.size() >= MAX_SERIES) continue;
      Series s;
      s.name = tx_text(child(ser, "tx"));
      if (s.name.empty()) s.name = "Series " + std::to_string(series.size() + 1);
      pugi::xml_node cat = child(ser, "cat");
      if (!cat) cat = child(ser, "xVal");
      s.categories = cached_points(cat, date1904);
      pugi::xml_node val = child(ser, "val");
      if (!val) val = child(ser, "yVal");
      s.values = cached_points(val, date1904);
      series.push_back(std::move(s));
    }
  }

  std::string title;
  pugi::xml_node title_node = child(chart, "title");
  if (title_node) title = tx_text(child(title_node, "tx"));
  // A title element without text shows the name of a lone series.
  bool auto_deleted = std::string_view(child(chart, "autoTitleDeleted").attribute("val").value()) == "1";
  if (title.empty() && title_node && !auto_deleted && series.size() == 1) title = series[0].name;

  Blocks out;
  out.push_back(Block::heading(3, {Inline::plain(title.empty() ? "Chart" : "Chart: " + title)}));
  if (series.empty()) return out;

  // Rows for every point index any series has; the category label from the first
  // series that names it.
  std::map<std::uint32_t, std::string> rows;
  for (const Series& s : series)
    for (const auto& [i, label] : s.categories)
      if (rows.size() < MAX_POINTS) rows.try_emplace(i, label);
  for (const Series& s : series)
    for (const auto& [i, value] : s.values)
      if (rows.size() < MAX_POINTS) rows.try_emplace(i);
  Block table;
  table.type = Block::Type::table;
  TableRow header;
  header.header = true;
  header.cells.push_back({Inline::plain("Category")});
  for (const Series& s : series) header.cells.push_back({Inline::plain(s.name)});
  table.rows.push_back(std::move(header));
  for (const auto& [i, label] : rows) {
    TableRow row;
    row.cells.push_back({Inline::plain(label)});
    for (const Series& s : series) {
      auto v = s.values.find(i);
      row.cells.push_back({Inline::plain(v == s.values.end() ? std::string() : v->second)});
    }
    table.rows.push_back(std::move(row));
  }
  out.push_back(std::move(table));
  return out;
}

}  // namespace vellumo::pptx
