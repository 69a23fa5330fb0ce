#include "converter/readers/xlsx/sheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "converter/column_alignment.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/ooxml/xml_stream.hpp"

namespace vellumo::readers::xlsx {

namespace {

constexpr std::uint32_t MAX_ROWS = 1048576;
constexpr std::uint32_t MAX_COLUMNS = 16384;
constexpr std::size_t MAX_MERGES = std::size_t{1} << 20;
// Cells visited while blanking merged ranges; hostile overlapping ranges stop here.
constexpr std::size_t MAX_MERGE_STEPS = std::size_t{1} << 26;
// In Cell::column: the text is a shared string; the value reads as data, never as a
// column's name (a fraction or a negative number, a truth value, an error); the value
// is a number (not a date).
constexpr std::uint32_t SHARED = 0x80000000u;
constexpr std::uint32_t DATA = 0x40000000u;
constexpr std::uint32_t NUMBER = 0x20000000u;
// In Cell::column too: how the cell lines up (an Align).
constexpr unsigned ALIGN_SHIFT = 27;
constexpr std::uint32_t ALIGN = 3u << ALIGN_SHIFT;
// Empty rows or columns in one run that are still written as empty table cells.
constexpr std::size_t MAX_EMPTY_RUN = 32;
// Rows of one cell above a table that are its title lines, not its rows.
constexpr std::size_t MAX_TITLE_ROWS = 8;
// Rows of one cell below a table that are its notes.
constexpr std::size_t MAX_NOTE_ROWS = 16;

struct Cell {
  std::uint32_t row;     // 0-based
  std::uint32_t column;  // 0-based, | SHARED, | DATA, | NUMBER, | align << ALIGN_SHIFT
  std::uint32_t offset;  // into the sheet's text, or the shared string index
  std::uint32_t length;  // 0: blanked by a merge
  std::uint32_t col() const { return column & ~(SHARED | DATA | NUMBER | ALIGN); }
  Align align() const { return static_cast<Align>((column & ALIGN) >> ALIGN_SHIFT); }
};

struct Range {
  std::uint32_t row1, col1, row2, col2;
};

// "B12" → column 1, row 11. False for anything else.
bool parse_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint32_t c = 0, r = 0;
  while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z')
    c = c * 26 + static_cast<std::uint32_t>(ref[i++] - 'A' + 1);
  if (c == 0 || c > MAX_COLUMNS) return false;
  const std::size_t digits = i;
  while (i < ref.size() && i - digits < 8 && ref[i] >= '0' && ref[i] <= '9')
    r = r * 10 + static_cast<std::uint32_t>(ref[i++] - '0');
  if (i != ref.size() || i == digits || r == 0 || r > MAX_ROWS) return false;
  row = r - 1;
  col = c - 1;
  return true;
}

bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n') return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A number General shows exactly as it is stored: short, no exponent, no trailing zeros.
bool shows_as_stored(std::string_view v) {
  std::size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0;
  const std::size_t digits_begin = i;
  if (v.size() - i > 11 || i == v.size()) return false;
  bool point = false;
  for (; i < v.size(); ++i) {
    if (v[i] == '.' && !point) {
      point = true;
    } else if (v[i] < '0' || v[i] > '9') {
      return false;
    }
  }
  if (v[digits_begin] == '.' || v.back() == '.') return false;
  if (v[digits_begin] == '0' && v.size() > digits_begin + 1 && v[digits_begin + 1] != '.') return false;
  if (point && v.back() == '0') return false;
  return !(v.size() == digits_begin + 1 && v[digits_begin] == '0' && digits_begin == 1);  // "-0"
}

long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// An ISO 8601 date cell ("2024-03-05T14:30:00") as a serial number; false if it is none.
bool parse_iso_date(std::string_view s, ooxml::DateSystem system, double& serial, bool& has_time) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  auto num = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    auto [p, ec] = std::from_chars(s.data() + at, s.data() + at + n, out);
    return ec == std::errc() && p == s.data() + at + n;
  };
  if (!(num(0, 4, y) && s.size() >= 10 && s[4] == '-' && num(5, 2, mo) && s[7] == '-' && num(8, 2, d)))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  has_time = false;
  if (s.size() > 10) {
    if ((s[10] != 'T' && s[10] != ' ') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, mi))
      return false;
    if (s.size() > 17 && s[16] == ':') {
      std::string_view rest = s.substr(17);
      while (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) rest.remove_suffix(1);
      auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), sec);
      if (ec != std::errc()) return false;
    }
    has_time = h != 0 || mi != 0 || sec != 0;
  }
  const long long epoch =
      system == ooxml::DateSystem::d1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
  long long days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - epoch;
  if (system == ooxml::DateSystem::d1900 && days < 61) --days;  // before the fictitious 1900-02-29
  serial = static_cast<double>(days) + (h * 3600 + mi * 60 + sec) / 86400.0;
  return true;
}

