#include "base/constants.hpp"

#include <algorithm>

namespace vellumo {

bool HAS_DND = false;

bool is_supported(std::string_view ext) {
  return std::find(SUPPORTED.begin(), SUPPORTED.end(), ext) != SUPPORTED.end();
}

bool is_supported_in_zip(std::string_view ext) { return ext != ".zip" && is_supported(ext); }

}  // namespace vellumo
