#include "widgets/info_windows.hpp"

#include <fmt/format.h>
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "base/constants.hpp"
#include "widgets/credits.hpp"
#include "widgets/input_grab.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::info_windows {

namespace {

constexpr int MAIN_WIDTH_FOR_PLACEMENT = 700;
constexpr int MAIN_HEIGHT_FOR_PLACEMENT = 600;

QColor colour(std::string_view hex) { return qcolor(hex); }

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void paint_solid(QWidget* w, std::string_view bg) { set_background(w, qcolor(bg)); }

QLabel* label(QWidget* parent, const QString& text, const QFont& font, std::string_view fg,
              std::string_view bg) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour(fg));
  p.setColor(QPalette::Window, colour(bg));
  l->setPalette(p);
  l->setAutoFillBackground(true);
  l->setMinimumHeight(QFontMetrics(font).height());  // an empty line keeps its height
  return l;
}

QFrame* solid_bar(QWidget* parent, int height, std::string_view bg) {
  auto* bar = new QFrame(parent);
  bar->setFixedHeight(height);
  paint_solid(bar, bg);
  return bar;
}

// Wraps a widget so that it spans the width less `side` pixels on each side.
QLayout* with_sides(QWidget* widget, int side) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(side, 0, side, 0);
  row->setSpacing(0);
  row->addWidget(widget);
  return row;
}

void add_close_button(QWidget* window, QVBoxLayout* layout, int above, int below) {
  layout->addSpacing(above);
  RoundedButton::Options look;
  look.width = 120;
  look.height = 34;
  auto* close = new RoundedButton(
      window, "Close", [window] { window->close(); }, look);
  close->setObjectName("close");
  layout->addWidget(close, 0, Qt::AlignHCenter);
  layout->addSpacing(below);
}

// The link of the Help window: underlined, gold under the pointer, opens the page on press.
class LinkLabel : public QLabel {
 public:
  LinkLabel(QWidget* parent, const QString& url) : QLabel(url, parent), url_(url) {
    setObjectName("link");
    QFont font = ui_font(9);
    font.setUnderline(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    paint(ACCENT);
  }

 protected:
  void enterEvent(QEnterEvent*) override { paint(GOLD2); }
  void leaveEvent(QEvent*) override { paint(ACCENT); }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) QDesktopServices::openUrl(QUrl(url_));
  }

 private:
  void paint(std::string_view fg) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour(fg));
    p.setColor(QPalette::Window, colour(BG));
    setPalette(p);
    setAutoFillBackground(true);
  }
  QString url_;
};

// The application-wide wheel binding: while it exists, every wheel event in the
// application scrolls the Help text instead of whatever lies under the pointer.
class WheelBinding : public QObject {
 public:
  explicit WheelBinding(QScrollArea* area) : area_(area) { qApp->installEventFilter(this); }
  ~WheelBinding() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !area_) return false;
    _on_mousewheel(area_, static_cast<QWheelEvent*>(event)->angleDelta().y());
    return true;
  }

 private:
  QPointer<QScrollArea> area_;
};

WheelBinding* g_wheel_binding = nullptr;

int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

QPoint _placement(int root_x, int root_y, int width, int height) {
  return {root_x + floor_half(MAIN_WIDTH_FOR_PLACEMENT - width),
          root_y + floor_half(MAIN_HEIGHT_FOR_PLACEMENT - height)};
}

QWidget* _dialog(QWidget* root, const std::string& title, int width, int height) {
  // No parent: a parented window would be transient for the main window. It still
  // belongs to it and goes when the main window goes.
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QString::fromStdString(title));
  paint_solid(window, BG);
  window->setWindowModality(Qt::ApplicationModal);
  if (root) QObject::connect(root, &QObject::destroyed, window, [window] { delete window; });
  const QPoint at = root ? _placement(root->x(), root->y(), width, height) : QPoint(0, 0);
  window->setFixedSize(width, height);
  window->move(at);

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(solid_bar(window, 3, ACCENT));
  return window;
}

std::vector<std::string> _help_steps() {
  return {
      "1.  Drag and drop files or folders into the center area,",
      "    or use 'Select Files' / 'Select Folder(s)'.",
      "    Ctrl+click selects multiple folders at once.",
      "",
      "2.  Set the output folder (default: same folder as source).",
      "",
      "3.  Click 'Start Conversion'.",
      "",
      "4.  The converted Markdown file (.md) is in the output folder.",
      "",
      "Supported formats:",
      "PDF, Word, Excel, PowerPoint, EPUB, HTML, CSV,",
      "JSON, XML, plain text, ZIP",
      "",
      "Folders: enable 'Include subfolders' to scan up to 3 levels deep.",
      "ZIP files: all supported documents inside are converted and",
      "combined into one .md file, separated by source file headers.",
      "ZIP files always scan all levels inside the archive.",
      "",
      "'Embed images' keeps pictures inside the .md file (as text).",
      "Good for wikis and note apps like Obsidian. Not useful for AI",
      "tools and makes the file much bigger, so it defaults to off.",
      "",
      fmt::format("Support: {}", SUPPORT_EMAIL),
  };
}

std::string_view _help_line_colour(std::string_view line) {
  return line.empty() || line.starts_with("Support") ? DIM : TEXT;
}