// The cells of one sheet as the scanner meets them.
struct Grid {
  std::vector<Cell> cells;
  std::string text;  // displayed texts that are not shared strings
  std::vector<Range> merges;
  bool sorted = true;
  std::size_t text_bytes = 0;  // of every stored cell, shared strings included
};

class SheetScanner : public ooxml::XmlStreamHandler {
 public:
  SheetScanner(const SheetContext& context, Grid& grid, std::size_t budget)
      : _context(context), _grid(grid), _budget(budget) {}

  void start_element(std::string_view name, std::span<const ooxml::XmlAttribute> attributes) override {
    const std::string_view local = ooxml::local_name(name);
    if (!_in_data) {
      if (local == "sheetData") {
        _in_data = true;
      } else if (local == "mergeCell") {
        _merge(attributes);
      }
      return;
    }
    if (local == "c") {
      _begin_cell(attributes);
    } else if (local == "v") {
      _field = Field::value;
      _has_value = true;
    } else if (local == "f") {
      _field = Field::formula;
    } else if (local == "is") {
      _in_inline = true;
      _has_value = true;
    } else if (local == "t") {
      if (_in_inline && _phonetic == 0) _field = Field::inline_text;
    } else if (local == "rPh") {
      ++_phonetic;
    } else if (local == "row") {
      std::uint32_t row = _row + 1;
      for (const ooxml::XmlAttribute& a : attributes)
        if (a.name == "r") {
          std::uint32_t r = 0;
          auto [p, ec] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), r);
          if (ec != std::errc() || p != a.value.data() + a.value.size() || r == 0 || r > MAX_ROWS)
            throw ConversionError(fmt::format("the sheet \"{}\" has a row at an impossible position ({})",
                                              _context.name, a.value));
          row = r;
        }
      if (row > MAX_ROWS)
        throw ConversionError(fmt::format("the sheet \"{}\" has more than {} rows", _context.name, MAX_ROWS));
      _row = row;
      _next_column = 0;
    }
  }

  void end_element(std::string_view name) override {
    if (!_in_data) return;
    const std::string_view local = ooxml::local_name(name);
    if (local == "c") {
      if (_in_cell) _end_cell();
    } else if (local == "v" || local == "f" || local == "t") {
      _field = Field::none;
    } else if (local == "is") {
      _in_inline = false;
    } else if (local == "rPh") {
      if (_phonetic > 0) --_phonetic;
    } else if (local == "sheetData") {
      _in_data = false;
    }
  }

  void text(std::string_view text) override {
    switch (_field) {
      case Field::value:
        _value += text;
        break;
      case Field::formula:
        _formula += text;
        break;
      case Field::inline_text:
        _inline += text;
        break;
      case Field::none:
        break;
    }
  }

 private:
  enum class Field { none, value, formula, inline_text };

  void _begin_cell(std::span<const ooxml::XmlAttribute> attributes) {
    _in_cell = true;
    _has_value = false;
    _in_inline = false;
    _phonetic = 0;
    _field = Field::none;
    _value.clear();
    _formula.clear();
    _inline.clear();
    _type = Type::number;
    _style = 0;
    _data = _number = false;
    _kind = Kind::text;
    if (_row == 0) _row = 1;  // a cell outside any row element
    std::uint32_t row = _row - 1, col = _next_column;
    for (const ooxml::XmlAttribute& a : attributes) {
      if (a.name == "r") {
        if (!parse_reference(a.value, row, col))
          throw ConversionError(fmt::format("the sheet \"{}\" has a cell at an impossible position ({})",
                                            _context.name, a.value));
      } else if (a.name == "s") {
        std::size_t s = 0;
        auto [p, ec] = std::from_chars(a.value.data(), a.value.data() + a.value.size(), s);
        _style = ec == std::errc() ? s : SIZE_MAX;  // an unknown style shows as General
      } else if (a.name == "t") {
        const std::string_view t = a.value;
        _type = t == "s"           ? Type::shared
                : t == "inlineStr" ? Type::inline_string
                : t == "str"       ? Type::string
                : t == "b"         ? Type::boolean
                : t == "e"         ? Type::error
                : t == "d"         ? Type::date
                                   : Type::number;
      }
    }
    if (col >= MAX_COLUMNS)
      throw ConversionError(
          fmt::format("the sheet \"{}\" has more than {} columns", _context.name, MAX_COLUMNS));
    _cell_row = row;
    _cell_col = col;
    _next_column = col + 1;
  }

  void _end_cell() {
    _in_cell = false;
    _field = Field::none;
    const ooxml::NumberFormat& format = _context.styles.format(_style);
    const std::size_t start = _grid.text.size();
    switch (_type) {
      case Type::shared: {
        if (!_has_value) return;
        const std::string_view v = trim(_value);
        std::size_t index = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
        if (ec != std::errc() || p != v.data() + v.size() || index >= _context.strings.size()) {
          MissingStrings& missing = _context.missing;
          if (missing.cells++ == 0) {
            missing.first_sheet = std::string(_context.name);
            missing.first_index = std::string(v.substr(0, 32));
          }
          return;
        }
        const std::string_view s = _context.strings.at(index);
        if (!format.has_text_section()) {
          _store_shared(index, s);
          return;
        }
        format.append_text(_grid.text, s);
        break;
      }
      case Type::inline_string:
      case Type::string: {
        std::string text;
        if (_has_value || _type == Type::inline_string) {
          append_cell_text(
              text, _type == Type::inline_string ? std::string_view(_inline) : std::string_view(_value));
        } else if (!_formula.empty()) {
          text = "=" + _formula;
        }
        format.append_text(_grid.text, text);
        break;
      }
      case Type::boolean: {
        if (!_has_value) return;
        _data = true;
        _kind = Kind::logical;
        const std::string_view v = trim(_value);
        _grid.text += v == "1" || v == "true" ? "TRUE" : "FALSE";
        break;
      }
      case Type::error:
        _data = true;
        _kind = Kind::logical;
        _grid.text += trim(_value);
        break;
      case Type::date: {
        const std::string_view v = trim(_value);
        double serial = 0;
        bool has_time = false;
        if (!parse_iso_date(v, _context.dates, serial, has_time)) {
          _grid.text += v;
          break;
        }
        _kind = Kind::number;
        if (format.is_general()) {
          static const ooxml::NumberFormat date("yyyy-mm-dd"), date_time("yyyy-mm-dd hh:mm:ss");
          (has_time ? date_time : date).append_number(_grid.text, serial, _context.dates);
        } else {
          format.append_number(_grid.text, serial, _context.dates);
        }
        break;
      }
      case Type::number: {
        if (!_has_value) {
          if (!_formula.empty()) _grid.text += "=" + _formula;
          break;
        }
        const std::string_view v = trim(_value);
        if (v.empty()) return;
        if (double n = 0; std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc()) {
          _kind = Kind::number;
          if (!format.is_date()) {
            _number = true;
            _data = n < 0 || n != std::floor(n);
          }
        }
        if (format.is_general() && shows_as_stored(v)) {
          _grid.text += v;
          break;
        }
        double number = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
        if (ec != std::errc() || p != v.data() + v.size())
          _grid.text += v;  // not a number after all: shown as written
        else
          format.append_number(_grid.text, number, _context.dates);
        break;
      }
    }
    const std::size_t length = _grid.text.size() - start;
    if (length == 0 || is_blank(std::string_view(_grid.text).substr(start))) {
      _grid.text.resize(start);
      return;
    }
    _push(static_cast<std::uint32_t>(start), length, false);
  }

  void _store_shared(std::size_t index, std::string_view s) {
    if (s.empty() || is_blank(s)) return;
    _push(static_cast<std::uint32_t>(index), s.size(), true);
  }

  void _push(std::uint32_t offset, std::size_t length, bool shared) {
    _grid.text_bytes += length;
    if (_grid.text_bytes > _budget || _grid.text.size() > UINT32_MAX)
      throw ConversionError(fmt::format("the sheet \"{}\" holds too much text to convert", _context.name));
    const Cell cell{_cell_row,
                    _cell_col | (shared ? SHARED : 0) | (_data ? DATA : 0) | (_number ? NUMBER : 0) |
                        static_cast<std::uint32_t>(_align()) << ALIGN_SHIFT,
                    offset, static_cast<std::uint32_t>(length)};
    if (!_grid.cells.empty()) {
      const Cell& last = _grid.cells.back();
      if (last.row > cell.row || (last.row == cell.row && last.col() >= cell.col())) _grid.sorted = false;
    }
    _grid.cells.push_back(cell);
  }

  void _merge(std::span<const ooxml::XmlAttribute> attributes) {
    if (_grid.merges.size() >= MAX_MERGES) return;
    for (const ooxml::XmlAttribute& a : attributes) {
      if (a.name != "ref") continue;
      const std::string_view ref = a.value;
      const std::size_t colon = ref.find(':');
      if (colon == std::string_view::npos) return;
      Range r{};
      if (!parse_reference(ref.substr(0, colon), r.row1, r.col1) ||
          !parse_reference(ref.substr(colon + 1), r.row2, r.col2))
        return;  // a damaged merge only loses its blanking
      if (r.row1 > r.row2) std::swap(r.row1, r.row2);
      if (r.col1 > r.col2) std::swap(r.col1, r.col2);
      _grid.merges.push_back(r);
    }
  }

  // How the cell lines up as Excel shows it. Left is how a table looks anyway and asks for
  // nothing.
  Align _align() const {
    switch (_context.styles.horizontal(_style)) {
      case Horizontal::general:
        return _kind == Kind::number ? Align::right : _kind == Kind::logical ? Align::center : Align::none;
      case Horizontal::center:
        return Align::center;
      case Horizontal::right:
        return Align::right;
      default:
        return Align::none;
    }
  }

  enum class Type { number, shared, inline_string, string, boolean, error, date };
  // What General alignment goes by: numbers (dates and times too), truth values and
  // errors, text.
  enum class Kind { text, number, logical };

  const SheetContext& _context;
  Grid& _grid;
  std::size_t _budget;
  bool _in_data = false, _in_cell = false, _in_inline = false, _has_value = false;
  bool _data = false, _number = false;  // the cell's value reads as data, is a number
  int _phonetic = 0;
  Field _field = Field::none;
  Type _type = Type::number;
  Kind _kind = Kind::text;
  std::size_t _style = 0;
  std::uint32_t _row = 0;  // 1-based; 0 before the first row
  std::uint32_t _next_column = 0;
  std::uint32_t _cell_row = 0, _cell_col = 0;
  std::string _value, _formula, _inline;
};

