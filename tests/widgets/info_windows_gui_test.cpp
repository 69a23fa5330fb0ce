// The information windows: frame, placement, texts and colours, the Help window's wheel
// binding and link, the read-only credits.
#include <gtest/gtest.h>

#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>

#include "base/constants.hpp"
#include "tests/test_support.hpp"
#include "widgets/credits.hpp"
#include "widgets/info_windows.hpp"
#include "widgets/input_grab.hpp"

namespace vellumo::info_windows {
namespace {

QColor hex(std::string_view s) { return QColor(QString::fromLatin1(s.data(), static_cast<int>(s.size()))); }

QWidget* find_window(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->windowTitle() == title && w->isVisible()) return w;
  return nullptr;
}

QStringList label_texts(QWidget* w) {
  QStringList out;
  for (QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  return out;
}

void destroy_deferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center()); }

void wheel(QWidget* target, int delta) {
  const QPointF at = QPointF(target->rect().center());
  QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &e);
}

struct Root {
  QWidget widget;
  Root() {
    widget.setFixedSize(700, 680);
    widget.move(300, 100);
    widget.show();
  }
};

TEST(InfoPlacement, CentredHorizontallyFortyPixelsAboveCentre) {
  EXPECT_EQ(_placement(0, 0, 460, 280), QPoint(120, 160));
  EXPECT_EQ(_placement(300, 100, 520, 420), QPoint(390, 190));
  EXPECT_EQ(_placement(300, 100, 500, 440), QPoint(400, 180));
  EXPECT_EQ(_placement(10, 10, 481, 301), QPoint(119, 159));  // halves rounded down
  EXPECT_EQ(_placement(0, 0, 801, 700), QPoint(-51, -50));
}

