// Scanned pages in the PDF reader: which pages go to OCR, the languages chosen per script,
// pages mixed with a text layer, noise that contributes nothing, the page budget, and
// hostile pages (huge, with a huge or corrupt image) that must end in bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "converter/converter.hpp"
#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/page_render.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "converter/readers/pdf/poppler_document.hpp"
#include "pdf_fixture.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using pdf::GreyImage;

// Pages each showing one image (DeviceGray, 8 bits) over the whole page; `data` is the
// stream as written (raw rows unless `filter` names one), `width_pt` x `height_pt` the page.
// A page without an image shows `text` in Helvetica, 12 points, as a text layer.
struct ImagePage {
  int width = 0, height = 0;
  std::string data;
  float width_pt = 612, height_pt = 792;
  std::string filter;
  std::string text;
};

std::string image_pdf(const std::vector<ImagePage>& pages) {
  std::vector<std::string> objects;
  const int n = static_cast<int>(pages.size());
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 3 + 3 * i);
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
  const int font = 3 + 3 * n;
  for (int i = 0; i < n; ++i) {
    const ImagePage& p = pages[static_cast<std::size_t>(i)];
    const int page = 3 + 3 * i;
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << /Im0 {} 0 "
                    "R >> /Font << "
                    "/F1 {} 0 R >> >> /Contents {} 0 R >>",
                    p.width_pt, p.height_pt, page + 2, font, page + 1));
    const std::string content =
        p.width > 0
            ? fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", p.width_pt, p.height_pt)
            : fmt::format("BT /F1 12 Tf 72 {} Td ({}) Tj ET", p.height_pt - 100, test::pdf_escape(p.text));
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    objects.push_back(fmt::format(
        "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray /BitsPerComponent "
        "8{} "
        "/Length {} >>\nstream\n{}\nendstream",
        p.width, p.height, p.filter.empty() ? "" : " /Filter /" + p.filter, p.data.size(), p.data));
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  return test::pdf_from_objects(objects);
}

ImagePage page_of(const GreyImage& image) {
  return {image.width, image.height, std::string(image.rows.begin(), image.rows.end())};
}

// A page of text in the text layer, drawn as a scan would see it.
GreyImage scanned(const test::PdfPage& page, int dpi = 200) {
  pdf::PopplerDocument doc(test::make_pdf({page}));
  pdf::RenderLimits limits;
  limits.dpi = dpi;
  return pdf::render_page(doc, 0, limits);
}

test::PdfPage letter_page(const std::string& title, const std::vector<std::string>& lines) {
  test::PdfPage page;
  page.texts.push_back({72, 100, 22, title, "F2"});
  float y = 150;
  for (const std::string& l : lines) page.texts.push_back({72, y += 20, 12, l});
  return page;
}

// Blurred random blobs: a photograph to the engine, with nothing to read.
GreyImage photo(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  GreyImage image{width, height, 100, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  std::vector<std::tuple<float, float, float, float>> blobs;
  for (int i = 0; i < 40; ++i)
    blobs.emplace_back(rng() % width, rng() % height, 20 + rng() % 200,
                       static_cast<float>(rng() % 200) - 100);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float v = 128;
      for (auto [bx, by, r, a] : blobs)
        v += a * std::exp(-((x - bx) * (x - bx) + (y - by) * (y - by)) / (r * r));
      image.rows[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
  return image;
}

class PdfOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pdf::ocr_available()) GTEST_SKIP() << "needs Tesseract's English data";
  }
};