// Merged ranges show their value in the top-left cell only.
void blank_merged(Grid& grid) {
  if (grid.merges.empty() || grid.cells.empty()) return;
  std::vector<std::uint32_t> rows;      // distinct rows, ascending
  std::vector<std::size_t> row_starts;  // first cell of each, then the end
  for (std::size_t i = 0; i < grid.cells.size(); ++i)
    if (rows.empty() || grid.cells[i].row != rows.back()) {
      rows.push_back(grid.cells[i].row);
      row_starts.push_back(i);
    }
  row_starts.push_back(grid.cells.size());
  std::size_t steps = 0;
  for (const Range& m : grid.merges) {
    for (std::size_t k =
             static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end(), m.row1) - rows.begin());
         k < rows.size() && rows[k] <= m.row2; ++k) {
      if (++steps > MAX_MERGE_STEPS) return;
      auto begin = grid.cells.begin() + static_cast<std::ptrdiff_t>(row_starts[k]);
      auto end = grid.cells.begin() + static_cast<std::ptrdiff_t>(row_starts[k + 1]);
      auto it = std::lower_bound(begin, end, m.col1,
                                 [](const Cell& c, std::uint32_t col) { return c.col() < col; });
      for (; it != end && it->col() <= m.col2; ++it) {
        if (it->row == m.row1 && it->col() == m.col1) continue;
        it->length = 0;
        if (++steps > MAX_MERGE_STEPS) return;
      }
    }
  }
}