TEST(InfoWindows, SizesTitlesPlacementAndModality) {
  struct Case {
    void (*show)(QWidget*);
    const char* title;
    QSize size;
  };
  const Case cases[] = {{_show_about, "About Vellumo", {460, 280}},
                        {_show_license, "License & Credits", {520, 420}},
                        {_show_help, "Help", {500, 440}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Root root;
    c.show(&root.widget);
    QWidget* w = find_window(c.title);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), c.size);
    EXPECT_EQ(w->minimumSize(), c.size);  // not resizable
    EXPECT_EQ(w->maximumSize(), c.size);
    EXPECT_EQ(w->pos(), _placement(root.widget.x(), root.widget.y(), c.size.width(), c.size.height()));
    // Help holds the other windows with a grab of its own, so that the wheel over them
    // still reaches its binding; the others are modal the toolkit's way.
    if (c.show == _show_help) {
      // InputGrab declares no meta-object, so findChild<InputGrab*> would take any child.
      const QObjectList kids = w->children();
      EXPECT_TRUE(std::any_of(kids.begin(), kids.end(),
                              [](const QObject* o) { return dynamic_cast<const InputGrab*>(o) != nullptr; }));
    } else {
      EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
      EXPECT_EQ(QApplication::activeModalWidget(), w);
    }
    EXPECT_EQ(w->palette().color(QPalette::Window), hex(BG));
    // The 3-pixel accent strip across the top.
    const QImage shot = w->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(w->width() / 2, 1)), hex(ACCENT));
    EXPECT_EQ(QColor(shot.pixel(5, 4)), hex(BG));
    // The window goes with the main window.
    QPointer<QWidget> guard(w);
    QObject* close = w->findChild<QObject*>("close");
    ASSERT_NE(close, nullptr);
    press(static_cast<QWidget*>(close));
    destroy_deferred();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(InfoWindows, MainWindowIgnoresThePointerWhileOpen) {
  const std::pair<void (*)(QWidget*), const char*> windows[] = {
      {_show_about, "About Vellumo"}, {_show_license, "License & Credits"}, {_show_help, "Help"}};
  for (const auto& [show, title] : windows) {
    SCOPED_TRACE(title);
    Root root;
    auto* button = new QPushButton("x", &root.widget);
    button->setGeometry(10, 10, 100, 30);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    show(&root.widget);
    QTest::mouseClick(root.widget.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(clicks, 0);
    QWidget* w = find_window(title);
    ASSERT_NE(w, nullptr);
    w->close();
    destroy_deferred();
    QTest::mouseClick(root.widget.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(clicks, 1);
  }
}

TEST(InfoWindows, DestroyedWithTheMainWindow) {
  auto* root = new QWidget;
  root->show();
  _show_license(root);
  QPointer<QWidget> w = find_window("License & Credits");
  ASSERT_FALSE(w.isNull());
  delete root;
  EXPECT_TRUE(w.isNull());
}

TEST(AboutWindow, Texts) {
  Root root;
  _show_about(&root.widget);
  QWidget* w = find_window("About Vellumo");
  ASSERT_NE(w, nullptr);
  const QStringList texts = label_texts(w);
  EXPECT_TRUE(texts.contains("Vellumo"));
  EXPECT_TRUE(texts.contains("Version 1.1"));
  EXPECT_TRUE(texts.contains("by Orrinwade"));
  auto* notice = w->findChild<QLabel*>("notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text().count('\n'), 3);
  EXPECT_EQ(notice->palette().color(QPalette::WindowText), hex(DIM));
  EXPECT_TRUE(notice->text().contains("not affiliated"));
  w->close();
  destroy_deferred();
}

TEST(HelpText, LinesAndColours) {
  const auto steps = _help_steps();
  ASSERT_EQ(steps.size(), 24u);
  EXPECT_EQ(steps[0], "1.  Drag and drop files or folders into the center area,");
  EXPECT_EQ(steps[1], "    or use 'Select Files' / 'Select Folder(s)'.");
  EXPECT_EQ(steps[2], "    Ctrl+click selects multiple folders at once.");
  EXPECT_EQ(steps[8], "4.  The converted Markdown file (.md) is in the output folder.");
  EXPECT_EQ(steps[10], "Supported formats:");
  EXPECT_EQ(steps[23], "Support: " + std::string(SUPPORT_EMAIL));
  int dim = 0;
  for (const auto& s : steps) dim += _help_line_colour(s) == DIM;
  EXPECT_EQ(dim, 9);  // seven empty lines, "Supported formats:" and the support line
  EXPECT_EQ(_help_line_colour("Supported formats:"), DIM);
  EXPECT_EQ(_help_line_colour("PDF, Word, Excel, PowerPoint, EPUB, HTML, CSV,"), TEXT);
  EXPECT_EQ(_help_line_colour(""), DIM);
}

TEST(HelpWindow, LabelsShowTheStepsInTheirColours) {
  Root root;
  _show_help(&root.widget);
  QWidget* w = find_window("Help");
  ASSERT_NE(w, nullptr);
  auto* area = w->findChild<QScrollArea*>("help_text");
  ASSERT_NE(area, nullptr);
  const auto labels = area->widget()->findChildren<QLabel*>();
  const auto steps = _help_steps();
  ASSERT_EQ(labels.size(), static_cast<qsizetype>(steps.size()));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(labels[static_cast<qsizetype>(i)]->text().toStdString(), steps[i]);
    EXPECT_EQ(labels[static_cast<qsizetype>(i)]->palette().color(QPalette::WindowText),
              hex(_help_line_colour(steps[i])));
  }
  w->close();
  destroy_deferred();
}

TEST(HelpWindow, WheelAnywhereScrollsByTenthsOfTheView) {
  Root root;
  _show_help(&root.widget);
  QWidget* w = find_window("Help");
  ASSERT_NE(w, nullptr);
  auto* area = w->findChild<QScrollArea*>("help_text");
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the Help text should not fit";
  // A unit is a tenth of the visible height: N units move by N * height / 10, truncated.
  const int h = area->viewport()->height();
  auto step = [h](int units) { return static_cast<int>(units * 0.1 * h); };
  QWidget* elsewhere = w->findChild<QWidget*>("close");  // not the text itself
  wheel(elsewhere, -240);
  EXPECT_EQ(bar->value(), step(2));
  wheel(elsewhere, +120);
  EXPECT_EQ(bar->value(), step(2) + step(-1));
  wheel(area->viewport(), +60);
  EXPECT_EQ(bar->value(), step(2) + step(-1));
  wheel(w, +120);
  wheel(w, +120);
  EXPECT_EQ(bar->value(), 0);
  w->close();
  destroy_deferred();
}

// The wheel as the platform delivers it, into the main window's native window: Qt drops
// such events for a window that a modal window blocks before any filter sees them.
TEST(HelpWindow, WheelOverTheMainWindowScrollsTheHelpText) {
  Root root;
  _show_help(&root.widget);
  QWidget* w = find_window("Help");
  ASSERT_NE(w, nullptr);
  QScrollBar* bar = w->findChild<QScrollArea*>("help_text")->verticalScrollBar();
  const int h = w->findChild<QScrollArea*>("help_text")->viewport()->height();
  const QPointF at(350, 300);
  QWindowSystemInterface::handleWheelEvent(root.widget.windowHandle(), at, root.widget.mapToGlobal(at),
                                           QPoint(), QPoint(0, -240));
  QWindowSystemInterface::flushWindowSystemEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), static_cast<int>(2 * 0.1 * h));
  // The main window still ignores the pointer while Help is open.
  auto* button = new QPushButton("x", &root.widget);
  button->setGeometry(10, 10, 100, 30);
  button->show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(root.widget.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
  EXPECT_EQ(clicks, 0);
  w->close();
  destroy_deferred();
  QTest::mouseClick(root.widget.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
  EXPECT_EQ(clicks, 1);
}

TEST(HelpWindow, WheelLeavesContentThatFits) {
  QScrollArea area;
  area.resize(200, 200);
  auto* small = new QLabel("short");
  area.setWidget(small);
  area.show();
  _on_mousewheel(&area, -360);
  EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

TEST(HelpWindow, WheelBindingLivesExactlyAsLongAsTheWindow) {
  EXPECT_FALSE(_help_wheel_bound());
  Root root;
  _show_help(&root.widget);
  QWidget* w = find_window("Help");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(_help_wheel_bound());
  delete w->findChildren<QLabel*>().first();  // a child goes: the binding stays
  destroy_deferred();
  EXPECT_TRUE(_help_wheel_bound());
  press(w->findChild<QWidget*>("close"));
  destroy_deferred();
  EXPECT_FALSE(_help_wheel_bound());

  // Without the binding, wheel events reach their own widget again.
  QScrollArea other;
  other.resize(100, 100);
  auto* tall = new QWidget;
  tall->setFixedSize(80, 2000);
  other.setWidget(tall);
  other.show();
  wheel(other.viewport(), -120);
  EXPECT_GT(other.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace vellumo::info_windows

// The link opens the product page through the desktop's URL handling.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

namespace vellumo::info_windows {
namespace {

TEST(HelpWindow, LinkTurnsGoldUnderThePointerAndOpensTheProductPage) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QDesktopServices::setUrlHandler("http", &catcher, "open");
  Root root;
  _show_help(&root.widget);
  QWidget* w = find_window("Help");
  ASSERT_NE(w, nullptr);
  auto* link = w->findChild<QLabel*>("link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text().toStdString(), std::string(PRODUCT_WEBSITE) + "/vellumo");
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), hex(ACCENT));
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), hex(GOLD2));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), hex(ACCENT));
  press(link);
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0].toString().toStdString(), std::string(PRODUCT_WEBSITE) + "/vellumo");
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
  w->close();
  destroy_deferred();
}

