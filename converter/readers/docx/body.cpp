#include "converter/readers/docx/body.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "converter/column_alignment.hpp"
#include "converter/data_uri.hpp"
#include "converter/ooxml/omml_latex.hpp"
#include "converter/ooxml/symbol_fonts.hpp"
#include "converter/picture_description.hpp"
#include "converter/readers/docx/block_sink.hpp"
#include "converter/readers/docx/direct_headings.hpp"
#include "converter/readers/docx/inlines.hpp"
#include "converter/readers/docx/xml.hpp"

namespace vellumo::docx {
namespace {

using ooxml::attribute;
using ooxml::child;
using ooxml::local_name;
using ooxml::relationship_attribute;
using ooxml::symbol_font;
using ooxml::symbol_font_text;
using ooxml::symbol_text;
using ooxml::SymbolFont;

constexpr int MAX_DEPTH = 200;           // nested wrappers, text boxes and cells
constexpr int MAX_TABLE_DEPTH = 16;      // nested tables kept as tables; deeper ones as plain text
constexpr std::size_t MAX_COLUMNS = 64;  // Word itself stops at 63
// Embedded pictures written out in full, all together; beyond this the short form.
constexpr std::size_t MAX_DATA_URI_BYTES = std::size_t{256} << 20;
constexpr std::size_t MAX_FIELDS = 64;
constexpr std::size_t MAX_PLACEHOLDER_NODES = 4096;
constexpr int DEFAULT_SIZE = 20;  // Word's own when nothing sets one: 10 pt
constexpr std::size_t MAX_PROMPT_BYTES = 256;
// The prompts Word puts in its content controls until they are filled in.
constexpr std::string_view WORD_PROMPTS[] = {
    "Click or tap here to enter text.", "Click here to enter text.",   "Choose an item.",
    "Click or tap to enter a date.",    "Click here to enter a date.",
};

// The markup of `mc:AlternateContent` choices that this reader follows: drawings, shapes,
// groups, canvases, math and the later Word extensions of them.
constexpr std::array<std::string_view, 16> UNDERSTOOD = {"wps", "wpg",   "wpc",    "wp14", "w14", "w15",
                                                         "w16", "w16se", "w16cid", "a14",  "m",   "v",
                                                         "o",   "w10",   "mc",     "wne"};

// What one paragraph (or one cell paragraph) collects.
struct Collector {
  std::vector<Piece> pieces;
  Blocks floating;  // text boxes met inside: their blocks follow the paragraph
  bool rule = false;
  bool toc = false;  // text of a table of contents' field result
  int smallest = 0;  // the least size of its text, in half-points
  int links = 0;     // hyperlinks in it
};

// The run's own setting wins over its character style: a direct value other than unset decides
// alone, so a run that turns bold off inside a bold style is not bold.
bool is_on(Toggle direct, Toggle style) {
  return direct == Toggle::on || (direct == Toggle::unset && style == Toggle::on);
}

// Counts a level for as long as it lives, so every early return restores the counter. The count
// goes up before the caller tests it, hence the tests with "greater than" the limit.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

// Sets the style of the paragraph being read, and puts the outer one back after it (a
// text box's paragraphs are read inside another paragraph).
class ParagraphStyle {
 public:
  ParagraphStyle(const RunFormat*& current, const RunFormat& format) : current_(current), outer_(current) {
    current_ = &format;
  }
  ~ParagraphStyle() { current_ = outer_; }
  ParagraphStyle(const ParagraphStyle&) = delete;
  ParagraphStyle& operator=(const ParagraphStyle&) = delete;

