#include "converter/readers/pdf/document_assembly.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <unicode/uchar.h>

#include "converter/readers/pdf/headings.hpp"
#include "converter/readers/pdf/page_layout.hpp"

namespace vellumo::pdf {
namespace {

void add_text(Inlines& out, std::string text) {
  if (text.empty()) return;
  if (!out.empty() && out.back().type == Inline::Type::text)
    out.back().text += text;
  else
    out.push_back(Inline::plain(std::move(text)));
}

// Emphasis worth showing: on two letters or figures at least, not on punctuation alone
// nor on a single letter, figure or sign (a variable of a formula, set in italic).
bool worth_marking(std::string_view text) {
  std::size_t letters = 0;
  for (std::size_t i = 0; i < text.size() && letters < 2;) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    UChar32 v = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) v = (v << 6) | (text[i + k] & 0x3F);
    letters += u_isalnum(v) ? 1 : 0;
    i += n;
  }
  return letters >= 2;
}

// Blanks and marks in roman between two styled runs do not part their span.
bool neutral(const Run& r) {
  return !r.bold && !r.italic && std::none_of(r.text.begin(), r.text.end(), [](unsigned char c) {
    return std::isalnum(c) || c >= 0x80;
  });
}

// Runs [from, to) as inlines: each stretch in one weight or slant is one span, the
// longer of the two outside where they overlap ("*An **M**-cluster system*", not
// "*An* ***M***-"), the other nested inside but never at its edges (a span in both
// stands on its own there).
void add_styled(Inlines& out, const Runs& runs, std::size_t from, std::size_t to, bool plain_weight,
                bool plain_slant) {
  auto weighted = [&](std::size_t e) { return runs[e].bold && !plain_weight; };
  auto slanted = [&](std::size_t e) { return runs[e].italic && !plain_slant; };
  auto worthy = [&](std::size_t e) { return worth_marking(runs[e].text); };
  // Blanks at a span's edges go outside it, so that spans side by side stay apart.
  auto push = [&](Inline::Type type, Inlines inside, bool slanted_too = false) {
    std::string lead, trail;
    if (!inside.empty() && inside.front().type == Inline::Type::text) {
      std::string& t = inside.front().text;
      const std::size_t n = std::min(t.size(), t.find_first_not_of(' '));
      lead = t.substr(0, n);
      t.erase(0, n);
    }
    if (!inside.empty() && inside.back().type == Inline::Type::text) {
      std::string& t = inside.back().text;
      const std::size_t n = t.size() - std::min(t.size(), t.find_last_not_of(' ') + 1);
      trail = t.substr(t.size() - n);
      t.resize(t.size() - n);
    }
    add_text(out, lead);
    if (slanted_too) inside = {Inline::wrap(Inline::Type::emphasis, std::move(inside))};
    out.push_back(Inline::wrap(type, std::move(inside)));
    add_text(out, trail);
  };
  auto wrap = [&](Inline::Type type, std::size_t k, std::size_t end, bool weight_off, bool slant_off) {
    Inlines inside;
    add_styled(inside, runs, k, end, weight_off, slant_off);
    push(type, std::move(inside));
  };
  for (std::size_t k = from; k < to;) {
    if ((!weighted(k) && !slanted(k)) || !worthy(k)) {
      add_text(out, runs[k].text);
      ++k;
      continue;
    }
    // How far a style goes on from k: over runs worth marking in it, and anything
    // neutral or too small to mark between them.
    auto extent = [&](auto has) {
      std::size_t end = k + 1;
      for (std::size_t e = k; e < to && (has(e) || neutral(runs[e])); ++e)
        if (has(e) && worthy(e)) end = e + 1;
      return end;
    };
    auto both = [&](std::size_t e) { return weighted(e) && slanted(e); };
    const std::size_t by_weight = weighted(k) ? extent(weighted) : k,
                      by_slant = slanted(k) ? extent(slanted) : k;
    if (both(k)) {
      const std::size_t by_both = extent(both);
      if (by_both >= std::min(by_weight, by_slant)) {
        Inlines inside;
        add_styled(inside, runs, k, by_both, true, true);
        push(Inline::Type::strong, std::move(inside), true);
        k = by_both;
        continue;
      }
    }
    const bool weight_outside = by_weight >= by_slant;
    std::size_t end = weight_outside ? by_weight : by_slant;
    // A stretch in both styles at the end is a span of its own.
    while (end > k + 1 && (weight_outside ? slanted(end - 1) : weighted(end - 1))) --end;
    while (end > k + 1 && neutral(runs[end - 1])) --end;
    wrap(weight_outside ? Inline::Type::strong : Inline::Type::emphasis, k, end,
         plain_weight || weight_outside, plain_slant || !weight_outside);
    k = end;
  }
}

