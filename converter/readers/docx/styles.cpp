#include "converter/readers/docx/styles.hpp"

#include <algorithm>
#include <array>

#include "base/file_names.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/readers/docx/xml.hpp"

namespace vellumo::docx {
namespace {

constexpr std::size_t MAX_CHAIN = 32;

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::optional<int> left_indent(const pugi::xml_node& ppr) {
  pugi::xml_node ind = ooxml::child(ppr, "ind");
  if (!ind) return std::nullopt;
  pugi::xml_attribute a = ooxml::attribute(ind, "left");
  if (!a) a = ooxml::attribute(ind, "start");
  if (!a) return std::nullopt;
  return parse_int(a.value());
}

}  // namespace

RunFormat read_run_format(const pugi::xml_node& rpr) {
  // One pass over the properties (read for every run); the first of each kind counts.
  RunFormat f;
  Toggle dstrike = Toggle::unset, spec_vanish = Toggle::unset;
  bool have_align = false, have_size = false, have_fonts = false;
  for (pugi::xml_node p = rpr.first_child(); p; p = p.next_sibling()) {
    if (p.type() != pugi::node_element) continue;
    const std::string_view name = ooxml::local_name(p);
    auto set = [&](Toggle& t) {
      if (t != Toggle::unset) return;
      std::string_view v = ooxml::attribute(p, "val").value();
      t = v == "0" || v == "false" || v == "off" || v == "none" ? Toggle::off : Toggle::on;
    };
    if (name == "b") {
      set(f.bold);
    } else if (name == "i") {
      set(f.italic);
    } else if (name == "strike") {
      set(f.strike);
    } else if (name == "dstrike") {
      set(dstrike);
    } else if (name == "vanish") {
      set(f.hidden);
    } else if (name == "specVanish") {
      set(spec_vanish);
    } else if (name == "vertAlign" && !have_align) {
      have_align = true;
      f.vert_align = ooxml::attribute(p, "val").value();
    } else if (name == "sz" && !have_size) {
      have_size = true;
      if (std::optional<int> size = parse_int(ooxml::attribute(p, "val").value());
          size && *size > 0 && *size < 10000)
        f.size = *size;
    } else if (name == "rFonts" && !have_fonts) {
      have_fonts = true;
      pugi::xml_attribute a = ooxml::attribute(p, "ascii");
      if (!a) a = ooxml::attribute(p, "hAnsi");
      f.font = a.value();
    }
  }
  if (f.strike != Toggle::on && dstrike == Toggle::on) f.strike = Toggle::on;
  if (f.hidden != Toggle::on && spec_vanish == Toggle::on) f.hidden = Toggle::on;
  return f;
}

void fill_from(RunFormat& f, const RunFormat& base) {
  if (f.bold == Toggle::unset) f.bold = base.bold;
  if (f.italic == Toggle::unset) f.italic = base.italic;
  if (f.strike == Toggle::unset) f.strike = base.strike;
  if (f.hidden == Toggle::unset) f.hidden = base.hidden;
  if (f.vert_align.empty()) f.vert_align = base.vert_align;
  if (f.font.empty()) f.font = base.font;
  if (f.size == 0) f.size = base.size;
}

bool is_monospace_font(std::string_view font) {
  if (font.empty()) return false;
  const std::string f = lower_ascii(font);
  static constexpr std::array<std::string_view, 10> NAMES = {
      "consolas",       "courier",     "mono",     "menlo",       "monaco",
      "lucida console", "source code", "fixedsys", "inconsolata", "fira code"};
  return std::any_of(NAMES.begin(), NAMES.end(), [&](std::string_view n) { return contains(f, n); });
}

Styles::Styles(const pugi::xml_node& root) {
  defaults_ =
      read_run_format(ooxml::child(ooxml::child(ooxml::child(root, "docDefaults"), "rPrDefault"), "rPr"));
  for (pugi::xml_node s = root.first_child(); s; s = s.next_sibling()) {
    if (ooxml::local_name(s) != "style") continue;
    std::string id = ooxml::attribute(s, "styleId").value();
    if (id.empty()) continue;
    Style style;
    style.name = lower_ascii(prop_val(s, "name"));
    style.based_on = prop_val(s, "basedOn");
    pugi::xml_node ppr = ooxml::child(s, "pPr");
    if (ppr) {
      if (pugi::xml_node lvl = ooxml::child(ppr, "outlineLvl"))
        style.outline_level = parse_int(ooxml::attribute(lvl, "val").value());
      if (pugi::xml_node num = ooxml::child(ppr, "numPr")) {
        NumberingRef ref;
        ref.num_id = prop_val(num, "numId");
        ref.level = std::clamp(parse_int(prop_val(num, "ilvl")).value_or(0), 0, 8);
        if (!ref.num_id.empty()) style.numbering = ref;
      }
      style.indent = left_indent(ppr);
      style.justification = prop_val(ppr, "jc");
    }
    style.format = read_run_format(ooxml::child(s, "rPr"));
    const std::string_view type = ooxml::attribute(s, "type").value();
    std::string_view is_default = ooxml::attribute(s, "default").value();
    if (type == "paragraph" && (is_default == "1" || is_default == "true" || is_default == "on"))
      default_paragraph_ = id;
    styles_.emplace(std::move(id), std::move(style));
  }
}

template <typename F>
void Styles::walk(std::string_view style_id, F&& visit) const {
  // Chains are short: a linear check of the styles already seen costs no allocation.
  std::array<const Style*, MAX_CHAIN> seen{};
  std::string_view id = style_id;
  for (std::size_t i = 0; i < seen.size() && !id.empty(); ++i) {
    auto it = styles_.find(id);
    if (it == styles_.end() || std::find(seen.begin(), seen.begin() + i, &it->second) != seen.begin() + i)
      return;
    seen[i] = &it->second;
    if (visit(it->second)) return;
    id = it->second.based_on;
  }
}

int Styles::resolve_heading(std::string_view style_id) const {
  int level = 0;
  walk(style_id, [&](const Style& s) {
    if (s.name == "title") {
      level = 1;
      return true;
    }
    if (s.name.starts_with("heading ") && s.name.size() == 9 && s.name[8] >= '1' && s.name[8] <= '9') {
      level = s.name[8] - '0';
      return true;
    }
    if (s.outline_level) {
      // Level 9 (and anything outside 0-8) is body text.
      if (*s.outline_level >= 0 && *s.outline_level <= 8) level = *s.outline_level + 1;
      return true;
    }
    return false;
  });
  return level;
}

bool Styles::resolve_title(std::string_view style_id) const {
  bool title = false;
  walk(style_id, [&](const Style& s) {
    title = s.name == "title";
    return title || s.name.starts_with("heading ") || s.outline_level;
  });
  return title;
}

std::optional<NumberingRef> Styles::resolve_numbering(std::string_view style_id) const {
  std::optional<NumberingRef> ref;
  walk(style_id, [&](const Style& s) {
    if (!s.numbering) return false;
    ref = s.numbering;
    return true;
  });
  return ref;
}

namespace {
bool code_name(std::string_view name) {
  return contains(name, "code") || contains(name, "preformatted") || contains(name, "verbatim") ||
         contains(name, "source text") || name == "plain text";
}
}  // namespace

bool Styles::resolve_code(std::string_view style_id) const {
  bool code = false;
  walk(style_id, [&](const Style& s) {
    code = code_name(s.name);
    return code;
  });
  return code;
}

bool Styles::is_code_character(std::string_view style_id) const {
  bool code = false;
  walk(style_id, [&](const Style& s) {
    if (code_name(s.name)) {
      code = true;
      return true;
    }
    if (!s.format.font.empty()) {
      code = is_monospace_font(s.format.font);
      return true;
    }
    return false;
  });
  return code;
}

bool Styles::resolve_quote(std::string_view style_id) const {
  bool quote = false;
  walk(style_id, [&](const Style& s) {
    quote =
        s.name == "quote" || s.name == "intense quote" || s.name == "block text" || s.name == "quotations";
    return quote;
  });
  return quote;
}

const RunFormat& Styles::character_format(std::string_view style_id) const {
  auto known = character_formats_.find(style_id);
  if (known != character_formats_.end()) return known->second;
  RunFormat f;
  // The nearest style that sets a property decides it.
  walk(style_id, [&](const Style& s) {
    fill_from(f, s.format);
    return false;
  });
  return character_formats_.emplace(std::string(style_id), std::move(f)).first->second;
}

const RunFormat& Styles::paragraph_format(std::string_view style_id) const {
  auto known = paragraph_formats_.find(style_id);
  if (known != paragraph_formats_.end()) return known->second;
  RunFormat f;
  walk(style_id, [&](const Style& s) {
    fill_from(f, s.format);
    return false;
  });
  fill_from(f, defaults_);
  return paragraph_formats_.emplace(std::string(style_id), std::move(f)).first->second;
}

Styles::Look Styles::look(const RunFormat& direct, std::string_view char_style,
                          const RunFormat& paragraph) const {
  static const RunFormat NONE;
  const RunFormat& character = char_style.empty() ? NONE : character_format(char_style);
  Look l;
  l.hidden = direct.hidden != Toggle::unset
                 ? direct.hidden == Toggle::on
                 : (character.hidden == Toggle::on) != (paragraph.hidden == Toggle::on);
  l.font = !direct.font.empty()      ? std::string_view(direct.font)
           : !character.font.empty() ? std::string_view(character.font)
                                     : std::string_view(paragraph.font);
  l.size = direct.size ? direct.size : character.size ? character.size : paragraph.size;
  return l;
}

const Styles::Traits& Styles::traits(std::string_view style_id) const {
  auto known = traits_.find(style_id);
  if (known != traits_.end()) return known->second;
  Traits t;
  t.heading = resolve_heading(style_id);
  t.title = resolve_title(style_id);
  t.toc = resolve_toc(style_id);
  t.code = resolve_code(style_id);
  t.quote = resolve_quote(style_id);
  t.indent = resolve_indent(style_id);
  t.numbering = resolve_numbering(style_id);
  t.justification = resolve_justification(style_id);
  return traits_.emplace(std::string(style_id), std::move(t)).first->second;
}

int Styles::resolve_toc(std::string_view style_id) const {
  int level = 0;
  walk(style_id, [&](const Style& s) {
    if (s.name.size() == 5 && s.name.starts_with("toc ") && s.name[4] >= '1' && s.name[4] <= '9') {
      level = s.name[4] - '0';
      return true;
    }
    return false;
  });
  return level;
}

std::optional<int> Styles::resolve_indent(std::string_view style_id) const {
  std::optional<int> indent;
  walk(style_id, [&](const Style& s) {
    indent = s.indent;
    return indent.has_value();
  });
  return indent;
}

std::string Styles::resolve_justification(std::string_view style_id) const {
  std::string jc;
  walk(style_id, [&](const Style& s) {
    jc = s.justification;
    return !jc.empty();
  });
  return jc;
}

int Styles::heading_level(std::string_view style_id) const { return traits(style_id).heading; }
bool Styles::is_title(std::string_view style_id) const { return traits(style_id).title; }
std::optional<NumberingRef> Styles::numbering(std::string_view style_id) const {
  return traits(style_id).numbering;
}
bool Styles::is_code_paragraph(std::string_view style_id) const { return traits(style_id).code; }
bool Styles::is_quote(std::string_view style_id) const { return traits(style_id).quote; }
int Styles::toc_level(std::string_view style_id) const { return traits(style_id).toc; }
std::optional<int> Styles::indent(std::string_view style_id) const { return traits(style_id).indent; }
std::string_view Styles::justification(std::string_view style_id) const {
  return traits(style_id).justification;
}

}  // namespace vellumo::docx