TEST(CreditsWindow, ReadOnlyTextWithTheCredits) {
  Root root;
  _show_license(&root.widget);
  QWidget* w = find_window("License & Credits");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(label_texts(w).contains("License & Third-Party Notices"));
  auto* text = w->findChild<QPlainTextEdit*>("credits");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->toPlainText().toStdString(), credits::credits_text());
  text->setFocus();
  QTest::keyClicks(text, "typed");
  EXPECT_EQ(text->toPlainText().toStdString(), credits::credits_text());
  // The text starts 12 pixels in from the left and 10 from the top: the inner margin,
  // without a document margin on top of it.
  w->show();
  QTest::qWait(5);
  const QRect first = text->cursorRect(QTextCursor(text->document()));
  const QPoint start = text->viewport()->mapTo(text, first.topLeft());
  EXPECT_EQ(start.x(), 12);
  EXPECT_EQ(start.y(), 10);
  // The Close button stays visible below the text.
  QWidget* close = w->findChild<QWidget*>("close");
  EXPECT_LE(close->geometry().bottom(), w->height() - 10);
  EXPECT_GE(close->geometry().top(), text->mapTo(w, QPoint(0, text->height())).y());
  w->close();
  destroy_deferred();
}

TEST(Credits, TextLines) {
  const std::string text = credits::credits_text();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Vellumo v1.1");
  EXPECT_EQ(lines[2], "");
  EXPECT_TRUE(lines[3].starts_with("This product uses ") && lines[3].ends_with("."));
  EXPECT_EQ(lines[1], "Copyright (c) Orrinwade. Licensed under the GNU GPL v3 or later.");
  EXPECT_EQ(lines[3], "This product uses the Vellumo document converter.");
  EXPECT_EQ(lines[4], "Copyright (c) Orrinwade");
  EXPECT_EQ(lines[5], "License: GPL-3.0-or-later");
  EXPECT_EQ(lines[6], std::string(PRODUCT_WEBSITE) + "/vellumo");
  EXPECT_EQ(lines[8], "Additional open-source packages:");
  const auto packages = credits::package_lines(credits::third_party_packages());
  for (std::size_t i = 0; i < packages.size(); ++i) EXPECT_EQ(lines[9 + i], packages[i]);
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2], "Full license texts: THIRD_PARTY_NOTICES.md");
  EXPECT_EQ(lines[lines.size() - 1], "in the installation directory.");
}

