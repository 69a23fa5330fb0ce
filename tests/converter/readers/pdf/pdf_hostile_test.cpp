// Hostile PDFs of the second red team: images the engine would decode whole (JBIG2, JPEG
// 2000) declaring more than a page can show or than their data holds, content given as such
// an image, pages of tens of thousands of annotations, letters stacked on one spot or
// scattered in tens of thousands of words, pages skipped by their budget and a page tree
// that loops. Each must end in bounded time, keep the page's text, and say what was left out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "converter/conversion_note.hpp"
#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pdf/pdf_reader.hpp"
#include "image_fixture.hpp"
#include "pdf_fixture.hpp"

namespace vellumo {
namespace {

using namespace test::coded;
using std::chrono::steady_clock;

// Each of these took the engine from 27 s to minutes before.
constexpr auto HANG_GUARD = std::chrono::seconds(20);

struct Outcome {
  std::string markdown, error;
  std::vector<std::string> notes;
  std::chrono::duration<double> took{};
  std::string notes_text() const { return testing::PrintToString(notes); }
};

Outcome convert(const std::function<std::string()>& run) {
  Outcome out;
  ConversionNotes notes;
  const auto start = steady_clock::now();
  try {
    out.markdown = run();
  } catch (const ConversionError& e) {
    out.error = e.what();
  }
  out.took = steady_clock::now() - start;
  out.notes = notes.take();
  return out;
}

Outcome convert_pdf(const std::string& pdf) {
  return convert([&] { return readers::pdf_to_markdown(pdf, {}); });
}

constexpr const char* TEXT = "The text of the page stays.";

// One page: its text (unless `with_text` is false), then `draw`; its resources take
// `resources` too, and objects 6 on are `more`. `contents` replaces the page's /Contents.
std::string page_with(const std::string& resources, const std::string& draw,
                      const std::vector<std::string>& more, bool with_text = true,
                      const std::string& contents = "4 0 R") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} /Resources << /Font << "
                  "/F1 5 0 R >> {} >> >>",
                  contents, resources),
      test::pdf_stream((with_text ? fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET\n", TEXT) : "") + draw),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  objects.insert(objects.end(), more.begin(), more.end());
  return test::pdf_from_objects(objects);
}

std::string image(const std::string& filter, int width, int height, const std::string& data) {
  return fmt::format(
      "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray /BitsPerComponent 1 "
      "/Filter {} /Length {} >>\nstream\n{}\nendstream",
      width, height, filter, data.size(), data);
}

// A content stream of one string of `letters` letters, run-length coded (a few MB).
std::string long_string_content(std::size_t letters) {
  auto literal = [](const std::string& bytes) { return static_cast<char>(bytes.size() - 1) + bytes; };
  std::string coded = literal("BT /F1 12 Tf 72 600 Td (");
  for (std::size_t n = 0; n < letters; n += 128)
    coded +=
        "\x81"
        "A";  // 128 times 'A'
  coded += literal(") Tj ET") + '\x80';
  return fmt::format("<< /Filter /RunLengthDecode /Length {} >>\nstream\n{}\nendstream", coded.size(), coded);
}

TEST(PdfHostile, CostlyImagesAreLeftOutAndThePageKeepsItsText) {
  const std::string small = page_info(100, 100) + generic_region(1, 100, 100) + end_of_file();
  const std::string giant = page_info(100000, 100000) + generic_region(1, 100000, 100000);
  const std::string bomb_content =
      fmt::format("<< /Filter /JBIG2Decode /Length {} >>\nstream\n{}\nendstream", giant.size(), giant);
  const struct {
    const char* name;
    std::string pdf;
    const char* note;  // "" when nothing is to be left out
  } cases[] = {
      {"a JBIG2 image a page can show",
       page_with("/XObject << /Im 6 0 R >>", "q 100 0 0 100 0 0 cm /Im Do Q",
                 {image("/JBIG2Decode", 100, 100, small)}),
       ""},
      {"a JBIG2 region ten million pixels high",
       page_with("/XObject << /Im 6 0 R >>", "q 100 0 0 100 0 0 cm /Im Do Q",
                 {image("/JBIG2Decode", 100, 100, page_info(100, 100) + generic_region(1, 100, 10'000'000))}),
       "an image was left out: its JBIG2 data declares 1000000000 pixels, more than the page can show"},
      {"JBIG2 symbols more than their bytes",
       page_with("/XObject << /Im 6 0 R >>", "q 100 0 0 100 0 0 cm /Im Do Q",
                 {image("/JBIG2Decode", 100, 100, page_info(100, 100) + symbol_dictionary(1, 50000, 20))}),
       "its JBIG2 data is damaged (a symbol dictionary of 50000 symbols in 20 bytes)"},
      {"a JBIG2 image declared 60000 pixels square",
       page_with("/XObject << /Im 6 0 R >>", "q 100 0 0 100 0 0 cm /Im Do Q",
                 {image("/JBIG2Decode", 60000, 60000, small)}),
       "it is a JBIG2 image of 60000 x 60000 pixels"},
      {"a JPEG 2000 image of ten thousand million pixels",
       page_with("/XObject << /Im 6 0 R >>", "q 100 0 0 100 0 0 cm /Im Do Q",
                 {image("/JPXDecode", 100, 100, jpx_start(100000, 100000, 1000))}),
       "its JPEG 2000 data declares 10000000000 pixels"},
      // pdf.js's bomb_giant: content streams coded as JBIG2 pages of 100 000 x 100 000.
      {"content coded as a JBIG2 page", page_with("", "", {bomb_content}, true, "[4 0 R 6 0 R]"),
       "a content stream was left out: it is given as image data (JBIG2Decode)"},
      {"a JBIG2 page of 100 000 x 100 000 drawn inline",
       page_with("", "", {test::pdf_stream("BI /W 100 /H 100 /IM true /F /JBIG2Decode ID " + giant + " EI")},
                 true, "[4 0 R 6 0 R]"),
       "a content stream was left out: it draws an image inline in JBIG2Decode, which is decoded whole"},
      // One operator runs to its end before the budget is looked at again: 300 MB took 14 s.
      {"content of one string of 135 million letters",
       page_with("", "", {long_string_content(135'000'000)}, true, "[4 0 R 6 0 R]"),
       "a content stream was left out: it holds more than 128 MB"},
      {"a form coded as a JPEG",
       page_with(
           "/XObject << /Fm 6 0 R >>", "/Fm Do",
           {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /DCTDecode /Length 1 >>\nstream\nx\n"
            "endstream"}),
       "a form was left out: it is given as image data (DCTDecode)"},
  };
  for (const auto& c : cases) {
    const Outcome got = convert_pdf(c.pdf);
    EXPECT_EQ(got.error, "") << c.name;
    EXPECT_THAT(got.markdown, testing::HasSubstr(TEXT)) << c.name;
    EXPECT_LT(got.took, HANG_GUARD) << c.name;
    if (*c.note)
      EXPECT_THAT(got.notes, testing::ElementsAre(testing::AllOf(testing::StartsWith("PDF page 1: "),
                                                                 testing::HasSubstr(c.note))))
          << c.name;
    else
      EXPECT_THAT(got.notes, testing::IsEmpty()) << c.name;
  }
}

// Found by the fuzzer: content 5 is harmless, but the entry of object 6 points at nothing,
// and the table the engine rebuilds on meeting it finds a later object 5, a JBIG2 page of
// 100 000 x 100 000 given as content.
TEST(PdfHostile, ContentFoundWhenTheTableOfObjectsIsRebuiltIsJudgedToo) {
  const std::string giant = page_info(100000, 100000) + generic_region(1, 100000, 100000);
  std::string pdf = test::pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R 6 0 R] /Resources << "
       "/Font << "
       "/F1 7 0 R >> >> >>",
       test::pdf_stream(fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET", TEXT)),
       test::pdf_stream("% nothing"), test::pdf_stream("% nothing either"),
       fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n5 0 obj\n<< /Filter "
                   "/JBIG2Decode /Length {} >>\nstream\n{}\nendstream",
                   giant.size(), giant)});
  const std::size_t entries = pdf.rfind("xref\n0 8\n");
  ASSERT_NE(entries, std::string::npos);
  pdf.replace(entries + 9 + 6 * 20, 10, "0000000003");  // object 6: into the file's header
  const Outcome got = convert_pdf(pdf);
  EXPECT_THAT(got.markdown, testing::StartsWith(TEXT)) << got.error;
  EXPECT_THAT(got.notes, testing::Contains(testing::HasSubstr("it is given as image data (JBIG2Decode)")));
  EXPECT_LT(got.took, HANG_GUARD);
}