 private:
  const RunFormat*& current_;
  const RunFormat* outer_;
};

// The text below `root` as plain paragraphs (one per w:p), walked without recursion:
// what is kept of content nested deeper than the reader follows.
std::vector<std::string> flat_paragraphs(const pugi::xml_node& root) {
  std::vector<std::string> out;
  std::string current;
  // The clear is needed in both cases: it drops a blank paragraph's text, and it gives the
  // moved-from string a known empty state before more text is added.
  auto flush = [&] {
    if (!is_blank_text(current)) out.push_back(std::move(current));
    current.clear();
  };
  for_each_descendant(root, [&](const pugi::xml_node& n) {
    const std::string_view name = local_name(n);
    // Returning false keeps the walk out of the element, so deleted text, the old place of moved
    // text and field instructions leave no words.
    if (name == "del" || name == "moveFrom" || name == "instrText") return false;
    if (name == "p") flush();
    if (name == "t") current += n.text().get();
    if (name == "tab" || name == "br" || name == "cr") current += ' ';
    return true;
  });
  // The last paragraph has no following one to push it out.
  flush();
  return out;
}

std::string flat_text(const pugi::xml_node& root) {
  std::string out;
  for (std::string& p : flat_paragraphs(root)) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// Script-bearing link targets would run code wherever the Markdown is rendered; such
// links are written as their text.
bool is_script_url(std::string_view url) {
  // Builds the scheme in lower case up to the first colon, so that "JavaScript:x" compares equal
  // to "javascript".
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme == "javascript" || scheme == "vbscript";
    if (static_cast<unsigned char>(c) <= 0x20) continue;  // "java\tscript:" still runs
    scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // The longer of the two names has ten letters, so an eleventh kept character rules out a match
    // and long addresses are not scanned to their end.
    if (scheme.size() > 10) return false;
  }
  // No colon means no scheme, as in a relative address or "#anchor".
  return false;
}

struct FieldInfo {
  int link = -1;
  bool toc = false;
  bool pageref = false;
  bool form = false;  // FORMCHECKBOX, FORMDROPDOWN: the value comes from the field's data
};

struct OpenField {
  std::string instruction;
  bool in_result = false;
  FieldInfo info;
  std::string form_value;  // what a legacy form field shows, from its w:ffData
  bool shown = false;      // that value is written; the field's own result is not
};

// Splits a field instruction into words; quoted words keep their blanks.
std::vector<std::string> field_words(std::string_view instr) {
  // For example, HYPERLINK "a b.htm" \o "Tip" gives four words: HYPERLINK, a b.htm, \o and Tip.
  // The quotes are dropped, and words after the sixteenth are ignored.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < instr.size() && words.size() < 16) {
    while (i < instr.size() && (instr[i] == ' ' || instr[i] == '\t')) ++i;
    if (i >= instr.size()) break;
    std::string word;
    if (instr[i] == '"') {
      std::size_t end = instr.find('"', i + 1);
      // An unclosed quote takes the rest of the instruction; the index then lands past the end,
      // which stops the outer loop.
      if (end == std::string_view::npos) end = instr.size();
      word = std::string(instr.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = instr.find_first_of(" \t", i);
      if (end == std::string_view::npos) end = instr.size();
      word = std::string(instr.substr(i, end - i));
      i = end;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Changes ASCII letters alone, whatever the locale, so field names can be compared in any case.
std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

class BodyReader {
 public:
  // The arguments are kept as references and must outlive the reader.
  BodyReader(ContainerReader& package, DocxParts& parts, const ConverterOptions& options)
      : package_(package), parts_(parts), options_(options) {}

  Document read() {
    collect_bookmarks(parts_.body);
    Document doc;
    part_ = &parts_.main;
    body_blocks_ = &doc.blocks;
    reading_body_ = true;
    blocks(parts_.body, doc.blocks);
    reading_body_ = false;
    for (const auto& [index, level] : direct_headings_.levels()) {
      Block& b = doc.blocks[index];
      // Headings are bold by their looks already; a bold wrapper round all of one says nothing.
      if (b.inlines.size() == 1 && b.inlines[0].type == Inline::Type::strong) {
        Inlines inner = std::move(b.inlines[0].children);
        b.inlines = std::move(inner);
      }
      b.type = Block::Type::heading;
      b.level = level;
    }
    // Notes are converted after the body, in the order of their first reference; a
    // note may refer to further notes, which join the queue.
    for (std::size_t i = 0; i < note_queue_.size(); ++i) {
      const QueuedNote note = note_queue_[i];
      part_ = &note.set->part;
      fields_.clear();
      skipped_fields_ = 0;
      collect_bookmarks(note.node);
      Footnote footnote;
      footnote.label = note.label;
      blocks(note.node, footnote.blocks);
      doc.footnotes.push_back(std::move(footnote));
    }
    return doc;
  }

 private:
  // ---- blocks -------------------------------------------------------------------

  void blocks(const pugi::xml_node& container, Blocks& out) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) {
      for (std::string& text : flat_paragraphs(container))
        out.push_back(Block::paragraph({Inline::plain(text)}));
      return;
    }
    BlockSink sink(out);
    // A drop cap waits for the paragraph after it, in this container only.
    std::vector<Piece> outer_drop = std::move(drop_cap_);
    drop_cap_.clear();
    block_children(container, sink);
    flush_drop_cap(sink);
    drop_cap_ = std::move(outer_drop);
    sink.finish();
  }

  void block_children(const pugi::xml_node& container, BlockSink& sink) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) {
      for (std::string& text : flat_paragraphs(container))
        sink.block(Block::paragraph({Inline::plain(text)}));
      return;
    }
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = local_name(n);
      if (name == "p") {
        if (is_drop_cap(n)) {
          drop_cap(n, sink);
        } else {
          paragraph(n, sink);
        }
      } else if (name == "tbl") {
        flush_drop_cap(sink);
        table(n, sink);
      } else if (name == "sdt") {
        if (!showing_placeholder(n)) block_children(child(n, "sdtContent"), sink);
      } else if (name == "customXml" || name == "ins" || name == "moveTo" || name == "smartTag" ||
                 name == "sdtContent") {
        block_children(n, sink);
      } else if (name == "AlternateContent") {
        block_children(choose(n), sink);
      } else if (name == "oMathPara" || name == "oMath") {
        Collector c;
        math(n, c, true);
        for (Piece& p : c.pieces) sink.block(Block::paragraph({std::move(p.content)}));
      }
      // Deletions, moved-from text, section properties, bookmarks: nothing to show.
    }
  }

  void paragraph(const pugi::xml_node& p, BlockSink& sink) {
    const pugi::xml_node ppr = child(p, "pPr");
    std::string_view style = prop_val(ppr, "pStyle");
    if (style.empty()) style = parts_.styles.default_paragraph();
    const Styles::Traits& traits = parts_.styles.traits(style);
    int heading = traits.heading;
    if (pugi::xml_node outline = child(ppr, "outlineLvl")) {
      std::optional<int> v = parse_int(attribute(outline, "val").value());
      heading = v && *v >= 0 && *v <= 8 ? *v + 1 : 0;
    }
    const bool code = traits.code;
    if (heading > 0 && &sink.target() == body_blocks_) direct_headings_.styled(traits.title);

    Collector c;
    c.pieces = std::move(drop_cap_);  // the dropped letter starts this paragraph
    drop_cap_.clear();
    {
      ParagraphStyle scope(paragraph_format_, parts_.styles.paragraph_format(style));
      inline_children(p, c, Format{});
    }
    Blocks floating = std::move(c.floating);
    const int toc_level = traits.toc;
    if ((c.toc || toc_level > 0) && !code && heading == 0) {
      toc_entry(c, toc_level, sink);
      for (Block& b : floating) sink.block(std::move(b));
      return;
    }

    if (code) {
      std::string text;
      for (const Piece& piece : c.pieces) {
        if (piece.content.type == Inline::Type::text) text += piece.content.text;
        if (piece.content.type == Inline::Type::line_break) text += '\n';
        if (piece.content.type == Inline::Type::raw) text += piece.content.text;
      }
      sink.block(Block::code(std::move(text)));
    } else {
      Inlines ins = build_inlines(c.pieces, links_);
      collapse_blanks(ins);
      trim_breaks(ins);
      if (is_blank(ins)) {
        if (c.rule) sink.block(Block::thematic_break());
      } else if (heading > 0) {
        // Headings are bold by their looks already; a bold wrapper round all of one says nothing.
        if (ins.size() == 1 && ins[0].type == Inline::Type::strong) ins = std::move(ins[0].children);
        breaks_to_blanks(ins);  // a heading is one line
        const std::string number = heading_number(ppr, traits);
        if (!number.empty()) ins.insert(ins.begin(), Inline::plain(number + " "));
        sink.block(Block::heading(std::min(heading, 6), std::move(ins)));
      } else {
        const bool body = &sink.target() == body_blocks_;
        // Outside the body only its length counts.
        const std::string shown = body ? shown_text(ins) : std::string();
        const std::size_t shown_size = body ? shown.size() : reading_body_ ? shown_length(ins) : 0;
        bool plain = false;
        Block para = Block::paragraph(std::move(ins));
        if (!list_paragraph(ppr, traits, para, sink)) {
          if (traits.quote) {
            Block quote;
            quote.type = Block::Type::block_quote;
            quote.children.push_back(std::move(para));
            sink.block(std::move(quote));
          } else if (!sink.continuation_by_indent(indent_of(ppr, traits), para)) {
            sink.block(std::move(para));
            plain = true;
          }
        }
        if (body) {
          const bool broken = std::any_of(c.pieces.begin(), c.pieces.end(), [](const Piece& piece) {
            return piece.content.type == Inline::Type::line_break;
          });
          // Set to the right: a date, an address, a signature.
          const std::string_view align = prop_val(ppr, "jc");
          const bool right = align == "right" || align == "end";
          direct_headings_.paragraph(sink.target().size() - 1, c.smallest, shown,
                                     plain && !broken && c.links <= 1 && !right);
        } else if (reading_body_) {
          direct_headings_.other_text(c.smallest, shown_size);
        }
      }
    }
    for (Block& b : floating) sink.block(std::move(b));
  }

