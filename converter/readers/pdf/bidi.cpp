#include "converter/readers/pdf/bidi.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vellumo::pdf {
namespace {

struct BidiClose {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

bool is_presentation_form(char32_t c) { return (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC); }

// Decodes the engine's well-formed UTF-8 (append_expanded wrote it).
template <typename F>
void each_code(const std::string& s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t v = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n && i + k < s.size(); ++k)
      v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    f(v);
    i += static_cast<std::size_t>(n) + 1;
  }
}

}  // namespace

bool is_rtl_letter(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

void mend_split_ligatures(std::vector<Glyph>& glyphs, std::size_t from, std::size_t split) {
  // The pairs whose halves are nearest in width are the split ones.
  std::vector<std::pair<float, std::size_t>> pairs;
  for (std::size_t i = from; i + 1 < glyphs.size(); ++i) {
    const Glyph& lam = glyphs[i];
    const Glyph& alef = glyphs[i + 1];
    if (lam.code != 0x644 ||
        (alef.code != 0x622 && alef.code != 0x623 && alef.code != 0x625 && alef.code != 0x627))
      continue;
    const float w0 = lam.box.width(), w1 = alef.box.width();
    if (w0 <= 0 || std::abs(alef.box.x0 - lam.box.x1) > 0.01f * w0) continue;
    pairs.emplace_back(std::abs(w0 - w1) / w0, i);
  }
  std::sort(pairs.begin(), pairs.end());
  for (std::size_t k = 0; k < pairs.size() && k < split; ++k) {
    if (pairs[k].first > 0.05f) break;
    std::swap(glyphs[pairs[k].second].code, glyphs[pairs[k].second + 1].code);
  }
}

std::string rtl_reading(const std::string& word) {
  if (word.empty() || word.size() > 16) return word;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(word);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiClose> bidi(ubidi_openSized(u.length(), 0, &status));
  if (U_FAILURE(status)) return word;
  ubidi_setPara(bidi.get(), u.getBuffer(), u.length(), 1, nullptr, &status);
  UChar out[64];
  const int32_t n = ubidi_writeReordered(bidi.get(), out, 64, UBIDI_DO_MIRRORING, &status);
  if (U_FAILURE(status)) return word;
  std::string result;
  icu::UnicodeString(out, n).toUTF8String(result);
  return result;
}

bool has_rtl_letters(const std::string& text) {
  bool found = false;
  each_code(text, [&](char32_t c) { found = found || is_rtl_letter(c); });
  return found;
}

bool has_ltr_letters(const Line& line) {
  bool found = false;
  for (const Word& w : line.words)
    each_code(w.text, [&](char32_t c) {
      found = found || u_charDirection(static_cast<UChar32>(c)) == U_LEFT_TO_RIGHT;
    });
  return found;
}

namespace {

// Whether a word holds right-to-left letters (1), left-to-right ones only (-1), or neither (0).
int word_direction(const Word& w) {
  bool r = false, l = false;
  each_code(w.text, [&](char32_t c) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    r = r || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
    l = l || d == U_LEFT_TO_RIGHT;
  });
  return r ? 1 : l ? -1 : 0;
}

}  // namespace

void set_logical_direction(Line& line) {
  std::size_t right = 0, left = 0;
  int start = 0;  // the first word with letters, where a line starts
  for (const Word& w : line.words) {
    const int d = word_direction(w);
    right += d > 0 ? 1 : 0;
    left += d < 0 ? 1 : 0;
    if (start == 0) start = d;
  }
  line.rtl = right > left || (right == left && start > 0);
  // Logical neighbours stand on either side of each other, by the run they are in.
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    const Rect& a = line.words[i - 1].box;
    const Rect& b = line.words[i].box;
    line.words[i].gap_before = std::max({a.x0 - b.x1, b.x0 - a.x1, 0.0f});
  }
  if (!line.words.empty()) line.words.front().gap_before = -1;
}

