#include "widgets/ui_style.hpp"

#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "base/constants.hpp"

namespace vellumo {
namespace {

QFont font_of(const QStringList& families, double points) {
  QFont font;
  font.setFamilies(families);
  font.setPointSizeF(points);
  return font;
}

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QColor qcolor(std::string_view hex) { return QColor(qstr(hex)); }

QFont ui_font(double points, bool bold, bool underline) {
  QFont font = font_of({qstr(FONT_UI), "Noto Sans", "DejaVu Sans"}, points);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

QFont emoji_font(double points) { return font_of({qstr(FONT_EMOJI), "Noto Color Emoji"}, points); }

QFont mono_font(double points) { return font_of({qstr(FONT_MONO), "DejaVu Sans Mono"}, points); }

void set_background(QWidget* widget, const QColor& color) {
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, color);
  widget->setPalette(pal);
  widget->setAutoFillBackground(true);
}

}  // namespace vellumo
