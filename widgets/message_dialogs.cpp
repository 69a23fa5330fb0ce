#include "widgets/message_dialogs.hpp"

#include <QDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "base/constants.hpp"
#include "widgets/outline_button.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::dialogs {
namespace {

constexpr int WRAP_LENGTH = 360;
// Room left on the screen around a dialog that had to be capped (window frame, panels).
constexpr int SCREEN_MARGIN = 60;

int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// The dialogs bind no keys: Escape (and Return) do not answer them.
class MessageWindow : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

// A top-level dialog of the owner: its title, BG, modal, transient, not resizable.
QDialog* make_window(QWidget* owner, const QString& title) {
  auto* dialog = new MessageWindow(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::ApplicationModal);
  set_background(dialog, qcolor(BG));
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setSizeConstraint(QLayout::SetFixedSize);
  return dialog;
}

QVBoxLayout* column_of(QDialog* dialog) { return static_cast<QVBoxLayout*>(dialog->layout()); }

void add_strip(QDialog* dialog, const QColor& accent) {
  auto* strip = new QFrame(dialog);
  strip->setObjectName("accent_strip");
  strip->setFixedHeight(4);
  set_background(strip, accent);
  column_of(dialog)->addWidget(strip);
}

QLabel* make_label(QDialog* dialog, const QString& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text, dialog);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void add_heading(QDialog* dialog, const QString& title, const QColor& accent) {
  QVBoxLayout* column = column_of(dialog);
  column->addSpacing(18);
  QLabel* heading = make_label(dialog, title, ui_font(12, true), accent);
  heading->setObjectName("heading");
  column->addWidget(heading, 0, Qt::AlignHCenter);
  column->addSpacing(8);
}

void add_message(QDialog* dialog, const QString& message, int space_below) {
  const QFont font = ui_font(9);
  QLabel* label = make_label(dialog, wrap_text(message, font, WRAP_LENGTH), font, qcolor(TEXT));
  label->setObjectName("message");
  label->setContentsMargins(24, 0, 24, 0);
  // An empty message still takes one line, as a label with no text does elsewhere.
  label->setMinimumHeight(QFontMetrics(font).height());
  column_of(dialog)->addWidget(label, 0, Qt::AlignHCenter);
  column_of(dialog)->addSpacing(space_below);
}

QRect available_area(QWidget* owner) {
  QScreen* screen = owner ? owner->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// A message too long for the screen goes into a scrolling area as tall as the room left,
// so that the heading and the OK button always stay in reach. Returns whether it had to.
bool cap_height(QDialog* dialog, const QRect& area) {
  const QSize wanted = dialog->sizeHint();
  const int cap = area.height() - SCREEN_MARGIN;
  if (area.isEmpty() || wanted.height() <= cap) return false;
  auto* message = dialog->findChild<QLabel*>("message");
  QVBoxLayout* column = column_of(dialog);
  const int index = column->indexOf(message);
  if (!message || index < 0) return false;
  const QSize message_size = message->sizeHint();
  column->removeWidget(message);
  auto* scroller = new QScrollArea(dialog);
  scroller->setObjectName("message_area");
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setFocusPolicy(Qt::NoFocus);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  set_background(scroller, qcolor(BG));
  set_background(scroller->viewport(), qcolor(BG));
  scroller->verticalScrollBar()->setStyleSheet(
      QString(
          "QScrollBar:vertical { background: %1; width: 12px; margin: 0; }"
          "QScrollBar::handle:vertical { background: %2; min-height: 24px; border-radius: 4px; margin: 2px; }"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(qcolor(BG).name(), qcolor(BORDER).name()));
  message->setFixedSize(message_size);
  scroller->setWidget(message);
  const int bar = scroller->verticalScrollBar()->sizeHint().width();
  const int line = QFontMetrics(message->font()).height();
  scroller->setFixedSize(message_size.width() + bar,
                         std::max(line, message_size.height() - (wanted.height() - cap)));
  column->insertWidget(index, scroller, 0, Qt::AlignHCenter);
  return true;
}

// Takes the size the content asks for (capped at the screen's height), centres the dialog
// on its owner and waits. A capped dialog is kept inside the screen's top and bottom edges.
void place_and_run(QDialog* dialog, QWidget* owner) {
  const QRect area = available_area(owner);
  const bool capped = cap_height(dialog, area);
  dialog->adjustSize();
  const QSize size = dialog->sizeHint();
  dialog->setFixedSize(size);
  if (owner) {
    QPoint at = centred_on(QRect(owner->pos(), owner->size()), size);
    if (capped)
      at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    dialog->move(at);
  } else if (capped) {
    dialog->move(dialog->x(), area.top() + (area.height() - size.height()) / 2);
  }
  QPointer<QDialog> guard(dialog);
  dialog->exec();
  delete guard.data();  // gone already when its owner went first
}

}  // namespace

KindColours kind_colours(std::string_view kind) {
  if (kind == "warning") return {qcolor(GOLD2), qcolor(ACCENT), qcolor(BG), qcolor(GOLD2)};
  if (kind == "error") return {qcolor(RED), qcolor(RED), qcolor(TEXT), QColor("#c04040")};
  return {qcolor(ACCENT), qcolor(SURF), qcolor(TEXT), qcolor(BORDER)};
}

QPoint centred_on(const QRect& owner, const QSize& size) {
  return {owner.x() + floor_half(owner.width() - size.width()),
          owner.y() + floor_half(owner.height() - size.height())};
}

QString wrap_text(const QString& text, const QFont& font, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    if (paragraph.isEmpty()) {
      lines << QString();
      continue;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return lines.join('\n');
}

void notify(QWidget* owner, const QString& title, const QString& message, std::string_view kind) {
  const KindColours colours = kind_colours(kind);
  QDialog* dialog = make_window(owner, title);
  add_strip(dialog, colours.accent);
  add_heading(dialog, title, colours.accent);
  add_message(dialog, message, 16);
  auto* ok = new RoundedButton(dialog, "OK", [dialog] { dialog->done(QDialog::Accepted); },
                               {.bg_color = colours.fill,
                                .fg_color = colours.label,
                                .hover_color = colours.hover,
                                .width = 120,
                                .height = 34,
                                .radius = 10,
                                .parent_bg = qcolor(BG)});
  ok->setObjectName("ok");
  column_of(dialog)->addWidget(ok, 0, Qt::AlignHCenter);
  column_of(dialog)->addSpacing(20);
  place_and_run(dialog, owner);
}

bool confirm(QWidget* owner, const QString& title, const QString& message) {
  bool result = false;
  QDialog* dialog = make_window(owner, title);
  add_strip(dialog, qcolor(ACCENT));
  add_heading(dialog, title, qcolor(ACCENT));
  add_message(dialog, message, 20);
  auto* row = new QFrame(dialog);
  set_background(row, qcolor(BG));
  auto* buttons = new QHBoxLayout(row);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  auto* yes = new RoundedButton(row, "Yes",
                                [&result, dialog] {
                                  result = true;
                                  dialog->done(QDialog::Accepted);
                                },
                                {.bg_color = qcolor(ACCENT),
                                 .fg_color = qcolor(BG),
                                 .hover_color = qcolor(GOLD2),
                                 .width = 110,
                                 .height = 34,
                                 .radius = 10,
                                 .parent_bg = qcolor(BG)});
  yes->setObjectName("yes");
  auto* no = new OutlineButton(row, "No", [dialog] { dialog->done(QDialog::Rejected); },
                               {.color = qcolor(DIM),
                                .hover_color = qcolor(RED),
                                .width = 110,
                                .height = 34,
                                .radius = 10,
                                .parent_bg = qcolor(BG)});
  no->setObjectName("no");
  buttons->addWidget(yes);
  buttons->addSpacing(10);
  buttons->addWidget(no);
  column_of(dialog)->addWidget(row, 0, Qt::AlignHCenter);
  column_of(dialog)->addSpacing(20);
  place_and_run(dialog, owner);
  return result;
}

}  // namespace vellumo::dialogs