void to_logical_order(Line& line, int forced) {
  bool any = false;
  for (const Word& w : line.words) {
    each_code(w.text, [&](char32_t c) { any = any || is_rtl_letter(c); });
    if (any) break;
  }
  if ((!any && forced != 1) || line.words.empty()) return;

  // The visual text: words left to right, a space where they stand apart.
  std::vector<std::size_t> order(line.words.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return line.words[a].box.x0 < line.words[b].box.x0; });
  std::u16string text;
  std::vector<int> source;  // per code unit: its word, or -1 for a space
  std::vector<float> gaps;  // per code unit: the blank before it, for spaces
  // The line's direction: more right-to-left words than left-to-right ones, or on a tie
  // the word at its right edge (where a right-to-left line starts).
  std::size_t right = 0, left = 0;
  int edge = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Word& w = line.words[order[k]];
    if (k > 0) {
      const float gap = w.box.x0 - line.words[order[k - 1]].box.x1;
      if (gap > 0.1f * std::max(w.size, 1.0f)) {
        text += u' ';
        source.push_back(-1);
        gaps.push_back(gap);
      }
    }
    bool r = false, l = false;
    each_code(w.text, [&](char32_t c) {
      const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
      r = r || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
      l = l || d == U_LEFT_TO_RIGHT;
      icu::UnicodeString u(static_cast<UChar32>(c));
      for (int32_t i = 0; i < u.length(); ++i) {
        text += static_cast<char16_t>(u.charAt(i));
        source.push_back(static_cast<int>(order[k]));
        gaps.push_back(0);
      }
    });
    right += r ? 1 : 0;
    left += l && !r ? 1 : 0;
    if (r || l) edge = r ? 1 : -1;
  }
  const auto length = static_cast<int32_t>(text.size());
  const int level = forced >= 0 ? forced : right > left || (right == left && edge > 0) ? 1 : 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiClose> bidi(ubidi_openSized(length, 0, &status));
  if (U_FAILURE(status)) return;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), length,
                static_cast<UBiDiLevel>(level), nullptr, &status);
  std::vector<int32_t> map(text.size());
  if (U_SUCCESS(status)) ubidi_getVisualMap(bidi.get(), map.data(), &status);
  if (U_FAILURE(status)) return;

  // The algorithm's "visual" order of the drawn text is the order it was written in.
  std::vector<Word> words;
  std::vector<std::u16string> texts;
  int current = -2;
  float pending_gap = -1;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t j = map[static_cast<std::size_t>(i)];
    const int src = source[static_cast<std::size_t>(j)];
    if (src < 0) {
      pending_gap = gaps[static_cast<std::size_t>(j)];
      current = -2;
      continue;
    }
    if (src != current) {
      Word w = line.words[static_cast<std::size_t>(src)];
      w.text.clear();
      w.gap_before = words.empty() ? -1 : std::max(pending_gap, 0.0f);
      w.spaced = pending_gap > 0;
      words.push_back(std::move(w));
      texts.emplace_back();
      current = src;
      pending_gap = -1;
    }
    char16_t unit = text[static_cast<std::size_t>(j)];
    if (ubidi_getLevelAt(bidi.get(), j) & 1) {
      const UChar32 mirrored = u_charMirror(unit);
      if (mirrored <= 0xFFFF) unit = static_cast<char16_t>(mirrored);
    }
    texts.back() += unit;
  }
  const icu::Normalizer2* nfkc = nullptr;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::u16string& t = texts[i];
    // A pair of surrogates read backwards in a right-to-left run.
    for (std::size_t k = 0; k + 1 < t.size(); ++k)
      if (t[k] >= 0xDC00 && t[k] <= 0xDFFF && t[k + 1] >= 0xD800 && t[k + 1] <= 0xDBFF)
        std::swap(t[k], t[k + 1]);
    icu::UnicodeString u(false, reinterpret_cast<const UChar*>(t.data()), static_cast<int32_t>(t.size()));
    bool forms = false;
    for (int32_t k = 0; k < u.length() && !forms; ++k) forms = is_presentation_form(u.charAt(k));
    if (forms) {
      UErrorCode st = U_ZERO_ERROR;
      if (!nfkc) nfkc = icu::Normalizer2::getNFKCInstance(st);
      if (nfkc && U_SUCCESS(st)) {
        icu::UnicodeString n = nfkc->normalize(u, st);
        if (U_SUCCESS(st)) u = n;
      }
    }
    words[i].text.clear();
    u.toUTF8String(words[i].text);
  }
  std::erase_if(words, [](const Word& w) { return w.text.empty(); });
  if (words.empty()) return;
  words.front().gap_before = -1;
  line.words = std::move(words);
  line.rtl = level == 1;
}