TEST(Credits, PackagesThreeToALine) {
  std::vector<credits::Package> p;
  for (int i = 1; i <= 7; ++i) p.push_back({"lib" + std::to_string(i), "MIT"});
  const auto lines = credits::package_lines(p);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "lib1 (MIT), lib2 (MIT), lib3 (MIT),");
  EXPECT_EQ(lines[1], "lib4 (MIT), lib5 (MIT), lib6 (MIT),");
  EXPECT_EQ(lines[2], "lib7 (MIT)");
  p.pop_back();
  EXPECT_EQ(credits::package_lines(p).back(), "lib4 (MIT), lib5 (MIT), lib6 (MIT)");
  EXPECT_TRUE(credits::package_lines({}).empty());
}

TEST(Credits, NoticesTableIsParsed) {
  const auto p = credits::parse_notices(
      "# Notices\n\nintro | not a row\n\n| Library | Used for | Licence |\n|---|---|---|\n"
      "| zlib (through libzip) | deflate | Zlib |\n| PCRE2 | regex | BSD-3-Clause (with PCRE2 exception) |\n"
      "\nMore text.\n\n| Tool | Licence |\n|---|---|\n| pandoc | GPL |\n");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, "zlib");
  EXPECT_EQ(p[0].licence, "Zlib");
  EXPECT_EQ(p[1].name, "PCRE2");
  EXPECT_EQ(p[1].licence, "BSD-3-Clause");
}

TEST(Credits, InStepWithTheNoticesFile) {
  const std::string file =
      test::read_file(std::filesystem::path(VELLUMO_SOURCE_DIR) / "THIRD_PARTY_NOTICES.md");
  const auto from_file = credits::parse_notices(file);
  const auto& built = credits::third_party_packages();
  ASSERT_EQ(built.size(), from_file.size());
  for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i].name, from_file[i].name);
  std::vector<std::string> names;
  for (const auto& p : built) names.push_back(p.name);
  for (const char* expected : {"Qt 6", "libzip", "pugixml", "ICU"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
}  // namespace vellumo::info_windows

#include "info_windows_gui_test.moc"