// Joins `b` to the end of `a`, across the line break between them.
void join_runs(Runs& a, Runs b) {
  if (b.empty()) return;
  if (a.empty()) {
    a = std::move(b);
    return;
  }
  if (!rejoin(a.back().text, b.front().text)) {
    Run& first = b.front();
    // A footnote label takes no space into itself.
    if (!a.back().bold && !a.back().italic && a.back().link.empty() && !a.back().note_ref)
      a.back().text += ' ';
    else
      first.text.insert(0, " ");
  }
  for (Run& r : b) a.push_back(std::move(r));
}

bool continues(const TextBlock& a, const TextBlock& b) {
  if (a.kind != b.kind || (a.kind != TextBlock::Kind::paragraph && a.kind != TextBlock::Kind::list_item))
    return false;
  if (!a.ends_flow || !b.starts_flow || b.kind == TextBlock::Kind::list_item) return false;
  if (std::abs(a.size - b.size) > 0.6f || a.all_bold || a.runs.empty() || b.runs.empty()) return false;
  const std::string& tail = a.runs.back().text;
  if (ends_sentence(tail)) return false;
  return starts_lower(b.runs.front().text) || (a.last_line_full && !tail.ends_with(';'));
}

// The column of `a` that each column of `b` falls in, when `b` fits `a`'s columns in order
// (a page of a table may leave a column empty, and so lack it); empty otherwise.
std::vector<std::size_t> column_map(const TextBlock& a, const TextBlock& b) {
  if (a.columns.empty() || b.columns.size() > a.columns.size()) return {};
  std::vector<std::size_t> map;
  std::size_t next = 0;
  for (const auto& [x0, x1] : b.columns) {
    std::size_t best = a.columns.size();
    float most = 0;
    for (std::size_t c = next; c < a.columns.size(); ++c) {
      const float shared = std::min(x1, a.columns[c].second) - std::max(x0, a.columns[c].first);
      if (shared > most) most = shared, best = c;
    }
    if (best == a.columns.size()) return {};
    map.push_back(best);
    next = best + 1;
  }
  return map;
}

bool same_row(const std::vector<Runs>& a, const std::vector<Runs>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t c = 0; c < a.size(); ++c)
    if (runs_text(a[c]) != runs_text(b[c])) return false;
  return true;
}

// A table that goes on at the top of the next page: its rows join the table before, and a
// header row printed again on that page is dropped (and shows that the first row is one).
bool continue_table(TextBlock& a, TextBlock& b) {
  if (a.kind != TextBlock::Kind::table || b.kind != TextBlock::Kind::table || b.page != a.page + 1)
    return false;
  const std::vector<std::size_t> map = column_map(a, b);
  if (map.empty() || b.rows.empty() || a.rows.empty()) return false;
  std::size_t from = 0;
  std::vector<Runs> first(a.columns.size());
  for (std::size_t c = 0; c < map.size() && c < b.rows[0].size(); ++c) first[map[c]] = b.rows[0][c];
  if (same_row(a.rows[0], first)) {
    from = 1;
    a.header_rows = 1;
  }
  for (std::size_t r = from; r < b.rows.size(); ++r) {
    std::vector<Runs> row(a.columns.size());
    for (std::size_t c = 0; c < map.size() && c < b.rows[r].size(); ++c)
      row[map[c]] = std::move(b.rows[r][c]);
    a.rows.push_back(std::move(row));
  }
  a.page = b.page;
  a.ends_flow = b.ends_flow;
  return true;
}

