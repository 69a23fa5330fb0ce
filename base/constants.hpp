// What the whole program shares: product identity, palette, fonts, supported
// extensions, the drag-and-drop flag and the limits of the ZIP and folder scans.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "build_settings.hpp"

namespace vellumo {

inline constexpr std::string_view PRODUCT_NAME = "Vellumo";
inline constexpr std::string_view PRODUCT_SHORT = "Vellumo";
inline constexpr std::string_view PRODUCT_VERSION = "1.1";
inline constexpr std::string_view PRODUCT_PUBLISHER = "Orrinwade";
inline constexpr std::string_view PRODUCT_WEBSITE = build_settings::PRODUCT_WEBSITE;
inline constexpr std::string_view SUPPORT_EMAIL = build_settings::SUPPORT_EMAIL;

inline constexpr std::string_view BG = "#1c2f45";
inline constexpr std::string_view SURF = "#213752";
inline constexpr std::string_view CARD = "#192a3d";
inline constexpr std::string_view MENU_BAR = "#2a4a72";
inline constexpr std::string_view ACCENT = "#d6b873";
inline constexpr std::string_view GOLD2 = "#f2c46d";
inline constexpr std::string_view GREEN = "#4caf50";
inline constexpr std::string_view RED = "#e05555";
inline constexpr std::string_view TEXT = "#e3e4e8";
inline constexpr std::string_view DIM = "#7a8fa8";
inline constexpr std::string_view BORDER = "#2e4a68";

// Families as installed on Windows; the GUI appends fallbacks for other systems.
inline constexpr std::string_view FONT_UI = "Segoe UI";
inline constexpr std::string_view FONT_EMOJI = "Segoe UI Emoji";
inline constexpr std::string_view FONT_MONO = "Consolas";

inline constexpr std::array<std::string_view, 12> SUPPORTED = {
    ".pdf", ".docx", ".xlsx", ".pptx", ".epub", ".html", ".htm", ".csv", ".json", ".xml", ".txt", ".zip"};

// Membership in SUPPORTED; `ext` must already be lower case with its dot.
bool is_supported(std::string_view ext);
// Membership in SUPPORTED less ".zip": what may stand inside an archive.
bool is_supported_in_zip(std::string_view ext);

// Settled once at start-up by the GUI, before any window exists; false elsewhere.
extern bool HAS_DND;

inline constexpr int ZIP_MAX_ENTRIES = 500;
inline constexpr std::uint64_t ZIP_MAX_ENTRY_BYTES = 209715200;
inline constexpr std::uint64_t ZIP_MAX_TOTAL_BYTES = 524288000;
inline constexpr double ZIP_MAX_RATIO = 200;
inline constexpr int FOLDER_MAX_FILES = 5000;

}  // namespace vellumo
