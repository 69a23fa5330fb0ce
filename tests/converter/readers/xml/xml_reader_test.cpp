#include <gtest/gtest.h>

#include "converter/converter.hpp"
#include "converter/readers.hpp"
#include "markdown_render.hpp"
#include "test_support.hpp"

namespace vellumo {
namespace {

std::string convert(const std::string& bytes) {
  test::TempDir dir;
  test::write_file(dir.path / "in.xml", bytes);
  return readers::read_xml(dir.file("in.xml"), ConverterOptions{});
}

std::string error_of(const std::string& bytes) {
  try {
    convert(bytes);
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(XmlReader, Rss2FeedBecomesOneSectionPerItem) {
  const std::string rss = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel>
    <title>Example News</title>
    <link>https://example.com/</link>
    <description>What happened today</description>
    <item>
      <title>First &amp; foremost</title>
      <link>https://example.com/1</link>
      <pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>
      <description>&lt;p&gt;Hello &lt;b&gt;world&lt;/b&gt; &amp;amp; friends&lt;/p&gt;&lt;p&gt;Line&lt;br&gt;break&lt;/p&gt;</description>
    </item>
    <item>
      <description><![CDATA[<p>Only a body, &quot;quoted&quot;&nbsp;&#39;here&#39;</p>]]></description>
      <dc:date>2024-01-02</dc:date>
    </item>
    <item>
      <title>Permalink only</title>
      <guid>https://example.com/3</guid>
    </item>
    <item>
      <title>Scripted</title>
      <link>JavaScript:alert(1)</link>
    </item>
  </channel>
</rss>
)";
  EXPECT_EQ(convert(rss),
            "# Example News\n\n"
            "<https://example.com/>\n\n"
            "What happened today\n\n"
            "## First & foremost\n\n"
            "<https://example.com/1>\n\n"
            "*Published: Mon, 01 Jan 2024 10:00:00 GMT*\n\n"
            "Hello **world** & friends\n\n"
            "Line\\\nbreak\n\n"
            "## Untitled item\n\n"
            "*Published: 2024-01-02*\n\n"
            "Only a body, \"quoted\"\u00A0'here'\n\n"
            "## Permalink only\n\n"
            "<https://example.com/3>\n\n"
            "## Scripted\n");
}

// The same feed with the Atom namespace as the default and under an unusual prefix;
// elements in other namespaces must not be taken for Atom ones.
TEST(XmlReader, AtomFeedWithAnyPrefix) {
  const std::string body = R"(
  <{p}title type="html">Notes &amp;lt;dev&amp;gt;</{p}title>
  <{p}subtitle>Short   thoughts

On code</{p}subtitle>
  <x:title>not the title</x:title>
  <{p}entry>
    <{p}title>Entry one</{p}title>
    <{p}link rel="self" href="https://example.com/self"/>
    <{p}link rel="alternate" href="https://example.com/one"/>
    <{p}updated>2024-02-01T00:00:00Z</{p}updated>
    <{p}summary type="html">&lt;p&gt;Sum &lt;em&gt;one&lt;/em&gt;&lt;/p&gt;</{p}summary>
  </{p}entry>
  <x:entry><x:title>foreign</x:title></x:entry>
  <{p}entry>
    <{p}title>Entry two</{p}title>
    <{p}link href="https://example.com/two"/>
    <{p}published>2024-01-01</{p}published>
    <{p}updated>2024-02-01</{p}updated>
    <{p}content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>X <b>bold</b> <i>it</i> &amp; co</p><p>Y</p></div></{p}content>
  </{p}entry>
</{p}feed>
)";
  const std::string expected =
      "# Notes \\<dev>\n\n"
      "Short thoughts\n\n"
      "On code\n\n"
      "## Entry one\n\n"
      "<https://example.com/one>\n\n"
      "*Updated: 2024-02-01T00:00:00Z*\n\n"
      "Sum *one*\n\n"
      "## Entry two\n\n"
      "<https://example.com/two>\n\n"
      "*Published: 2024-01-01*\n\n"
      "X **bold** *it* & co\n\n"
      "Y\n";
  for (std::string prefix : {"", "atom:"}) {
    std::string xml = "<" + prefix + "feed xmlns" + (prefix.empty() ? "" : ":" + prefix.substr(0, 4)) +
                      "=\"http://www.w3.org/2005/Atom\" xmlns:x=\"urn:other\">" + body;
    for (std::size_t at; (at = xml.find("{p}")) != std::string::npos;) xml.replace(at, 3, prefix);
    EXPECT_EQ(convert(xml), expected) << xml;
  }
}

// The richer text wins (content over summary, content:encoded over description); the
// feed's own link, date and authors stand under its title, an item's under its own.
TEST(XmlReader, FeedFactsAndTheFullTextOfItems) {
  const std::string atom = R"(<feed xmlns="http://www.w3.org/2005/Atom">
  <title>Site</title>
  <link rel="self" href="https://example.com/feed.xml"/>
  <link href="https://example.com/"/>
  <updated>2024-05-01T00:00:00Z</updated>
  <author><name>Ann Author</name></author>
  <category term="site-wide"/>
  <entry>
    <title>Both</title>
    <author><name>Bo</name></author><author><name>Cy</name></author>
    <category term="c1" label="Cats"/><category term="dogs"/>
    <updated>2024-04-01</updated>
    <summary>Teaser only</summary>
    <content type="html">&lt;p&gt;The whole story&lt;/p&gt;</content>
  </entry>
  <entry>
    <title>Elsewhere</title>
    <summary>Short</summary>
    <content src="https://example.com/full" type="text/html"/>
  </entry>
</feed>)";
  EXPECT_EQ(convert(atom),
            "# Site\n\n<https://example.com/>\n\n*Updated: 2024-05-01T00:00:00Z*\n\n*Author: Ann Author*\n\n"
            "## Both\n\n*Updated: 2024-04-01*\n\n*Authors: Bo, Cy*\n\n*Categories: Cats, dogs*\n\n"
            "The whole story\n\n"
            "## Elsewhere\n\nShort\n");
  const std::string rss = R"(<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"
      xmlns:dc="http://purl.org/dc/elements/1.1/"><channel>
    <title>News</title><link>https://news.example/</link>
    <lastBuildDate>Tue, 02 Jan 2024 00:00:00 GMT</lastBuildDate>
    <managingEditor>ed@news.example (Ed)</managingEditor>
    <item><title>A</title><description>Teaser</description>
      <content:encoded><![CDATA[<p>Full <b>text</b></p>]]></content:encoded>
      <dc:creator>Dee</dc:creator><category>World</category><category>Europe</category></item>
    <item><title>B</title><description>Only teaser</description><content:encoded> </content:encoded></item>
  </channel></rss>)";
  EXPECT_EQ(convert(rss),
            "# News\n\n<https://news.example/>\n\n*Updated: Tue, 02 Jan 2024 00:00:00 GMT*\n\n"
            "*Author: ed@news.example (Ed)*\n\n"
            "## A\n\n*Author: Dee*\n\n*Categories: World, Europe*\n\nFull **text**\n\n"
            "## B\n\nOnly teaser\n");
}

TEST(XmlReader, Rss1ItemsBesideTheChannel) {
  const std::string rdf = R"(<?xml version="1.0"?>
<r:RDF xmlns:r="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
       xmlns:d="http://purl.org/dc/elements/1.1/">
  <channel r:about="https://example.com/">
    <title>RDF site</title>
    <link>https://example.com/</link>
    <description>About things</description>
    <items><r:Seq><r:li r:resource="https://example.com/a"/></r:Seq></items>
  </channel>
  <item r:about="https://example.com/a">
    <title>Item A</title>
    <link>https://example.com/a</link>
    <d:date>2024-03-03</d:date>
    <description>Text A</description>
  </item>
</r:RDF>
)";
  EXPECT_EQ(convert(rdf),
            "# RDF site\n\n<https://example.com/>\n\nAbout things\n\n## Item A\n\n<https://example.com/a>\n\n"
            "*Published: 2024-03-03*\n\nText A\n");
}

TEST(XmlReader, FeedTextThatLooksLikeMarkdownRendersBack) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  const std::string title = "*Weekly* #1 | News";
  const std::string item = "1. [not](a link) `x` <b>";
  std::string md =
      convert("<rss><channel><title>" + title + "</title><item><title>" + test::html_escape(item) +
              "</title><description>- not a list &amp;amp; _no_ emphasis</description></item>"
              "</channel></rss>");
  std::string html = test::render_gfm(md);
  EXPECT_NE(html.find("<h1>" + test::html_escape(title) + "</h1>"), std::string::npos) << html;
  EXPECT_NE(html.find("<h2>" + test::html_escape(item) + "</h2>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>- not a list &amp; _no_ emphasis</p>"), std::string::npos) << html;
}