// Rows of a single cell of text (or a date) in the sheet's first column above a table (its
// title, a subtitle, a note) are lines of text above it, written out and taken from the grid; only when a row
// of two or more cells follows them, and not too many, so that a one-column list stays a
// table. A lone name further right is a header over a column of labels, and stays.
template <class TextOf>
void title_lines(Grid& grid, const TextOf& text_of, std::string& out) {
  std::uint32_t first_column = UINT32_MAX;
  for (const Cell& cell : grid.cells)
    if (cell.length != 0) first_column = std::min(first_column, cell.col());
  std::vector<std::size_t> firsts;  // the one cell of each leading row with content
  std::size_t i = 0, in_row = 0;
  while (i < grid.cells.size()) {
    const std::uint32_t r = grid.cells[i].row;
    std::size_t first = SIZE_MAX, filled = 0;
    for (; i < grid.cells.size() && grid.cells[i].row == r; ++i)
      if (grid.cells[i].length != 0) ++filled, first = std::min(first, i);
    if (filled == 0) continue;
    in_row = filled;
    const Cell& only = grid.cells[first];
    if (filled > 1 || firsts.size() == MAX_TITLE_ROWS || only.col() != first_column ||
        (only.column & (DATA | NUMBER)))
      break;
    firsts.push_back(first);
  }
  if (firsts.empty() || in_row < 2) return;
  for (std::size_t k : firsts) {
    markdown::append_escaped(out, trim(text_of(grid.cells[k])), true);
    out += "\n\n";
    grid.cells[k].length = 0;
  }
}