// "1.", "2.", "3." (or with ")") numbered one by one: a Markdown ordered list says the
// same. Any other labels stay as printed.
bool plain_numbering(const std::vector<std::string>& labels, int start) {
  if (labels.empty()) return false;
  const char close = labels.front().empty() ? 0 : labels.front().back();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string& l = labels[i];
    if (l.size() < 2 || l.back() != close || (close != '.' && close != ')')) return false;
    if (!std::all_of(l.begin(), l.end() - 1, [](unsigned char c) { return std::isdigit(c); })) return false;
    if (std::stoi(l.substr(0, l.size() - 1)) != start + static_cast<int>(i)) return false;
  }
  return true;
}

void settle_labels(Block& b) {
  if (b.type != Block::Type::list) return;
  if (b.ordered && plain_numbering(b.labels, b.start)) b.labels.clear();
  for (Blocks& item : b.items)
    for (Block& child : item) settle_labels(child);
}

struct ListFrame {
  float x;
  Block* list;
};

}  // namespace

Inlines to_inlines(const Runs& given, bool plain_weight, bool plain_slant) {
  // Runs of one style side by side (from two lines, or around a space) are one.
  Runs runs;
  for (const Run& r : given) {
    if (!runs.empty() && !r.note_ref && !runs.back().note_ref && runs.back().bold == r.bold &&
        runs.back().italic == r.italic && runs.back().link == r.link)
      runs.back().text += r.text;
    else
      runs.push_back(r);
  }
  Inlines out;
  for (std::size_t i = 0; i < runs.size();) {
    const Run& r = runs[i];
    if (r.note_ref) {
      Inline ref;
      ref.type = Inline::Type::footnote_ref;
      for (char c : r.text)
        if (!std::isspace(static_cast<unsigned char>(c))) ref.text += c;
      out.push_back(std::move(ref));
      if (r.text.ends_with(' ')) add_text(out, " ");
      ++i;
      continue;
    }
    if (r.link.empty()) {
      std::size_t j = i;
      while (j < runs.size() && runs[j].link.empty() && !runs[j].note_ref) ++j;
      add_styled(out, runs, i, j, plain_weight, plain_slant);
      i = j;
      continue;
    }
    std::size_t j = i;
    Runs group;
    while (j < runs.size() && runs[j].link == r.link && !runs[j].note_ref) group.push_back(runs[j++]);
    // Spaces at the link's ends stay outside it.
    std::string lead, trail;
    std::string& first = group.front().text;
    while (!first.empty() && first.front() == ' ') lead += ' ', first.erase(0, 1);
    std::string& last = group.back().text;
    while (!last.empty() && last.back() == ' ') trail += ' ', last.pop_back();
    add_text(out, lead);
    Inlines children;
    add_styled(children, group, 0, group.size(), plain_weight, plain_slant);
    out.push_back(Inline::link(std::move(children), r.link));
    add_text(out, trail);
    i = j;
  }
  return out;
}

