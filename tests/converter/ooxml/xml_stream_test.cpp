#include "converter/ooxml/xml_stream.hpp"

#include <gtest/gtest.h>

#include <string>

#include "converter/converter.hpp"

namespace vellumo {
namespace {

// Writes every event as text, merging adjacent text pieces.
class Log : public ooxml::XmlStreamHandler {
 public:
  std::string out;
  void start_element(std::string_view name, std::span<const ooxml::XmlAttribute> attributes) override {
    out += "<" + std::string(name);
    for (const auto& a : attributes) {
      std::string value;
      ooxml::append_xml_decoded(value, a.value);
      out += " " + std::string(a.name) + "=" + value;
    }
    out += ">";
  }
  void end_element(std::string_view name) override { out += "</" + std::string(name) + ">"; }
  void text(std::string_view text) override { out += text; }
};

const char* const DOCUMENT =
    "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY boom \"big\">]><!-- a > comment -->"
    "<x:root a='1 &gt; 0' b=\"&#x263A;&#65;\"><x:c r=\"A1\"/>t&amp;x &lt;&unknown; &#0;"
    "<![CDATA[<raw> & ]]]]><y\n  k = \"v>w\" ></y></x:root>";
const char* const EVENTS =
    "\xEF\xBB\xBF<x:root a=1 > 0 b=\xE2\x98\xBA"
    "A><x:c r=A1></x:c>t&x <&unknown; \xEF\xBF\xBD<raw> & ]]<y k=v>w></y></x:root>";

TEST(XmlStream, EventsDoNotDependOnWhereChunksEnd) {
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1000}}) {
    Log log;
    ooxml::XmlStream stream(log, "part.xml");
    const std::string_view doc = DOCUMENT;
    for (std::size_t at = 0; at < doc.size(); at += chunk) stream.feed(doc.substr(at, chunk));
    stream.finish();
    EXPECT_EQ(log.out, EVENTS) << "chunks of " << chunk;
  }
}

TEST(XmlStream, UnfinishedOrOversizedMarkupIsAnError) {
  for (const std::string& doc : {std::string("<a><b"), std::string("<a x=\"1></a>"), std::string("<!-- open"),
                                 std::string("<a ") + std::string(2 << 20, 'x')}) {
    Log log;
    ooxml::XmlStream stream(log, "part.xml");
    EXPECT_THROW(
        {
          for (std::size_t at = 0; at < doc.size(); at += 65536)
            stream.feed(std::string_view(doc).substr(at, 65536));
          stream.finish();
        },
        ConversionError)
        << doc.substr(0, 20);
  }
}

}  // namespace
}  // namespace vellumo
