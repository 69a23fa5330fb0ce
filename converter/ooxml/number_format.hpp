// Spreadsheet number formats, as the format codes of styles.xml and chart caches
// write them: a cell value turned into the text a spreadsheet shows for it. Dates and
// times come out in ISO form (2024-03-05 14:30) so that every reader understands them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumo::ooxml {

// Serial day 0 of the workbook: 1900 (with its fictitious 29 February) or 1904.
enum class DateSystem { d1900, d1904 };

// The code of a built-in format id (0 General, 14 a short date, ...); empty when the id
// has none, which shows as General.
std::string_view builtin_format_code(unsigned id);

class NumberFormat {
 public:
  NumberFormat();  // General
  explicit NumberFormat(std::string_view code);
  NumberFormat(const NumberFormat&);
  NumberFormat(NumberFormat&&) noexcept;
  NumberFormat& operator=(const NumberFormat&);
  NumberFormat& operator=(NumberFormat&&) noexcept;
  ~NumberFormat();

  // Appends the number as the format shows it.
  void append_number(std::string& out, double value, DateSystem system = DateSystem::d1900) const;
  std::string format_number(double value, DateSystem system = DateSystem::d1900) const {
    std::string s;
    append_number(s, value, system);
    return s;
  }
  // Appends text through the format's text section (`"Note: "@`); the text as it
  // stands when the format has none.
  void append_text(std::string& out, std::string_view text) const;

  bool is_general() const { return _general; }
  bool has_text_section() const { return _text_section >= 0; }
  // The format shows a date or a time of day (its first section does).
  bool is_date() const;

  struct Section;

 private:
  std::vector<Section> _sections;
  int _text_section = -1;
  bool _general = true;
};

// Appends a number as the General format shows it: up to 11 characters, switching to
// scientific notation for very large and very small magnitudes (1.23457E+11).
void append_general(std::string& out, double value);

}  // namespace vellumo::ooxml