TEST(XmlReader, OtherXmlBecomesAFencedBlockAsWritten) {
  EXPECT_EQ(
      convert("<?xml version=\"1.0\"?>\r\n<config a=\"1\">\r\n  <!-- kept -->\r\n  "
              "<x>&amp;</x>\r\n</config>\r\n\r\n"),
      "```xml\n<?xml version=\"1.0\"?>\n<config a=\"1\">\n  <!-- kept -->\n  <x>&amp;</x>\n</config>\n```\n");
  // Not a feed: no Atom namespace, or an rss element without a channel.
  EXPECT_EQ(convert("<feed><title>t</title></feed>"), "```xml\n<feed><title>t</title></feed>\n```\n");
  EXPECT_EQ(convert("<rss><item/></rss>"), "```xml\n<rss><item/></rss>\n```\n");
}

TEST(XmlReader, BackticksInsideContentKeepTheFenceClosed) {
  if (!test::have_cmark_gfm()) GTEST_SKIP() << "cmark-gfm not installed";
  const std::string xml = "<doc>\n<code>```\n````x</code>\n</doc>";
  std::string md = convert(xml);
  EXPECT_TRUE(md.starts_with("`````xml\n")) << md;
  EXPECT_EQ(test::render_gfm(md),
            "<pre><code class=\"language-xml\">" + test::html_escape(xml) + "\n</code></pre>\n");
}