TEST(PdfHostile, ADocumentOfNothingButWhatWasLeftOutSaysSo) {
  const std::string tall =
      image("/JBIG2Decode", 100, 100, page_info(100, 100) + generic_region(1, 100, 10'000'000));
  const Outcome got =
      convert_pdf(page_with("/XObject << /Im 6 0 R >>", "q 612 0 0 792 0 0 cm /Im Do Q", {tall}, false));
  EXPECT_THAT(got.error,
              testing::StartsWith("no text could be read from the PDF: on page 1 an image was left out: "
                                  "its JBIG2 data declares 1000000000 pixels"));
  EXPECT_LT(got.took, HANG_GUARD);
  // The fuzzed files of the red team, a few bytes from pdf.js's JBIG2 tests.
  const struct {
    const char* file;
    const char* error;
  } files[] = {
      {"jbig2-many-symbols.pdf", "its JBIG2 data is damaged (a symbol dictionary of 18439 symbols"},
      {"jbig2-backwards-table.pdf", "its JBIG2 data is damaged (a code table whose range runs backwards"},
      {"jbig2-tall-region.pdf", "its JBIG2 data declares 4889997168 pixels"},
  };
  for (const auto& f : files) {
    const std::string path = std::string(VELLUMO_SOURCE_DIR) + "/tests/fixtures/pdf/" + f.file;
    const Outcome got_file = convert([&] { return readers::read_pdf(path, {}); });
    EXPECT_THAT(got_file.error,
                testing::AllOf(testing::StartsWith("no text could be read from the PDF: on page 1 "),
                               testing::HasSubstr(f.error)))
        << f.file;
    EXPECT_LT(got_file.took, HANG_GUARD) << f.file;
  }
}

