// Footnotes, formulas and the choice of main content on small pages, and bad input for
// each: bounded time and memory whatever the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/markdown_writer.hpp"
#include "converter/readers/html/html_reader.hpp"
#include "converter/readers/html/mathml.hpp"
#include "converter/readers/html/parse.hpp"

namespace vellumo {
namespace {

std::string md(const std::string& html) { return readers::html_to_markdown(html, {}); }

struct Case {
  const char* name;
  std::string html;
  std::string markdown;
};

class HtmlNotes : public ::testing::TestWithParam<Case> {};
TEST_P(HtmlNotes, BecomeFootnotes) { EXPECT_EQ(md(GetParam().html), GetParam().markdown); }

INSTANTIATE_TEST_SUITE_P(
    Patterns, HtmlNotes,
    ::testing::Values(
        Case{"PandocsEndnotes",
             "<p>In 1821.<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" "
             "role=\"doc-noteref\"><sup>1</sup></a>"
             "</p><section class=\"footnotes\" role=\"doc-endnotes\"><hr /><ol><li id=\"fn1\" "
             "role=\"doc-endnote\">"
             "<p>The note.<a href=\"#fnref1\" class=\"footnote-back\" "
             "role=\"doc-backlink\">\u21A9\uFE0E</a></p>"
             "</li></ol></section>",
             "In 1821.[^1]\n\n[^1]: The note.\n"},
        Case{"EpubAsides",
             "<p>Text<a epub:type=\"noteref\" href=\"#n1\">1</a>. More<a epub:type=\"noteref\" "
             "href=\"#n2\">2</a>.</p>"
             "<aside epub:type=\"footnote\" id=\"n1\"><p>Note one.</p></aside><aside epub:type=\"footnote\" "
             "id=\"n2\"><p>Note <em>two</em>.</p></aside>",
             "Text[^1]. More[^2].\n\n[^1]: Note one.\n\n[^2]: Note *two*.\n"},
        // A wiki's references: the same note twice, back-links "^ a b" dropped.
        Case{
            "WikiReferences",
            "<p>Bridges<sup id=\"cite_ref-1\" class=\"reference\"><a href=\"#cite_note-1\">[1]</a></sup> and "
            "rivers.<sup id=\"cite_ref-2\" class=\"reference\"><a href=\"#cite_note-2\">[2]</a></sup><sup "
            "class=\"reference\"><a href=\"#cite_note-1\">[1]</a></sup></p><div class=\"reflist\"><ol "
            "class=\"references\"><li id=\"cite_note-1\"><span class=\"mw-cite-backlink\">^ <a "
            "href=\"#cite_ref-1\"><sup><i><b>a</b></i></sup></a> <a "
            "href=\"#cite_ref-1b\"><sup><i><b>b</b></i>"
            "</sup></a></span> <span class=\"reference-text\">Smith, <i>Bridges</i>, 1990.</span></li><li "
            "id=\"cite_note-2\"><span class=\"mw-cite-backlink\"><b><a href=\"#cite_ref-2\">^</a></b></span> "
            "<span class=\"reference-text\">Jones 2001.</span></li></ol></div>",
            "Bridges[^1] and rivers.[^2][^1]\n\n[^1]: Smith, *Bridges*, 1990.\n\n[^2]: Jones 2001.\n"},
        // Recognised by its links alone: the note links back to its reference. A
        // reference to nothing stays the link it was.
        Case{"PlainNoteListWithBackLinks",
             "<p>A claim<a href=\"#n1\" id=\"r1\">[1]</a> and a dead one<a "
             "href=\"#gone\"><sup>3</sup></a>.</p>"
             "<p id=\"n1\"><a href=\"#r1\">[1]</a> First source.</p><p id=\"n3\">Not a note.</p>",
             "A claim[^1] and a dead one[<sup>3</sup>](#gone).\n\nNot a note.\n\n[^1]: First source.\n"},
        // Numbered in the order the notes stand; a note nobody points at stays text; a
        // note that refers to itself is still one note.
        Case{
            "OrderUnreferencedAndSelfReference",
            "<p>B first<a href=\"#b\" class=\"footnote-ref\"><sup>1</sup></a>, then A<a href=\"#a\" "
            "class=\"footnote-ref\"><sup>2</sup></a>.</p><div class=\"footnotes\"><ol><li id=\"a\"><p>Note A "
            "<a href=\"#a\"><sup>1</sup></a> again.</p></li><li id=\"b\"><p>Note B. <a href=\"#fnref-b\" "
            "class=\"footnote-back\">\u21A9</a></p></li><li id=\"c\"><p>Nobody points "
            "here.</p></li></ol></div>",
            "B first[^2], then A[^1].\n\nNobody points here.\n\n[^1]: Note A [^1] again.\n\n[^2]: Note B.\n"},
        // Links that merely look like references stay links when their target is no note.
        Case{"ShortLinksToHeadingsStay",
             "<p>See <a href=\"#s2\"><sup>2</sup></a>.</p><h2 id=\"s2\">Two</h2><p>Text.</p>",
             "See [<sup>2</sup>](#s2).\n\n## Two\n\nText.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class HtmlMath : public ::testing::TestWithParam<Case> {};
TEST_P(HtmlMath, BecomesLatex) {
  EXPECT_EQ(md("<p><math>" + GetParam().html + "</math></p>"), GetParam().markdown);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, HtmlMath,
    ::testing::Values(
        Case{"Fraction", "<mfrac><mi>a</mi><mrow><mi>b</mi><mo>+</mo><mn>1</mn></mrow></mfrac>",
             "$\\frac{a}{b+1}$\n"},
        Case{"Roots", "<msqrt><mi>x</mi></msqrt><mo>,</mo><mroot><mi>y</mi><mn>3</mn></mroot>",
             "$\\sqrt{x},\\sqrt[3]{y}$\n"},
        Case{"Scripts",
             "<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup><mo>+</mo><msub><mi>α</mi><mn>0</mn></msub>",
             "$x_{i}^{2}+\\alpha_{0}$\n"},
        Case{"BigOperatorAndLimit",
             "<munderover><mo>∑</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover><mi>i</"
             "mi>"
             "<mo>,</mo><munder><mo>lim</mo><mrow><mi>n</mi><mo>→</mo><mi>∞</mi></mrow></munder>",
             "$\\sum_{i=1}^{n}i,\\lim_{n\\rightarrow\\infty}$\n"},
        Case{
            "Accents",
            "<mover><mi>v</mi><mo>→</mo></mover><mo>≤</mo><mover accent=\"true\"><mi>x</mi><mo>^</mo></mover>"
            "<mover><mi>z</mi><mo>¯</mo></mover><mover><mrow><mi>a</mi></mrow><mo>⏞</mo></mover>",
            "$\\vec{v}\\leq\\hat{x}\\overline{z}\\overbrace{a}$\n"},
        Case{"MatrixInFences",
             "<mrow><mo>(</mo><mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr><mtr><mtd><mi>c</"
             "mi></mtd>"
             "<mtd><mi>d</mi></mtd></mtr></mtable><mo>)</mo></mrow>",
             "$\\begin{pmatrix}a & b \\\\ c & d\\end{pmatrix}$\n"},
        Case{"Cases",
             "<mrow><mo>{</mo><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mtext>if </mtext><mi>x</mi></mtd>"
             "</mtr></mtable></mrow>",
             "$\\begin{cases}1 & \\text{if }x\\end{cases}$\n"},
        Case{"Fenced",
             "<mfenced><mi>a</mi><mi>b</mi></mfenced><mfenced open=\"[\" close=\"]\"><mi>x</mi></mfenced>",
             "$(a,b)[x]$\n"},
        Case{"SeparateFencesStayApart",
             "<mrow><mo>(</mo><mi>a</mi><mo>)</mo><mo>+</mo><mo>(</mo><mi>b</mi><mo>)</mo></mrow>",
             "$(a)+(b)$\n"},
        Case{"FunctionsStylesTextSpace",
             "<mi>sin</mi><mo>&#x2061;</mo><mi>θ</mi><mo>&#x2062;</mo><mi mathvariant=\"bold\">v</mi>"
             "<mi mathvariant=\"double-struck\">R</mi><mspace width=\"1em\"/><mtext>if x</mtext>",
             "$\\sin\\theta\\mathbf{v}\\mathbb{R}\\quad\\text{if x}$\n"},
        Case{"Binomial",
             "<mrow><mo>(</mo><mfrac linethickness=\"0\"><mi>n</mi><mi>k</mi></mfrac><mo>)</mo></mrow>",
             "$\\binom{n}{k}$\n"},
        Case{"Multiscripts",
             "<mmultiscripts><mi>X</mi><mi>b</mi><mi>a</mi><mprescripts/><mi>d</mi><mi>c</mi>"
             "</mmultiscripts><mo>%</mo>",
             "${}_{d}^{c}X_{b}^{a}\\%$\n"},
        // The author's TeX wins over the presentation.
        Case{"Annotation",
             "<semantics><mi>x</mi><annotation encoding=\"application/x-tex\">\\chi</annotation></semantics>",
             "$\\chi$\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlMathForms, DisplayAltTextAndPrefixedElements) {
  EXPECT_EQ(md("<p>So <math display=\"block\"><mi>x</mi></math> holds.</p>"), "So $$x$$ holds.\n");
  EXPECT_EQ(md("<p><math alttext=\"\\frac{1}{2}\"><mi>ignored</mi></math></p>"), "$\\frac{1}{2}$\n");
  EXPECT_EQ(
      md("<p><m:math xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><m:msup><m:mi>e</m:mi><m:mi>x</m:mi>"
         "</m:msup></m:math></p>"),
      "$e^{x}$\n");
  // Empty formulas leave nothing behind; a formula in code stays in the code.
  EXPECT_EQ(md("<p>a<math><mrow></mrow></math>b</p>"), "ab\n");
  EXPECT_EQ(md("<pre><math><mi>y</mi></math></pre>"), "```\n$y$\n```\n");
}

TEST(HtmlMainContent, NonArticlesKeepTheirBodyAndSkipLinksGo) {
  // A table page with a "sidebar" is no article: all of it stays.
  const std::string table =
      "<div class=\"sidebar\"><a href=\"/a\">A</a></div><table><tr><th>k</th><th>v</th></tr>"
      "<tr><td>1</td><td>2</td></tr></table>";
  EXPECT_EQ(md(table), "[A](/a)\n\n| k | v |\n| --- | --- |\n| 1 | 2 |\n");
  std::string prose;
  for (int i = 0; i < 6; ++i)
    prose += "<p>This paragraph is long enough to count, with commas, clauses, and a point of its own.</p>";
  const std::string page =
      "<body><a href=\"#main\">Skip to content</a><div class=\"menu\"><ul><li><a href=\"/\">"
      "Home</a></li><li><a href=\"/x\">X</a></li><li><a href=\"/y\">Y</a></li></ul></div>"
      "<div id=\"main\"><h1>Title</h1>" +
      prose +
      "<div class=\"share-bar\"><a href=\"/s\">Share</a></div></div>"
      "<div class=\"comments\"><p>A comment that is long enough to vote, surely.</p></div>"
      "</body>";
  const std::string out = md(page);
  EXPECT_TRUE(out.starts_with("# Title\n\nThis paragraph")) << out;
  for (const char* gone : {"Skip", "Home", "Share", "comment"})
    EXPECT_EQ(out.find(gone), std::string::npos) << out;
}

TEST(HtmlMainContent, AnArticleOpenedInAModalLayerIsKept) {
  // A news page that shows the story in a "modal" over its stream of teasers: the teasers
  // outweigh the story, which the layer's name alone must not throw away. Inside the
  // story a figure "widget" keeps its caption and a list of links under the story's own
  // heading stays; a real pop-up beside it (a newsletter) still goes.
  std::string stream = "<ul class=\"stream\">";
  for (int i = 0; i < 14; ++i)
    stream += "<li><a href=\"/t" + std::to_string(i) + "\">Teaser " + std::to_string(i) +
              "</a><p>A teaser summary, short enough, that stands beside many others here.</p></li>";
  stream += "</ul>";
  std::string story;
  for (int i = 0; i < 6; ++i)
    story += "<p>The story goes on, sentence by sentence, with commas, clauses, and details of part " +
             std::to_string(i) + ".</p>";
  const std::string page =
      "<body>" + stream +
      "<div class=\"render-target modal-open\" role=\"dialog\"><div class=\"story-canvas\">"
      "<h1>The story</h1>" +
      story +
      "<div class=\"embed-widget-wrapper\"><img src=\"p.jpg\" alt=\"\"><div>A caption that "
      "tells what the picture shows.</div></div>"
      "<h2>Tools used</h2><ul><li><a href=\"/a\">Alpha</a></li><li><a href=\"/b\">Beta</a></li>"
      "<li><a href=\"/c\">Gamma</a></li></ul>" +
      story +
      "</div></div><div class=\"newsletter-modal\"><p>Subscribe to our newsletter, daily, for free, "
      "today.</p></div></body>";
  const std::string out = md(page);
  EXPECT_TRUE(out.starts_with("# The story\n\nThe story goes on")) << out;
  for (const char* kept : {"details of part 5", "A caption that tells", "[Gamma](/c)"})
    EXPECT_NE(out.find(kept), std::string::npos) << kept << "\n" << out;
  for (const char* gone : {"Teaser", "Subscribe"})
    EXPECT_EQ(out.find(gone), std::string::npos) << gone << "\n" << out;
}

// A slideshow keeps its pictures in attributes for a script to draw: a run of like, empty
// slides. Named a gallery and holding such slides, the block goes, inside the story too.
std::string slides(const char* tag, const char* cls, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += std::string("<") + tag + " class=\"" + cls + "\" data-image=\"/p" + std::to_string(i) +
           ".jpg\" data-caption=\"Slide " + std::to_string(i) + "\"></" + tag + ">";
  return out;
}

std::string story_paragraphs(int count, const char* what) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += std::string("<p>The ") + what +
           " goes on, sentence by sentence, with commas, clauses, and details of part " + std::to_string(i) +
           ".</p>";
  return out;
}

TEST(HtmlMainContent, SlideshowsGoGalleriesOfPicturesStay) {
  struct GalleryCase {
    const char* name;
    std::string page;
    std::vector<const char*> kept, gone;
  };
  // Many captions, one per slide, in a list beside the slides: together they outweigh the
  // story, yet the story wins and keeps its own figure's caption (in a "widget").
  std::string captions = "<ul class=\"legends\">";
  for (int i = 0; i < 40; ++i)
    captions += "<li><h2>" + std::to_string(i + 1) + "/40 Market news</h2><p>A caption of slide " +
                std::to_string(i) +
                ", long enough to vote, with commas, clauses, figures, names, places, and a credit.</p>"
                "<p class=\"credits\">AGENCY</p></li>";
  captions += "</ul>";
  const GalleryCase cases[] = {
      {"slideshow inside the story",
       "<body><div class=\"article-body\"><h1>The story</h1><article>" + story_paragraphs(2, "story") +
           "<div class=\"inline-content inline-gallery-embedded\"><div class=\"gal\"><div class=\"gal-nav\">"
           "1 of 6</div><div class=\"gal-buttons\"><div>Full Screen</div><div>Autoplay</div></div>"
           "<div class=\"gal-photos\">" +
           slides("div", "gal-slide gal-photo", 6) +
           "</div><div class=\"gal-details\"><div>Caption</div><div class=\"gal-blurb\">Security forces "
           "stormed the museum, freeing hostages and ending the siege.</div><a href=\"#\">Buy Photo</a></div>"
           "</div></div>" +
           story_paragraphs(4, "story") + "</article></div></body>",
       {"# The story\n", "details of part 3", "details of part 1"},
       {"1 of 6", "Full Screen", "Autoplay", "Caption", "Security forces", "Buy Photo"}},
      {"caption list of a slideshow",
       "<body><header class=\"masthead\"><a href=\"/\">Home</a> <a href=\"/news\">News</a></header>"
       "<div class=\"text-wrapper\"><h1>The story</h1>" +
           story_paragraphs(5, "story") +
           "<div class=\"embed-widget-wrapper\"><div class=\"image\"><img src=\"bed.jpg\" alt=\"\">"
           "</div><div class=\"caption\">Even posh hotels might not wash a blanket</div></div>" +
           story_paragraphs(3, "tale") +
           "<div class=\"widget-wrapper type-gal\"><div class=\"full-gallery\"><div class=\"images\"><ul>" +
           slides("li", "", 40) + "</ul></div>" + captions + "</div></div>" + story_paragraphs(2, "end") +
           "</div><footer><p>All rights reserved, for every story, by the publisher, since 1900.</p></footer>"
           "</body>",
       {"# The story\n", "Even posh hotels might not wash a blanket", "The tale goes on", "The end goes on"},
       {"Market news", "A caption of slide", "AGENCY", "Home", "All rights reserved"}},
      {"gallery of pictures",
       "<body><div class=\"post\"><h1>The story</h1>" + story_paragraphs(4, "story") +
           "<div class=\"gallery\">" +
           [] {
             std::string figures;
             for (int i = 0; i < 5; ++i)
               figures += "<figure class=\"gallery-item\"><a href=\"g" + std::to_string(i) +
                          ".jpg\"><img src=\"t" + std::to_string(i) + ".jpg\" alt=\"\"></a></figure>";
             return figures;
           }() +
           "<p class=\"gallery-caption\">The bridge in five pictures, from its building to its reopening.</p>"
           "</div></div></body>",
       {"The bridge in five pictures", "![](t4.jpg)", "details of part 3"},
       {}},
      {"named gallery around the article's own paragraphs",
       "<body><div class=\"menu\"><a href=\"/\">Home</a></div><div class=\"gallery-post\"><h1>The "
       "story</h1>" +
           story_paragraphs(5, "story") + "<div class=\"strip\">" + slides("a", "thumb", 8) +
           "</div></div></body>",
       {"# The story\n", "details of part 4"},
       {"Home"}},
      // A page that is only a slideshow is no article with one: all of it stays.
      {"page that is a slideshow",
       "<body><header class=\"masthead\"><a href=\"/\">Home</a></header><h1>Market news in pictures</h1>"
       "<div class=\"full-gallery\"><ul>" +
           slides("li", "", 40) + "</ul>" + captions + "</div></body>",
       {"# Market news in pictures\n", "A caption of slide 39", "[Home](/)"},
       {}},
  };
  for (const GalleryCase& c : cases) {
    const std::string out = md(c.page);
    for (const char* kept : c.kept)
      EXPECT_NE(out.find(kept), std::string::npos) << c.name << ": " << kept << "\n" << out;
    for (const char* gone : c.gone)
      EXPECT_EQ(out.find(gone), std::string::npos) << c.name << ": " << gone << "\n" << out;
  }
}

// --- bad input

TEST(HtmlBounds, DeepMathMlManyReferencesSelfReferencingNotesManyBlocks) {
  {  // MathML nested 10 000 deep: the depth is cut, the text kept.
    std::string math = "<p><math>";
    for (int i = 0; i < 10000; ++i) math += "<mrow><mfrac>";
    math += "<mi>x</mi><mi>y</mi>";
    for (int i = 0; i < 10000; ++i) math += "</mfrac></mrow>";
    const std::string out = md(math + "</math></p>");
    EXPECT_TRUE(out.starts_with("$\\frac{")) << out.substr(0, 200);
    EXPECT_NE(out.find("xy"), std::string::npos);
  }
  {  // Rows of 300 000 identifiers and of 50 000 fences around fences: both linear (a row of a
     // million identifiers took minutes; the fences, all the memory there was).
    std::string row = "<p><math>";
    for (int i = 0; i < 300000; ++i) row += "<mi>x</mi>";
    EXPECT_EQ(md(row + "</math></p>"), "$" + std::string(300000, 'x') + "$\n");
    std::string fences = "<p><math>";
    for (int i = 0; i < 50000; ++i) fences += "<mo>(</mo>";
    fences += "<mi>y</mi>";
    for (int i = 0; i < 50000; ++i) fences += "<mo>)</mo>";
    const std::string out = md(fences + "</math></p>");
    EXPECT_TRUE(out.starts_with("$((")) << out.substr(0, 100);
    EXPECT_NE(out.find("(y)"), std::string::npos);
    EXPECT_LT(out.size(), 110000u);
  }
  {  // 100 000 references to one note: one definition, every reference kept.
    std::string page = "<p>";
    for (int i = 0; i < 100000; ++i) page += "w<a href=\"#n\" role=\"doc-noteref\">1</a> ";
    page += "</p><aside epub:type=\"footnote\" id=\"n\"><p>The note.</p></aside>";
    const std::string out = md(page);
    std::size_t refs = 0;
    for (std::size_t at = out.find("[^1]"); at != std::string::npos; at = out.find("[^1]", at + 1)) ++refs;
    EXPECT_EQ(refs, 100001u);  // and the definition
    EXPECT_TRUE(out.ends_with("[^1]: The note.\n"));
  }
  {  // A note list whose notes point at themselves and at each other, nested.
    std::string page = "<p>x<a href=\"#a\"><sup>1</sup></a></p><ol class=\"footnotes\">";
    for (int i = 0; i < 200; ++i)
      page += "<li id=\"" + std::string(i % 2 ? "a" : "b") +
              "\"><a href=\"#a\"><sup>1</sup></a><a href=\"#b\">"
              "<sup>2</sup></a><ol class=\"footnotes\">";
    page += "</ol>";
    const std::string out = md(page);
    EXPECT_NE(out.find("[^1]"), std::string::npos) << out.substr(0, 300);
  }
  {  // Scoring 200 000 tiny blocks, parsed whole.
    std::string page = "<body>";
    for (int i = 0; i < 200000; ++i)
      page += i % 3 ? "<div><p>tiny, block, here, at last</p></div>" : "<p>a</p>";
    readers::HtmlSettings settings;
    settings.scored_page_bytes = page.size();
    std::size_t blocks = 0;
    readers::html_to_blocks(page, settings, [&](Block&&) { ++blocks; });
    EXPECT_EQ(blocks, 200000u);
  }
}

}  // namespace
}  // namespace vellumo