namespace {

bool ends_sentence_mark(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == 0x61F || c == 0x6D4 || c == 0x2026;
}

// Strong letters of each direction in a line.
std::pair<std::size_t, std::size_t> strong_letters(const Line& line) {
  std::size_t rtl = 0, ltr = 0;
  for (const Word& w : line.words)
    each_code(w.text, [&](char32_t c) {
      const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
      rtl += d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC ? 1 : 0;
      ltr += d == U_LEFT_TO_RIGHT ? 1 : 0;
    });
  return {rtl, ltr};
}

// Which end of a line, as drawn, a sentence mark stands at: 1 the left, 0 the right, -1
// neither or both. A right-to-left sentence ends at the left.
int sentence_end_side(const Line& line) {
  const Word* leftmost = nullptr;
  const Word* rightmost = nullptr;
  for (const Word& w : line.words) {
    if (!leftmost || w.box.x0 < leftmost->box.x0) leftmost = &w;
    if (!rightmost || w.box.x1 > rightmost->box.x1) rightmost = &w;
  }
  if (!leftmost || leftmost == rightmost) return -1;
  char32_t first = 0, last = 0;
  each_code(leftmost->text, [&](char32_t c) { first = first ? first : c; });
  each_code(rightmost->text, [&](char32_t c) { last = c; });
  const bool left = ends_sentence_mark(first), right = ends_sentence_mark(last);
  return left == right ? -1 : left ? 1 : 0;
}

bool follows(const Line& prev, const Line& next) {
  const float size = std::max(std::max(prev.size, next.size), 1.0f);
  if (std::abs(prev.size - next.size) > 0.6f) return false;
  const float gap = next.box.y0 - prev.box.y1;
  const float across = std::min(prev.box.x1, next.box.x1) - std::max(prev.box.x0, next.box.x0);
  const float side = std::min(prev.box.y1, next.box.y1) - std::max(prev.box.y0, next.box.y0);
  const float h = std::min(prev.box.height(), next.box.height());
  return (gap <= 0.8f * size && gap >= -0.5f * size && across > 0) || (h > 0 && side >= 0.5f * h);
}

}  // namespace

void to_logical_order(std::vector<Line>& lines) {
  std::vector<std::pair<std::size_t, std::size_t>> letters(lines.size());
  bool any = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    letters[i] = strong_letters(lines[i]);
    any = any || letters[i].first > 0;
  }
  if (!any) return;
  for (std::size_t from = 0; from < lines.size();) {
    std::size_t to = from + 1;
    while (to < lines.size() && follows(lines[to - 1], lines[to])) ++to;
    std::size_t rtl = 0, ltr = 0;
    for (std::size_t i = from; i < to; ++i) rtl += letters[i].first, ltr += letters[i].second;
    int level = -1;
    if (rtl > 0) {
      const int end = sentence_end_side(lines[to - 1]);
      if (end >= 0)
        level = end;
      else if (to - from > 1 && rtl != ltr)
        level = rtl > ltr ? 1 : 0;
    }
    for (std::size_t i = from; i < to; ++i)
      if (letters[i].first > 0 || level == 1) to_logical_order(lines[i], level);
    from = to;
  }
}

}  // namespace vellumo::pdf
