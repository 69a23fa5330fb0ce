// CSV to one GitHub table, streamed: the decoded text is scanned in place and each
// record goes straight to the output through the writer's row functions, so that
// large files convert fast and in little more memory than the file itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "converter/markdown_writer.hpp"
#include "converter/readers/readers.hpp"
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
// unterminated quote runs to the end of the text.
class Scanner {
 public:
  Scanner(std::string_view text, char delimiter) : _text(text), _delimiter(delimiter) {
    for (unsigned char c : {static_cast<unsigned char>(delimiter), static_cast<unsigned char>('\n'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('\0')})
      _stop[c] = true;
    _stop_quoted['"'] = true;
    _stop_quoted[0] = true;
  }

  bool at_end() const { return _pos >= _text.size(); }
  std::size_t position() const { return _pos; }

  Field next_field() {
    Field f;
    const std::size_t n = _text.size();
    std::size_t p = _pos;
    while (p < n && _text[p] == ' ') ++p;
    if (p < n && _text[p] == '"') return _quoted_field(p + 1);
    p = _pos;
    for (;;) {
      p = _scan(p, _stop);
      if (p < n && _text[p] == '\0') {
        f.needs_fix = true;
        ++p;
        continue;
      }
      break;
    }
    f.content = f.raw = _text.substr(_pos, p - _pos);
    f.last = _finish(p);
    return f;
  }

 private:
  std::size_t _scan(std::size_t p, const std::array<bool, 256>& stop) const {
    const std::size_t n = _text.size();
    const char* s = _text.data();
    while (p < n && !stop[static_cast<unsigned char>(s[p])]) ++p;
    return p;
  }

  Field _quoted_field(std::size_t begin) {
    Field f;
    f.quoted = true;
    const std::size_t n = _text.size();
    std::size_t p = begin;
    for (;;) {
      p = _scan(p, _stop_quoted);
      if (p >= n) {  // unterminated: the rest of the text is the field
        f.content = f.raw = _text.substr(begin);
        f.last = _finish(n);
        return f;
      }
      if (_text[p] == '\0') {
        f.needs_fix = true;
        ++p;
      } else if (p + 1 < n && _text[p + 1] == '"') {
        f.needs_fix = true;
        p += 2;
      } else {
        break;
      }
    }
    f.content = _text.substr(begin, p - begin);
    std::size_t end = p + 1;
    while (end < n && _text[end] == ' ') ++end;
    if (end < n && !_stop[static_cast<unsigned char>(_text[end])]) {
      f.needs_fix = true;  // stray text after the closing quote, kept literally
      for (;;) {
        end = _scan(end, _stop);
        if (end < n && _text[end] == '\0') {
          ++end;
          continue;
        }
        break;
      }
    }
    f.raw = _text.substr(begin, end - begin);
    f.last = _finish(end);
    return f;
  }

  // Consumes the field's terminator at p; true when it ends the record.
  bool _finish(std::size_t p) {
    const std::size_t n = _text.size();
    if (p >= n) {
      _pos = n;
      return true;
    }
    char c = _text[p];
    _pos = p + 1;
    if (c == _delimiter) return false;
    if (c == '\r' && _pos < n && _text[_pos] == '\n') ++_pos;
    return true;
  }

  std::string_view _text;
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

struct Shape {
  std::size_t records = 0;  // not counting blank lines
  std::size_t columns = 0;  // widest record
  std::size_t fields = 0;
};

// Field counts of the records in `text`; at most `max_records` when given.
template <typename OnRecord>
void count_records(std::string_view text, char delimiter, OnRecord on_record) {
  Scanner scanner(text, delimiter);
  while (!scanner.at_end()) {
    Field first = scanner.next_field();
    if (is_blank_record(first)) continue;
    std::size_t count = 1;
    for (bool last = first.last; !last; ++count) last = scanner.next_field().last;
    if (!on_record(count, scanner.position())) return;
  }
}

// The delimiter that splits the first records into the most consistent number of
// fields (more than one); a comma when nothing splits them.
char sniff_delimiter(std::string_view text) {
  const bool truncated = text.size() > SNIFF_BYTES;
  const std::string_view sample = text.substr(0, SNIFF_BYTES);
  char best = ',';
  double best_score = 0;
  std::vector<std::size_t> counts;
  for (char delimiter : DELIMITERS) {
    counts.clear();
    count_records(sample, delimiter, [&](std::size_t count, std::size_t end) {
      // A record cut off by the sample's end says nothing reliable.
      if (truncated && end >= sample.size() && !counts.empty()) return false;
      counts.push_back(count);
      return counts.size() < SNIFF_RECORDS;
    });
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
    if (score > best_score) best = delimiter, best_score = score;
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

std::string csv_to_markdown(std::string_view text, const ConverterOptions& options) {
  const char delimiter = sniff_delimiter(text);
  Shape shape;
  count_records(text, delimiter, [&](std::size_t count, std::size_t) {
    ++shape.records;
    shape.fields += count;
    shape.columns = std::max(shape.columns, count);
    return true;
  });
  if (shape.records == 0) return {};

  // Short body rows render padded anyway; write the padding only while it stays a
  // modest share of the output, so one very wide record cannot blow the output up.
  const std::size_t padding = shape.records * shape.columns - shape.fields;
  const bool pad_rows = padding <= text.size() / 4 + 4096;

  std::string out;
  // Each field gains about " | " and each row "|\n"; a little more for escapes.
  out.reserve(text.size() + text.size() / 16 + 3 * shape.fields + 3 * shape.records +
              (pad_rows ? 3 * padding : 0) + 6 * shape.columns + 64);
  RowWriter row(out);
  if (!options.table_infer_header) {
    row.add_empty(shape.columns);
    row.end_row();
    markdown::append_table_delimiter(out, shape.columns);
  }
  bool header_pending = options.table_infer_header;
  Scanner scanner(text, delimiter);
  while (!scanner.at_end()) {
    Field f = scanner.next_field();
    if (is_blank_record(f)) continue;
    row.add(f);
    while (!f.last) {
      f = scanner.next_field();
      row.add(f);
    }
    if (pad_rows || header_pending) row.add_empty(shape.columns - row.count());
    row.end_row();
    if (header_pending) {
      markdown::append_table_delimiter(out, shape.columns);
      header_pending = false;
    }
  }
  return out;
}

}  // namespace

std::string read_csv(const std::string& path, const ConverterOptions& options) {
  const std::string text = decode_to_utf8(read_source_file(path));
  return csv_to_markdown(text, options);
}

}  // namespace vellumo::readers