// Rows of a single cell of words in the sheet's first column below a table, each longer than
// anything that column holds above them, are the table's notes ("(a) Gains per week are
// based on a 52 week year", "Source: …"): typed under the table, they run on over the empty
// cells beside them, where a value fits its column. They become lines of text below the
// table and are taken from the grid; a short one is a row whose other cells are empty, and
// stays, with every row above it.
template <class TextOf>
std::vector<std::string_view> note_lines(Grid& grid, const TextOf& text_of) {
  struct Row {
    std::size_t first = SIZE_MAX;  // its first cell with content
    std::size_t filled = 0;
  };
  std::vector<Row> rows;
  std::uint32_t first_column = UINT32_MAX;
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    const Cell& c = grid.cells[i];
    if (c.length == 0) continue;
    first_column = std::min(first_column, c.col());
    if (rows.empty() || grid.cells[rows.back().first].row != c.row) rows.push_back({i, 0});
    ++rows.back().filled;
  }
  auto is_note = [&](const Row& r) {
    const Cell& only = grid.cells[r.first];
    return r.filled == 1 && only.col() == first_column && !(only.column & (DATA | NUMBER));
  };
  std::size_t start = rows.size();  // of the notes
  while (start > 0 && rows.size() - start < MAX_NOTE_ROWS && is_note(rows[start - 1])) --start;
  const bool table_above = std::any_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(start),
                                       [](const Row& r) { return r.filled > 1; });
  if (start == rows.size() || !table_above) return {};
  std::size_t widest = 0;  // of the first column above the notes
  for (std::size_t i = 0; i < grid.cells.size() && i < rows[start].first; ++i)
    if (grid.cells[i].length != 0 && grid.cells[i].col() == first_column)
      widest = std::max(widest, trim(text_of(grid.cells[i])).size());
  // Words, not a value: a blank between them and a letter (a date is no note).
  auto runs_on = [&](std::string_view text) {
    return text.size() > widest && text.find(' ') != std::string_view::npos &&
           std::any_of(text.begin(), text.end(), [](char ch) {
             return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    static_cast<unsigned char>(ch) >= 0x80;
           });
  };
  std::size_t from = rows.size();
  while (from > start && runs_on(trim(text_of(grid.cells[rows[from - 1].first])))) --from;
  std::vector<std::string_view> lines;
  for (std::size_t k = from; k < rows.size(); ++k) {
    Cell& only = grid.cells[rows[k].first];
    lines.push_back(trim(text_of(only)));
    only.length = 0;
  }
  return lines;
}

