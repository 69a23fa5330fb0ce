#include "converter/readers/docx/numbering.hpp"

#include <algorithm>

#include "converter/ooxml/list_labels.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/readers/docx/xml.hpp"

namespace vellumo::docx {
namespace {

constexpr int MAX_LINKS = 8;
constexpr std::size_t MAX_LABEL_BYTES = 1024;  // a label longer than this says nothing more

ListLevel read_level(const pugi::xml_node& lvl) {
  ListLevel l;
  std::string_view format = prop_val(lvl, "numFmt");
  std::string_view text = prop_val(lvl, "lvlText");
  const bool has_text = ooxml::child(lvl, "lvlText") != nullptr;
  l.ordered = !(format == "bullet" || format == "none");
  l.blank = format == "none" ||
            (format == "bullet" && has_text && text.find_first_not_of(" \t\u00a0") == std::string_view::npos);
  l.start = std::clamp(parse_int(prop_val(lvl, "start")).value_or(1), 0, 1'000'000'000);
  if (!format.empty()) l.format = std::string(format);
  if (has_text) l.text = std::string(text);
  l.legal = prop_toggle(lvl, "isLgl").value_or(false);
  if (ooxml::child(lvl, "lvlRestart")) l.restart = parse_int(prop_val(lvl, "lvlRestart"));
  pugi::xml_node ind = ooxml::child(ooxml::child(lvl, "pPr"), "ind");
  pugi::xml_attribute left = ooxml::attribute(ind, "left");
  if (!left) left = ooxml::attribute(ind, "start");
  if (left) l.indent = parse_int(left.value());
  return l;
}

int level_index(const pugi::xml_node& node) {
  return parse_int(ooxml::attribute(node, "ilvl").value()).value_or(-1);
}

}  // namespace

Numbering::Numbering(const pugi::xml_node& root, const Styles& styles) {
  struct Abstract {
    Levels levels;
    std::string style_link;  // numStyleLink: the levels live in another list, through a style
  };
  std::map<std::string, Abstract, std::less<>> abstracts;
  std::map<std::string, std::string, std::less<>> abstract_of_num;
  for (pugi::xml_node n : root.children()) {
    const std::string_view name = ooxml::local_name(n);
    if (name == "abstractNum") {
      Abstract a;
      for (pugi::xml_node lvl : n.children()) {
        if (ooxml::local_name(lvl) != "lvl") continue;
        const int i = level_index(lvl);
        if (i >= 0 && i < 9) a.levels[static_cast<std::size_t>(i)] = read_level(lvl);
      }
      a.style_link = prop_val(n, "numStyleLink");
      abstracts.emplace(ooxml::attribute(n, "abstractNumId").value(), std::move(a));
    } else if (name == "num") {
      abstract_of_num.emplace(ooxml::attribute(n, "numId").value(), prop_val(n, "abstractNumId"));
    }
  }
  // The levels of an abstract list, following style links a bounded number of times:
  // a link that leads back to itself ends with no levels.
  auto levels_of = [&](std::string abstract_id) -> std::pair<std::string, Levels> {
    for (int i = 0; i < MAX_LINKS; ++i) {
      auto it = abstracts.find(abstract_id);
      if (it == abstracts.end()) return {abstract_id, {}};
      if (it->second.style_link.empty()) return {abstract_id, it->second.levels};
      std::optional<NumberingRef> ref = styles.numbering(it->second.style_link);
      auto num = ref ? abstract_of_num.find(ref->num_id) : abstract_of_num.end();
      if (num == abstract_of_num.end()) return {abstract_id, it->second.levels};
      abstract_id = num->second;
    }
    return {abstract_id, {}};
  };
  for (pugi::xml_node n : root.children()) {
    if (ooxml::local_name(n) != "num") continue;
    Instance inst;
    auto [abstract_id, levels] = levels_of(std::string(prop_val(n, "abstractNumId")));
    inst.abstract_id = std::move(abstract_id);
    inst.levels = levels;
    for (pugi::xml_node o : n.children()) {
      if (ooxml::local_name(o) != "lvlOverride") continue;
      const int i = level_index(o);
      if (i < 0 || i >= 9) continue;
      const auto k = static_cast<std::size_t>(i);
      if (pugi::xml_node start = ooxml::child(o, "startOverride"))
        inst.start_override[k] = parse_int(ooxml::attribute(start, "val").value());
      if (pugi::xml_node lvl = ooxml::child(o, "lvl")) inst.levels[k] = read_level(lvl);
    }
    instances_.emplace(ooxml::attribute(n, "numId").value(), std::move(inst));
  }
}

std::optional<ListLevel> Numbering::level(std::string_view num_id, int level) const {
  auto it = instances_.find(num_id);
  if (it == instances_.end() || level < 0 || level > 8) return std::nullopt;
  const std::optional<ListLevel>& l = it->second.levels[static_cast<std::size_t>(level)];
  return l ? l : ListLevel{};  // an undefined level still numbers: decimal from 1
}

std::optional<Numbering::Item> Numbering::next(std::string_view num_id, int level) {
  auto it = instances_.find(num_id);
  if (it == instances_.end() || level < 0 || level > 8) return std::nullopt;
  const Instance& inst = it->second;
  const auto k = static_cast<std::size_t>(level);
  Item item;
  item.format = inst.levels[k].value_or(ListLevel{});
  if (item.format.blank) return item;  // continuation paragraphs are not counted
  Counter& counter = counters_[inst.abstract_id];
  const bool restart = inst.start_override[k] && overrides_used_.emplace(std::string(num_id), level).second;
  if (restart) {
    counter.value[k] = inst.start_override[k];
  } else if (counter.value[k]) {
    counter.value[k] = *counter.value[k] < 1'000'000'000 ? *counter.value[k] + 1 : *counter.value[k];
  } else {
    counter.value[k] = item.format.start;
  }
  // Deeper levels start again, unless their definition says after which level they do.
  for (std::size_t d = k + 1; d < 9; ++d) {
    const std::optional<int> after = inst.levels[d] ? inst.levels[d]->restart : std::nullopt;
    if (!after || level < *after) counter.value[d].reset();
  }
  item.number = *counter.value[k];
  item.label = label(inst, counter, level);
  return item;
}

std::string Numbering::label(const Instance& inst, const Counter& counter, int level) {
  const auto k = static_cast<std::size_t>(level);
  const ListLevel format = inst.levels[k].value_or(ListLevel{});
  if (!format.ordered) return {};
  const std::string own = "%" + std::to_string(level + 1) + ".";
  if (format.format == "decimal" && (!format.text || *format.text == own)) return {};
  const std::string text = format.text.value_or(own);
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < MAX_LABEL_BYTES; ++i) {
    if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] < '1' || text[i + 1] > '9') {
      out += text[i];
      continue;
    }
    const auto d = static_cast<std::size_t>(text[++i] - '1');
    const ListLevel of = inst.levels[d].value_or(ListLevel{});
    const int number = counter.value[d].value_or(of.start);
    // Legal numbering writes every number of the label in decimal.
    out += ooxml::format_number(number,
                                format.legal ? std::string_view("decimal") : std::string_view(of.format));
  }
  if (out.size() > MAX_LABEL_BYTES) {
    // Cut at a character boundary, never inside one.
    std::size_t end = MAX_LABEL_BYTES;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
    out.resize(end);
  }
  return out;
}

}  // namespace vellumo::docx
