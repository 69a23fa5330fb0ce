#include "converter/readers/pdf/document_assembly.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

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

void add_styled(Inlines& out, const Run& r, bool plain_weight, bool plain_slant) {
  const std::size_t b = r.text.find_first_not_of(' ');
  if (b == std::string::npos) {
    add_text(out, r.text);
    return;
  }
  const std::size_t e = r.text.find_last_not_of(' ');
  add_text(out, r.text.substr(0, b));
  Inline core = Inline::plain(r.text.substr(b, e - b + 1));
  if (r.italic && !plain_slant) core = Inline::wrap(Inline::Type::emphasis, {std::move(core)});
  if (r.bold && !plain_weight) core = Inline::wrap(Inline::Type::strong, {std::move(core)});
  if (core.type == Inline::Type::text)
    add_text(out, std::move(core.text));
  else
    out.push_back(std::move(core));
  add_text(out, r.text.substr(e + 1));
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

Inlines to_inlines(const Runs& runs, bool plain_weight, bool plain_slant) {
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
      add_styled(out, r, plain_weight, plain_slant);
      ++i;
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
    for (const Run& g : group) add_styled(children, g, plain_weight, plain_slant);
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