// A header of two rows: a label merged across two or more columns of the table's first row
// names a group of columns, and the row under it names each of them ("PRSI Liability" over
// "Existing" and "Proposed"), as workbooks set out grouped columns. The two rows are then
// one header: a column's name is its group's label (or its own text in the first row) and
// the name under it ("PRSI Liability Existing", "GROSS INCOME"). None when the first two rows
// are not so: no such merge, a group's column with no name under it, or a value in the
// second row.
template <class TextOf>
std::vector<std::string> grouped_header(const Grid& grid, const TextOf& text_of,
                                        const std::vector<std::uint32_t>& rows,
                                        const std::vector<std::int32_t>& slot, std::uint32_t col1,
                                        std::size_t width) {
  if (rows.size() < 3 || rows[1] != rows[0] + 1) return {};
  std::vector<std::string_view> top(width), under(width);
  for (const Cell& c : grid.cells) {
    if (c.row > rows[1]) break;
    if (c.length == 0 || c.row < rows[0]) continue;
    const std::int32_t j = slot[c.col() - col1];
    if (j < 0) continue;
    if (c.row == rows[1] && (c.column & (DATA | NUMBER))) return {};
    (c.row == rows[0] ? top : under)[static_cast<std::size_t>(j)] = trim(text_of(c));
  }
  bool grouped = false;
  std::size_t steps = 0;
  const std::uint32_t col2 = col1 + static_cast<std::uint32_t>(slot.size()) - 1;
  for (const Range& m : grid.merges) {
    if (m.row1 != rows[0] || m.row2 != rows[0] || m.col2 <= m.col1 || m.col1 < col1 || m.col1 > col2)
      continue;
    const std::int32_t first = slot[m.col1 - col1];
    if (first < 0 || top[static_cast<std::size_t>(first)].empty()) continue;
    const std::string_view label = top[static_cast<std::size_t>(first)];
    for (std::uint32_t col = m.col1; col <= std::min(m.col2, col2); ++col) {
      if (++steps > MAX_MERGE_STEPS) return {};
      const std::int32_t j = slot[col - col1];
      if (j < 0) continue;
      if (under[static_cast<std::size_t>(j)].empty()) return {};
      top[static_cast<std::size_t>(j)] = label;
    }
    grouped = true;
  }
  if (!grouped) return {};
  std::vector<std::string> names(width);
  for (std::size_t j = 0; j < width; ++j) {
    names[j] = top[j];
    if (!names[j].empty() && !under[j].empty()) names[j] += ' ';
    names[j] += under[j];
  }
  return names;
}

}  // namespace