  // The characters a paragraph shows (as far as a heading could be long).
  static std::string shown_text(const Inlines& ins) {
    std::string out;
    for_each_text(ins, [&](std::string_view t) { out += t; });
    return out;
  }
  static std::size_t shown_length(const Inlines& ins) {
    std::size_t n = 0;
    for_each_text(ins, [&](std::string_view t) { n += t.size(); });
    return n;
  }
  template <typename F>
  static void for_each_text(const Inlines& ins, F&& visit, int depth = 0) {
    for (const Inline& in : ins) {
      if (in.type == Inline::Type::text || in.type == Inline::Type::code) visit(in.text);
      if (depth < 16) for_each_text(in.children, visit, depth + 1);
    }
  }

  // ---- drop caps, tables of contents, placeholders ---------------------------------

  // A paragraph framed as a drop cap holds the large first letter(s) of the next one.
  static bool is_drop_cap(const pugi::xml_node& p) {
    const std::string_view drop = attribute(child(child(p, "pPr"), "framePr"), "dropCap").value();
    return !drop.empty() && drop != "none";
  }

  void drop_cap(const pugi::xml_node& p, BlockSink& sink) {
    flush_drop_cap(sink);  // two in a row: the first stands alone
    std::string_view style = prop_val(child(p, "pPr"), "pStyle");
    if (style.empty()) style = parts_.styles.default_paragraph();
    Collector c;
    {
      ParagraphStyle scope(paragraph_format_, parts_.styles.paragraph_format(style));
      inline_children(p, c, Format{});
    }
    for (Block& b : c.floating) sink.block(std::move(b));
    drop_cap_ = std::move(c.pieces);
  }

  // A drop cap with no paragraph after it is a paragraph of its own.
  void flush_drop_cap(BlockSink& sink) {
    if (drop_cap_.empty()) return;
    Inlines ins = build_inlines(drop_cap_, links_);
    drop_cap_.clear();
    collapse_blanks(ins);
    trim_breaks(ins);
    if (!is_blank(ins)) sink.block(Block::paragraph(std::move(ins)));
  }

  // An entry of a table of contents: an item of a nested list, its level from its "toc N"
  // style, without the leader and page number after its last tab.
  void toc_entry(Collector& c, int level, BlockSink& sink) {
    drop_page_number(c.pieces);
    Inlines ins = build_inlines(c.pieces, links_);
    collapse_blanks(ins);
    trim_breaks(ins);
    breaks_to_blanks(ins);
    if (is_blank(ins)) return;
    ListLevel bullet;
    bullet.ordered = false;
    sink.item(std::clamp(level, 1, 9) - 1, bullet, 1, {}, Block::paragraph(std::move(ins)));
  }

  // Drops the last tab and what follows it when that is a page number ("12", "iv",
  // "A-3") or nothing: what a table of contents prints at the right margin.
  static void drop_page_number(std::vector<Piece>& pieces) {
    std::string after;
    for (std::size_t i = pieces.size(); i-- > 0;) {
      if (pieces[i].content.type != Inline::Type::text) return;
      const std::string& t = pieces[i].content.text;
      const std::size_t tab = t.rfind('\t');
      if (tab == std::string::npos) {
        after.insert(0, t);
        if (after.size() > 32) return;
        continue;
      }
      if (!is_page_number(t.substr(tab + 1) + after)) return;
      pieces[i].content.text.erase(tab);
      pieces.resize(i + 1);
      return;
    }
  }

