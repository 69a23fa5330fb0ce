// CSV to one GitHub table, streamed: the decoded text is scanned in place and each
// record goes straight to the output through the writer's row functions, so that
// large files convert fast, in about the memory of the file and its Markdown together.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/source_file.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

constexpr std::size_t SNIFF_RECORDS = 50;
constexpr std::size_t SNIFF_BYTES = std::size_t{1} << 20;
// Cells handed to the writer at a time; keeps a record with millions of columns cheap.
constexpr std::size_t ROW_BATCH = 1024;
// Preference when two delimiters are equally consistent: commas are common inside
// values (prose, decimal commas), the others rarely are.
constexpr std::array<char, 4> DELIMITERS = {'\t', ';', '|', ','};
// Never a field terminator: a NUL inside the text is kept as part of its field.
constexpr char NO_DELIMITER = '\0';
constexpr std::string_view REPLACEMENT_CHAR = "\xEF\xBF\xBD";

struct Field {
  std::string_view content;  // exact text, unless needs_fix
  std::string_view raw;      // from just after an opening quote (or the field start) to its end
  bool quoted = false;
  bool needs_fix = false;  // doubled quotes, text after the closing quote, or NUL bytes
  bool last = false;       // the record ends after this field
};

// Splits text into fields one at a time. Lenient where files are often wrong: a quote
// inside an unquoted field is literal, text after a closing quote is kept, and an
// unterminated quote runs to the end of the text. The text must be followed by a NUL
// (as a std::string's is): it ends every scan without a bounds check per byte.
class Scanner {
 public:
  Scanner(std::string_view text, char delimiter) : _s(text.data()), _n(text.size()), _delimiter(delimiter) {
    for (char c : {delimiter, '\n', '\r', '\0'}) _stop[static_cast<unsigned char>(c)] = true;
    _stop_quoted['"'] = true;
    _stop_quoted[0] = true;
  }

  bool at_end() const { return _pos >= _n; }
  std::size_t position() const { return _pos; }

  Field next_field() {
    std::size_t p = _pos;
    while (_s[p] == ' ') ++p;
    if (_s[p] == '"') return _quoted_field(p + 1);
    Field f;
    p = _scan_unquoted(_pos, f);
    f.content = f.raw = std::string_view(_s + _pos, p - _pos);
    f.last = _finish(p);
    return f;
  }

 private:
  std::size_t _scan_unquoted(std::size_t p, Field& f) const {
    for (;;) {
      while (!_stop[static_cast<unsigned char>(_s[p])]) ++p;
      if (_s[p] != '\0' || p >= _n) return p;
      f.needs_fix = true;  // a NUL inside the text
      ++p;
    }
  }

  Field _quoted_field(std::size_t begin) {
    Field f;
    f.quoted = true;
    std::size_t p = begin;
    for (;;) {
      while (!_stop_quoted[static_cast<unsigned char>(_s[p])]) ++p;
      if (p >= _n) {  // unterminated: the rest of the text is the field
        f.content = f.raw = std::string_view(_s + begin, _n - begin);
        f.last = _finish(_n);
        return f;
      }
      if (_s[p] == '"' && _s[p + 1] != '"') break;
      f.needs_fix = true;  // a doubled quote or a NUL
      p += _s[p] == '"' ? 2 : 1;
    }
    f.content = std::string_view(_s + begin, p - begin);
    std::size_t end = p + 1;
    while (_s[end] == ' ') ++end;
    if (!_stop[static_cast<unsigned char>(_s[end])] || (_s[end] == '\0' && end < _n)) {
      f.needs_fix = true;  // stray text after the closing quote, kept literally
      end = _scan_unquoted(end, f);
    }
    f.raw = std::string_view(_s + begin, end - begin);
    f.last = _finish(end);
    return f;
  }

  // Consumes the field's terminator at p; true when it ends the record.
  bool _finish(std::size_t p) {
    if (p >= _n) {
      _pos = _n;
      return true;
    }
    char c = _s[p];
    _pos = p + 1;
    if (c == _delimiter) return false;
    if (c == '\r' && _s[_pos] == '\n') ++_pos;
    return true;
  }

