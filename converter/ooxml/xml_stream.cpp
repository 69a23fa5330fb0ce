#include "converter/ooxml/xml_stream.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "converter/converter.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::ooxml {

namespace {

// No tag, comment or CDATA section in a real part comes near this; the bound keeps a
// hostile one from being carried (and searched again) chunk after chunk.
constexpr std::size_t MAX_TOKEN_BYTES = std::size_t{1} << 20;
// Attributes reported per tag; more are ignored.
constexpr std::size_t MAX_ATTRIBUTES = 64;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* find(const char* from, const char* end, std::string_view what) {
  if (what.size() == 1)
    return static_cast<const char*>(std::memchr(from, what[0], static_cast<std::size_t>(end - from)));
  for (const char* p = from; p + what.size() <= end; ++p) {
    p = static_cast<const char*>(std::memchr(p, what[0], static_cast<std::size_t>(end - p)));
    if (!p || p + what.size() > end) return nullptr;
    if (std::memcmp(p, what.data(), what.size()) == 0) return p;
  }
  return nullptr;
}

}  // namespace

void append_xml_decoded(std::string& out, std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      return;
    }
    out.append(raw.substr(i, amp - i));
    const std::size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos || semi - amp > 12) {
      out += '&';
      i = amp + 1;
      continue;
    }
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    bool known = true;
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      std::uint32_t cp = 0;
      std::size_t digits = 0;
      for (char c : name.substr(hex ? 2 : 1)) {
        int d = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0 || cp > 0x10FFFF) {
          known = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        ++digits;
      }
      if (known && digits > 0)
        append_utf8(out, cp);
      else
        known = false;
    } else {
      known = false;
    }
    if (!known) {
      out.append(raw.substr(amp, semi - amp + 1));
    }
    i = semi + 1;
  }
}

XmlStream::XmlStream(XmlStreamHandler& handler, std::string part_name)
    : _handler(handler), _part(std::move(part_name)) {
  _attributes.reserve(16);
}

void XmlStream::_fail(std::string_view what) const {
  throw ConversionError(fmt::format("the part {} is not well-formed XML ({})", _part, what));
}

void XmlStream::feed(std::string_view chunk) {
  if (_pending.empty()) {
    const std::size_t used = _process(chunk.data(), chunk.size(), false);
    _pending.assign(chunk.substr(used));
  } else {
    _pending.append(chunk);
    const std::size_t used = _process(_pending.data(), _pending.size(), false);
    _pending.erase(0, used);
  }
  if (_pending.size() > MAX_TOKEN_BYTES) _fail("a tag that never ends");
}

void XmlStream::finish() {
  const std::size_t used = _process(_pending.data(), _pending.size(), true);
  _pending.erase(0, used);
  if (!_pending.empty()) _fail("it ends inside a tag");
}

void XmlStream::_emit_text(std::string_view raw) {
  if (raw.empty()) return;
  if (raw.find('&') == std::string_view::npos) {
    _handler.text(raw);
    return;
  }
  _scratch.clear();
  append_xml_decoded(_scratch, raw);
  _handler.text(_scratch);
}

std::size_t XmlStream::_process(const char* data, std::size_t size, bool final) {
  std::size_t pos = 0;
  while (pos < size) {
    if (data[pos] != '<') {
      const char* lt = static_cast<const char*>(std::memchr(data + pos, '<', size - pos));
      std::size_t end = lt ? static_cast<std::size_t>(lt - data) : size;
      if (!lt && !final) {
        // Keep a reference that the chunk may have cut in two for the next chunk.
        const std::size_t tail = size - pos > 16 ? size - 16 : pos;
        for (std::size_t i = size; i > tail; --i) {
          if (data[i - 1] == ';') break;
          if (data[i - 1] == '&') {
            end = i - 1;
            break;
          }
        }
      }
      _emit_text(std::string_view(data + pos, end - pos));
      pos = end;
      if (!lt) return pos;
      continue;
    }
    if (!_tag(data, size, pos, final)) {
      if (final) _fail("it ends inside a tag");
      return pos;
    }
  }
  return pos;
}