  static bool is_page_number(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    if (b == std::string_view::npos) return true;
    s = s.substr(b, e - b + 1);
    if (s.size() > 12) return false;
    if (s.find_first_not_of("ivxlcdmIVXLCDM") == std::string_view::npos) return true;
    bool digit = false;
    for (char ch : s) {
      if (ch >= '0' && ch <= '9') {
        digit = true;
      } else if (!std::isalpha(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.') {
        return false;
      }
    }
    return digit;
  }

  // A content control that shows its placeholder ("Click or tap here to enter text."):
  // marked so, holding exactly the placeholder text of its glossary entry or one of
  // Word's own prompts (files re-saved by other programs lose the mark), or text all in
  // Word's placeholder style.
  bool showing_placeholder(const pugi::xml_node& sdt) const {
    const pugi::xml_node props = child(sdt, "sdtPr");
    if (prop_toggle(props, "showingPlcHdr").value_or(false)) return true;
    // Read no more than the longest placeholder could hold.
    const std::string_view part = prop_val(child(props, "placeholder"), "docPart");
    auto known = part.empty() ? parts_.placeholders.end() : parts_.placeholders.find(part);
    const std::size_t limit = std::max<std::size_t>(
        known == parts_.placeholders.end() ? 0 : known->second.size() + 64, MAX_PROMPT_BYTES);
    std::string shown;
    std::size_t visited = 0;
    bool too_long = false, styled = true;
    for_each_descendant(child(sdt, "sdtContent"), [&](const pugi::xml_node& n) {
      if (too_long || ++visited > MAX_PLACEHOLDER_NODES) {
        too_long = true;
        return false;
      }
      const std::string_view name = local_name(n);
      if (name == "del" || name == "instrText") return false;
      if (name == "r") {
        const std::string_view run_style = prop_val(child(n, "rPr"), "rStyle");
        if (run_style != "PlaceholderText" && !is_blank_text(flat_text(n))) styled = false;
      }
      if (name == "t") {
        shown += n.text().get();
        too_long = shown.size() > limit;
      }
      return true;
    });
    if (too_long) return false;
    const std::string_view text = trimmed(shown);
    if (text.empty()) return false;
    if (known != parts_.placeholders.end() && text == trimmed(known->second)) return true;
    return styled ||
           std::find(std::begin(WORD_PROMPTS), std::end(WORD_PROMPTS), text) != std::end(WORD_PROMPTS);
  }

  static std::string_view trimmed(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\n"), e = s.find_last_not_of(" \t\n");
    return b == std::string_view::npos ? std::string_view() : s.substr(b, e - b + 1);
  }

  // The numbering of a paragraph, direct or by its style.
  std::optional<NumberingRef> numbering_of(const pugi::xml_node& ppr, const Styles::Traits& style) const {
    std::optional<NumberingRef> ref = style.numbering;
    if (pugi::xml_node num = child(ppr, "numPr")) {
      NumberingRef direct;
      direct.num_id = prop_val(num, "numId");
      if (direct.num_id.empty() && ref) direct.num_id = ref->num_id;
      std::optional<int> level = parse_int(prop_val(num, "ilvl"));
      direct.level = level ? *level : ref ? ref->level : 0;
      ref = direct;
    }
    if (!ref || ref->num_id.empty() || ref->level < 0 || ref->level > 8) return std::nullopt;
    return ref;
  }

  // A numbered heading's number as Word shows it ("2.3", "Chapter 1"); empty when none.
  // Counted like list items, so that lists numbered together with headings stay right.
  std::string heading_number(const pugi::xml_node& ppr, const Styles::Traits& style) {
    std::optional<NumberingRef> ref = numbering_of(ppr, style);
    if (!ref) return {};
    std::optional<Numbering::Item> item = parts_.numbering.next(ref->num_id, ref->level);
    if (!item || item->format.blank || !item->format.ordered) return {};
    return item->label.empty() ? std::to_string(item->number) + "." : item->label;
  }

  // Numbered paragraphs become list items; returns false for unnumbered ones. A paragraph
  // numbered by a list that does not exist shows no number: it stands on its own, however
  // far it is indented.
  bool list_paragraph(const pugi::xml_node& ppr, const Styles::Traits& style, Block& para, BlockSink& sink) {
    std::optional<NumberingRef> ref = numbering_of(ppr, style);
    if (!ref) return false;
    std::optional<Numbering::Item> item = parts_.numbering.next(ref->num_id, ref->level);
    if (!item) {
      if (ref->num_id == "0") return false;  // numbering switched off: indent decides
      sink.block(std::move(para));
      return true;
    }
    if (item->format.blank) {
      sink.continuation(ref->level, std::move(para));
    } else {
      sink.item(ref->level, item->format, item->number, item->label, std::move(para));
    }
    return true;
  }

  std::optional<int> indent_of(const pugi::xml_node& ppr, const Styles::Traits& style) const {
    pugi::xml_node ind = child(ppr, "ind");
    pugi::xml_attribute left = attribute(ind, "left");
    if (!left) left = attribute(ind, "start");
    if (left) return parse_int(left.value());
    return style.indent;
  }

  // ---- tables -------------------------------------------------------------------

  void table(const pugi::xml_node& tbl, BlockSink& sink) {
    if (table_depth_ >= MAX_TABLE_DEPTH) {
      // Deeper nesting than any real document: its words, without the structure.
      std::string text = plain_text(tbl);
      if (!is_blank_text(text)) sink.block(Block::paragraph({Inline::plain(std::move(text))}));
      return;
    }
    DepthGuard guard(table_depth_);
    Block t;
    t.type = Block::Type::table;
    TableAlignment align;
    align.style = prop_val(child(tbl, "tblPr"), "tblStyle");
    align.right_to_left = prop_toggle(child(tbl, "tblPr"), "bidiVisual").value_or(false);
    table_rows(tbl, t.rows, align);
    if (t.rows.empty()) return;
    if (!t.rows.front().header && options_.table_infer_header) t.rows.front().header = true;
    for (std::size_t i = 1; i < t.rows.size(); ++i) t.rows[i].header = false;
    t.align = (t.rows.size() > 1 ? align.body : align.header).columns();
    sink.block(std::move(t));
  }

  // Each column's alignment as its body cells (or, without a body, its head) agree on it.
  struct TableAlignment {
    ColumnAlignment header, body;
    std::string_view style;
    bool right_to_left = false;
  };

  // How a cell's text lines up: the justification of its first paragraph with text, set on
  // the paragraph, by its style or by the table's style. Left and justified text is how a
  // table looks anyway and asks for nothing; in right-to-left text "start" and "end" lie
  // the other way, and are left alone.
  Align cell_align(const pugi::xml_node& tc, const TableAlignment& table) const {
    if (table.right_to_left) return Align::none;
    for (pugi::xml_node p = tc.first_child(); p; p = p.next_sibling()) {
      if (local_name(p) != "p" || !has_text(p)) continue;
      const pugi::xml_node ppr = child(p, "pPr");
      if (prop_toggle(ppr, "bidi").value_or(false)) return Align::none;
      std::string_view jc = prop_val(ppr, "jc");
      std::string_view style = prop_val(ppr, "pStyle");
      if (style.empty()) style = parts_.styles.default_paragraph();
      if (jc.empty()) jc = parts_.styles.justification(style);
      if (jc.empty()) jc = parts_.styles.justification(table.style);
      if (jc == "center") return Align::center;
      if (jc == "right" || jc == "end") return Align::right;
      return Align::none;
    }
    return Align::none;
  }

  void table_rows(const pugi::xml_node& container, std::vector<TableRow>& rows, TableAlignment& align) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) return;
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
      const std::string_view name = local_name(n);
      if (name == "tr") {
        const pugi::xml_node trpr = child(n, "trPr");
        if (child(trpr, "del")) continue;  // a deleted row
        TableRow row;
        row.header = prop_toggle(trpr, "tblHeader").value_or(false);
        const int before = std::clamp(parse_int(prop_val(trpr, "gridBefore")).value_or(0), 0, 64);
        row.cells.resize(static_cast<std::size_t>(before));
        table_cells(n, row, rows.empty() ? align.header : align.body, align);
        rows.push_back(std::move(row));
      } else if (name == "sdt") {
        if (!showing_placeholder(n)) table_rows(child(n, "sdtContent"), rows, align);
      } else if (name == "customXml" || name == "ins" || name == "moveTo") {
        table_rows(n, rows, align);
      }
    }
  }

  // `blank`: the cells of a content control showing its placeholder keep their place in
  // the grid, not their prompt.
  void table_cells(const pugi::xml_node& container, TableRow& row, ColumnAlignment& aligns,
                   const TableAlignment& table, bool blank = false) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) return;
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
      const std::string_view name = local_name(n);
      if (name == "tc") {
        if (row.cells.size() >= MAX_COLUMNS) return;
        const pugi::xml_node tcpr = child(n, "tcPr");
        const std::size_t span = static_cast<std::size_t>(
            std::clamp(parse_int(prop_val(tcpr, "gridSpan")).value_or(1), 1, static_cast<int>(MAX_COLUMNS)));
        pugi::xml_node vmerge = child(tcpr, "vMerge");
        const bool continued = vmerge && std::string_view(attribute(vmerge, "val").value()) != "restart";
        row.cells.push_back(continued || blank ? Inlines{} : cell(n));
        if (!row.cells.back().empty()) aligns.add(row.cells.size() - 1, cell_align(n, table));
        const std::size_t total = std::min(MAX_COLUMNS, row.cells.size() + span - 1);
        row.cells.resize(total);
      } else if (name == "sdt") {
        table_cells(child(n, "sdtContent"), row, aligns, table, blank || showing_placeholder(n));
      } else if (name == "customXml" || name == "ins" || name == "moveTo") {
        table_cells(n, row, aligns, table, blank);
      }
    }
  }

  Inlines cell(const pugi::xml_node& tc) {
    Blocks content;
    blocks(tc, content);
    Inlines out;
    flatten(content, out);  // the cell's blocks are spent
    guard_pipes(out);
    return out;
  }

  // A cell holds one line of inlines: paragraphs, list items and nested table rows each
  // become a line of their own. The inlines are moved out of `bs`.
  static void flatten(Blocks& bs, Inlines& out) {
    auto line = [&]() {
      if (!out.empty()) out.push_back(Inline{Inline::Type::line_break, {}, {}, {}, {}});
    };
    auto append = [&](Inlines& ins) {
      out.insert(out.end(), std::make_move_iterator(ins.begin()), std::make_move_iterator(ins.end()));
    };
    for (Block& b : bs) {
      switch (b.type) {
        case Block::Type::paragraph:
        case Block::Type::heading:
          line();
          append(b.inlines);
          break;
        case Block::Type::list: {
          int number = b.start;
          for (std::size_t i = 0; i < b.items.size(); ++i) {
            Blocks& item = b.items[i];
            line();
            const std::string label = i < b.labels.size() ? b.labels[i] : std::string();
            out.push_back(Inline::plain(!label.empty() ? label + " "
                                        : b.ordered    ? std::to_string(number++) + ". "
                                                       : "- "));
            Inlines inner;
            flatten(item, inner);
            append(inner);
          }
          break;
        }
        case Block::Type::table:
          for (TableRow& r : b.rows) {
            line();
            for (std::size_t c = 0; c < r.cells.size(); ++c) {
              if (c > 0) out.push_back(Inline::plain(" | "));
              append(r.cells[c]);
            }
          }
          break;
        case Block::Type::code_block: {
          std::size_t pos = 0;
          while (pos <= b.text.size()) {
            std::size_t eol = b.text.find('\n', pos);
            if (eol == std::string::npos) eol = b.text.size();
            line();
            if (eol > pos)
              out.push_back(Inline{Inline::Type::code, b.text.substr(pos, eol - pos), {}, {}, {}});
            pos = eol + 1;
          }
          break;
        }
        case Block::Type::block_quote:
          flatten(b.children, out);
          break;
        default:
          break;
      }
    }
  }

  // Raw inline text (equations, <sup>) is written as it stands, so a "|" in it would
  // split the table cell.
  static void guard_pipes(Inlines& ins) {
    // Goes through the children too, as raw text may sit inside a link or bold. For example, $|x|$
    // becomes $\|x\|$; ordinary text is not touched here.
    for (Inline& in : ins) {
      if (in.type == Inline::Type::raw && in.text.find('|') != std::string::npos) {
        std::string guarded;
        for (char ch : in.text) {
          if (ch == '|') guarded += '\\';
          guarded += ch;
        }
        in.text = std::move(guarded);
      }
      guard_pipes(in.children);
    }
  }

  // ---- inlines ------------------------------------------------------------------

  void inline_children(const pugi::xml_node& container, Collector& c, const Format& format) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) {
      if (std::string flat = flat_text(container); !flat.empty()) text(c, format, flat);
      return;
    }
    for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = local_name(n);
      if (name == "r") {
        run(n, c, format);
      } else if (name == "hyperlink") {
        ++c.links;
        Format f = format;
        if (std::optional<std::string> target = hyperlink_target(n))
          f.link = new_link(std::move(*target), attribute(n, "tooltip").value());
        inline_children(n, c, f);
      } else if (name == "fldSimple") {
        FieldInfo info = field_info(attribute(n, "instr").value());
        if (info.pageref && in_toc()) continue;
        Format f = format;
        if (info.link >= 0) f.link = info.link;
        inline_children(n, c, f);
      } else if (name == "ins" || name == "moveTo" || name == "smartTag" || name == "customXml" ||
                 name == "dir" || name == "bdo" || name == "sdtContent") {
        inline_children(n, c, format);
      } else if (name == "sdt") {
        if (!showing_placeholder(n)) inline_children(child(n, "sdtContent"), c, format);
      } else if (name == "oMath") {
        math(n, c, false);
      } else if (name == "oMathPara") {
        math(n, c, true);
      } else if (name == "AlternateContent") {
        inline_children(choose(n), c, format);
      }
    }
  }

  void run(const pugi::xml_node& r, Collector& c, const Format& outer) {
    const pugi::xml_node rpr = child(r, "rPr");
    const RunFormat direct = read_run_format(rpr);
    const std::string_view char_style = prop_val(rpr, "rStyle");
    const RunFormat styled = char_style.empty() ? RunFormat{} : parts_.styles.character_format(char_style);
    Format f = outer;
    f.strong = is_on(direct.bold, styled.bold);
    f.emphasis = is_on(direct.italic, styled.italic);
    f.strike = is_on(direct.strike, styled.strike);
    const std::string& vert = direct.vert_align.empty() ? styled.vert_align : direct.vert_align;
    f.sup = vert == "superscript";
    f.sub = vert == "subscript";
    const std::string& font = direct.font.empty() ? styled.font : direct.font;
    f.code = is_monospace_font(font) || (!char_style.empty() && parts_.styles.is_code_character(char_style));
    // Hidden and the font of symbols also come from the paragraph's style.
    const Styles::Look shown = parts_.styles.look(direct, char_style, *paragraph_format_);
    const int outer_size = run_size_;
    run_size_ = shown.size > 0 ? shown.size : DEFAULT_SIZE;
    run_content(r, c, f, shown.hidden, symbol_font(shown.font));
    run_size_ = outer_size;
  }

  void run_content(const pugi::xml_node& r, Collector& c, const Format& f, bool hidden,
                   SymbolFont symbols = SymbolFont::none) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) {
      if (std::string flat = flat_text(r); !flat.empty() && !hidden)
        text(c, f, symbol_font_text(symbols, flat));
      return;
    }
    bool skip_mark = false;  // the custom mark a note reference shows instead of its number
    for (pugi::xml_node n = r.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = local_name(n);
      if (name == "t") {
        if (skip_mark) {
          skip_mark = false;
          continue;
        }
        if (!hidden) {
          if (symbols == SymbolFont::none) {
            text(c, f, n.text().get());
          } else {
            text(c, f, symbol_font_text(symbols, n.text().get()));
          }
        }
      } else if (name == "tab" || name == "ptab") {
        if (!hidden) text(c, f, "\t");
      } else if (name == "br" || name == "cr") {
        if (!hidden) piece(c, Format{}, Inline{Inline::Type::line_break, {}, {}, {}, {}});
      } else if (name == "noBreakHyphen") {
        if (!hidden) text(c, f, "-");
      } else if (name == "sym") {
        if (!hidden) text(c, f, symbol_text(attribute(n, "font").value(), attribute(n, "char").value()));
      } else if (name == "footnoteReference" || name == "endnoteReference") {
        const bool foot = name == "footnoteReference";
        std::string label = note_label(foot ? parts_.footnotes : parts_.endnotes, attribute(n, "id").value());
        const std::string_view custom = attribute(n, "customMarkFollows").value();
        skip_mark = custom == "1" || custom == "true" || custom == "on";
        if (!label.empty() && !suppressed())
          c.pieces.push_back(
              Piece{Format{}, Inline{Inline::Type::footnote_ref, std::move(label), {}, {}, {}}});
      } else if (name == "fldChar") {
        field_char(n, c, f);
      } else if (name == "instrText") {
        if (!fields_.empty() && !fields_.back().in_result && skipped_fields_ == 0)
          fields_.back().instruction += n.text().get();
      } else if (name == "drawing") {
        if (!hidden && !suppressed()) drawing(n, c);
      } else if (name == "pict" || name == "object") {
        if (!hidden && !suppressed()) vml(n, c);
      } else if (name == "AlternateContent") {
        run_content(choose(n), c, f, hidden, symbols);
      } else if (name == "ruby") {
        inline_children(child(n, "rubyBase"), c, f);
      }
      // rPr, delText, footnoteRef marks, comment references, page-break hints: nothing.
    }
  }

  void text(Collector& c, const Format& f, std::string_view s) {
    if (s.empty() || suppressed()) return;
    if (in_toc()) c.toc = true;
    if (run_size_ > 0 && !is_blank_text(s))
      c.smallest = c.smallest == 0 ? run_size_ : std::min(c.smallest, run_size_);
    Format eff = f;
    if (eff.link < 0) eff.link = field_link();
    if (!c.pieces.empty() && c.pieces.back().format == eff &&
        c.pieces.back().content.type == Inline::Type::text) {
      c.pieces.back().content.text += s;
      return;
    }
    c.pieces.push_back(Piece{eff, Inline::plain(std::string(s))});
  }

  void piece(Collector& c, Format f, Inline in) {
    if (suppressed()) return;
    if (f.link < 0) f.link = field_link();
    c.pieces.push_back(Piece{f, std::move(in)});
  }

  void math(const pugi::xml_node& n, Collector& c, bool display) {
    if (suppressed()) return;
    std::string latex = ooxml::omml_to_latex(n);
    if (is_blank_text(latex)) return;
    std::string delim = display ? "$$" : "$";
    // Raw, so that the LaTeX is written unescaped, and without format, so that no emphasis or link
    // wraps the dollar signs.
    c.pieces.push_back(Piece{Format{}, Inline{Inline::Type::raw, delim + latex + delim, {}, {}, {}}});
  }

  // ---- links and fields ---------------------------------------------------------

  int new_link(std::string target, std::string title = {}) {
    // The same value as no link, so callers can store the result without a test.
    if (is_script_url(target)) return -1;
    links_.push_back(Link{std::move(target), std::move(title)});
    // Formats carry an index instead of a pointer, which stays right when the vector grows.
    return static_cast<int>(links_.size() - 1);
  }

  std::optional<std::string> hyperlink_target(const pugi::xml_node& h) {
    std::string target;
    const std::string_view id = relationship_attribute(h, "id");
    if (!id.empty()) {
      auto it = part_->relationships.find(id);
      // An unknown id leaves the target empty, and an anchor, if given, is then tried as a place
      // in this document.
      if (it != part_->relationships.end()) target = it->second.target;
    }
    const std::string_view anchor = attribute(h, "anchor").value();
    if (!anchor.empty()) {
      // A target a.htm with the anchor part2 gives a.htm#part2. The bookmark check is left out
      // because the anchor lies in another file.
      if (!target.empty()) return target + "#" + std::string(anchor);
      return internal_target(anchor);
    }
    if (target.empty()) return std::nullopt;
    return target;
  }

  // An anchor to a bookmark that a reader can follow; Word's hidden bookmarks ("_Toc…",
  // "_Ref…") and missing ones leave the text plain.
  std::optional<std::string> internal_target(std::string_view anchor) {
    if (anchor.empty() || anchor.front() == '_' || !has_bookmark(anchor)) return std::nullopt;
    return "#" + std::string(anchor);
  }

  FieldInfo field_info(std::string_view instruction) {
    FieldInfo info;
    std::vector<std::string> words = field_words(instruction);
    if (words.empty()) return info;
    const std::string kind = upper_ascii(words[0]);
    if (kind == "TOC") info.toc = true;
    if (kind == "PAGEREF") info.pageref = true;
    if (kind == "FORMCHECKBOX" || kind == "FORMDROPDOWN") info.form = true;
    if (kind == "HYPERLINK") {
      std::string url, anchor, tooltip;
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "\\l" && i + 1 < words.size()) {
          anchor = words[++i];
        } else if (words[i] == "\\o" && i + 1 < words.size()) {
          tooltip = words[++i];
        } else if (words[i].size() == 2 && words[i][0] == '\\') {
          ++i;  // a switch with an argument (\o tooltip, \t frame)
        } else if (url.empty()) {
          url = words[i];
        }
      }
      std::optional<std::string> target;
      if (!url.empty()) {
        target = anchor.empty() ? url : url + "#" + anchor;
      } else {
        target = internal_target(anchor);
      }
      if (target) info.link = new_link(std::move(*target), std::move(tooltip));
    }
    return info;
  }

  void field_char(const pugi::xml_node& fld, Collector& c, const Format& f) {
    const std::string_view type = attribute(fld, "fldCharType").value();
    if (type == "begin") {
      if (fields_.size() >= MAX_FIELDS) {
        ++skipped_fields_;
      } else {
        fields_.emplace_back();
        if (pugi::xml_node data = child(fld, "ffData")) fields_.back().form_value = form_value(data);
      }
    } else if (type == "separate") {
      if (skipped_fields_ > 0 || fields_.empty() || fields_.back().in_result) return;
      fields_.back().in_result = true;
      fields_.back().info = field_info(fields_.back().instruction);
      show_form_value(c, f);
    } else if (type == "end") {
      if (skipped_fields_ > 0) {
        --skipped_fields_;
      } else if (!fields_.empty()) {
        if (!fields_.back().in_result) {  // a check box has no result part at all
          fields_.back().in_result = true;
          fields_.back().info = field_info(fields_.back().instruction);
          show_form_value(c, f);
        }
        fields_.pop_back();
      }
    }
  }

  // A legacy check box or drop-down shows what its data says, not its result text.
  void show_form_value(Collector& c, const Format& f) {
    OpenField& field = fields_.back();
    if (!field.info.form || field.shown) return;
    const std::string value = std::move(field.form_value);
    if (!value.empty()) text(c, f, value);
    field.shown = true;  // from here on the field's own result is left out
  }

  // The value of a form field's data: ☒ or ☐ (and a blank) for a check box, the
  // selected entry of a drop-down list.
  static std::string form_value(const pugi::xml_node& data) {
    if (pugi::xml_node box = child(data, "checkBox")) {
      std::optional<bool> checked = prop_toggle(box, "checked");
      if (!checked) checked = prop_toggle(box, "default");
      return checked.value_or(false) ? "\u2612 " : "\u2610 ";
    }
    if (pugi::xml_node list = child(data, "ddList")) {
      std::vector<std::string_view> entries;
      for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling())
        if (local_name(e) == "listEntry" && entries.size() < 1000)
          entries.push_back(attribute(e, "val").value());
      std::optional<int> chosen = parse_int(prop_val(list, "result"));
      if (!chosen) chosen = parse_int(prop_val(list, "default"));
      const int i = chosen.value_or(0);
      if (i >= 0 && static_cast<std::size_t>(i) < entries.size())
        return std::string(entries[static_cast<std::size_t>(i)]);
    }
    return {};
  }

  bool in_toc() const {
    return std::any_of(fields_.begin(), fields_.end(), [](const OpenField& f) { return f.info.toc; });
  }

  // Text inside a field's instruction, or page numbers of a table of contents.
  bool suppressed() const {
    if (skipped_fields_ > 0) return false;
    bool toc = false;
    for (const OpenField& f : fields_) {
      if (!f.in_result || f.shown) return true;
      if (f.info.pageref && toc) return true;
      toc = toc || f.info.toc;
    }
    return false;
  }

  int field_link() const {
    // The innermost field with a link wins. Fields still in their instruction have -1 and are
    // passed over.
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
      if (it->info.link >= 0) return it->info.link;
    return -1;
  }

  // ---- notes --------------------------------------------------------------------

  struct QueuedNote {
    // Leads back to the note's own part, whose relationships are needed when the note is converted
    // later.
    NoteSet* set;
    pugi::xml_node node;
    std::string label;
  };

  std::string note_label(NoteSet& set, std::string_view id) {
    auto note = set.notes.find(id);
    if (note == set.notes.end()) return {};
    // Footnotes and endnotes count their ids separately, so footnote 2 and endnote 2 need the
    // different keys f2 and e2.
    const std::string key = std::string(&set == &parts_.footnotes ? "f" : "e") + std::string(id);
    auto known = note_labels_.find(key);
    if (known != note_labels_.end()) return known->second;
    // Both kinds share one sequence in the order of first reference, starting at 1.
    std::string label = std::to_string(note_labels_.size() + 1);
    note_labels_.emplace(key, label);
    // The label is stored and the note queued before it is converted, so a note that refers to
    // itself, or two that refer to each other, find the known label and are not queued again.
    note_queue_.push_back(QueuedNote{&set, note->second, label});
    return label;
  }

  // ---- pictures and text boxes --------------------------------------------------

  pugi::xml_node choose(const pugi::xml_node& alternate) const {
    pugi::xml_node fallback;
    for (pugi::xml_node n = alternate.first_child(); n; n = n.next_sibling()) {
      const std::string_view name = local_name(n);
      if (name == "Choice") {
        bool understood = true;
        for (const std::string& prefix : field_words(attribute(n, "Requires").value()))
          understood =
              understood && std::find(UNDERSTOOD.begin(), UNDERSTOOD.end(), prefix) != UNDERSTOOD.end();
        if (understood) return n;
      } else if (name == "Fallback" && !fallback) {
        fallback = n;
      }
    }
    return fallback;
  }

  void drawing(const pugi::xml_node& d, Collector& c) {
    DepthGuard guard(depth_);
    if (depth_ > MAX_DEPTH) return;
    for (pugi::xml_node frame = d.first_child(); frame; frame = frame.next_sibling()) {
      if (frame.type() != pugi::node_element) continue;
      pugi::xml_node doc_pr = child(frame, "docPr");
      std::string alt = attribute(doc_pr, "descr").value();
      if (alt.empty()) alt = attribute(doc_pr, "title").value();
      int link = picture_link(doc_pr);
      std::string picture_alt;
      for_each_descendant(frame, [&](const pugi::xml_node& n) {
        const std::string_view name = local_name(n);
        if (name == "cNvPr") {
          picture_alt = attribute(n, "descr").value();
          if (picture_alt.empty()) picture_alt = attribute(n, "title").value();
          if (link < 0) link = picture_link(n);
          return false;
        }
        if (name == "blip") {
          image(c, relationship_attribute(n, "embed"), relationship_attribute(n, "link"),
                alt.empty() ? picture_alt : alt, link);
          return false;
        }
        if (name == "txbxContent") {
          blocks(n, c.floating);
          return false;
        }
        if (name == "AlternateContent") {
          pugi::xml_node chosen = choose(n);
          if (chosen) drawing(chosen, c);
          return false;
        }
        return true;
      });
    }
  }

  void vml(const pugi::xml_node& pict, Collector& c) {
    for_each_descendant(pict, [&](const pugi::xml_node& n) {
      const std::string_view name = local_name(n);
      if (name == "imagedata") {
        // The shape's description says what the picture shows; the title is its file's name.
        const pugi::xml_node shape = n.parent();
        std::string alt = attribute(shape, "alt").value();
        if (alt.empty()) alt = attribute(n, "title").value();
        int link = -1;
        if (std::string_view href = attribute(shape, "href").value(); !href.empty())
          link = new_link(std::string(href), attribute(shape, "title").value());
        image(c, relationship_attribute(n, "id"), {}, alt, link);
        return false;
      }
      if (name == "txbxContent") {
        blocks(n, c.floating);
        return false;
      }
      if (std::string_view(attribute(n, "hr").value()) == "t") c.rule = true;
      return true;
    });
  }

  // The hyperlink a picture is (`a:hlinkClick` in its properties), as a link index.
  int picture_link(const pugi::xml_node& props) {
    pugi::xml_node click = child(props, "hlinkClick");
    if (!click) return -1;
    auto it = part_->relationships.find(relationship_attribute(click, "id"));
    if (it == part_->relationships.end() || it->second.target.empty()) return -1;
    return new_link(it->second.target, attribute(click, "tooltip").value());
  }

  void image(Collector& c, std::string_view embed_id, std::string_view link_id, const std::string& alt,
             int link = -1) {
    auto find = [&](std::string_view id) -> const ooxml::Relationship* {
      if (id.empty()) return nullptr;
      auto it = part_->relationships.find(id);
      return it == part_->relationships.end() ? nullptr : &it->second;
    };
    const ooxml::Relationship* rel = find(embed_id);
    if (!rel) rel = find(link_id);
    if (!rel || rel->target.empty()) return;
    std::string target;
    if (rel->external) {
      target = rel->target;  // a linked picture keeps its address
    } else {
      if (!package_.has(rel->target)) return;
      const std::string mime(ooxml::media_type(rel->target));
      target = "data:" + mime + ";base64";
      const std::string* data = options_.keep_data_uris ? picture_data(rel->target) : nullptr;
      target += data ? "," + *data : "...";
    }
    Format f;
    f.link = link;
    piece(c, f, Inline::image(picture_description(alt), std::move(target)));
  }

  // The Base64 text of an embedded picture, read once however often it is shown; none
  // when the part is beyond the container's bounds or the budget for all the pictures
  // written out (each showing counts) is spent.
  const std::string* picture_data(const std::string& part) {
    auto it = pictures_.find(part);
    if (it == pictures_.end()) {
      // Tested before reading, so that no new picture is loaded and encoded once the budget is
      // used up.
      if (picture_bytes_ >= MAX_DATA_URI_BYTES) return nullptr;
      std::string encoded;
      try {
        encoded = base64_encode(package_.read(part));
      } catch (const ConversionError&) {
        // An unreadable part does not stop the conversion: the picture takes the short form.
        // Nothing is stored, so the next showing tries again.
        return nullptr;
      }
      it = pictures_.emplace(part, std::move(encoded)).first;
    }
    // Written as a subtraction so that the sum cannot overflow; the used bytes do not exceed the
    // limit because each addition passes this test. With 200 MiB used, a 60 MiB text is refused,
    // but a later one of 50 MiB still fits.
    if (it->second.size() > MAX_DATA_URI_BYTES - picture_bytes_) return nullptr;
    picture_bytes_ += it->second.size();
    // Points into the map, whose elements stay in place when further pictures are added.
    return &it->second;
  }

  // ---- helpers ------------------------------------------------------------------

  // The bookmarks of `root` are gathered when a link first asks for one: a walk over the
  // whole body that most documents, having no links inside themselves, never need.
  void collect_bookmarks(const pugi::xml_node& root) { bookmark_roots_.push_back(root); }

  bool has_bookmark(std::string_view name) {
    for (const pugi::xml_node& root : bookmark_roots_)
      for_each_descendant(root, [&](const pugi::xml_node& n) {
        if (local_name(n) == "bookmarkStart") bookmarks_.insert(attribute(n, "name").value());
        return true;
      });
    bookmark_roots_.clear();
    return bookmarks_.contains(name);
  }

  // Whether plain_text(root) would hold more than blanks; it stops at the first word.
  static bool has_text(const pugi::xml_node& root) {
    bool found = false;
    for_each_descendant(root, [&](const pugi::xml_node& n) {
      if (found) return false;
      const std::string_view name = local_name(n);
      if (name == "del" || name == "moveFrom" || name == "instrText") return false;
      if (name == "t") found = !is_blank_text(n.text().get());
      return true;
    });
    return found;
  }

  // The words of an element, paragraphs separated by blanks, without recursion.
  static std::string plain_text(const pugi::xml_node& root) {
    std::string out;
    for_each_descendant(root, [&](const pugi::xml_node& n) {
      const std::string_view name = local_name(n);
      if (name == "del" || name == "moveFrom" || name == "instrText") return false;
      // Adds one blank between paragraphs but none at the start or after text that already ends in
      // one.
      if (name == "p" && !out.empty() && out.back() != ' ') out += ' ';
      if (name == "t") out += n.text().get();
      return true;
    });
    return out;
  }

  ContainerReader& package_;
  DocxParts& parts_;
  const ConverterOptions& options_;
  const PartRef* part_ = nullptr;
  std::set<std::string, std::less<>> bookmarks_;
  std::vector<pugi::xml_node> bookmark_roots_;  // parts whose bookmarks are not gathered yet
  std::vector<Link> links_;
  std::vector<OpenField> fields_;
  int skipped_fields_ = 0;
  std::map<std::string, std::string, std::less<>> note_labels_;
  std::vector<QueuedNote> note_queue_;
  std::map<std::string, std::string, std::less<>> pictures_;
  std::size_t picture_bytes_ = 0;
  int depth_ = 0;
  int table_depth_ = 0;
  DirectHeadings direct_headings_;
  const Blocks* body_blocks_ = nullptr;  // where the body's own blocks go
  bool reading_body_ = false;            // not yet the notes
  int run_size_ = 0;                     // the size of the run being read, in half-points
  // The run formatting of the style of the paragraph whose runs are being read.
  const RunFormat* paragraph_format_ = &parts_.styles.paragraph_format(parts_.styles.default_paragraph());
  std::vector<Piece> drop_cap_;  // a dropped initial waiting for its paragraph
};

}  // namespace

// Builds a fresh reader for the call, so links, labels and the picture budget start empty. The
// parts are not const, because numbering moves on as paragraphs are read.
Document read_body(ContainerReader& package, DocxParts& parts, const ConverterOptions& options) {
  return BodyReader(package, parts, options).read();
}

}  // namespace vellumo::docx
