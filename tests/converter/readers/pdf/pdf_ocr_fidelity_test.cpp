// Scanned PDFs, measured: Markdown of our own becomes PDF (pandoc to DOCX, LibreOffice),
// pdftoppm renders it at 300 and 200 dpi, the images get the faults of real scans
// (a slight turn, speckle noise, a grey background, a page scanned sideways), img2pdf
// wraps them as image-only PDFs, and the reader's OCR output is compared with the
// original as a CommonMark/GFM parser sees both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include <fmt/format.h>
#include <leptonica/allheaders.h>

#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pdf/ocr.hpp"
#include "fidelity_score.hpp"
#include "scan_documents.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

using test::fidelity::Scores;

std::string prose(std::mt19937& rng, int sentences) {
  static const std::vector<std::string> words = {
      "the",      "river",  "valley",  "morning", "walkers", "village", "garden",  "season",    "weather",
      "bridge",   "market", "harbour", "evening", "country", "people",  "stories", "windows",   "letters",
      "summer",   "winter", "station", "history", "library", "kitchen", "meadow",  "forest",    "coast",
      "mountain", "record", "journey", "lantern", "orchard", "quietly", "slowly",  "carefully", "often",
      "always",   "never",  "between", "behind",  "before",  "after",   "under",   "around",    "across"};
  std::string out;
  for (int s = 0; s < sentences; ++s) {
    const int n = 9 + static_cast<int>(rng() % 8);
    std::string sentence;
    for (int i = 0; i < n; ++i) sentence += (i ? " " : "") + words[rng() % words.size()];
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    out += (s ? " " : "") + sentence + ".";
  }
  return out;
}

// Two pages in English: headings of two sizes, paragraphs, a bulleted list.
std::string english_md() {
  std::mt19937 rng(19);
  std::string md = "# Notes from the Valley Survey\n\n";
  for (int c = 1; c <= 3; ++c) {
    md += fmt::format("## Part {} of the walk\n\n", c);
    for (int p = 0; p < 3; ++p) md += prose(rng, 4) + "\n\n";
    if (c == 2)
      md += "- Bring a map of the coast\n- Leave the gate closed\n- Write down every bird you see\n\n";
  }
  return md;
}

std::string german_md() {
  return "# Bericht über die Wanderung\n\n"
         "Die Gruppe traf sich früh am Morgen an der alten Brücke über dem Fluss. Es war kühl, und "
         "über den Wiesen lag noch Nebel. Nach einer kurzen Begrüßung gingen wir gemeinsam in "
         "Richtung des Waldes, wo die Vögel schon sangen.\n\n"
         "Am Mittag erreichten wir das Dorf. Dort gab es Brot, Käse und Äpfel aus dem eigenen "
         "Garten der Wirtin. Die Kinder zählten die Störche auf den Dächern und schrieben ihre "
         "Beobachtungen sorgfältig in ein kleines Heft.\n\n"
         "## Ergebnisse\n\n"
         "Insgesamt sahen wir dreiundzwanzig verschiedene Arten. Besonders schön waren die "
         "Eisvögel am Ufer des Sees. Im nächsten Frühjahr möchten wir die Wanderung wiederholen "
         "und dabei längere Pausen einplanen.\n";
}

