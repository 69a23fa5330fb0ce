#include "converter/text_decode.hpp"

#include <uchardet.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/file_names.hpp"
#include "converter/converter.hpp"

namespace vellumo {
namespace {

constexpr const char* NO_ENCODING = "not valid UTF-8 or any known encoding";
// Enough text for the detector to make up its mind; it gains nothing from more.
constexpr std::size_t DETECT_BYTES = std::size_t{4} << 20;
constexpr std::size_t SNIFF_BYTES = std::size_t{64} << 10;

bool _starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

struct _ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using _Converter = std::unique_ptr<UConverter, _ConverterCloser>;

_Converter _open(const char* charset) {
  UErrorCode err = U_ZERO_ERROR;
  _Converter c(ucnv_open(charset, &err));
  if (U_FAILURE(err)) return nullptr;
  return c;
}

// Converts `bytes` from `charset` to UTF-8. `strict` fails on any malformed sequence
// instead of writing U+FFFD. Returns false when the charset is unknown or the bytes fail.
bool _convert(std::string_view bytes, const char* charset, bool strict, std::string& out) {
  _Converter source = _open(charset);
  _Converter target = _open("UTF-8");
  if (!source || !target) return false;
  UErrorCode err = U_ZERO_ERROR;
  if (strict) ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return false;

  out.clear();
  out.reserve(bytes.size() + bytes.size() / 2);
  UChar pivot[8192];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  char chunk[65536];
  const char* src = bytes.data();
  const char* src_end = bytes.data() + bytes.size();
  bool reset = true;
  for (;;) {
    err = U_ZERO_ERROR;
    char* dst = chunk;
    ucnv_convertEx(target.get(), source.get(), &dst, chunk + sizeof chunk, &src, src_end, pivot,
                   &pivot_source, &pivot_target, pivot + std::size(pivot), reset, true, &err);
    reset = false;
    out.append(chunk, static_cast<std::size_t>(dst - chunk));
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(err);
  }
}

// Decoded text that still holds NULs or other C0 controls came from binary data or
// from a wrong guess. Tab, line ends, form feed, the DOS end-of-file mark and ESC
// (terminal colours in logs) do occur in real text.
bool _looks_like_text(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A || c == 0x1B)
      continue;
    return false;
  }
  return true;
}

// UTF-16 without a mark: text in Latin scripts has a zero in every other byte, on the
// high side of each code unit. Returns the ICU name of the byte order, or nullptr.
const char* _utf16_by_zero_pattern(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return nullptr;
  const std::size_t n = std::min(bytes.size(), SNIFF_BYTES);
  std::size_t zero_even = 0, zero_odd = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    zero_even += bytes[i] == '\0';
    zero_odd += bytes[i + 1] == '\0';
  }
  const std::size_t units = n / 2;
  // Most units with a zero high byte, and hardly any with a zero low byte: ASCII text
  // with a NUL here and there (padded records, a stray byte) is not UTF-16.
  if (zero_odd * 2 > units && zero_even * 50 <= units) return "UTF-16LE";
  if (zero_even * 2 > units && zero_odd * 50 <= units) return "UTF-16BE";
  return nullptr;
}

std::string _detect_charset(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  if (!detector) return {};
  std::string charset;
  if (uchardet_handle_data(detector, bytes.data(), std::min(bytes.size(), DETECT_BYTES)) == 0) {
    uchardet_data_end(detector);
    const char* name = uchardet_get_charset(detector);
    if (name) charset = lower_ascii(name);
  }
  uchardet_delete(detector);
  // Browsers read ISO-8859-1 as its superset windows-1252, and so do we.
  if (charset == "iso-8859-1") charset = "windows-1252";
  return charset;
}

// 0x80..0xFF as a bit mask over eight bytes.
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

}  // namespace

std::optional<std::string> charset_to_utf8(std::string_view bytes, const char* charset) {
  std::string out;
  if (!_convert(bytes, charset, false, out)) return std::nullopt;
  return out;
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // ASCII runs go eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & HIGH_BITS) break;
      p += 8;
    }
    if (p == end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0)
        lo = 0xA0;  // overlong
      else if (c == 0xED)
        hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0)
        lo = 0x90;  // overlong
      else if (c == 0xF4)
        hi = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < len) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::size_t i = 2; i < len; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += len;
  }
  return true;
}

void to_unix_line_ends(std::string& text) {
  std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return;
  std::size_t out = cr;
  for (std::size_t i = cr; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  text.resize(out);
}

std::string decode_to_utf8(std::string bytes) {
  std::string out;
  // A byte-order mark settles the question; UTF-32 marks first, they begin like UTF-16 ones.
  struct Mark {
    std::string_view bytes;
    const char* charset;
  };
  static constexpr Mark MARKS[] = {
      {{"\xEF\xBB\xBF", 3}, "UTF-8"}, {{"\xFF\xFE\0\0", 4}, "UTF-32LE"}, {{"\0\0\xFE\xFF", 4}, "UTF-32BE"},
      {{"\xFF\xFE", 2}, "UTF-16LE"},  {{"\xFE\xFF", 2}, "UTF-16BE"},
  };
  for (const Mark& mark : MARKS) {
    if (!_starts_with(bytes, mark.bytes)) continue;
    std::string_view body = std::string_view(bytes).substr(mark.bytes.size());
    if (mark.bytes.size() == 3 && is_valid_utf8(body)) {
      bytes.erase(0, 3);
      return bytes;
    }
    if (!_convert(body, mark.charset, false, out)) throw ConversionError(NO_ENCODING);
    return out;
  }

  if (is_valid_utf8(bytes)) {
    // Latin text in UTF-16 is valid UTF-8 too, full of NULs; real UTF-8 text has none.
    if (std::memchr(bytes.data(), 0, bytes.size()) == nullptr) return bytes;
    if (const char* utf16 = _utf16_by_zero_pattern(bytes))
      if (_convert(bytes, utf16, true, out) && _looks_like_text(out)) return out;
    return bytes;
  }
  if (const char* utf16 = _utf16_by_zero_pattern(bytes))
    if (_convert(bytes, utf16, true, out) && _looks_like_text(out)) return out;

  const std::string charset = _detect_charset(bytes);
  if (charset.empty() || charset.starts_with("utf-16") || charset.starts_with("utf-32") || charset == "ascii")
    throw ConversionError(NO_ENCODING);
  if (!_convert(bytes, charset.c_str(), false, out) || !_looks_like_text(out))
    throw ConversionError(NO_ENCODING);
  return out;
}

std::string replace_invalid_utf8(std::string text) {
  if (is_valid_utf8(text)) return text;
  std::string out;
  out.reserve(text.size() + 16);
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    std::size_t len = c < 0x80                   ? 1
                      : (c >= 0xC2 && c <= 0xDF) ? 2
                      : (c >= 0xE0 && c <= 0xEF) ? 3
                      : (c >= 0xF0 && c <= 0xF4) ? 4
                                                 : 0;
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len == 3) ok = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] >= 0xA0);
    if (ok && len == 4) ok = !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] >= 0x90);
    if (!ok) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace vellumo
