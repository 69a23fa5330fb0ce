#define PCRE2_CODE_UNIT_WIDTH 8
#include "conversion/markdown_cleanup.hpp"

#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "base/file_names.hpp"

namespace vellumo {
namespace {

constexpr std::string_view UNICODE_REPLACEMENT_CHAR = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

class Pattern {
 public:
  explicit Pattern(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // MATCH_INVALID_UTF: a stray invalid byte from a converter must not stop the clean-up;
    // such bytes simply never match.
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (code_) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // plain interpretation when JIT is missing
  }
  ~Pattern() { pcre2_code_free(code_); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  const pcre2_code* code() const { return code_; }

 private:
  pcre2_code* code_ = nullptr;
};

struct Patterns {
  Pattern broken_data_uri_image{R"(!\[([^\]]*)\]\(data:[^)]*\.\.\.\))"};
  Pattern fake_filename_image{R"(!\[([^\]]*)\]\([A-Za-z0-9_\-]+\.(?:jpg|jpeg|png|gif|bmp|emf|wmf)\))"};
  // The look-behind only keeps the search from restarting inside a run of blanks (which
  // is quadratic on long runs); it matches exactly what the plain pattern does, since a
  // match can never end in a blank and so a leftmost match starts at the run's first blank.
  Pattern slide_comment{R"((?<![ \t])[ \t]*<!--\s*Slide number:\s*\d+\s*-->\n?)"};
  Pattern multi_blank_lines{R"(\n{3,})"};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

// The code point starting at `pos` if it is white space, with its length; 0 otherwise.
// Works on short slices so that texts beyond ICU's 32-bit offsets are fine too.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data() + pos);
  const auto length = static_cast<int32_t>(std::min<std::size_t>(4, text.size() - pos));
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, length, c);
  return c >= 0 && u_isUWhiteSpace(c) ? static_cast<std::size_t>(i) : 0;
}

// Unicode White_Space at the ends of `text`; invalid bytes count as content.
std::string_view strip_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t lead = end - 1;  // back over continuation bytes to the lead byte
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (white_space_at(text, lead) != end - lead) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

// Replaces every non-overlapping match, left to right. `replacement` gets the subject and
// the ovector of one match. The text is rebuilt only once a first match is found.
template <typename Replace>
void replace_all(std::string& text, const Pattern& pattern, Replace replacement) {
  if (!pattern.code() || text.empty()) return;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(pattern.code(), nullptr), &pcre2_match_data_free);
  if (!data) return;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  std::string out;
  PCRE2_SIZE copied = 0;  // end of the text already moved to `out`
  PCRE2_SIZE start = 0;
  bool changed = false;
  while (start <= text.size()) {
    const int rc = pcre2_match(pattern.code(), subject, text.size(), start, 0, data.get(), nullptr);
    if (rc < 0) break;  // no further match (or a matching limit: keep the rest as it is)
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    if (!changed) {
      out.reserve(text.size());
      changed = true;
    }
    out.append(text, copied, ov[0] - copied);
    replacement(out, std::string_view(text), ov);
    copied = ov[1];
    if (ov[1] == ov[0]) {
      // None of the patterns matches empty text; stepping one unit keeps this safe anyway.
      if (ov[1] >= text.size()) break;
      start = ov[1] + 1;
    } else {
      start = ov[1];
    }
  }
  if (!changed) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

void append_image_marker(std::string& out, std::string_view subject, const PCRE2_SIZE* ov) {
  std::string_view alt = strip_white_space(subject.substr(ov[2], ov[3] - ov[2]));
  if (alt.empty()) {
    out += "[Image]";
  } else {
    out += "[Image: ";
    out += alt;
    out += ']';
  }
}

void remove_replacement_chars(std::string& text) {
  std::size_t pos = text.find(UNICODE_REPLACEMENT_CHAR);
  if (pos == std::string::npos) return;
  std::size_t write = pos;
  std::size_t read = pos;
  while (read < text.size()) {
    if (text.compare(read, UNICODE_REPLACEMENT_CHAR.size(), UNICODE_REPLACEMENT_CHAR) == 0) {
      read += UNICODE_REPLACEMENT_CHAR.size();
      continue;
    }
    std::size_t next = text.find(UNICODE_REPLACEMENT_CHAR, read);
    if (next == std::string::npos) next = text.size();
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(read),
              text.begin() + static_cast<std::ptrdiff_t>(next),
              text.begin() + static_cast<std::ptrdiff_t>(write));  // always moves left
    write += next - read;
    read = next;
  }
  text.resize(write);
}

}  // namespace

std::string _clean_markdown_output(std::string text, bool embed_images, std::string_view source_suffix) {
  if (text.empty()) return text;
  const Patterns& re = patterns();

  remove_replacement_chars(text);
  if (!embed_images) {
    replace_all(text, re.broken_data_uri_image, append_image_marker);
    // Only presentations write bare picture names; elsewhere the name may be a real file.
    if (lower_ascii(source_suffix) == ".pptx") replace_all(text, re.fake_filename_image, append_image_marker);
  }
  replace_all(text, re.slide_comment, [](std::string&, std::string_view, const PCRE2_SIZE*) {});
  replace_all(text, re.multi_blank_lines,
              [](std::string& out, std::string_view, const PCRE2_SIZE*) { out += "\n\n"; });

  const std::string_view kept = strip_white_space(text);
  const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(begin + kept.size());
  text.erase(0, begin);
  text += '\n';
  return text;
}

}  // namespace vellumo