struct PixRelease {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixRelease>;

// The faults of a real scan, on one page image: `turn` degrees of skew, speckles, a
// grey paper, a page fed sideways.
void degrade(const std::string& path, float turn, bool sideways, unsigned seed) {
  PixPtr pix(pixRead(path.c_str()));
  ASSERT_TRUE(pix);
  int xres = 0, yres = 0;
  pixGetResolution(pix.get(), &xres, &yres);
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  PixPtr turned(pixRotate(grey.get(), turn * 3.14159265f / 180, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
  std::mt19937 rng(seed);
  const int w = pixGetWidth(turned.get()), h = pixGetHeight(turned.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      l_uint32 v = 0;
      pixGetPixel(turned.get(), x, y, &v);
      int g = 40 + static_cast<int>(v) * 175 / 255;  // grey paper, ink not quite black
      g += static_cast<int>(rng() % 31) - 15;        // sensor noise
      if (rng() % 4000 == 0) g = 30;                 // dust
      pixSetPixel(turned.get(), x, y, static_cast<l_uint32>(std::clamp(g, 0, 255)));
    }
  PixPtr out(sideways ? pixRotateOrth(turned.get(), 1) : pixClone(turned.get()));
  pixSetResolution(out.get(), xres, yres);
  ASSERT_EQ(pixWrite(path.c_str(), out.get(), IFF_PNG), 0);
}

class PdfOcrFidelity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* p : {"soffice", "pandoc", "pdftoppm", "img2pdf"})
      if (!test::have_program(p)) return;
    if (!test::have_cmark_gfm() || !pdf::ocr_available()) return;
    dir = new test::TempDir;
    test::write_file(dir->path / "english.md", english_md());
    test::write_file(dir->path / "german.md", german_md());
    const std::string d = dir->str();
    const std::string make = fmt::format(
        "cd '{0}' && pandoc english.md -o english.docx && pandoc german.md -o german.docx && "
        "soffice -env:UserInstallation=file://{0}/lo --headless --convert-to pdf english.docx german.docx "
        ">/dev/null 2>&1 && pdftoppm -r 300 -gray -png english.pdf clean && "
        "pdftoppm -r 300 -gray -png german.pdf german && pdftoppm -r 200 -gray -png english.pdf worn && "
        "img2pdf clean-*.png -o english-scan.pdf && img2pdf german-*.png -o german-scan.pdf",
        d);
    if (std::system(make.c_str()) != 0) return;
    // Page 1 turned a little the one way, page 2 the other way and fed sideways.
    degrade(dir->file("worn-1.png"), 1.2f, false, 1);
    degrade(dir->file("worn-2.png"), -0.8f, true, 2);
    ready = std::system(fmt::format("cd '{}' && img2pdf worn-*.png -o worn-scan.pdf", d).c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!ready)
      GTEST_SKIP() << "needs soffice, pandoc, pdftoppm, img2pdf, cmark-gfm and Tesseract's English data";
  }
  static std::string ours(const std::string& name) { return readers::read_pdf(dir->file(name + ".pdf"), {}); }
  static std::string original(const std::string& name) { return test::read_file(dir->path / (name + ".md")); }
  static void report(const std::string& name, const Scores& s) {
    std::cout << fmt::format(
        "[fidelity] {}: tokens F1 {:.4f}, in order {:.4f}, headings F1 {:.3f}, list items F1 {:.3f}\n", name,
        s.tokens, s.order, s.headings, s.items);
  }
  static inline test::TempDir* dir = nullptr;
  static inline bool ready = false;
};

TEST_F(PdfOcrFidelity, CleanScanAt300Dpi) {
  const std::string md = ours("english-scan");
  const Scores s = test::fidelity::score(original("english"), md);
  report("scan 300 dpi", s);
  EXPECT_GE(s.tokens, 0.98);
  EXPECT_GE(s.order, 0.95);
  EXPECT_GE(s.headings, 0.9) << md;
  EXPECT_GE(s.items, 0.9) << md;
}

TEST_F(PdfOcrFidelity, WornScanAt200DpiTurnedNoisyGreyAndSideways) {
  const std::string md = ours("worn-scan");
  const Scores s = test::fidelity::score(original("english"), md);
  report("worn scan 200 dpi", s);
  EXPECT_GE(s.tokens, 0.93);
  EXPECT_GE(s.order, 0.9);
  EXPECT_GE(s.headings, 0.7) << md;
}

TEST_F(PdfOcrFidelity, GermanScanKeepsItsLetters) {
  const std::string md = ours("german-scan");
  const Scores s = test::fidelity::score(original("german"), md);
  report("German scan 300 dpi", s);
  EXPECT_GE(s.tokens, 0.95);
  for (const char* word : {"über", "Begrüßung", "Käse", "Äpfel", "sorgfältig", "nächsten"})
    EXPECT_NE(md.find(word), std::string::npos) << word << "\n" << md;
}

