// What the engine reads becomes lines the layout can use, without the engine: words made
// by hand as Tesseract gives them (boxes, characters, confidence, the type measured on
// the ink) go through the scanned page's glyphs into lines. Right-to-left words keep
// their order, the type of each line is told from its letters and strokes, noise is left
// out, and two readings of a line merge by which is surer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/ocr_readings.hpp"
#include "converter/readers/pdf/text_extraction.hpp"

namespace vellumo {
namespace {

using pdf::OcrLine;
using pdf::OcrWord;

std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// A word as the engine gives it: starting at `x`, a character every `advance` points, on
// a baseline at `y` in type of `size` points (small letters 0.53 of it tall, capitals,
// figures and other scripts' letters 0.71), read right to left when `rtl`.
OcrWord word(const std::string& text, float x, float y, float size, float advance, bool rtl = false) {
  OcrWord w;
  w.text = text;
  w.confidence = 95;
  w.stroke = 0.1f * size;
  w.ink = 0.2f;
  const std::vector<std::string> chars = characters(text);
  const float width = advance * static_cast<float>(chars.size());
  float top = y;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const std::string& c = chars[k];
    const bool small = c.size() == 1 && std::string("acemnorsuvwxz").find(c[0]) != std::string::npos;
    const float h = (small ? 0.53f : 0.71f) * size;
    const float x0 =
        rtl ? x + width - advance * static_cast<float>(k + 1) : x + advance * static_cast<float>(k);
    w.symbols.push_back({c, {x0 + 0.05f * advance, y - h, x0 + 0.95f * advance, y}});
    top = std::min(top, y - h);
  }
  w.box = {x, top, x + width, y};
  return w;
}

// A line of words in reading order, `gap` apart (a third of the size by default); `rtl`
// lays them out from the right edge.
OcrLine line(const std::vector<std::string>& words, float y, float size = 12, float advance = 6,
             bool rtl = false, float start = 72, float gap = 0) {
  if (gap <= 0) gap = 0.3f * size;
  OcrLine l;
  l.size = size;
  float x = rtl ? 540.0f : start;
  for (const std::string& t : words) {
    const float width = advance * static_cast<float>(characters(t).size());
    if (rtl) x -= width;
    l.words.push_back(word(t, x, y, size, advance, rtl));
    x += rtl ? -gap : width + gap;
  }
  pdf::fit_line_box(l);
  return l;
}

pdf::PageText lines_of(std::vector<OcrLine> lines) {
  pdf::OcrScan scan;
  scan.width = 612;
  scan.height = 792;
  scan.recognized = true;
  int paragraph = 0;
  for (OcrLine& l : lines) l.paragraph = ++paragraph;
  scan.lines = std::move(lines);
  return pdf::build_lines(pdf::page_of_scan(std::move(scan)).page);
}

std::string text_of(const pdf::Line& l) {
  std::string s;
  for (const pdf::Word& w : l.words) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

// Lines of body text, each its words.
std::vector<std::vector<std::string>> body(int lines) {
  return std::vector<std::vector<std::string>>(
      static_cast<std::size_t>(lines), {"moreover", "the", "rivers", "run", "down", "to", "the", "sea"});
}

TEST(OcrLines, RightToLeftWordsKeepTheEnginesOrder) {
  const pdf::PageText page = lines_of(
      {line({"דליל", "המסאפר"}, 100, 12, 6, true), line({"1.", "نحجز", "الفندق", "2024"}, 130, 12, 6, true)});
  ASSERT_EQ(page.lines.size(), 2u);
  EXPECT_EQ(text_of(page.lines[0]), "דליל המסאפר");
  EXPECT_EQ(text_of(page.lines[1]), "1. نحجز الفندق 2024");  // the label as read, not ".1"
  for (const pdf::Line& l : page.lines) {
    EXPECT_TRUE(l.rtl);
    for (std::size_t k = 1; k < l.words.size(); ++k) EXPECT_GT(l.words[k].gap_before, 0) << text_of(l);
  }
}

TEST(OcrLines, TypeOfEachLineFromItsLettersAndStrokes) {
  std::vector<OcrLine> lines;
  float y = 100;
  OcrLine title = line({"Soil", "Survey"}, y, 16, 8);
  lines.push_back(title);
  for (const std::vector<std::string>& words : body(6)) lines.push_back(line(words, y += 16));
  OcrLine bold = line({"1.1", "Texture", "and", "grain"}, y += 20);
  for (OcrWord& w : bold.words) w.stroke *= 1.5f;
  OcrLine italic = line({"1.1.1", "Coarse", "sand", "grains"}, y += 20);
  for (OcrWord& w : italic.words) w.slant = 0.2f;
  OcrLine leaning_word = line({"the", "wind", "blows", "strongly"}, y += 20);
  leaning_word.words[1].slant = 0.25f;  // one word's slant is no evidence
  lines.push_back(bold);
  lines.push_back(italic);
  lines.push_back(leaning_word);
  const pdf::PageText page = lines_of(lines);
  ASSERT_EQ(page.lines.size(), 10u);
  const pdf::Line& t = page.lines[0];
  EXPECT_GT(t.size, 1.2f * page.lines[1].size);
  EXPECT_FALSE(t.words[0].bold);  // as heavy for its size as the text
  for (std::size_t i = 1; i < 7; ++i) EXPECT_NEAR(page.lines[i].size, 12, 1) << i;
  for (const pdf::Word& w : page.lines[7].words) EXPECT_TRUE(w.bold && !w.italic) << w.text;
  for (const pdf::Word& w : page.lines[8].words) EXPECT_TRUE(w.italic && !w.bold) << w.text;
  for (const pdf::Word& w : page.lines[9].words) EXPECT_FALSE(w.italic || w.bold) << w.text;
  EXPECT_NEAR(page.lines[7].size, page.lines[1].size, 0.5f);
}

TEST(OcrLines, CharactersOnAGridAreFixedPitchAndKeepTheirCells) {
  const float pitch = 7.2f;
  std::vector<OcrLine> lines = {line({"Primes", "below", "a", "hundred", "are", "listed", "here"}, 100)};
  // Proportional letters: widths that differ from letter to letter.
  for (OcrWord& w : lines[0].words)
    for (std::size_t k = 0; k < w.symbols.size(); ++k)
      w.symbols[k].box.x1 -= static_cast<float>(k % 3) * 1.7f;
  lines.push_back(
      line({"for", "(var", "i", "=", "2;", "i", "<", "n;", "i++)", "{"}, 116, 12, pitch, false, 72, pitch));
  lines.push_back(line({"found.push(i);"}, 130, 12, pitch, false, 72 + 4 * pitch, pitch));
  lines.push_back(line({"}"}, 144, 12, pitch, false, 72, pitch));
  lines.push_back(line({"return", "found;"}, 158, 12, pitch, false, 72, pitch));
  const pdf::PageText page = lines_of(lines);
  ASSERT_EQ(page.lines.size(), 5u);
  EXPECT_FALSE(page.lines[0].words[0].mono);
  for (std::size_t i = 1; i < 5; ++i)
    for (const pdf::Word& w : page.lines[i].words) EXPECT_TRUE(w.mono) << i << " " << w.text;
  // A word's characters fill their cells: the listing's spacing can be measured.
  const pdf::Word& push = page.lines[2].words[0];
  EXPECT_NEAR(push.box.width(), 14 * pitch, 0.5f);
  EXPECT_NEAR(push.box.x0, 72 + 4 * pitch, 0.5f);
}

TEST(OcrLines, SpecksPaperAndRulesReadAsWordsAreLeftOut) {
  OcrLine row = line({"Carrots", "oe", "3", "medium"}, 100);
  row.words[1].confidence = 32;
  row.words[1].box.x1 = row.words[1].box.x0 + 40;  // two letters across 40 points of paper
  OcrLine dusty = line({"Potatoes", "moe", "400", "g"}, 120);
  dusty.words[1].confidence = 29;
  dusty.words[1].ink = 0.01f;  // a few dark specks
  OcrLine marks = line({"==", "|"}, 140);
  OcrLine bullet = line({"e", "First", "aid", "kit"}, 160);
  bullet.words[0].box = {72, 160 - 3.5f, 75.5f, 160};  // a round mark below the x-height
  const pdf::PageText page = lines_of({row, dusty, marks, bullet});
  ASSERT_EQ(page.lines.size(), 3u);
  EXPECT_EQ(text_of(page.lines[0]), "Carrots 3 medium");
  EXPECT_EQ(text_of(page.lines[1]), "Potatoes 400 g");
  EXPECT_EQ(text_of(page.lines[2]), "\u2022 First aid kit");
}

TEST(OcrReadings, StretchesGoToTheSurerReadingInItsOrder) {
  // Hebrew read by the Arabic models: unsure, and in the wrong direction.
  std::vector<OcrLine> ours = {line({"TINVA", "DNR"}, 100, 12, 6, false, 486)};
  ours[0].words[0].confidence = 20;
  ours[0].words[1].confidence = 30;
  std::vector<OcrLine> theirs = {line({"זוהי", "פסקה"}, 100, 12, 6, true)};
  std::vector<OcrLine> merged = ours;
  pdf::merge_readings(merged, theirs, 5);
  ASSERT_EQ(merged[0].words.size(), 2u);
  EXPECT_EQ(merged[0].words[0].text, "זוהי");
  EXPECT_EQ(merged[0].words[1].text, "פסקה");
  // Surer by less than the margin: the first reading stays.
  ours[0].words[0].confidence = ours[0].words[1].confidence = 92;
  merged = ours;
  pdf::merge_readings(merged, theirs, 5);
  EXPECT_EQ(merged[0].words[0].text, "TINVA");
  // Only the lines left open take words from the other reading.
  ours[0].words[0].confidence = ours[0].words[1].confidence = 20;
  merged = ours;
  pdf::merge_readings(merged, theirs, 5, {false});
  EXPECT_EQ(merged[0].words[0].text, "TINVA");
}

std::string text_of(const OcrLine& l) {
  std::string s;
  for (const OcrWord& w : l.words) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

TEST(OcrReadings, RightToLeftLinesMergedInDrawingOrderReadFromTheRight) {
  // Laid out from the right; the Latin run within it is drawn left to right.
  OcrLine drawn = line({"دليل", "المسافر", "2024", "Nile", "Hotel"}, 100, 12, 6, true);
  std::reverse(drawn.words.begin(), drawn.words.end());  // as a left-to-right reading gives them
  std::vector<OcrLine> lines = {drawn, line({"the", "river", "runs"}, 130)};
  pdf::logical_order(lines);
  EXPECT_EQ(text_of(lines[0]), "دليل المسافر Hotel Nile 2024");  // the Latin run in its own order
  EXPECT_EQ(text_of(lines[1]), "the river runs");
}

// Labels of a list as the engine misreads them, mended from the labels around them.
TEST(OcrReadings, ListLabelsMendedFromTheirList) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;  // the first word of each line, as read
    bool rtl;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"full stop lost", {"1.", "2", "3."}, true, {"1.", "2.", "3."}},
      {"label misread", {"1.", "22ء", "3."}, true, {"1.", "2.", "3."}},
      {"read in drawing order", {".1", ".2", ".3"}, true, {"1.", "2.", "3."}},
      {"last label lost its mark", {"1)", "2)", "3"}, false, {"1)", "2)", "3)"}},
      {"a number out of the count", {"1.", "7", "3."}, true, {"1.", "7", "3."}},
      {"marks that differ", {"1.", "2", "3)"}, false, {"1.", "2", "3)"}},
      {"no list around", {"2", "the", "the"}, false, {"2", "the", "the"}},
  };
  for (const Case& c : cases) {
    std::vector<OcrLine> lines;
    float y = 100;
    for (const std::string& label : c.labels) {
      lines.push_back(c.rtl ? line({label, "نحجز", "الفندق", "القديم"}, y += 16, 12, 6, true, 72, 9)
                            : line({label, "book", "the", "hotel"}, y += 16, 12, 6, false, 72, 9));
      if (label == "22ء") lines.back().words[0].confidence = 40;
    }
    pdf::mend_labels(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].words[0].text, c.want[i]) << c.name;
  }
  // Every label's mark lost: bare numbers counting on, each set apart from its text, are
  // the labels; not so in a table's rows (columns after the number) or counting no list.
  struct Run {
    const char* name;
    std::vector<std::string> labels;
    float column_gap;  // between the line's second and third words
    bool want;
  };
  const std::vector<Run> runs = {
      {"list", {"1", "2", "3"}, 3, true},
      {"table rows", {"1", "2", "3"}, 60, false},
      {"no count", {"4", "9", "2"}, 3, false},
  };
  for (const Run& r : runs)
    for (bool rtl : {false, true}) {
      std::vector<OcrLine> lines;
      float y = 100;
      for (const std::string& label : r.labels) {
        OcrLine l = rtl ? line({label, "نحجز", "الفندق", "القديم"}, y += 16, 12, 6, true, 72, 3)
                        : line({label, "book", "the", "hotel"}, y += 16, 12, 6, false, 72, 3);
        // The label a tab's width from its text, the next words a column's width apart.
        const float away = rtl ? 12 : -12, column = rtl ? -r.column_gap : r.column_gap;
        l.words[0].box.x0 += away, l.words[0].box.x1 += away;
        for (std::size_t k = 2; k < l.words.size(); ++k)
          l.words[k].box.x0 += column, l.words[k].box.x1 += column;
        pdf::fit_line_box(l);
        lines.push_back(l);
      }
      pdf::mend_labels(lines);
      for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].words[0].text, r.labels[i] + (r.want ? "." : "")) << r.name << (rtl ? " rtl" : "");
    }
  // Rows of a table the engine read in two pieces each: numbers counting rows, not items.
  {
    std::vector<OcrLine> rows;
    float y = 100;
    const std::vector<std::string> numbers = {"301", "302", "303"};
    for (const std::string& n : numbers) {
      OcrLine l = line({n, "Sao", "Paulo"}, y += 16, 12, 6, false, 72, 3);
      l.words[0].box.x0 -= 12, l.words[0].box.x1 -= 12;
      pdf::fit_line_box(l);
      rows.push_back(l);
      rows.push_back(line({"Q3", "38603", "several"}, y, 12, 6, false, 300));
    }
    pdf::mend_labels(rows);
    for (std::size_t i = 0; i < rows.size(); i += 2) EXPECT_EQ(rows[i].words[0].text, numbers[i / 2]);
    // The same rows read whole, every gap after the number a column's.
    rows.clear();
    for (const char* n : {"1", "2", "3"}) {
      OcrLine l = line({n, "Oslo", "Q2", "84762"}, y += 16, 12, 6, false, 72, 30);
      l.words[0].box.x0 -= 20, l.words[0].box.x1 -= 20;
      pdf::fit_line_box(l);
      rows.push_back(l);
    }
    pdf::mend_labels(rows);
    for (const OcrLine& l : rows) EXPECT_EQ(l.words[0].text.size(), 1u) << l.words[0].text;
  }
  // A bare number set close to its text is a figure of the sentence, not a lost label.
  std::vector<OcrLine> lines = {line({"1.", "book", "the", "hotel"}, 100, 12, 6, false, 72, 12),
                                line({"2", "rooms", "for", "us"}, 116, 12, 6, false, 72, 3)};
  pdf::mend_labels(lines);
  EXPECT_EQ(lines[1].words[0].text, "2");
}

}  // namespace
}  // namespace vellumo
