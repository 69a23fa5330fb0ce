// Palette colours and interface fonts as Qt values. Fonts are family lists: the
// Windows family first, then the fallbacks that other systems have installed.
#pragma once

#include <QColor>
#include <QFont>
#include <string_view>

class QWidget;

namespace vellumo {

QColor qcolor(std::string_view hex);

// "Segoe UI" at `points`, falling back to Noto Sans and DejaVu Sans.
QFont ui_font(double points, bool bold = false, bool underline = false);
// "Segoe UI Emoji", falling back to Noto Color Emoji.
QFont emoji_font(double points);
// "Consolas", falling back to DejaVu Sans Mono.
QFont mono_font(double points);

// Paints the widget's own background in `color` (frames, dialogs, windows).
void set_background(QWidget* widget, const QColor& color);

}  // namespace vellumo