Document assemble(TextBlocks blocks, TextBlocks footnotes, float body_size,
                  const std::vector<OutlineEntry>& outline, const ConverterOptions& options) {
  // Paragraphs that a column or page break cut in two.
  TextBlocks joined;
  for (TextBlock& b : blocks) {
    if (!joined.empty() && continue_table(joined.back(), b)) {
      b = TextBlock{};
      continue;
    }
    if (!joined.empty() && continues(joined.back(), b)) {
      TextBlock& a = joined.back();
      join_runs(a.runs, std::move(b.runs));
      a.lines += b.lines;
      a.chars += b.chars;
      a.ends_flow = b.ends_flow;
      a.last_line_full = b.last_line_full;
      continue;
    }
    joined.push_back(std::move(b));
    b = TextBlock{};
  }
  blocks = {};
  split_run_in_heads(joined);
  split_title_blocks(joined, body_size);
  const std::vector<int> levels = heading_levels(joined, body_size, outline);
  // The lines of a title block below its heading stay together, as plain lines.
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (levels[i] >= 0 || i == 0) continue;
    std::size_t first = i;
    TextBlock lines;
    lines.kind = TextBlock::Kind::lines;
    lines.by_hand = true;
    lines.page = joined[i].page;
    lines.all_bold = joined[i].all_bold;
    lines.all_italic = joined[i].all_italic;
    for (; i < joined.size() && levels[i] < 0; ++i) {
      lines.rows.push_back({std::move(joined[i].runs)});
      joined[i] = TextBlock{};
    }
    joined[first] = std::move(lines);
    --i;
  }

  Document doc;
  doc.blocks.reserve(joined.size() + 1);  // growth by doubling would hold two copies at once
  std::vector<ListFrame> lists;           // the open lists, outermost first
  for (std::size_t i = 0; i < joined.size(); ++i) {
    // Each block is dropped once it is in the document, so the two are not held in full.
    TextBlock b = std::move(joined[i]);
    joined[i] = TextBlock{};
    if (b.kind != TextBlock::Kind::list_item) lists.clear();
    if (levels[i] > 0 && b.kind == TextBlock::Kind::paragraph) {
      doc.blocks.push_back(Block::heading(levels[i], to_inlines(b.runs, b.all_bold, b.all_italic)));
      continue;
    }
    switch (b.kind) {
      case TextBlock::Kind::paragraph:
      case TextBlock::Kind::footnote:
        if (!b.runs.empty()) doc.blocks.push_back(Block::paragraph(to_inlines(b.runs)));
        break;
      case TextBlock::Kind::table: {
        Block t;
        t.type = Block::Type::table;
        std::size_t width = 0;
        for (const auto& row : b.rows) width = std::max(width, row.size());
        const bool header = b.header_rows > 0 || options.table_infer_header;
        for (const auto& row : b.rows) {
          TableRow tr;
          // A header row is shown strong already: its bold type is not marked again.
          const bool plain = header && t.rows.empty();
          for (const Runs& cell : row) tr.cells.push_back(to_inlines(cell, plain));
          tr.cells.resize(width);
          t.rows.push_back(std::move(tr));
        }
        // A header the page shows (a rule, a font, a repetition) is one; otherwise the
        // option decides whether the first row is taken for one.
        if (!t.rows.empty()) t.rows.front().header = header;
        doc.blocks.push_back(std::move(t));
        break;
      }
      case TextBlock::Kind::lines: {
        Inlines all;
        for (const auto& row : b.rows) {
          if (row.empty()) continue;
          if (!all.empty()) all.push_back(Inline{Inline::Type::line_break, {}, {}, {}, {}});
          // Lines broken by hand in one type show it once (a title block's plain lines).
          for (Inline& in : to_inlines(row.front(), b.by_hand && b.all_bold, b.by_hand && b.all_italic))
            all.push_back(std::move(in));
        }
        if (!all.empty()) doc.blocks.push_back(Block::paragraph(std::move(all)));
        break;
      }
      case TextBlock::Kind::code:
        if (!b.text.empty()) doc.blocks.push_back(Block::code(std::move(b.text)));
        break;
      case TextBlock::Kind::list_item: {
        const float tolerance = std::max(b.size, 4.0f) * 0.5f;
        while (!lists.empty() && lists.back().x > b.marker_x + tolerance) lists.pop_back();
        if (!lists.empty() && std::abs(lists.back().x - b.marker_x) <= tolerance &&
            lists.back().list->ordered != b.ordered) {
          lists.pop_back();  // another kind of list at the same depth
        }
        Block item = Block::paragraph(to_inlines(b.runs));
        if (!lists.empty() && std::abs(lists.back().x - b.marker_x) <= tolerance) {
          lists.back().list->items.push_back({std::move(item)});
          if (b.ordered) lists.back().list->labels.push_back(b.marker_label);
          break;
        }
        Block list;
        list.type = Block::Type::list;
        list.ordered = b.ordered;
        list.start = b.number;
        list.items.push_back({std::move(item)});
        if (b.ordered) list.labels.push_back(b.marker_label);
        Block* placed = nullptr;
        if (lists.empty() || lists.size() >= 8) {
          if (lists.size() >= 8) lists.clear();
          doc.blocks.push_back(std::move(list));
          placed = &doc.blocks.back();
        } else {
          Blocks& parent = lists.back().list->items.back();
          parent.push_back(std::move(list));
          placed = &parent.back();
        }
        lists.push_back({b.marker_x, placed});
        break;
      }
    }
  }
  for (Block& b : doc.blocks) settle_labels(b);
  for (TextBlock& n : footnotes) {
    Footnote note;
    note.label = n.label;
    note.blocks.push_back(Block::paragraph(to_inlines(n.runs)));
    doc.footnotes.push_back(std::move(note));
  }
  return doc;
}

}  // namespace vellumo::pdf
