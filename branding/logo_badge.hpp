// The publisher's logo framed as a small gold-rimmed badge for the main window's header.
#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace vellumo {

inline constexpr int BADGE_LOGO_SIZE = 58;
inline constexpr int BADGE_BORDER = 2;
inline constexpr int BADGE_GAP = 3;
inline constexpr int BADGE_FULL = BADGE_LOGO_SIZE + (BADGE_BORDER + BADGE_GAP) * 2;  // 68
inline constexpr int BADGE_SCALE = 4;

// The finished 68 x 68 badge, or a null image when the logo file is absent or unusable
// (an unusable file is logged with the label "Logo: ").
QImage _make_logo_badge();

// The same for a given logo file; nothing found means no file, so no badge and no log line.
QImage _make_logo_badge_from(const std::optional<std::string>& logo_path);

// The badge built around an already decoded logo (any size; stretched to a square).
QImage _compose_badge(const QImage& logo);

}  // namespace vellumo
