// The message dialogs: colours per kind, placement on the owner, answers, and the
// event loop that keeps running underneath them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMetaObject>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "base/constants.hpp"
#include "gui_support.hpp"
#include "widgets/message_dialogs.hpp"
#include "widgets/outline_button.hpp"
#include "widgets/rounded_button.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo::test {
namespace {

// Values are copied out while the dialog is up, so the checks can run after it has closed.
struct Seen {
  QString title;
  QString heading;
  QColor strip;
  QColor ok_fill;
  QColor ok_label;
  QColor ok_hover;
  QSize size;
};

// The handler has to be registered before notify, which does not return until the dialog is
// answered. Pressing OK at the end of the handler is what ends the wait, so every value must be
// read before that press.
Seen notify_and_look(const QString& title, const QString& message, std::string_view kind, QWidget* owner) {
  Seen seen;
  on_next_dialog([&](QDialog* d) {
    seen.title = d->windowTitle();
    seen.heading = d->findChild<QLabel*>("heading")->text();
    seen.strip = pixel(d, d->width() / 2, 1);
    seen.size = d->size();
    auto* ok = d->findChild<RoundedButton*>("ok");
    // The resting fill is read before the pointer enters, because hovering changes what the same
    // fill() returns.
    seen.ok_fill = ok->fill();
    seen.ok_label = ok->label_color();
    enter(ok);
    seen.ok_hover = ok->fill();
    press(ok);
  });
  dialogs::notify(owner, title, message, kind);
  return seen;
}

TEST(MessageDialogs, ColoursOfEachKind) {
  struct Case {
    std::string_view kind;
    std::string_view accent, fill, label;
    QColor hover;
  };
  // The columns are the kind, the strip colour, then the OK button's fill, label and hovered fill.
  // A warning, for example, has a GOLD2 strip over an ACCENT button that turns GOLD2 under the
  // pointer.
  const Case cases[] = {
      {"info", ACCENT, SURF, TEXT, qcolor(BORDER)},
      {"warning", GOLD2, ACCENT, BG, qcolor(GOLD2)},
      {"error", RED, RED, TEXT, QColor("#c04040")},
      {"question", ACCENT, SURF, TEXT, qcolor(BORDER)},  // unknown kinds look like "info"
  };
  QWidget owner;
  owner.resize(700, 680);
  for (const Case& c : cases) {
    Seen seen = notify_and_look("Title", "message", c.kind, &owner);
    EXPECT_EQ(seen.title, "Title") << c.kind;
    EXPECT_EQ(seen.heading, "Title") << c.kind;
    EXPECT_EQ(seen.strip, qcolor(c.accent)) << c.kind;
    EXPECT_EQ(seen.ok_fill, qcolor(c.fill)) << c.kind;
    EXPECT_EQ(seen.ok_label, qcolor(c.label)) << c.kind;
    EXPECT_EQ(seen.ok_hover, c.hover) << c.kind;
  }
}

TEST(MessageDialogs, CentredWithHalvesRoundedDown) {
  // Across, (700 - 300) / 2 = 200, plus 100 gives 300. Down, (680 - 181) / 2 = 249.5 becomes 249,
  // plus 50 gives 299.
  EXPECT_EQ(dialogs::centred_on(QRect(100, 50, 700, 680), QSize(300, 181)), QPoint(300, 299));
  // Wider than its owner by one pixel: -1 / 2 rounds down to -1.
  EXPECT_EQ(dialogs::centred_on(QRect(100, 50, 200, 100), QSize(201, 103)), QPoint(99, 48));
  // Here -3 / 2 has to give -2, where plain C++ integer division would truncate to -1.
  EXPECT_EQ(dialogs::centred_on(QRect(0, 0, 10, 10), QSize(13, 10)), QPoint(-2, 0));
}

TEST(MessageDialogs, PlacedOnTheOwnerAtItsRequestedSize) {
  QWidget owner;
  owner.setGeometry(100, 80, 700, 680);
  QPoint at;
  QSize size;
  bool fixed = false;
  on_next_dialog([&](QDialog* d) {
    at = d->pos();
    size = d->size();
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    fixed = d->minimumSize() == d->maximumSize();
    d->reject();  // the window's close control
  });
  dialogs::notify(&owner, "Done", "Done.", "info");
  EXPECT_TRUE(fixed);
  // Within the few pixels of window frame that the platform may add.
  const QPoint off = at - dialogs::centred_on(QRect(owner.pos(), owner.size()), size);
  // The Manhattan length adds both axes, so the 8 pixels are shared between x and y.
  EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();
}

TEST(MessageDialogs, ManyLinesMakeATallerDialogAndLongLinesWrap) {
  QStringList lines;
  for (int i = 0; i < 40; ++i) lines << QString("file%1.pdf: unsupported file type").arg(i);
  const Seen one = notify_and_look("Error", lines.front(), "error", nullptr);
  const Seen many = notify_and_look("Error", lines.join('\n'), "error", nullptr);
  // The 39 extra lines must add more than 300 pixels, a little under 8 each, which leaves room for
  // small fonts but catches a message that is cut off.
  EXPECT_GT(many.size.height(), one.size.height() + 30 * 10);
  const Seen empty = notify_and_look("Error", "", "error", nullptr);
  EXPECT_GT(empty.size.height(), 4 + 18 + 8 + 16 + 34 + 20);

  const QString wrapped = dialogs::wrap_text(QString("word ").repeated(200), ui_font(9), 360);
  EXPECT_GT(wrapped.count('\n'), 5);
  const QFontMetrics metrics(ui_font(9));
  // Widths are measured with the font given to wrap_text; another font would make the 360 limit
  // meaningless.
  for (const QString& line : wrapped.split('\n')) EXPECT_LE(metrics.horizontalAdvance(line), 360);
}

// A long failure list neither pushes the dialog past the screen nor its heading and OK
// button out of reach: the message scrolls inside a dialog no taller than the screen.
TEST(MessageDialogs, ManyFailuresStayWithinTheScreenAndScroll) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << QString("report-%1.pdf: the PDF cannot be read").arg(i);
  for (const bool owned : {true, false}) {
    SCOPED_TRACE(owned ? "owned" : "without owner");
    QWidget owner;
    owner.setGeometry(100, 80, 700, 680);
    QRect frame, heading, ok, area_rect;
    // Stays at -1 when no scrolling area is found, so the range check below fails instead of the
    // handler using a null pointer.
    int scroll_range = -1;
    bool last_line_reachable = false;
    on_next_dialog([&](QDialog* d) {
      frame = d->geometry();
      heading = d->findChild<QLabel*>("heading")->geometry();
      ok = d->findChild<QWidget*>("ok")->geometry();
      if (auto* area = d->findChild<QScrollArea*>("message_area")) {
        area_rect = area->geometry();
        QScrollBar* bar = area->verticalScrollBar();
        scroll_range = bar->maximum();
        // Scrolled to the end first: the message height less the scroll value is what remains from
        // the top of the viewport down. With a height of 4000, a viewport of 500 and a value of
        // 3500, the remaining 500 just fits.
        bar->setValue(bar->maximum());
        const QLabel* message = d->findChild<QLabel*>("message");
        last_line_reachable = message->text().endsWith("report-299.pdf: the PDF cannot be read") &&
                              message->height() - bar->value() <= area->viewport()->height();
      }
      press(d->findChild<QWidget*>("ok"));
    });
    dialogs::notify(owned ? &owner : nullptr, "Error", lines.join('\n'), "error");
    EXPECT_LE(frame.height(), screen.height());
    EXPECT_GE(frame.top(), screen.top());
    EXPECT_LE(frame.bottom(), screen.bottom());
    EXPECT_GT(scroll_range, 0) << "the message should scroll";
    EXPECT_TRUE(last_line_reachable);
    // Child geometry is relative to the parent while the dialog's own is in screen coordinates, so
    // OK is compared with the frame's height and not with its bottom edge.
    EXPECT_LT(heading.bottom(), area_rect.top());
    EXPECT_GT(ok.top(), area_rect.bottom());
    EXPECT_LE(ok.bottom(), frame.height());
  }
  // A message that fits keeps the plain label without a scrolling area.
  bool plain = false;
  on_next_dialog([&](QDialog* d) {
    plain = d->findChild<QScrollArea*>() == nullptr;
    d->reject();
  });
  dialogs::notify(nullptr, "Error", lines.mid(0, 20).join('\n'), "error");
  EXPECT_TRUE(plain);
}