void _on_mousewheel(QScrollArea* area, int delta) {
  const int units = -(delta / 120);  // C++ division truncates toward zero
  if (units == 0 || !area) return;
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(bar->value() + units * area->viewport()->height() / 10);
}

bool _help_wheel_bound() { return g_wheel_binding != nullptr; }

void _show_about(QWidget* root) {
  QWidget* w = _dialog(root, fmt::format("About {}", PRODUCT_NAME), 460, 280);
  auto* layout = static_cast<QVBoxLayout*>(w->layout());
  layout->addSpacing(20);
  layout->addWidget(label(w, qs(PRODUCT_NAME), ui_font(16, true), ACCENT, BG), 0, Qt::AlignHCenter);
  layout->addSpacing(2);
  layout->addWidget(label(w, qs(fmt::format("Version {}", PRODUCT_VERSION)), ui_font(10), DIM, BG), 0,
                    Qt::AlignHCenter);
  layout->addSpacing(2);
  layout->addWidget(label(w, qs(fmt::format("by {}", PRODUCT_PUBLISHER)), ui_font(10), TEXT, BG), 0,
                    Qt::AlignHCenter);
  layout->addSpacing(12);
  layout->addLayout(with_sides(solid_bar(w, 1, BORDER), 24));
  layout->addSpacing(12);
  QStringList notice;
  for (const std::string& line : credits::converter_notice()) notice << qs(line);
  QLabel* n = label(w, notice.join('\n'), ui_font(9), DIM, BG);
  n->setObjectName("notice");
  n->setAlignment(Qt::AlignHCenter);
  layout->addWidget(n, 0, Qt::AlignHCenter);
  layout->addSpacing(12);
  add_close_button(w, layout, 4, 0);
  layout->addStretch(1);
  w->show();
}

void _show_license(QWidget* root) {
  QWidget* w = _dialog(root, "License & Credits", 520, 420);
  auto* layout = static_cast<QVBoxLayout*>(w->layout());
  layout->addSpacing(18);
  layout->addWidget(label(w, "License & Third-Party Notices", ui_font(13, true), ACCENT, BG), 0,
                    Qt::AlignHCenter);
  layout->addSpacing(8);
  auto* text = new QPlainTextEdit(w);
  text->setObjectName("credits");
  text->setFont(mono_font(9));
  text->setFrameShape(QFrame::NoFrame);
  text->setWordWrapMode(QTextOption::WordWrap);
  text->setFocusPolicy(Qt::ClickFocus);
  text->setStyleSheet(qs(fmt::format(
      "QPlainTextEdit {{ background: {}; color: {}; border: none; padding: 10px 12px; }}", CARD, TEXT)));
  // The inner margin is the style's padding alone, without the document's own 4 pixels.
  text->document()->setDocumentMargin(0);
  text->setPlainText(qs(credits::credits_text()));
  text->setReadOnly(true);
  layout->addLayout(with_sides(text, 24), 1);
  layout->addSpacing(8);
  add_close_button(w, layout, 0, 10);
  w->show();
}

void _show_help(QWidget* root) {
  QWidget* w = _dialog(root, "Help", 500, 440);
  auto* layout = static_cast<QVBoxLayout*>(w->layout());
  layout->addSpacing(18);
  layout->addWidget(label(w, "Quick Start", ui_font(13, true), ACCENT, BG), 0, Qt::AlignHCenter);
  layout->addSpacing(10);

  // The scrolling text: a CARD frame holding the view and a scroll bar along its right edge.
  auto* area = new QScrollArea(w);
  area->setObjectName("help_text");
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area->setWidgetResizable(true);
  paint_solid(area, CARD);
  paint_solid(area->viewport(), CARD);
  area->verticalScrollBar()->setStyleSheet(qs(fmt::format(
      "QScrollBar:vertical {{ background: {0}; width: 12px; margin: 0; }}"
      "QScrollBar::handle:vertical {{ background: {1}; min-height: 24px; border-radius: 4px; margin: 2px; }}"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {{ height: 0; }}"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {{ background: none; }}",
      CARD, BORDER)));
  auto* inner = new QWidget;
  paint_solid(inner, CARD);
  auto* lines = new QVBoxLayout(inner);
  lines->setContentsMargins(16, 12, 16, 12);
  lines->setSpacing(0);
  for (const std::string& step : _help_steps()) {
    QLabel* l = label(inner, qs(step), ui_font(9), _help_line_colour(step), CARD);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lines->addWidget(l);
  }
  lines->addStretch(1);
  area->setWidget(inner);
  layout->addLayout(with_sides(area, 24), 1);
  layout->addSpacing(8);

  // The binding goes with the window itself, not with any of its children. Qt's modality
  // would drop the wheel over the main window before the binding hears it, so this window
  // holds the other windows' input with a grab of its own instead.
  w->setWindowModality(Qt::NonModal);
  new InputGrab(w);
  g_wheel_binding = new WheelBinding(area);
  QObject::connect(w, &QObject::destroyed, [binding = g_wheel_binding] {
    if (g_wheel_binding == binding) g_wheel_binding = nullptr;
    delete binding;
  });

  layout->addSpacing(4);
  layout->addWidget(new LinkLabel(w, qs(fmt::format("{}/vellumo", PRODUCT_WEBSITE))), 0, Qt::AlignHCenter);
  layout->addSpacing(6);
  add_close_button(w, layout, 0, 10);
  w->show();
}

}  // namespace vellumo::info_windows
