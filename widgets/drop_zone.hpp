// The drop zone: a large card with a dashed rounded border, carrying the text items
// that the window places on it. The border turns to the accent colour on highlight.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

namespace vellumo {

class DropZone : public QWidget {
  Q_OBJECT

 public:
  // An item drawn on the zone: a text anchored at its centre, or the border outline.
  struct Item {
    int id = 0;
    QString tag;
    bool is_text = false;
    bool symbol = false;  // a picture glyph, drawn as a line glyph in `color`
    QPointF pos;
    QString text;
    QFont font;
    QColor color;
    double max_width = 0;  // wider texts are shown elided in the middle; 0: no limit
  };

  DropZone(QWidget* parent, int width, int height);

  // Creates a text item centred on `pos`; returns its handle.
  int create_text(QPointF pos, const QString& text, const QFont& font, const QColor& color);
  // The same for a picture symbol (emoji), which colour fonts would otherwise draw in
  // their own colours: drawn as a line glyph in `color`.
  int create_symbol(QPointF pos, const QString& text, const QFont& font, const QColor& color);
  void set_item_text(int id, const QString& text);
  void set_item_color(int id, const QColor& color);
  // Texts wider than `width` are shown with their middle left out ("…"), keeping the
  // start and the end (a file's extension) in view.
  void set_item_width(int id, double width);
  // The text as drawn: the item's text, elided where it does not fit.
  QString shown_text(int id) const;
  const Item* item(int id) const;
  std::vector<int> find_withtag(const QString& tag) const;

  void highlight(bool on);

  void _draw_border(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Item* _find(int id);

  int _bw;
  int _bh;
  int _next_id = 1;
  std::vector<Item> _items;  // in stacking order, bottom first
};

}  // namespace vellumo