TEST(MessageDialogs, ConfirmIsTrueOnlyAfterYes) {
  // Answers one confirm dialog by pressing the button with that object name. "close" names no
  // button: it rejects the dialog as the window's close control would.
  auto answer = [](const char* button) {
    on_next_dialog([button](QDialog* d) {
      if (QString(button) == "close")
        d->reject();
      else
        press(d->findChild<QWidget*>(button));
    });
    return dialogs::confirm(nullptr, "Conversion in progress", "Quit anyway?");
  };
  EXPECT_TRUE(answer("yes"));
  // Return and Escape answer nothing; the dialog stays until a button is pressed.
  bool still_open = false;
  on_next_dialog([&](QDialog* d) {
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::keyClick(d, Qt::Key_Return);
    // Visibility is sampled after both keys but before Yes is pressed, since that press closes the
    // dialog and lets confirm return.
    still_open = d->isVisible();
    press(d->findChild<QWidget*>("yes"));
  });
  EXPECT_TRUE(dialogs::confirm(nullptr, "Conversion in progress", "Quit anyway?"));
  EXPECT_TRUE(still_open);
  EXPECT_FALSE(answer("no"));
  EXPECT_FALSE(answer("close"));
}

// Order of events: confirm opens the first dialog, its handler queues two calls and returns, and
// the waiting dialog's event loop then runs them. The second call opens the summary and rejects
// the question once that has closed.
TEST(MessageDialogs, QueuedCallsRunWhileADialogWaitsAndASecondOpensAboveIt) {
  QWidget owner;
  int queued = 0;
  QString inner_title;
  on_next_dialog([&](QDialog* first) {
    QMetaObject::invokeMethod(
        &owner, [&] { ++queued; }, Qt::QueuedConnection);
    // Registered before the queued notify can run, so the second dialog finds its handler waiting.
    on_next_dialog(
        [&](QDialog* second) {
          inner_title = second->windowTitle();
          second->reject();
        },
        first);
    // `first` is captured by value because it is a parameter of the handler, which has returned by
    // the time this runs. The test's own locals may be captured by reference, as confirm is still
    // blocking the test body.
    QMetaObject::invokeMethod(
        &owner,
        [&, first] {
          dialogs::notify(&owner, "Done", "1 file(s) converted.", "info");
          first->reject();  // the question is answered after the summary has closed
        },
        Qt::QueuedConnection);
  });
  const bool answer = dialogs::confirm(&owner, "Conversion in progress", "Quit anyway?");
  EXPECT_FALSE(answer);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(inner_title, "Done");
}

}  // namespace
}  // namespace vellumo::test