TEST(PdfOcrChoice, PagesWithoutUsableTextGoToOcr) {
  auto page = [](std::u32string codes) {
    pdf::RawPage p;
    for (char32_t c : codes) p.glyphs.push_back(pdf::Glyph{c, {}, 0});
    return p;
  };
  const struct {
    std::u32string codes;
    bool ocr;
  } cases[] = {
      {U"", true},
      {U" \n ", true},
      {U"Hello world", false},
      {U"\uFFFD\uFFFD\uFFFD\uFFFDab", true},  // glyphs without Unicode mapping
      {U"\uE001\uE002\uE003 x", true},        // private-use codes of a broken font
      {U"ab\uFFFD", false},                   // a stray one among text
      {U"Ελληνικά 中文", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::needs_ocr(page(c.codes)), c.ocr) << c.codes.size();
}

TEST(PdfOcrChoice, LanguagesFollowTheScriptAmongInstalledData) {
  const std::vector<std::string> all = {"eng", "osd", "deu", "fra", "rus", "ell", "chi_sim", "jpn", "ara"};
  const struct {
    std::string script;
    std::vector<std::string> installed;
    std::string languages;
  } cases[] = {
      {"Latin", all, "eng+deu+fra"},
      {"Latin", {"eng"}, "eng"},
      {"Cyrillic", all, "rus+eng"},
      {"Cyrillic", {"eng", "deu"}, "eng"},  // its data is not installed: English at least
      {"Greek", all, "ell+eng"},
      {"Han", all, "chi_sim+jpn+eng"},
      {"Japanese", all, "jpn+chi_sim+eng"},
      {"Arabic", all, "ara+eng"},
      {"Hebrew", all, "eng"},
      {"Fraktur", all, "eng"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pdf::languages_for_script(c.script, c.installed), c.languages) << c.script;
}

TEST(PdfOcrChoice, ResolutionDropsAboveThePixelCap) {
  pdf::RenderLimits limits;  // 300 dpi, 40 million pixels, 20000 a side, at least 20 dpi
  const struct {
    double w, h;
    int dpi;
  } cases[] = {
      {612, 792, 300},            // letter: 2550 x 3300
      {72 * 30, 72 * 40, 182},    // a 30 x 40 inch poster
      {72 * 200, 72 * 200, 31},   // 200 x 200 inches
      {72 * 1000, 72 * 10, 20},   // a long strip: its side decides
      {72 * 5000, 72 * 5000, 0},  // too large to read at all
      {0, 792, 0},
      {-5, 792, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::render_dpi(c.w, c.h, limits), c.dpi) << c.w << " x " << c.h;
}

// The OCR engine is a module that the first page needing OCR loads: a text-only document
// never opens it (it costs the process 9 MB), a scanned page does. The dynamic loader's
// log of a real conversion tells which libraries the process opened.
TEST(PdfOcrModule, LoadedOnlyForScannedPages) {
  test::TempDir dir;
  ImagePage text;
  text.text = "A page with a text layer of its own.";
  const GreyImage scan = scanned(letter_page("Scanned", {"A page with no text layer."}));
  const struct {
    std::string name;
    std::string pdf;
    bool loads;
  } cases[] = {
      {"text", image_pdf({text}), false},
      {"scan", image_pdf({page_of(scan)}), true},
  };
  for (const auto& c : cases) {
    const std::string pdf = dir.file(c.name + ".pdf"), log = dir.file(c.name + "-ld");
    test::write_file(pdf, c.pdf);
    const std::string command = "LD_DEBUG=files LD_DEBUG_OUTPUT='" + log + "' '" + VELLUMO_CLI +
                                "' -q --jobs 1 --stdout '" + pdf + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << c.name;
    std::string opened;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      if (entry.path().filename().string().starts_with(c.name + "-ld"))
        opened += test::read_file(entry.path());
    ASSERT_NE(opened.find("libpoppler"), std::string::npos) << c.name << ": no loader log";
    EXPECT_EQ(opened.find("vellumo-ocr.so") != std::string::npos, c.loads) << c.name;
    EXPECT_EQ(opened.find("libtesseract") != std::string::npos, c.loads) << c.name;
  }
}

TEST_F(PdfOcr, ScannedPageBetweenTextPagesKeepsItsPlace) {
  const GreyImage middle = scanned(
      letter_page("Scanned letter", {"This page was scanned from paper and holds", "no text layer at all."}));
  ImagePage first, last;
  first.text = "The first page has a text layer of its own.";
  last.text = "The last page has a text layer again.";
  const std::string md = readers::pdf_to_markdown(image_pdf({first, page_of(middle), last}), {});
  EXPECT_EQ(
      md,
      "The first page has a text layer of its own.\n\n# Scanned letter\n\nThis page was scanned from paper "
      "and holds no text layer at all.\n\nThe last page has a text layer again.\n");
}

TEST_F(PdfOcr, SidewaysScanIsTurnedUpright) {
  const GreyImage upright = scanned(letter_page(
      "Sideways", {"The scanner took this sheet the wrong way round,", "and the reader turns it back."}));
  GreyImage turned{upright.height, upright.width, upright.dpi,
                   std::vector<std::uint8_t>(upright.rows.size())};
  // 90 degrees clockwise.
  for (int y = 0; y < upright.height; ++y)
    for (int x = 0; x < upright.width; ++x)
      turned.rows[static_cast<std::size_t>(x) * turned.width + (upright.height - 1 - y)] =
          upright.rows[static_cast<std::size_t>(y) * upright.width + x];
  ImagePage page = page_of(turned);
  page.width_pt = 792, page.height_pt = 612;
  const std::string md = readers::pdf_to_markdown(image_pdf({page}), {});
  EXPECT_NE(md.find("The scanner took this sheet the wrong way round, and the reader turns it back."),
            std::string::npos)
      << md;
}

TEST_F(PdfOcr, NoisePagesContributeNothingAndANoiseOnlyDocumentFails) {
  const GreyImage text = scanned(letter_page("Survey", {"A short page of real text to keep."}));
  const GreyImage picture = photo(850, 1100, 5);
  const std::string md = readers::pdf_to_markdown(image_pdf({page_of(text), page_of(picture)}), {});
  EXPECT_EQ(md, "# Survey\n\nA short page of real text to keep.\n");
  try {
    readers::pdf_to_markdown(image_pdf({page_of(picture), page_of(photo(850, 1100, 6))}), {});
    ADD_FAILURE() << "a document of photographs converted";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "the PDF holds no text (it may be a scanned image); there is nothing to convert");
  }
}

TEST_F(PdfOcr, PageBudgetLeavesTheRestUnread) {
  const GreyImage text = scanned(letter_page("Budget", {"Each page says the same."}));
  const std::string bytes = image_pdf({page_of(text), page_of(text), page_of(text)});
  pdf::PopplerDocument doc(bytes);
  pdf::OcrSettings settings;
  settings.max_pages = 2;
  pdf::ScannedPages scans(doc, settings);
  std::vector<pdf::RawPage> raw(3);
  scans.read(raw, {0, 1, 2});
  EXPECT_EQ(scans.read_count(), 2);
  EXPECT_EQ(scans.unread(), 1);
  EXPECT_FALSE(raw[0].glyphs.empty());
  EXPECT_FALSE(raw[1].glyphs.empty());
  EXPECT_TRUE(raw[2].glyphs.empty());
  // The document's time: used up before the first page, nothing is read.
  settings.max_pages = 1000;
  settings.max_time = std::chrono::seconds(0);
  pdf::ScannedPages late(doc, settings);
  std::vector<pdf::RawPage> again(3);
  late.read(again, {0, 1, 2});
  EXPECT_EQ(late.read_count(), 0);
  EXPECT_EQ(late.unread(), 3);
}

// Pages that are no text, or text of one kind only: each ends soon (a hang guard, not a
// measure of speed) and gives no table made of its specks or its bullets.
TEST_F(PdfOcr, NoiseSpecksAndBulletsMakeNoTable) {
  std::mt19937 rng(3);
  GreyImage noise{850, 1100, 100, std::vector<std::uint8_t>(850 * 1100)};
  for (std::uint8_t& v : noise.rows) v = static_cast<std::uint8_t>(rng() % 256);
  GreyImage specks{1700, 2200, 200, std::vector<std::uint8_t>(1700 * 2200, 255)};
  for (int i = 0; i < 5000; ++i) {
    const int x = static_cast<int>(rng() % 1698), y = static_cast<int>(rng() % 2198);
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) specks.rows[static_cast<std::size_t>(y + dy) * 1700 + x + dx] = 0;
  }
  test::PdfPage bullets;
  const char* fruit[] = {"Apples", "Pears", "Plums", "Cherries", "Grapes"};
  for (int i = 0; i < 36; ++i)
    bullets.texts.push_back({i % 3 == 2 ? 108.0f : 72.0f, 80 + 19.0f * static_cast<float>(i), 12,
                             fmt::format("\x95 {} {}", fruit[i % 5], i + 1)});
  const std::pair<const char*, GreyImage> cases[] = {
      {"noise", noise}, {"specks", specks}, {"bullets", scanned(bullets)}};
  for (const auto& [name, image] : cases) {
    const auto start = std::chrono::steady_clock::now();
    std::string md;
    try {
      md = readers::pdf_to_markdown(image_pdf({page_of(image)}), {});
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "the PDF holds no text (it may be a scanned image); there is nothing to convert")
          << name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << name;
    EXPECT_EQ(md.find("| --- |"), std::string::npos) << name << "\n" << md;
    if (std::string(name) == "bullets") {
      EXPECT_NE(md.find("- Apples 1\n- Pears 2\n  - Plums 3\n"), std::string::npos) << md;
    }
  }
}

// An engraving on a scanned page, its hatching drawn as one piece of ink: the engine reads
// marks and letters off it ("— —", "ILL ] 7"), none of which may come out, while the text
// around it, a caption below it and a large title above it stay.
TEST_F(PdfOcr, EngravingOnAScanGivesNoLinesOfItsOwn) {
  test::PdfPage page;
  page.texts.push_back({72, 80, 40, "The Globe", "F2"});
  const std::vector<std::string> lines = {"The balloon rose over the town at noon,",
                                          "and the crowd watched it drift to the east."};
  float y = 110;
  for (const std::string& l : lines) page.texts.push_back({72, y += 18, 12, l});
  page.texts.push_back({72, 700, 12, "A print of the ascent, sold in the streets."});
  GreyImage image = scanned(page);
  // A globe between the text and the caption, of bands of ornament: strokes, feet and bars
  // that look like letters to the engine, hung from wavy lines that join them all into one
  // piece (straight ones the engine takes out as rules).
  const int cx = 850, cy = 1300, rx = 520, ry = 420;
  for (int py = cy - ry; py < cy + ry; ++py)
    for (int px = cx - rx; px < cx + rx; ++px) {
      const float dx = static_cast<float>(px - cx) / rx, dy = static_cast<float>(py - cy) / ry;
      if (dx * dx + dy * dy > 1) continue;
      const int band = (py - cy + ry) / 60, row = (py - cy + ry) % 60, col = (px + band * 13) % 23;
      const float wave = 2.5f * std::sin(static_cast<float>(px) / 7),
                  sway = 2.5f * std::sin(static_cast<float>(py) / 7);
      const bool rule = std::abs(static_cast<float>(row) - 3 - wave) < 2 ||
                        std::abs(static_cast<float>((px - cx + rx) % 97) - 4 - sway) < 2;
      const bool stroke = col < 4 && row < 45;
      const bool foot = col < 12 && (band % 2 == 0 ? row >= 40 && row < 45 : row >= 6 && row < 11);
      const bool bar = band % 3 == 1 && row > 10 && row < 14 && col > 8 && col < 16;
      if (rule || stroke || foot || bar) image.rows[static_cast<std::size_t>(py) * image.width + px] = 20;
    }
  const std::string md = readers::pdf_to_markdown(image_pdf({page_of(image)}), {});
  for (const char* kept : {"The Globe", "rose over the town", "drift to the east", "sold in the streets"})
    EXPECT_NE(md.find(kept), std::string::npos) << kept << "\n" << md;
  const std::string known =
      "The Globe balloon rose over the town at noon, and crowd watched it drift to east. "
      "A print of ascent, sold in streets.";
  std::size_t junk = 0;
  for (std::size_t p = 0; p < md.size();) {
    const std::size_t e = std::min(md.find_first_of(" \n", p), md.size());
    std::string w = md.substr(p, e - p);
    std::erase_if(w, [](char c) { return c == '#' || c == '*'; });
    p = e + 1;
    if (w.empty()) continue;
    junk += known.find(w) == std::string::npos;
  }
  EXPECT_LE(junk, 1u) << md;  // a word of the text misread at most
  EXPECT_EQ(md.find("| --- |"), std::string::npos) << md;
}

// Each must end in bounded time and memory, with Markdown or the plain message.
TEST_F(PdfOcr, HostilePagesEndWithAResultOrAMessage) {
  const std::string zeros(64, '\0');
  std::vector<std::pair<std::string, ImagePage>> cases = {
      // 200 x 200 inches with a small image: drawn at about 31 dpi.
      {"huge page", {64, 64, std::string(64 * 64, '\x80'), 72 * 200, 72 * 200}},
      // A 30 000 x 30 000 image whose stream holds a few bytes.
      {"huge image, short stream", {30000, 30000, zeros}},
      // Bytes that are not the deflate data they claim to be.
      {"corrupt deflate", {800, 800, std::string(5000, 'x'), 612, 792, "FlateDecode"}},
      {"corrupt JPEG", {800, 800, "\xFF\xD8\xFF\xE0 not a jpeg at all", 612, 792, "DCTDecode"}},
  };
  for (auto& [name, page] : cases) {
    try {
      const std::string md = readers::pdf_to_markdown(image_pdf({page}), {});
      EXPECT_FALSE(md.empty()) << name;
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "the PDF holds no text (it may be a scanned image); there is nothing to convert")
          << name;
    }
  }
}

}  // namespace
}  // namespace vellumo
