#include "widgets/drop_zone.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "base/constants.hpp"
#include "widgets/rounded_outline.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo {
namespace {

// A colour glyph turned into a line drawing in one colour: its dark strokes become the
// colour's coverage, its light surfaces fall away.
QImage line_glyph(const QString& text, const QFont& font, const QColor& color, double dpr) {
  const QFontMetricsF metrics(font);
  QImage glyph((QSizeF(metrics.horizontalAdvance(text), metrics.height()) * dpr).toSize() + QSize(2, 2),
               QImage::Format_ARGB32);
  glyph.fill(Qt::transparent);
  {
    QPainter p(&glyph);
    p.scale(dpr, dpr);
    p.setFont(font);
    p.drawText(QPointF(0, metrics.ascent()), text);
  }
  for (int y = 0; y < glyph.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(glyph.scanLine(y));
    for (int x = 0; x < glyph.width(); ++x) {
      const QColor px = QColor::fromRgba(row[x]);
      const double lum = 0.299 * px.redF() + 0.587 * px.greenF() + 0.114 * px.blueF();
      const double coverage = px.alphaF() * std::min(1.0, (1.0 - lum) * 2.5);
      QColor out = color;
      out.setAlphaF(static_cast<float>(coverage));
      row[x] = out.rgba();
    }
  }
  glyph.setDevicePixelRatio(dpr);
  return glyph;
}

}  // namespace

DropZone::DropZone(QWidget* parent, int width, int height) : QWidget(parent), _bw(width), _bh(height) {
  setFixedSize(width, height);
  setFocusPolicy(Qt::NoFocus);
  _draw_border(qcolor(BORDER));
}

int DropZone::create_text(QPointF pos, const QString& text, const QFont& font, const QColor& color) {
  Item item;
  item.id = _next_id++;
  item.is_text = true;
  item.pos = pos;
  item.text = text;
  item.font = font;
  item.color = color;
  _items.push_back(item);
  update();
  return item.id;
}

int DropZone::create_symbol(QPointF pos, const QString& text, const QFont& font, const QColor& color) {
  const int id = create_text(pos, text, font, color);
  _items.back().symbol = true;
  return id;
}

DropZone::Item* DropZone::_find(int id) {
  auto it = std::find_if(_items.begin(), _items.end(), [id](const Item& i) { return i.id == id; });
  return it == _items.end() ? nullptr : &*it;
}

const DropZone::Item* DropZone::item(int id) const { return const_cast<DropZone*>(this)->_find(id); }

void DropZone::set_item_text(int id, const QString& text) {
  if (Item* i = _find(id)) i->text = text;
  update();
}

void DropZone::set_item_color(int id, const QColor& color) {
  if (Item* i = _find(id)) i->color = color;
  update();
}

void DropZone::set_item_width(int id, double width) {
  if (Item* i = _find(id)) i->max_width = width;
  update();
}

namespace {

QString shown(const DropZone::Item& i) {
  if (i.max_width <= 0) return i.text;
  return QFontMetricsF(i.font).elidedText(i.text, Qt::ElideMiddle, i.max_width);
}

}  // namespace

QString DropZone::shown_text(int id) const {
  const Item* i = item(id);
  return i ? shown(*i) : QString();
}

std::vector<int> DropZone::find_withtag(const QString& tag) const {
  std::vector<int> ids;
  for (const Item& i : _items)
    if (i.tag == tag) ids.push_back(i.id);
  return ids;
}

void DropZone::highlight(bool on) { _draw_border(qcolor(on ? ACCENT : BORDER)); }

void DropZone::_draw_border(const QColor& color) {
  std::erase_if(_items, [](const Item& i) { return i.tag == "border"; });
  Item border;
  border.id = _next_id++;
  border.tag = "border";
  border.color = color;
  _items.push_back(border);  // topmost; unfilled, so it hides nothing
  update();
}

void DropZone::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qcolor(CARD));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (const Item& i : _items) {
    if (i.is_text) {
      const QFontMetricsF metrics(i.font);
      const QString text = shown(i);
      const double w = metrics.horizontalAdvance(text);
      const QPointF top_left(i.pos.x() - w / 2, i.pos.y() - metrics.height() / 2);
      if (i.symbol) {
        painter.drawImage(top_left, line_glyph(text, i.font, i.color, devicePixelRatioF()));
        continue;
      }
      painter.setFont(i.font);
      painter.setPen(i.color);
      painter.drawText(QPointF(i.pos.x() - w / 2, i.pos.y() - metrics.height() / 2 + metrics.ascent()), text);
      continue;
    }
    constexpr double WIDTH = 1.5;
    QPen pen(i.color, WIDTH);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({6 / WIDTH, 4 / WIDTH});  // Qt measures dashes in line widths
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(smoothed_polygon(drop_zone_outline_points(_bw, _bh)));
  }
}

}  // namespace vellumo