  const char* _s;
  std::size_t _n;
  char _delimiter;
  std::size_t _pos = 0;
  std::array<bool, 256> _stop{};
  std::array<bool, 256> _stop_quoted{};
};

// Appends the value of a field that needs more than a slice of the input.
void append_fixed(std::string& out, const Field& f) {
  bool in_quotes = f.quoted;
  const std::string_view s = f.raw;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\0') {
      out += REPLACEMENT_CHAR;
    } else if (in_quotes && c == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"')
        out += '"', ++i;
      else
        in_quotes = false;
    } else {
      out += c;
    }
  }
}

// A record that is an empty line, or only blanks, is not a row.
bool is_blank_record(const Field& first) {
  return first.last && !first.quoted && first.content.find_first_not_of(" \t") == std::string_view::npos;
}

// A quote that does not open or close a field: a hint that the delimiter is wrong.
bool has_stray_quote(const Field& f) {
  if (!f.quoted) return f.content.find('"') != std::string_view::npos;
  return f.raw.size() > f.content.size() + 1 &&
         f.raw.substr(f.content.size() + 1).find_first_not_of(' ') != std::string_view::npos;
}

// Calls on_record(field count, end offset) for each record until it returns false;
// counts fields with stray quotes when asked to.
template <typename OnRecord>
void count_records(std::string_view text, char delimiter, OnRecord on_record,
                   std::size_t* stray_quotes = nullptr) {
  Scanner scanner(text, delimiter);
  while (!scanner.at_end()) {
    Field f = scanner.next_field();
    if (is_blank_record(f)) continue;
    std::size_t count = 1;
    for (;; ++count) {
      if (stray_quotes && has_stray_quote(f)) ++*stray_quotes;
      if (f.last) break;
      f = scanner.next_field();
    }
    if (!on_record(count, scanner.position())) return;
  }
}

struct Sniffed {
  char delimiter = NO_DELIMITER;
  double fields_per_byte = 0;  // in the records looked at, to size the output
};

// The delimiter that splits the first records into the most consistent number of
// fields (more than one), then the one whose quotes all open or close fields; none
// when nothing splits the records, so each line is one cell.
Sniffed sniff_delimiter(std::string_view text) {
  Sniffed best;
  double best_score = 0;
  std::size_t best_stray_quotes = 0;
  std::vector<std::size_t> counts;
  for (char delimiter : DELIMITERS) {
    counts.clear();
    std::size_t fields = 0, bytes = 0, stray_quotes = 0;
    count_records(
        text, delimiter,
        [&](std::size_t count, std::size_t end) {
          counts.push_back(count);
          fields += count;
          bytes = end;
          return counts.size() < SNIFF_RECORDS && end < SNIFF_BYTES;
        },
        &stray_quotes);
    if (counts.empty()) continue;
    std::sort(counts.begin(), counts.end());
    std::size_t mode = 0, mode_runs = 0;
    for (std::size_t i = 0; i < counts.size();) {
      std::size_t j = i;
      while (j < counts.size() && counts[j] == counts[i]) ++j;
      if (j - i >= mode_runs) mode = counts[i], mode_runs = j - i;
      i = j;
    }
    if (mode <= 1) continue;
    double score = static_cast<double>(mode_runs) / static_cast<double>(counts.size());
    if (score > best_score || (score == best_score && stray_quotes < best_stray_quotes)) {
      best = {delimiter, static_cast<double>(fields) / static_cast<double>(std::max<std::size_t>(bytes, 1))};
      best_score = score;
      best_stray_quotes = stray_quotes;
    }
  }
  return best;
}

// Collects one record's cells and hands them to the writer in batches, so that the
// output is that of a single row however many columns there are.
class RowWriter {
 public:
  explicit RowWriter(std::string& out) : _out(out) { _cells.reserve(ROW_BATCH); }

  void add(const Field& f) {
    if (f.needs_fix) {
      std::size_t offset = _scratch.size();
      append_fixed(_scratch, f);
      _fixed.push_back({_cells.size(), offset, _scratch.size() - offset});
      _cells.emplace_back();
    } else {
      _cells.push_back(f.content);
    }
    ++_count;
    if (_cells.size() == ROW_BATCH) _flush(false);
  }

  void add_empty(std::size_t cells) {
    for (; cells > 0; --cells) {
      _cells.emplace_back();
      ++_count;
      if (_cells.size() == ROW_BATCH) _flush(false);
    }
  }

