#include "converter/readers/pptx/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/ooxml/list_labels.hpp"
#include "converter/ooxml/omml_latex.hpp"
#include "converter/ooxml/symbol_fonts.hpp"

namespace vellumo::pptx {
namespace {

using ooxml::attribute;
using ooxml::child;
using ooxml::local_name;

// Levels count from zero, so the highest is 8.
constexpr int MAX_LEVEL = 8;  // DrawingML has nine paragraph levels

// A missing node or attribute reads as an empty string and so gives false. The name must be
// null-terminated, since only its data pointer reaches pugixml.
bool flag(const pugi::xml_node& node, std::string_view name) {
  std::string_view v = node.attribute(name.data()).value();
  return v == "1" || v == "true" || v == "on";
}

// The whole value has to be a number that fits an int: "12" gives 12, while "12pt", an empty value
// or an overflow gives the fallback.
int int_attribute(const pugi::xml_node& node, const char* name, int fallback) {
  std::string_view v = node.attribute(name).value();
  int value = fallback;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && end == v.data() + v.size() ? value : fallback;
}

// A stretch of text with one look; adjacent runs that look the same merge, so that
// the Markdown gets one pair of markers instead of one per run.
struct Span {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  // Empty means no link.
  std::string link;
  bool line_break = false;
  bool math = false;  // `text` is LaTeX in its dollar signs
  // Breaks and equations never merge, even with equal flags: joining "$a$" and "$b$" would give
  // "$a$$b$", where the inner dollars read as another delimiter.
  bool same_look(const Span& o) const {
    return !line_break && !o.line_break && !math && !o.math && bold == o.bold && italic == o.italic &&
           strike == o.strike && link == o.link;
  }
};

// Gives an empty string when there is no link or its relationship can't be found, which styled
// takes as unlinked text.
std::string link_target(const pugi::xml_node& rpr, const ooxml::Relationships& rels) {
  pugi::xml_node click = child(rpr, "hlinkClick");
  if (!click) return {};
  auto it = rels.find(ooxml::relationship_attribute(click, "id"));
  // Jumps to other slides are internal relationships: they have no address to give.
  if (it == rels.end() || !it->second.external) return {};
  return it->second.target;
}

void add_run(std::vector<Span>& spans, const pugi::xml_node& run, const ooxml::Relationships& rels) {
  Span s;
  for (pugi::xml_node t : run.children())
    if (t.type() == pugi::node_element && local_name(t) == "t") s.text += t.text().get();
  if (s.text.empty()) return;
  // Line ends inside a run's text are not line breaks in PowerPoint (those are a:br).
  std::replace(s.text.begin(), s.text.end(), '\n', ' ');
  std::replace(s.text.begin(), s.text.end(), '\r', ' ');
  if (pugi::xml_node rpr = child(run, "rPr")) {
    s.bold = flag(rpr, "b");
    s.italic = flag(rpr, "i");
    std::string_view strike = rpr.attribute("strike").value();
    s.strike = strike == "sngStrike" || strike == "dblStrike";
    s.link = link_target(rpr, rels);
    // A font that draws its own glyphs: all the run's text when it is the run's font, only
    // the private-use symbols when it is the symbol font (typing on after an inserted
    // symbol keeps that font on letters it does not draw).
    using ooxml::SymbolFont;
    const SymbolFont latin = ooxml::symbol_font(child(rpr, "latin").attribute("typeface").value());
    const SymbolFont sym = ooxml::symbol_font(child(rpr, "sym").attribute("typeface").value());
    if (latin != SymbolFont::none)
      s.text = ooxml::symbol_font_text(latin, s.text);
    else if (sym != SymbolFont::none)
      s.text = ooxml::symbol_font_text(sym, s.text, true);
    if (s.text.empty()) return;
  }
  if (!spans.empty() && spans.back().same_look(s)) {
    spans.back().text += s.text;
    return;
  }
  spans.push_back(std::move(s));
}

// Office Math (a14:m) holding an equation or a paragraph of them; false when it has none.
bool add_math(std::vector<Span>& spans, const pugi::xml_node& holder) {
  for (pugi::xml_node m : holder.children()) {
    const std::string_view name = local_name(m);
    if (name != "oMath" && name != "oMathPara") continue;
    const std::string latex = ooxml::omml_to_latex(m);
    // Blank LaTeX doesn't count as an equation, so the caller hears false and can still use the
    // fallback's runs.
    if (latex.find_first_not_of(" ") == std::string::npos) continue;
    const char* delimiter = name == "oMathPara" ? "$$" : "$";
    Span s;
    s.text = delimiter + latex + delimiter;
    s.math = true;
    spans.push_back(std::move(s));
    return true;
  }
  return false;
}

// Appends the paragraph's content in document order. in_alternate is set while reading a Fallback,
// where a further AlternateContent is ignored, so the recursion goes one level deep at most.
void collect_spans(std::vector<Span>& spans, const pugi::xml_node& paragraph,
                   const ooxml::Relationships& rels, bool in_alternate, bool skip_slide_numbers) {
  for (pugi::xml_node n : paragraph.children()) {
    if (n.type() != pugi::node_element) continue;
    std::string_view name = local_name(n);
    if (name == "fld" && skip_slide_numbers && std::string_view(n.attribute("type").value()) == "slidenum") {
      continue;  // the page's number says nothing once the notes are text
    } else if (name == "r" || name == "fld") {
      add_run(spans, n, rels);
    } else if (name == "br") {
      Span b;
      b.line_break = true;
      spans.push_back(std::move(b));
    } else if (name == "m") {
      add_math(spans, n);
    } else if (name == "AlternateContent" && !in_alternate) {
      // Equations as Office Math when the choice holds it; else the fallback's plain runs.
      bool done = false;
      // The first equation that converts wins; done then stops both later choices and the fallback
      // from adding the same content again.
      for (pugi::xml_node choice : n.children())
        if (local_name(choice) == "Choice")
          for (pugi::xml_node m : choice.children())
            if (!done && local_name(m) == "m") done = add_math(spans, m);
      if (pugi::xml_node fallback = child(n, "Fallback"); fallback && !done)
        collect_spans(spans, fallback, rels, true, skip_slide_numbers);
    }
  }
}

// Wraps from the inside out: strikethrough, emphasis, strong, then the link around them all. Math
// leaves first as raw, since its text is already finished LaTeX with delimiters.
Inline styled(const Span& s) {
  if (s.math) return Inline{Inline::Type::raw, s.text, {}, {}, {}};
  Inline in = Inline::plain(s.text);
  if (s.strike) in = Inline::wrap(Inline::Type::strikethrough, {std::move(in)});
  if (s.italic) in = Inline::wrap(Inline::Type::emphasis, {std::move(in)});
  if (s.bold) in = Inline::wrap(Inline::Type::strong, {std::move(in)});
  if (!s.link.empty()) in = Inline::link({std::move(in)}, s.link);
  return in;
}

// The label PowerPoint prints for the `number`th paragraph of an automatic numbering
// scheme ("alphaLcPeriod": "a."); empty for "1." (the writer numbers those itself) and
// for schemes without a counterpart.
std::string auto_number_label(std::string_view scheme, int number) {
  static constexpr std::pair<std::string_view, std::string_view> STYLES[] = {
      {"arabicDb", "decimalFullWidth"},
      {"arabic", "decimal"},
      {"alphaLc", "lowerLetter"},
      {"alphaUc", "upperLetter"},
      {"romanLc", "lowerRoman"},
      {"romanUc", "upperRoman"},
      {"circleNumDb", "decimalEnclosedCircle"},
      {"circleNumWdWhite", "decimalEnclosedCircle"},
      {"thaiAlpha", "thaiLetters"}};
  if (scheme.empty() || scheme == "arabicPeriod") return {};
  for (const auto& [style, format] : STYLES) {
    if (!scheme.starts_with(style)) continue;
    const std::string n = ooxml::format_number(number, format);
    const std::string_view how = scheme.substr(style.size());
    if (how == "Period") return n + ".";
    if (how == "ParenR") return n + ")";
    if (how == "ParenBoth") return "(" + n + ")";
    if (how == "Plain") return n;
    return {};
  }
  return {};
}

// A paragraph of a text body in list terms: an item (it carries a bullet or a number), or
// a paragraph that goes on the item above at `depth` with its bullet off.
struct Item {
  int depth = 0;
  bool continuation = false;
  bool ordered = false;
  int start = 1;
  std::string scheme;  // of an automatic number
  Inlines inlines;
};

// One list from items[i], which stands at `depth`; deeper items nest under the item
// before them, continuations join the item they go on. An item's number counts from the
// list's start; its printed label is kept where it is not plain "1.".
Block build_list(const std::vector<Item>& items, std::size_t& i, int depth) {
  Block list;
  list.type = Block::Type::list;
  list.ordered = items[i].ordered;
  list.start = items[i].start;
  bool labelled = false;
  const std::size_t first = i;
  while (i < items.size() && (i == first || !items[i].continuation) && items[i].depth == depth &&
         items[i].ordered == list.ordered) {
    Blocks item;
    item.push_back(Block::paragraph(items[i].inlines));
    const int number = list.start + static_cast<int>(list.items.size());
    std::string label = list.ordered ? auto_number_label(items[i].scheme, number) : std::string();
    labelled = labelled || !label.empty();
    list.labels.push_back(std::move(label));
    ++i;
    while (i < items.size() &&
           (items[i].depth > depth || (items[i].continuation && items[i].depth == depth))) {
      if (items[i].continuation && items[i].depth == depth)
        item.push_back(Block::paragraph(items[i++].inlines));
      else
        item.push_back(build_list(items, i, items[i].depth));  // always takes at least one entry
    }
    list.items.push_back(std::move(item));
  }
  if (!labelled) list.labels.clear();
  return list;
}

// Yields several lists when bulleted and numbered items alternate at the outermost depth. Clearing
// the items also tells text_body_blocks to start its levels afresh.
void flush_items(Blocks& out, std::vector<Item>& items) {
  std::size_t i = 0;
  while (i < items.size()) out.push_back(build_list(items, i, items[i].depth));
  items.clear();
}

std::optional<std::int64_t> margin_of(const pugi::xml_node& ppr) {
  std::string_view v = ppr.attribute("marL").value();
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

}  // namespace

// Joins the text of runs and fields with no styling; breaks and equations add nothing.
std::string plain_text(const pugi::xml_node& paragraph) {
  std::string out;
  for (pugi::xml_node r : paragraph.children())
    if (local_name(r) == "r" || local_name(r) == "fld") out += child(r, "t").text().get();
  return out;
}

// True when every run with visible text is bold or at least 24 points, and there is at least one
// such run. A run without its own size counts as 0, so it passes only if bold.
bool looks_like_heading(const pugi::xml_node& paragraph) {
  constexpr int LARGE = 2400;  // hundredths of a point
  bool any = false;
  for (pugi::xml_node r : paragraph.children()) {
    if (local_name(r) != "r") continue;
    if (std::string_view(child(r, "t").text().get()).find_first_not_of(" \t") == std::string_view::npos)
      continue;
    pugi::xml_node rpr = child(r, "rPr");
    if (!flag(rpr, "b") && int_attribute(rpr, "sz", 0) < LARGE) return false;
    any = true;
  }
  return any;
}

// Wrappers such as strong or links are judged by their children, images and raw content always
// count as something, and an empty list is blank.
bool is_blank(const Inlines& inlines) {
  for (const Inline& in : inlines) {
    switch (in.type) {
      case Inline::Type::text:
        if (in.text.find_first_not_of(" \t\n\r") != std::string::npos) return false;
        break;
      case Inline::Type::line_break:
        break;
      case Inline::Type::image:
      case Inline::Type::raw:
        return false;
      default:
        if (!is_blank(in.children)) return false;
    }
  }
  return true;
}

Inlines paragraph_inlines(const pugi::xml_node& paragraph, const ooxml::Relationships& rels,
                          bool skip_slide_numbers) {
  std::vector<Span> spans;
  collect_spans(spans, paragraph, rels, false, skip_slide_numbers);
  // Breaks at either end of a paragraph show nothing.
  while (!spans.empty() && spans.back().line_break) spans.pop_back();
  std::size_t first = 0;
  while (first < spans.size() && spans[first].line_break) ++first;
  Inlines out;
  for (std::size_t i = first; i < spans.size(); ++i)
    out.push_back(spans[i].line_break ? Inline{Inline::Type::line_break, {}, {}, {}, {}} : styled(spans[i]));
  return out;
}

Blocks text_body_blocks(const pugi::xml_node& body, TextRole role, const ooxml::Relationships& rels) {
  Blocks out;
  std::vector<Item> items;
  // The levels of the items open at each nesting depth, and their left margins.
  std::vector<int> open_levels;
  std::vector<std::optional<std::int64_t>> open_margins;
  for (pugi::xml_node p : body.children()) {
    if (p.type() != pugi::node_element || local_name(p) != "p") continue;
    Inlines inlines = paragraph_inlines(p, rels, role == TextRole::notes);
    if (is_blank(inlines)) continue;
    pugi::xml_node ppr = child(p, "pPr");
    pugi::xml_node auto_num = child(ppr, "buAutoNum");
    bool bullet = child(ppr, "buChar") || child(ppr, "buBlip") || auto_num;
    bool is_item = role == TextRole::body ? !child(ppr, "buNone") : bullet;
    int level = std::clamp(int_attribute(ppr, "lvl", 0), 0, MAX_LEVEL);
    const std::optional<std::int64_t> margin = margin_of(ppr);
    if (!is_item) {
      // Without its bullet, a paragraph indented as an open item's text (its margin, or
      // a deeper level) goes on that item: the list does not end, its numbers go on.
      std::optional<std::size_t> goes_on;
      if (!items.empty()) {
        for (std::size_t d = open_levels.size(); d-- > 0 && !goes_on;)
          if (margin && open_margins[d] == margin) goes_on = d;
        for (std::size_t d = open_levels.size(); d-- > 0 && !goes_on;)
          if (open_levels[d] < level) goes_on = d;
      }
      if (goes_on) {
        // Deeper items end with it: whatever comes next nests under this item again.
        open_levels.resize(*goes_on + 1);
        open_margins.resize(*goes_on + 1);
        Item more;
        more.depth = static_cast<int>(*goes_on);
        more.continuation = true;
        more.inlines = std::move(inlines);
        items.push_back(std::move(more));
        continue;
      }
      flush_items(out, items);
      out.push_back(Block::paragraph(std::move(inlines)));
      continue;
    }
    Item item;
    // Levels map to nesting depths through the chain of open levels, so that a jump
    // from level 0 to 2 nests one deeper, not two (the skipped level has no item).
    if (items.empty()) open_levels.clear();
    while (open_levels.size() > 1 && open_levels.back() > level) open_levels.pop_back();
    if (open_levels.empty() || open_levels.back() < level)
      open_levels.push_back(level);
    else if (open_levels.back() > level)
      open_levels.back() = level;
    open_margins.resize(open_levels.size());
    open_margins.back() = margin;
    item.depth = static_cast<int>(open_levels.size()) - 1;
    item.ordered = static_cast<bool>(auto_num);
    item.start = std::clamp(int_attribute(auto_num, "startAt", 1), 0, 999'999'999);
    item.scheme = auto_num.attribute("type").value();
    item.inlines = std::move(inlines);
    items.push_back(std::move(item));
  }
  flush_items(out, items);
  return out;
}

Inlines text_body_inlines(const pugi::xml_node& body, bool line_breaks, const ooxml::Relationships& rels) {
  Inlines out;
  for (pugi::xml_node p : body.children()) {
    if (p.type() != pugi::node_element || local_name(p) != "p") continue;
    Inlines inlines = paragraph_inlines(p, rels);
    if (is_blank(inlines)) continue;
    // Blank paragraphs are already skipped, so a separator stands only between two paragraphs with
    // content, never at either end.
    if (!out.empty())
      out.push_back(line_breaks ? Inline{Inline::Type::line_break, {}, {}, {}, {}} : Inline::plain(" "));
    for (Inline& in : inlines) {
      // With line_breaks off, breaks inside a paragraph turn into spaces as well, so the result
      // has no top-level line break.
      if (!line_breaks && in.type == Inline::Type::line_break) in = Inline::plain(" ");
      out.push_back(std::move(in));
    }
  }
  return out;
}

}  // namespace vellumo::pptx
