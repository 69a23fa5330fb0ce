// The numbering of a Word document (numbering.xml): which list kind each level of a
// numbering instance is, and the numbers Word would show, counted per abstract list
// so that restarts (start overrides) and continuations across instances come out right.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "converter/readers/docx/styles.hpp"

namespace vellumo::docx {

struct ListLevel {
  bool ordered = true;
  bool blank = false;  // no visible marker: a continuation paragraph of an item
  int start = 1;
  std::optional<int> indent;        // left indent in twips
  std::string format = "decimal";   // numFmt
  std::optional<std::string> text;  // lvlText: the label with %1 … %9 for the levels' numbers
  bool legal = false;               // isLgl: every number of the label in decimal
  std::optional<int> restart;       // lvlRestart: restarts after this (1-based) level; 0 never
};

class Numbering {
 public:
  Numbering() = default;
  Numbering(const pugi::xml_node& numbering_root, const Styles& styles);

  struct Item {
    ListLevel format;
    int number = 1;  // the number Word shows for ordered levels
    // The label as Word shows it ("a)", "3.1.1.", "Article IV"), empty for bullets and for
    // plain decimal numbering ("1.", "2.", …), which Markdown numbers itself.
    std::string label;
  };
  // Counts one numbered paragraph. None when `num_id` is unknown or "0" (numbering off).
  std::optional<Item> next(std::string_view num_id, int level);
  // The level's definition without counting.
  std::optional<ListLevel> level(std::string_view num_id, int level) const;

 private:
  using Levels = std::array<std::optional<ListLevel>, 9>;
  struct Instance {
    std::string abstract_id;
    std::array<std::optional<int>, 9> start_override;
    Levels levels;  // the abstract definition with the instance's own level overrides
  };
  std::map<std::string, Instance, std::less<>> instances_;
  struct Counter {
    std::array<std::optional<int>, 9> value;
  };
  std::map<std::string, Counter, std::less<>> counters_;  // by abstract list
  std::set<std::pair<std::string, int>, std::less<>> overrides_used_;

  static std::string label(const Instance& inst, const Counter& counter, int level);
};

}  // namespace vellumo::docx
