// The workbook-wide parts of an XLSX package that every sheet needs: the list of
// sheets, the date system, the number format and alignment of each cell style and the
// shared strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/ooxml/number_format.hpp"
#include "converter/zip_reader.hpp"

namespace vellumo::readers::xlsx {

struct SheetEntry {
  std::string name;
  std::string part;  // empty for a sheet without cells (a chart sheet)
  bool hidden = false;
};

struct Workbook {
  std::vector<SheetEntry> sheets;  // in workbook order
  ooxml::DateSystem dates = ooxml::DateSystem::d1900;
  std::string styles_part;   // empty when absent
  std::string strings_part;  // empty when absent
};

// Throws ConversionError when the package has no workbook.
Workbook read_workbook(ContainerReader& package);

// How a cell style lines its text up across the cell (`alignment/@horizontal`). General
// is by the value: numbers to the right, truth values and errors centred, text left.
enum class Horizontal : std::uint8_t { general, left, center, right, other };

// The number format and horizontal alignment of each cell style (the `s` of a cell),
// General for styles the workbook does not define.
class CellStyles {
 public:
  CellStyles();
  void load(ContainerReader& package, const std::string& part);
  const ooxml::NumberFormat& format(std::size_t style) const {
    return style < _by_style.size() ? _formats[_by_style[style]] : _formats[0];
  }
  Horizontal horizontal(std::size_t style) const {
    return style < _horizontal.size() ? _horizontal[style] : Horizontal::general;
  }

 private:
  std::vector<ooxml::NumberFormat> _formats;  // [0] is General
  std::vector<std::uint32_t> _by_style;
  std::vector<Horizontal> _horizontal;  // by style
};

// The shared string table, read as a stream into one buffer.
class SharedStrings {
 public:
  void load(ContainerReader& package, const std::string& part);
  std::size_t size() const { return _ends.size(); }
  std::string_view at(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : _ends[i - 1];
    return std::string_view(_text).substr(begin, _ends[i] - begin);
  }

  // Used while loading.
  void add(std::string_view s) {
    _text += s;
    _ends.push_back(_text.size());
  }

 private:
  std::string _text;
  std::vector<std::size_t> _ends;
};

// Cell text as stored: "_x000D_" escapes decoded, line ends made "\n", other control
// characters dropped.
void append_cell_text(std::string& out, std::string_view stored);

}  // namespace vellumo::readers::xlsx
