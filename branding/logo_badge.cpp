// Placeholder until the branding lands: no badge.
#include "branding/logo_badge.hpp"

namespace vellumo {

QImage _make_logo_badge() { return {}; }

}  // namespace vellumo
