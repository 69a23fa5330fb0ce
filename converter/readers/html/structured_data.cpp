/*
 * Finds the longest "articleBody" string in a parsed page's JSON-LD scripts and returns it as
 * plain text. The tree walk picks out the script elements, and their text is searched for the key
 * directly, with no JSON parser building a document. Each string value found is decoded by a
 * helper that also moves the search position past it. The result is empty when no script holds
 * such a value.
 */
#include "converter/readers/html/structured_data.hpp"

#include <string_view>
#include <vector>

#include "converter/readers/html/parse.hpp"
#include "converter/text_decode.hpp"

namespace vellumo::readers {
namespace {

// Returns -1 at the first character that is not a hex digit, so callers must test the sign before
// using the value.
int hex_value(std::string_view four) {
  int v = 0;
  for (char c : four) {
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The JSON string that starts at `s[at]` (its opening quote), decoded; `at` ends past it.
// Empty when it never ends.
std::string json_string(std::string_view s, std::size_t& at) {
  // On failure `at` stays on the opening quote, so the caller resumes its search from there.
  std::string out;
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      at = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= s.size()) break;
    switch (s[i]) {
      case 'n':
      case 'r':
        out += '\n';
        break;
      case 't':
        out += ' ';
        break;
      case 'u': {
        int cp = i + 4 < s.size() ? hex_value(s.substr(i + 1, 4)) : -1;
        if (cp < 0) return {};
        i += 4;
        // A surrogate pair names one character past the first plane.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
          const int low = hex_value(s.substr(i + 3, 4));
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        // A half left without its partner is not a character and has no valid UTF-8 form, so
        // U+FFFD takes its place.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default:
        out += s[i];  // \" \\ \/ and the like
    }
  }
  return {};
}

}  // namespace

std::string structured_article_body(const GumboNode* root) {
  std::string best;
  // An explicit stack keeps deeply nested pages from exhausting the call stack. The root must be
  // an element node, since other node types are skipped along with their children.
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (!n || n->type != GUMBO_NODE_ELEMENT) continue;
    if (n->v.element.tag == GUMBO_TAG_SCRIPT) {
      const char* type = attribute_of(n, "type");
      if (!type || std::string_view(type).find("ld+json") == std::string_view::npos) continue;
      const GumboVector& kids = n->v.element.children;
      if (kids.length == 0) continue;
      const auto* text = static_cast<const GumboNode*>(kids.data[0]);
      if (text->type != GUMBO_NODE_TEXT && text->type != GUMBO_NODE_CDATA) continue;
      const std::string_view s = text->v.text.text;
      for (std::size_t at = s.find("\"articleBody\""); at != std::string_view::npos;
           at = s.find("\"articleBody\"", at)) {
        // Steps over the 13 bytes of the quoted key, so every retry below starts further on and
        // the loop ends.
        at += 13;
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
        if (at >= s.size() || s[at] != ':') continue;
        ++at;
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
        if (at >= s.size() || s[at] != '"') continue;
        std::string body = json_string(s, at);
        if (body.size() > best.size()) best = std::move(body);
      }
      continue;
    }
    const GumboVector& kids = n->v.element.children;
    for (unsigned k = 0; k < kids.length; ++k) stack.push_back(static_cast<const GumboNode*>(kids.data[k]));
  }
  return replace_invalid_utf8(std::move(best));
}

}  // namespace vellumo::readers
