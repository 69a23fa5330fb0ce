#include "converter/readers/docx/direct_headings.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "converter/ooxml/package.hpp"
#include "converter/readers/docx/xml.hpp"

namespace vellumo::docx {
namespace {

constexpr double LARGER = 1.12;  // of the body size, at least: as the PDF reader has it
constexpr std::size_t MAX_HEADING_CHARS = 200;
constexpr int MAX_LEVEL = 6;

struct Candidate {
  const void* node;
  int size;  // the smallest size of its text, in half-points
};

class Scan {
 public:
  Scan(const Styles& styles, const Numbering& numbering) : styles_(styles), numbering_(numbering) {}

  // The paragraphs of the body itself (inside block wrappers, not in tables or frames).
  void blocks(const pugi::xml_node& container) {
    // Walked without recursion: wrappers may nest tens of thousands deep.
    std::vector<pugi::xml_node> stack{container};
    while (!stack.empty() && !styled_) {
      pugi::xml_node n = stack.back();
      stack.pop_back();
      std::vector<pugi::xml_node> inner;
      for (pugi::xml_node c : n.children()) {
        const std::string_view name = ooxml::local_name(c);
        if (name == "p") {
          paragraph(c);
        } else if (name == "sdt") {
          inner.push_back(ooxml::child(c, "sdtContent"));
        } else if (name == "customXml" || name == "ins" || name == "moveTo" || name == "sdtContent") {
          inner.push_back(c);
        }
      }
      // Later siblings first onto the stack: the order of the document is kept.
      stack.insert(stack.end(), inner.rbegin(), inner.rend());
    }
  }

  std::unordered_map<const void*, int> levels() const {
    std::unordered_map<const void*, int> out;
    if (styled_ || chars_by_size_.empty()) return out;
    const int body = std::max_element(chars_by_size_.begin(), chars_by_size_.end(), [](auto& a, auto& b) {
                       return a.second < b.second;
                     })->first;
    std::set<int, std::greater<>> sizes;
    for (const Candidate& c : candidates_)
      if (c.size >= body * LARGER) sizes.insert(c.size);
    std::map<int, int> rank;
    int level = title_ ? 1 : 0;
    for (int size : sizes) rank[size] = std::min(++level, MAX_LEVEL);
    for (const Candidate& c : candidates_)
      if (auto it = rank.find(c.size); it != rank.end()) out.emplace(c.node, it->second);
    return out;
  }

 private:
  void paragraph(const pugi::xml_node& p) {
    const pugi::xml_node ppr = ooxml::child(p, "pPr");
    std::string style(prop_val(ppr, "pStyle"));
    if (style.empty()) style = styles_.default_paragraph();
    const int level = styles_.heading_level(style);
    if (level > 0 || ooxml::child(ppr, "outlineLvl")) {
      if (level == 1 && styles_.is_title(style)) {
        title_ = true;
      } else {
        styled_ = true;  // the document has heading styles: it says what its headings are
        return;
      }
    }
    std::string text;
    int smallest = 0, links = 0;
    bool broken = false;
    for_each_descendant(p, [&](const pugi::xml_node& n) {
      const std::string_view name = ooxml::local_name(n);
      if (name == "hyperlink") ++links;
      if (name == "r") {
        run(n, style, text, smallest, broken);
        return false;
      }
      // Text boxes, notes and deletions are not the paragraph's own line.
      return name != "del" && name != "moveFrom" && name != "drawing" && name != "pict" &&
             name != "txbxContent";
    });
    const std::size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    if (b == std::string::npos || smallest == 0) return;
    const std::string_view shown = std::string_view(text).substr(b, e - b + 1);
    chars_by_size_[smallest] += shown.size();
    const bool sentence = shown.ends_with('.') || shown.ends_with(',') || shown.ends_with(';');
    const bool words = std::any_of(shown.begin(), shown.end(), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
    });
    // A row of links is a menu, not a heading.
    if (broken || sentence || !words || links > 1 || shown.size() > MAX_HEADING_CHARS || in_list(ppr, style))
      return;
    candidates_.push_back({p.internal_object(), smallest});
  }

  void run(const pugi::xml_node& r, const std::string& style, std::string& text, int& smallest,
           bool& broken) {
    const pugi::xml_node rpr = ooxml::child(r, "rPr");
    const RunFormat f = styles_.effective(read_run_format(rpr), prop_val(rpr, "rStyle"), style);
    if (f.hidden == Toggle::on) return;
    for (pugi::xml_node c : r.children()) {
      const std::string_view name = ooxml::local_name(c);
      if (name == "t") {
        const std::string_view t = c.text().get();
        if (t.find_first_not_of(" \t") != std::string_view::npos) {
          const int size = f.size > 0 ? f.size : 20;  // Word's own default: 10 pt
          smallest = smallest == 0 ? size : std::min(smallest, size);
        }
        if (text.size() <= MAX_HEADING_CHARS) text += t;
      } else if (name == "br" || name == "cr") {
        broken = true;
      } else if (name == "tab") {
        text += ' ';
      }
    }
  }

  bool in_list(const pugi::xml_node& ppr, const std::string& style) const {
    std::optional<NumberingRef> ref = styles_.numbering(style);
    if (pugi::xml_node num = ooxml::child(ppr, "numPr")) {
      NumberingRef direct;
      direct.num_id = prop_val(num, "numId");
      if (direct.num_id.empty() && ref) direct.num_id = ref->num_id;
      direct.level = parse_int(prop_val(num, "ilvl")).value_or(ref ? ref->level : 0);
      ref = direct;
    }
    return ref && numbering_.level(ref->num_id, ref->level).has_value();
  }

  const Styles& styles_;
  const Numbering& numbering_;
  std::map<int, std::size_t> chars_by_size_;
  std::vector<Candidate> candidates_;
  bool styled_ = false;
  bool title_ = false;
};

}  // namespace

std::unordered_map<const void*, int> direct_headings(const pugi::xml_node& body, const Styles& styles,
                                                     const Numbering& numbering) {
  Scan scan(styles, numbering);
  scan.blocks(body);
  return scan.levels();
}

}  // namespace vellumo::docx