void append_sheet(ContainerReader& package, const std::string& part, const SheetContext& context,
                  const ConverterOptions& options, std::string& out, std::size_t& budget) {
  Grid grid;
  if (!part.empty()) {
    SheetScanner scanner(context, grid, budget);
    ooxml::XmlStream stream(scanner, part);
    package.stream(part, [&](std::string_view chunk) { stream.feed(chunk); });
    stream.finish();
  }
  if (!grid.sorted)
    std::stable_sort(grid.cells.begin(), grid.cells.end(), [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.col() < b.col();
    });
  blank_merged(grid);
  auto text_of = [&](const Cell& c) -> std::string_view {
    if (c.column & SHARED) return context.strings.at(c.offset);
    return std::string_view(grid.text).substr(c.offset, c.length);
  };
  if (options.table_infer_header) title_lines(grid, text_of, out);
  const std::vector<std::string_view> notes =
      options.table_infer_header ? note_lines(grid, text_of) : std::vector<std::string_view>();

  std::uint32_t row1 = UINT32_MAX, row2 = 0, col1 = UINT32_MAX, col2 = 0;
  for (const Cell& c : grid.cells) {
    if (c.length == 0) continue;
    row1 = std::min(row1, c.row);
    row2 = std::max(row2, c.row);
    col1 = std::min(col1, c.col());
    col2 = std::max(col2, c.col());
  }
  if (row1 == UINT32_MAX) {
    out += "*(empty sheet)*\n";
    return;
  }
  // Long runs of empty columns and rows inside the range are left out: the Markdown
  // follows the content, not the extent (cells at A1 and ALL300000 alone would
  // otherwise ask for a gigabyte of empty cells). Short gaps stay, as laid out.
  std::vector<char> column_used(col2 - col1 + 1, 0);
  for (const Cell& c : grid.cells)
    if (c.length != 0) column_used[c.col() - col1] = 1;
  std::vector<std::int32_t> slot(column_used.size(), -1);  // column → table column, -1: left out
  std::size_t width = 0, empty_columns_left_out = 0;
  for (std::size_t c = 0; c < column_used.size();) {
    std::size_t run = c;
    while (run < column_used.size() && !column_used[run]) ++run;
    if (run - c > MAX_EMPTY_RUN) {
      empty_columns_left_out += run - c;
    } else {
      for (std::size_t k = c; k < run; ++k) slot[k] = static_cast<std::int32_t>(width++);
    }
    if (run < column_used.size()) slot[run] = static_cast<std::int32_t>(width++);
    c = run + 1;
  }
  std::vector<std::uint32_t> rows;  // with content, ascending
  for (const Cell& c : grid.cells)
    if (c.length != 0 && (rows.empty() || rows.back() != c.row)) rows.push_back(c.row);
  std::size_t height = 0, empty_rows_left_out = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t gap = i == 0 ? 0 : rows[i] - rows[i - 1] - 1;
    if (gap > MAX_EMPTY_RUN)
      empty_rows_left_out += gap;
    else
      height += gap;
    ++height;
  }

  // Every cell costs at least " |", every row "|\n"; one extra row for the delimiter.
  const std::uint64_t need = grid.text_bytes + (std::uint64_t{width} * 3 + 2) * (height + 2);
  if (need > budget)
    throw ConversionError(fmt::format("the sheet \"{}\" is too large to convert ({} rows by {} columns)",
                                      context.name, height, width));
  budget -= static_cast<std::size_t>(need);
  out.reserve(out.size() + static_cast<std::size_t>(need) + grid.text_bytes / 8);

  std::vector<std::string_view> row(width);
  // The first row names the columns unless a value in it reads as data.
  const bool header =
      options.table_infer_header && std::none_of(grid.cells.begin(), grid.cells.end(), [&](const Cell& c) {
        return c.row == rows.front() && c.length != 0 && (c.column & DATA);
      });
  const std::vector<std::string> grouped =
      header ? grouped_header(grid, text_of, rows, slot, col1, width) : std::vector<std::string>();
  const std::size_t header_rows = header ? (grouped.empty() ? 1 : 2) : 0;
  // Each column lines up as its body cells agree.
  ColumnAlignment body_align;
  for (const Cell& c : grid.cells)
    if (c.length != 0 && !(header_rows > 0 && c.row == rows.front()) &&
        !(header_rows > 1 && c.row == rows[1]))
      body_align.add(static_cast<std::size_t>(slot[c.col() - col1]), c.align());
  const std::vector<Align> align = body_align.columns();
  if (!header) {
    markdown::append_table_row(out, row);
    markdown::append_table_delimiter(out, width, align);
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!grouped.empty() && i < 2) {  // the header's two rows, as one
      if (i == 1) continue;
      for (std::size_t j = 0; j < width; ++j) row[j] = grouped[j];
      markdown::append_table_row(out, row);
      markdown::append_table_delimiter(out, width, align);
      continue;
    }
    if (i > 0 && rows[i] - rows[i - 1] - 1 <= MAX_EMPTY_RUN) {
      std::fill(row.begin(), row.end(), std::string_view());
      for (std::uint32_t r = rows[i - 1] + 1; r < rows[i]; ++r) markdown::append_table_row(out, row);
    }
    std::fill(row.begin(), row.end(), std::string_view());
    while (next < grid.cells.size() && grid.cells[next].row < rows[i]) ++next;
    for (; next < grid.cells.size() && grid.cells[next].row == rows[i]; ++next) {
      const Cell& c = grid.cells[next];
      if (c.length != 0) row[static_cast<std::size_t>(slot[c.col() - col1])] = text_of(c);
    }
    markdown::append_table_row(out, row);
    if (i == 0 && header) markdown::append_table_delimiter(out, width, align);
  }
  for (std::string_view note : notes) {
    out += '\n';
    markdown::append_escaped(out, note, true);
    out += '\n';
  }
  if (empty_rows_left_out + empty_columns_left_out > 0) {
    std::vector<std::string> parts;
    if (empty_rows_left_out > 0)
      parts.push_back(
          fmt::format("{} empty row{}", empty_rows_left_out, empty_rows_left_out == 1 ? "" : "s"));
    if (empty_columns_left_out > 0)
      parts.push_back(
          fmt::format("{} empty column{}", empty_columns_left_out, empty_columns_left_out == 1 ? "" : "s"));
    out += fmt::format("\n*({} inside the sheet are left out.)*\n", fmt::join(parts, " and "));
  }
}

}  // namespace vellumo::readers::xlsx