TEST(PdfHostile, APageSkippedByItsBudgetIsNamedWhenNothingElseIsLeft) {
  const Outcome got = convert_pdf(test::pages_with_a_bomb(1, 0));
  EXPECT_THAT(got.error,
              testing::StartsWith(
                  "no text could be read from the PDF: page 1 was skipped: drawing it took more than"));
  EXPECT_THAT(got.notes,
              testing::ElementsAre(testing::StartsWith("PDF page 1 skipped: drawing it took more than")));
}

TEST(PdfHostile, TwentyThousandAnnotationsLeaveThePageItsText) {
  const struct {
    const char* name;
    std::function<void(test::PdfPage&, int)> add;
  } kinds[] = {
      {"links",
       [](test::PdfPage& p, int i) {
         p.links.push_back({float(i % 100) * 5, 720 + float(i / 100) * 0.2f, float(i % 100) * 5 + 4, 721,
                            fmt::format("https://example.com/{}", i)});
       }},
      {"notes",
       [](test::PdfPage& p, int i) {
         p.fields.push_back(
             {float(i % 100) * 5, 750, float(i % 100) * 5 + 4, 752, "FreeText", fmt::format("n{}", i)});
       }},
      {"form fields",
       [](test::PdfPage& p, int i) {
         p.fields.push_back(
             {float(i % 100) * 5, 760, float(i % 100) * 5 + 4, 762, "Tx", fmt::format("v{}", i)});
       }},
  };
  for (const auto& kind : kinds) {
    test::PdfPage page;
    page.texts.push_back({72, 100, 12, TEXT});
    for (int i = 0; i < 20000; ++i) kind.add(page, i);
    const Outcome got = convert_pdf(test::make_pdf({page}));
    EXPECT_THAT(got.markdown, testing::StartsWith(TEXT)) << kind.name << ": " << got.error;
    EXPECT_THAT(got.notes,
                testing::Contains("PDF: 1 page(s) had more than 2000 annotations; only the first 2000 "
                                  "were read"))
        << kind.name;
    EXPECT_LT(got.took, HANG_GUARD) << kind.name;
  }
}

TEST(PdfHostile, APageTreeThatLoopsIsNamedDamaged) {
  const std::string loop_only = test::pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
  EXPECT_EQ(convert_pdf(loop_only).error,
            "no text could be read from the PDF: the page tree is damaged (1 of 1 pages could not be found)");
  // A page beside the loop keeps its text.
  const std::string with_page = test::pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 "
       "R "
       ">> >> >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
       test::pdf_stream(fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET", TEXT)),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const Outcome got = convert_pdf(with_page);
  EXPECT_EQ(got.markdown, std::string(TEXT) + "\n");
  EXPECT_THAT(got.notes,
              testing::ElementsAre("PDF: the page tree is damaged: 1 of 2 pages could not be found"));
}

TEST(PdfHostile, StackedAndScatteredLettersEndInTime) {
  // 200 000 one-letter text objects 0.01 pt apart: the engine's line building took minutes.
  std::string stacked;
  for (int i = 0; i < 200000; ++i)
    stacked += fmt::format("BT /F1 10 Tf {:.2f} 400 Td ({}) Tj ET\n", 72 + i * 0.01, char('a' + i % 26));
  const Outcome piled = convert_pdf(page_with("", stacked, {}));
  EXPECT_THAT(piled.markdown, testing::StartsWith(TEXT));
  EXPECT_LT(piled.took, HANG_GUARD);
  // 250 x 250 cells on one large page, each standing apart: the engine's layout pairs
  // their blocks (22 500 took it 10 s). Every cell stays, each row in order.
  std::string grid;
  for (int row = 0; row < 250; ++row)
    for (int col = 0; col < 250; ++col)
      grid += fmt::format("BT /F1 8 Tf {} {} Td ({}x{}) Tj ET\n", 10 + col * 34, 3300 - row * 13, row, col);
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8600 3320] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
      "R "
      ">> >> >>",
      test::pdf_stream(grid), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const Outcome scattered = convert_pdf(test::pdf_from_objects(objects));
  EXPECT_LT(scattered.took, HANG_GUARD);
  EXPECT_THAT(scattered.markdown, testing::HasSubstr("249x249"));
  EXPECT_THAT(scattered.markdown, testing::HasSubstr("7x0 7x1 7x2"));
}

}  // namespace
}  // namespace vellumo