// One markup token at data[pos] == '<'; false when the chunk ends before it does.
bool XmlStream::_tag(const char* data, std::size_t size, std::size_t& pos, bool final) {
  const char* begin = data + pos;
  const char* end = data + size;
  auto skip_past = [&](std::string_view terminator) -> bool {
    const char* at = find(begin + 1, end, terminator);
    if (!at) return false;
    pos = static_cast<std::size_t>(at - data) + terminator.size();
    return true;
  };
  if (end - begin < 2) return false;
  const char c = begin[1];
  if (c == '?') return skip_past("?>");
  if (c == '!') {
    if (end - begin < 9) {
      // Too short to tell a comment from CDATA or a DOCTYPE yet.
      if (!final) return false;
      return skip_past(">");
    }
    if (std::memcmp(begin, "<!--", 4) == 0) return skip_past("-->");
    if (std::memcmp(begin, "<![CDATA[", 9) == 0) {
      const char* at = find(begin + 9, end, "]]>");
      if (!at) return false;
      const std::string_view content(begin + 9, static_cast<std::size_t>(at - begin - 9));
      if (!content.empty()) _handler.text(content);
      pos = static_cast<std::size_t>(at - data) + 3;
      return true;
    }
    // A DOCTYPE, internal subset included: its declarations are never used.
    int depth = 0;
    char quote = 0;
    for (const char* p = begin + 2; p < end; ++p) {
      if (quote) {
        if (*p == quote) quote = 0;
      } else if (*p == '"' || *p == '\'') {
        quote = *p;
      } else if (*p == '[') {
        ++depth;
      } else if (*p == ']') {
        --depth;
      } else if (*p == '>' && depth <= 0) {
        pos = static_cast<std::size_t>(p - data) + 1;
        return true;
      }
    }
    return false;
  }
  if (c == '/') {
    const char* gt = static_cast<const char*>(std::memchr(begin, '>', static_cast<std::size_t>(end - begin)));
    if (!gt) return false;
    const char* name_end = begin + 2;
    while (name_end < gt && !is_space(*name_end)) ++name_end;
    _handler.end_element(std::string_view(begin + 2, static_cast<std::size_t>(name_end - begin - 2)));
    pos = static_cast<std::size_t>(gt - data) + 1;
    return true;
  }
  // A start tag: its name, then attributes whose values may hold '>'.
  const char* p = begin + 1;
  while (p < end && !is_space(*p) && *p != '>' && *p != '/') ++p;
  if (p >= end) return false;
  const std::string_view name(begin + 1, static_cast<std::size_t>(p - begin - 1));
  _attributes.clear();
  for (;;) {
    while (p < end && is_space(*p)) ++p;
    if (p >= end) return false;
    if (*p == '>' || *p == '/') {
      const bool empty = *p == '/';
      const char* gt = empty ? p + 1 : p;
      if (gt >= end) return false;
      if (*gt != '>') _fail(fmt::format("a stray '/' in <{}>", name));
      pos = static_cast<std::size_t>(gt - data) + 1;
      _handler.start_element(name, _attributes);
      if (empty) _handler.end_element(name);
      return true;
    }
    const char* attr_begin = p;
    while (p < end && *p != '=' && !is_space(*p) && *p != '>' && *p != '/') ++p;
    const char* attr_end = p;
    while (p < end && is_space(*p)) ++p;
    if (p >= end) return false;
    if (*p != '=') {
      if (attr_end == attr_begin) _fail(fmt::format("unexpected '{}' in <{}>", *p, name));
      continue;  // an attribute without a value: lenient, as HTML-minded writers expect
    }
    ++p;
    while (p < end && is_space(*p)) ++p;
    if (p >= end) return false;
    const char quote = *p;
    if (quote != '"' && quote != '\'') _fail(fmt::format("an unquoted attribute value in <{}>", name));
    const char* close =
        static_cast<const char*>(std::memchr(p + 1, quote, static_cast<std::size_t>(end - p - 1)));
    if (!close) return false;
    if (_attributes.size() < MAX_ATTRIBUTES)
      _attributes.push_back({std::string_view(attr_begin, static_cast<std::size_t>(attr_end - attr_begin)),
                             std::string_view(p + 1, static_cast<std::size_t>(close - p - 1))});
    p = close + 1;
  }
}

}  // namespace vellumo::ooxml