// The structure of scanned documents: lists, a table before a list, numbered headings four
// levels deep, right-to-left text with a list and a table, a program listing. Each is
// scanned clean at 300 dpi and worn at 200 dpi (grey, noisy, turned a little, every
// second document's last page fed sideways).
class PdfOcrStructure : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    for (const char* p : {"soffice", "pandoc", "pdftoppm", "img2pdf"})
      if (!test::have_program(p)) return;
    if (!test::have_cmark_gfm() || !pdf::ocr_available()) return;
    dir = new test::TempDir;
    const std::string d = dir->str();
    std::string docx, sources;
    for (const test::ScanDocument& doc : test::scan_documents()) {
      test::write_file(dir->path / (doc.name + ".md"), doc.md);
      if (doc.fodt.empty()) {
        docx += fmt::format(" && pandoc {0}.md -o {0}.docx", doc.name);
        sources += " " + doc.name + ".docx";
      } else {
        test::write_file(dir->path / (doc.name + ".fodt"), doc.fodt);
        sources += " " + doc.name + ".fodt";
      }
    }
    if (std::system(fmt::format("cd '{0}'{1} && soffice -env:UserInstallation=file://{0}/lo --headless "
                                "--convert-to pdf{2} >/dev/null 2>&1",
                                d, docx, sources)
                        .c_str()) != 0)
      return;
    const std::vector<test::ScanDocument> docs = test::scan_documents();
    for (std::size_t k = 0; k < docs.size(); ++k) {
      const std::string& n = docs[k].name;
      if (std::system(
              fmt::format("cd '{0}' && pdftoppm -r 300 -gray -png {1}.pdf {1}-clean && pdftoppm -r 200 "
                          "-gray -png {1}.pdf {1}-worn && img2pdf {1}-clean-*.png -o {1}-clean.pdf",
                          d, n)
                  .c_str()) != 0)
        return;
      std::vector<std::string> pages;
      for (const auto& e : std::filesystem::directory_iterator(dir->path))
        if (e.path().filename().string().starts_with(n + "-worn-")) pages.push_back(e.path().string());
      std::sort(pages.begin(), pages.end());
      for (std::size_t i = 0; i < pages.size(); ++i)
        degrade(pages[i], i % 2 ? -0.8f : 1.2f, k % 2 == 0 && i + 1 == pages.size(),
                static_cast<unsigned>(k * 7 + i));
      if (std::system(fmt::format("cd '{0}' && img2pdf {1}-worn-*.png -o {1}-worn.pdf", d, n).c_str()) != 0)
        return;
    }
    ready = true;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (!ready)
      GTEST_SKIP() << "needs soffice, pandoc, pdftoppm, img2pdf, cmark-gfm and Tesseract's English data";
  }
  static inline test::TempDir* dir = nullptr;
  static inline bool ready = false;
};

// The lines of the fenced block in `md` that are lines of the block in `want` as they are.
double listing_kept(const std::string& want, const std::string& md) {
  auto fence = [](const std::string& text) {
    const std::size_t open = text.find("```\n");
    if (open == std::string::npos) return std::string();
    return text.substr(open + 4, text.find("\n```", open + 4) - open - 4) + "\n";
  };
  const std::string listing = fence(want), fenced = fence(md);
  std::size_t lines = 0, kept = 0;
  for (std::size_t p = 0, e = 0; p < listing.size(); p = e + 1) {
    e = std::min(listing.find('\n', p), listing.size());
    const std::string line = listing.substr(p, e - p);
    if (line.empty()) continue;
    ++lines;
    kept += fenced.find(line + "\n") != std::string::npos;
  }
  return lines ? static_cast<double>(kept) / static_cast<double>(lines) : 1;
}

TEST_P(PdfOcrStructure, CleanAndWornScansKeepTheStructure) {
  const std::string name = GetParam();
  const std::string want = test::read_file(dir->path / (name + ".md"));
  const bool has_table = want.find("|---") != std::string::npos;
  Scores clean{};
  for (const std::string kind : {"clean", "worn"}) {
    const std::string md = readers::read_pdf(dir->file(name + "-" + kind + ".pdf"), {});
    const Scores s = test::fidelity::score(want, md);
    std::cout << fmt::format(
        "[fidelity] {} scan, {}: tokens F1 {:.4f}, in order {:.4f}, headings F1 {:.3f}, list items F1 "
        "{:.3f}, "
        "table cells F1 {:.3f}\n",
        kind, name, s.tokens, s.order, s.headings, s.items, s.cells);
    // No table made of lists, headings or a listing.
    if (!has_table) {
      EXPECT_EQ(md.find("| --- |"), std::string::npos) << kind << "\n" << md;
    }
    if (kind == "clean") {
      // A listing in one fence, line for line with its indentation.
      if (want.find("```") != std::string::npos) {
        std::size_t fences = 0;
        for (std::size_t p = 0; (p = md.find("```", p)) != std::string::npos; p += 3) ++fences;
        EXPECT_EQ(fences, 2u) << md;
        EXPECT_GE(listing_kept(want, md), 0.9) << md;
      }
      clean = s;
      EXPECT_GE(s.tokens, 0.95) << md;
      EXPECT_GE(s.order, 0.9) << md;
      EXPECT_GE(s.headings, 0.9) << md;
      EXPECT_GE(s.items, 0.9) << md;
      EXPECT_GE(s.cells, 0.9) << md;  // 1 where there is no table to find and none is made
      continue;
    }
    EXPECT_GE(s.tokens, 0.95) << md;
    EXPECT_GE(s.headings, clean.headings - 0.1) << md;
    EXPECT_GE(s.items, clean.items - 0.1) << md;
    EXPECT_GE(s.cells, clean.cells - 0.1) << md;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, PdfOcrStructure,
                         ::testing::Values("lists", "recipe", "headings", "code", "rtl"));

}  // namespace
}  // namespace vellumo
