// The texts of the About and credits windows: the converter notice, and the credits with
// the open-source packages in use, read from the notices file embedded at build time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo::credits {

struct Package {
  std::string name;
  std::string licence;
};

// The libraries of the first table in a notices text ("| Library | ... | Licence |"),
// each name and licence without a trailing parenthetical remark.
std::vector<Package> parse_notices(std::string_view notices_markdown);

// The packages of the THIRD_PARTY_NOTICES.md this program was built with.
const std::vector<Package>& third_party_packages();

// "name (licence)" three to a line, comma-separated, every line but the last ending with a comma.
std::vector<std::string> package_lines(const std::vector<Package>& packages);

// The four centred lines of the About window.
std::vector<std::string> converter_notice();

// The whole read-only text of the credits window, lines joined with "\n".
std::string credits_text();

}  // namespace vellumo::credits
