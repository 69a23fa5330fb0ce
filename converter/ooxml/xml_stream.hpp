// An incremental XML scanner for parts too large to hold as a tree (worksheets, shared
// strings): fed the bytes in chunks as they inflate, it reports start tags with their
// attributes, end tags and text, and keeps only the one unfinished token between chunks.
// Comments, processing instructions and a DOCTYPE are skipped; only the predefined
// entities and character references are decoded, so nothing is ever expanded or fetched.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::ooxml {

struct XmlAttribute {
  std::string_view name;   // with its prefix
  std::string_view value;  // as written: decode with append_xml_decoded when it may hold '&'
};

class XmlStreamHandler {
 public:
  virtual ~XmlStreamHandler() = default;
  // Names keep their prefixes; views are valid only during the call. An empty element
  // (`<c/>`) is reported as a start followed by an end.
  virtual void start_element(std::string_view name, std::span<const XmlAttribute> attributes) = 0;
  virtual void end_element(std::string_view name) = 0;
  // Decoded character data, possibly cut into several pieces.
  virtual void text(std::string_view text) = 0;
};

class XmlStream {
 public:
  // `part_name` names the part in error messages.
  XmlStream(XmlStreamHandler& handler, std::string part_name);

  // Throws ConversionError when the markup cannot be XML (an unterminated or oversized
  // tag); the handler's own exceptions pass through.
  void feed(std::string_view chunk);
  // The end of the part: anything left unfinished is an error.
  void finish();

 private:
  std::size_t _process(const char* data, std::size_t size, bool final);
  bool _tag(const char* data, std::size_t size, std::size_t& pos, bool final);
  void _emit_text(std::string_view raw);
  [[noreturn]] void _fail(std::string_view what) const;

  XmlStreamHandler& _handler;
  std::string _part;
  std::string _pending;  // an unfinished token carried to the next chunk
  std::string _scratch;
  std::vector<XmlAttribute> _attributes;
};

// Appends `raw` with &lt; &gt; &amp; &quot; &apos; and &#...; decoded; other entity
// references stay as written.
void append_xml_decoded(std::string& out, std::string_view raw);

}  // namespace vellumo::ooxml