  std::size_t count() const { return _count; }

  void end_row() {
    if (!_cells.empty() || !_started) {
      _flush(true);
    } else {
      _out += '\n';
    }
    _started = false;
    _count = 0;
  }

 private:
  struct Fixed {
    std::size_t index, offset, size;
  };

  void _flush(bool row_end) {
    for (const Fixed& f : _fixed) _cells[f.index] = std::string_view(_scratch).substr(f.offset, f.size);
    if (!_started) {
      markdown::append_table_row(_out, _cells);
    } else {
      // A continuation: the same cells without the row's opening "|".
      _part.clear();
      markdown::append_table_row(_part, _cells);
      _out.append(_part, 1);
    }
    if (!row_end) _out.pop_back();  // the row goes on
    _started = true;
    _cells.clear();
    _fixed.clear();
    _scratch.clear();
  }

  std::string& _out;
  std::vector<std::string_view> _cells;
  std::vector<Fixed> _fixed;
  std::string _scratch;  // values of fields that are not slices of the input
  std::string _part;
  std::size_t _count = 0;
  bool _started = false;
};

struct TableShape {
  std::size_t columns = 0;
  bool pad_rows = true;                   // pad short body rows out to `columns`
  std::size_t padding_budget = SIZE_MAX;  // padded cells allowed before giving up
};

// Writes the table; false, with `out` to be discarded, when a record is wider than
// `shape.columns` or the padding exceeds its budget.
bool write_table(std::string& out, std::string_view text, char delimiter, const ConverterOptions& options,
                 const TableShape& shape) {
  RowWriter row(out);
  if (!options.table_infer_header) {
    row.add_empty(shape.columns);
    row.end_row();
    markdown::append_table_delimiter(out, shape.columns);
  }
  bool header_pending = options.table_infer_header;
  std::size_t padding = 0;
  Scanner scanner(text, delimiter);
  while (!scanner.at_end()) {
    Field f = scanner.next_field();
    if (is_blank_record(f)) continue;
    row.add(f);
    while (!f.last) {
      if (row.count() == shape.columns) return false;
      f = scanner.next_field();
      row.add(f);
    }
    if (shape.pad_rows || header_pending) {
      std::size_t missing = shape.columns - row.count();
      if (!header_pending && (padding += missing) > shape.padding_budget) return false;
      row.add_empty(missing);
    }
    row.end_row();
    if (header_pending) {
      markdown::append_table_delimiter(out, shape.columns);
      header_pending = false;
    }
  }
  return true;
}

std::string csv_to_markdown(std::string_view text, const ConverterOptions& options) {
  const Sniffed sniffed = sniff_delimiter(text);
  const char delimiter = sniffed.delimiter;
  std::size_t first_columns = 0;
  count_records(text, delimiter, [&](std::size_t count, std::size_t) {
    first_columns = count;
    return false;
  });
  if (first_columns == 0) return {};

  // Short body rows render padded anyway; write the padding only while it stays a
  // modest share of the output, so that one very wide record cannot blow it up.
  const std::size_t padding_budget = text.size() / 4 + 4096;
  std::string out;
  // Each field gains about " | " and each row "|\n"; a little more for escapes.
  const auto fields = static_cast<std::size_t>(sniffed.fields_per_byte * static_cast<double>(text.size()));
  out.reserve(text.size() + text.size() / 16 + 3 * fields + 6 * first_columns + 64);

  // Usually no record is wider than the first, and one pass does.
  if (write_table(out, text, delimiter, options, {first_columns, true, padding_budget})) return out;

  std::size_t records = 0, columns = 0, total_fields = 0;
  count_records(text, delimiter, [&](std::size_t count, std::size_t) {
    ++records;
    total_fields += count;
    columns = std::max(columns, count);
    return true;
  });
  out.clear();
  write_table(out, text, delimiter, options, {columns, records * columns - total_fields <= padding_budget});
  return out;
}

}  // namespace

std::string read_csv(const std::string& path, const ConverterOptions& options) {
  const std::string text = decode_to_utf8(read_source_file(path));
  return csv_to_markdown(text, options);
}

}  // namespace vellumo::readers
