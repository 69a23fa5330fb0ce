// The languages a page is read in, chosen from its script: compiled into both the program
// and the OCR module, which calls it between finding the script and reading the page.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "converter/readers/pdf/ocr.hpp"

namespace vellumo::pdf {

std::string languages_for_script(const std::string& script, const std::vector<std::string>& installed) {
  auto have = [&](const std::string& l) {
    return std::find(installed.begin(), installed.end(), l) != installed.end();
  };
  // In the order tried; Tesseract reads each word with the first and tries the others
  // only where it is unsure.
  static const std::map<std::string, std::vector<std::string>> by_script = {
      {"Latin", {"deu", "fra", "spa", "ita", "por", "nld", "pol", "ces", "swe", "dan", "nor",
                 "fin", "hun", "ron", "tur", "hrv", "slk", "slv", "lit", "lav", "est", "cat"}},
      {"Cyrillic", {"rus", "ukr", "bul", "srp", "bel", "mkd"}},
      {"Greek", {"ell", "grc"}},
      {"Arabic", {"ara", "fas", "urd"}},
      {"Hebrew", {"heb"}},
      {"Han", {"chi_sim", "chi_tra", "jpn"}},
      {"Japanese", {"jpn", "chi_sim"}},
      {"Katakana", {"jpn"}},
      {"Hiragana", {"jpn"}},
      {"Hangul", {"kor"}},
      {"Korean", {"kor"}},
  };
  auto it = by_script.find(script);
  std::vector<std::string> chosen;
  if (it != by_script.end())
    for (const std::string& l : it->second)
      if (have(l) && chosen.size() < 2) chosen.push_back(l);
  // A Latin page is read as English first; a page of another script in its own language,
  // with English for the Latin words it holds.
  std::string out = "eng";
  if (script == "Latin" || chosen.empty()) {
    for (const std::string& l : chosen) out += "+" + l;
  } else {
    out.clear();
    for (const std::string& l : chosen) out += (out.empty() ? "" : "+") + l;
    out += "+eng";
  }
  return out;
}

bool shares_latin_letters(const std::string& script) {
  return script == "Latin" || script == "Cyrillic" || script == "Greek";
}

std::string own_languages(const std::string& languages) {
  std::string out;
  for (std::size_t from = 0; from <= languages.size();) {
    std::size_t plus = languages.find('+', from);
    if (plus == std::string::npos) plus = languages.size();
    const std::string one = languages.substr(from, plus - from);
    if (one != "eng" && !one.empty()) out += (out.empty() ? "" : "+") + one;
    from = plus + 1;
  }
  return out.empty() ? languages : out;
}

}  // namespace vellumo::pdf
