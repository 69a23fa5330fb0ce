// The publisher's logo framed as a small gold-rimmed badge for the main window's header.
#pragma once

#include <QImage>

namespace vellumo {

// The finished 68 x 68 badge, or a null image when the logo file is absent or unusable
// (an unusable file is logged with the label "Logo: ").
QImage _make_logo_badge();

}  // namespace vellumo