TEST(XmlReader, DeclaredLegacyEncoding) {
  // Latin-1 bytes, with the curly quotes Windows puts at 0x93/0x94.
  EXPECT_EQ(
      convert("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<rss><channel><title>Caf\xE9 \x93quoted\x94"
              "</title></channel></rss>"),
      "# Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D\n");
  EXPECT_EQ(convert("<?xml version='1.0' encoding='windows-1251'?><a>\xCF\xF0\xE8</a>"),
            "```xml\n<?xml version='1.0' encoding='windows-1251'?><a>\xD0\x9F\xD1\x80\xD0\xB8</a>\n```\n");
}

TEST(XmlReader, Utf16WithByteOrderMark) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC3\xBC</a>";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char c : text) {
    // ASCII apart from "ü" (U+00FC), which is enough for this fixture.
    char unit = c == '\xC3' ? '\0' : c == '\xBC' ? '\xFC' : c;
    if (c == '\xC3') continue;
    le += unit, le += '\0';
    be += '\0', be += unit;
  }
  const std::string expected = "```xml\n" + text + "\n```\n";
  EXPECT_EQ(convert(le), expected);
  EXPECT_EQ(convert(be), expected);
}

TEST(XmlReader, MalformedXmlIsReportedWithItsPosition) {
  struct Case {
    const char* xml;
    const char* message;
  };
  const Case cases[] = {
      {"", "invalid XML: the file is empty"},
      {"<a>\n  <b></c>\n</a>", "invalid XML at line 2, column 8: start-end tags mismatch"},
      {"<a>\r\n\xC3\xBC\xC3\xBC <b x=\"1></a>",
       "invalid XML at line 2, column 10: error parsing element attribute"},
      {"<a>", "invalid XML at line 1, column 3: start-end tags mismatch"},
      {"   \n", "invalid XML at line 2, column 1: no document element found"},
      {"just text", "invalid XML at line 1, column 10: no document element found"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.xml), c.message) << c.xml;
}

// Entities declared in a DOCTYPE are never expanded and never read from outside.
TEST(XmlReader, DoctypeEntitiesAreNeverExpanded) {
  std::string laughs = "<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    laughs += "\">\n";
  }
  laughs += "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">\n]>\n";

  std::string plain = "<?xml version=\"1.0\"?>\n" + laughs + "<lolz>&lol9; &xxe;</lolz>";
  EXPECT_EQ(convert(plain), "```xml\n" + plain + "\n```\n");

  std::string feed = laughs +
                     "<rss><channel><title>&lol9;&xxe;</title><item><title>&xxe;</title>"
                     "<description>&lol9;</description></item></channel></rss>";
  EXPECT_EQ(convert(feed), "# \\&lol9;\\&xxe;\n\n## \\&xxe;\n\n\\&lol9;\n");
}

}  // namespace
}  // namespace vellumo
