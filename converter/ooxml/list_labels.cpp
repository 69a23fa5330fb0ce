#include "converter/ooxml/list_labels.hpp"

#include <array>
#include <span>
#include <vector>

#include "converter/text_decode.hpp"

namespace vellumo::ooxml {
namespace {

using Alphabet = std::span<const std::string_view>;

// Letters repeated: a … z, aa … zz, aaa … (Word's letter lists). Bounded so that a huge
// number cannot make a huge label.
std::string repeated_letter(int n, char first) {
  if (n < 1 || n > 2600) return std::to_string(n);
  const int count = (n - 1) / 26 + 1;
  return std::string(static_cast<std::size_t>(count), static_cast<char>(first + (n - 1) % 26));
}

std::string roman(int n, bool upper) {
  if (n < 1 || n > 4999) return std::to_string(n);
  static constexpr std::pair<int, std::string_view> parts[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [value, text] : parts) {
    while (n >= value) {
      out += text;
      n -= value;
    }
  }
  if (upper)
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Bijective numbering over an alphabet, as spreadsheet columns: a … z, aa, ab, …
std::string bijective(int n, Alphabet letters) {
  if (n < 1) return std::to_string(n);
  std::vector<std::string_view> digits;
  const int base = static_cast<int>(letters.size());
  while (n > 0) {
    --n;
    digits.push_back(letters[static_cast<std::size_t>(n % base)]);
    n /= base;
  }
  std::string out;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += *it;
  return out;
}

// The alphabet again from its start after its last letter.
std::string cyclic(int n, Alphabet letters) {
  if (n < 1) return std::to_string(n);
  return std::string(letters[static_cast<std::size_t>((n - 1) % static_cast<int>(letters.size()))]);
}

// Symbols repeated: *, †, ‡, §, **, ††, …
std::string chicago(int n) {
  static constexpr std::string_view marks[] = {"*", "†", "‡", "§"};
  if (n < 1 || n > 1000) return std::to_string(n);
  std::string out;
  for (int i = 0; i < (n - 1) / 4 + 1; ++i) out += marks[(n - 1) % 4];
  return out;
}

// One of a run of code points (①…⑳), when the number is in its range.
std::string from_table(int n, Alphabet table) {
  if (n < 1 || n > static_cast<int>(table.size())) return std::to_string(n);
  return std::string(table[static_cast<std::size_t>(n - 1)]);
}

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string enclosed_circle(int n) {
  if (n >= 1 && n <= 20) return utf8(U'①' + static_cast<char32_t>(n - 1));
  if (n >= 21 && n <= 35) return utf8(U'㉑' + static_cast<char32_t>(n - 21));
  if (n >= 36 && n <= 50) return utf8(U'㊱' + static_cast<char32_t>(n - 36));
  return std::to_string(n);
}

std::string shifted_digits(int n, char32_t zero) {
  std::string out;
  for (char c : std::to_string(n))
    out += c == '-' ? std::string("-") : utf8(zero + static_cast<char32_t>(c - '0'));
  return out;
}

// Digits one by one with a digit alphabet of ten (〇 一 二 …, 영 일 이 …).
std::string digit_by_digit(int n, Alphabet digits) {
  if (n < 0) return std::to_string(n);
  std::string out;
  for (char c : std::to_string(n)) out += digits[static_cast<std::size_t>(c - '0')];
  return out;
}

// East Asian counting below ten thousand: 二十七, 一百零一, 三千九百九十九. `units` holds
// the ten digits, `powers` the signs of ten, hundred and thousand; `zero` fills a gap.
std::string counting(int n, Alphabet units, Alphabet powers, std::string_view zero, bool bare_ten,
                     bool bare_powers) {
  if (n < 1 || n > 9999) return std::to_string(n);
  if (n < 10) return std::string(units[static_cast<std::size_t>(n)]);
  const int digit[4] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
  std::string out;
  bool gap = false;
  for (int i = 0; i < 4; ++i) {
    const int d = digit[i];
    const int power = 3 - i;
    if (d == 0) {
      if (!out.empty()) gap = true;
      continue;
    }
    if (gap && !zero.empty()) out += zero;
    gap = false;
    const bool bare = d == 1 && power > 0 && ((power == 1 && bare_ten && n < 20) || bare_powers);
    if (!bare) out += units[static_cast<std::size_t>(d)];
    if (power > 0) out += powers[static_cast<std::size_t>(power - 1)];
  }
  return out;
}

constexpr std::string_view ONES[] = {"",        "one",     "two",       "three",    "four",
                                     "five",    "six",     "seven",     "eight",    "nine",
                                     "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                     "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::string_view TENS[] = {"",      "",      "twenty",  "thirty", "forty",
                                     "fifty", "sixty", "seventy", "eighty", "ninety"};

std::string below_hundred(int n) {
  if (n < 20) return std::string(ONES[n]);
  std::string out(TENS[n / 10]);
  if (n % 10) out += "-" + std::string(ONES[n % 10]);
  return out;
}

// English words: "one hundred one", "one thousand and one".
std::string words(int n) {
  if (n == 0) return "zero";
  std::string out;
  if (n >= 1000) {
    out = words(n / 1000) + " thousand";
    n %= 1000;
    if (n == 0) return out;
    out += n < 100 ? " and " : " ";
  }
  if (n >= 100) {
    out += below_hundred(n / 100) + " hundred";
    n %= 100;
    if (n == 0) return out;
    out += " ";
  }
  return out + below_hundred(n);
}

// The ordinal of the last word: "one" → "first", "twenty" → "twentieth".
std::string ordinal_words(int n) {
  std::string w = words(n);
  const std::size_t at = w.find_last_of(" -") == std::string::npos ? 0 : w.find_last_of(" -") + 1;
  const std::string last = w.substr(at);
  static constexpr std::pair<std::string_view, std::string_view> irregular[] = {
      {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  std::string ord;
  for (const auto& [plain, form] : irregular)
    if (last == plain) ord = form;
  if (ord.empty()) ord = last.ends_with('y') ? last.substr(0, last.size() - 1) + "ieth" : last + "th";
  return w.substr(0, at) + ord;
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string ordinal(int n) {
  const int last_two = n % 100, last = n % 10;
  const char* suffix = (last_two >= 11 && last_two <= 13) ? "th"
                       : last == 1                        ? "st"
                       : last == 2                        ? "nd"
                       : last == 3                        ? "rd"
                                                          : "th";
  return std::to_string(n) + suffix;
}

// Hebrew letters as numerals (gematria); 15 and 16 are written ט״ו, ט״ז without the marks.
std::string hebrew_numeral(int n) {
  if (n >= 1000 && n < 1'000'000) {
    // Thousands before the rest, apart: א א for 1001; a round thousand in words.
    if (n % 1000 == 0) return n == 1000 ? "אלף" : hebrew_numeral(n / 1000) + " אלפים";
    return hebrew_numeral(n / 1000) + " " + hebrew_numeral(n % 1000);
  }
  if (n < 1 || n > 999) return std::to_string(n);
  static constexpr std::string_view hundreds[] = {"", "ק", "ר", "ש", "ת", "תק", "תר", "תש", "תת", "תתק"};
  static constexpr std::string_view tens[] = {"", "י", "כ", "ל", "מ", "נ", "ס", "ע", "פ", "צ"};
  static constexpr std::string_view ones[] = {"", "א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"};
  std::string out(hundreds[n / 100]);
  const int rest = n % 100;
  if (rest == 15) return out + "טו";
  if (rest == 16) return out + "טז";
  return out + std::string(tens[rest / 10]) + std::string(ones[rest % 10]);
}

constexpr std::string_view RUSSIAN_LOWER[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к",
                                              "л", "м", "н", "о", "п", "р", "с", "т", "у", "ф",
                                              "х", "ц", "ч", "ш", "щ", "ы", "э", "ю", "я"};
constexpr std::string_view RUSSIAN_UPPER[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К",
                                              "Л", "М", "Н", "О", "П", "Р", "С", "Т", "У", "Ф",
                                              "Х", "Ц", "Ч", "Ш", "Щ", "Ы", "Э", "Ю", "Я"};
constexpr std::string_view ARABIC_ALPHA[] = {"أ", "ب", "ت", "ث", "ج", "ح", "خ", "د", "ذ", "ر",
                                             "ز", "س", "ش", "ص", "ض", "ط", "ظ", "ع", "غ", "ف",
                                             "ق", "ك", "ل", "م", "ن", "ه", "و", "ى"};
constexpr std::string_view ARABIC_ABJAD[] = {"ا", "ب", "ج", "د", "ه", "و", "ز", "ح", "ط", "ي",
                                             "ك", "ل", "م", "ن", "س", "ع", "ف", "ص", "ق", "ر",
                                             "ش", "ت", "ث", "خ", "ذ", "ض", "ظ", "غ"};
constexpr std::string_view THAI_LETTERS[] = {"ก", "ข", "ค", "ง", "จ", "ฉ", "ช", "ซ", "ฌ", "ญ", "ฎ",
                                             "ฏ", "ฐ", "ฑ", "ฒ", "ณ", "ด", "ต", "ถ", "ท", "ธ", "น",
                                             "บ", "ป", "ผ", "ฝ", "พ", "ฟ", "ภ", "ม", "ย", "ร", "ฤ",
                                             "ล", "ฦ", "ว", "ศ", "ษ", "ส", "ห", "ฬ", "อ", "ฮ"};
constexpr std::string_view GANADA[] = {"가", "나", "다", "라", "마", "바", "사",
                                       "아", "자", "차", "카", "타", "파", "하"};
constexpr std::string_view CHOSUNG[] = {"ㄱ", "ㄴ", "ㄷ", "ㄹ", "ㅁ", "ㅂ", "ㅅ",
                                        "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
constexpr std::string_view AIUEO_FULL[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ヲ", "ン"};
constexpr std::string_view AIUEO_HALF[] = {"ｱ", "ｲ", "ｳ", "ｴ", "ｵ", "ｶ", "ｷ", "ｸ", "ｹ", "ｺ", "ｻ", "ｼ",
                                           "ｽ", "ｾ", "ｿ", "ﾀ", "ﾁ", "ﾂ", "ﾃ", "ﾄ", "ﾅ", "ﾆ", "ﾇ", "ﾈ",
                                           "ﾉ", "ﾊ", "ﾋ", "ﾌ", "ﾍ", "ﾎ", "ﾏ", "ﾐ", "ﾑ", "ﾒ", "ﾓ", "ﾔ",
                                           "ﾕ", "ﾖ", "ﾗ", "ﾘ", "ﾙ", "ﾚ", "ﾛ", "ﾜ", "ｦ", "ﾝ"};
constexpr std::string_view HEAVENLY_STEMS[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr std::string_view EARTHLY_BRANCHES[] = {"子", "丑", "寅", "卯", "辰", "巳",
                                                 "午", "未", "申", "酉", "戌", "亥"};
constexpr std::string_view CHINESE_ZERO_DIGITS[] = {"零", "一", "二", "三", "四",
                                                    "五", "六", "七", "八", "九"};
constexpr std::string_view CHINESE_POWERS[] = {"十", "百", "千"};
constexpr std::string_view SIMPLIFIED_LEGAL[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
constexpr std::string_view TRADITIONAL_LEGAL[] = {"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"};
constexpr std::string_view LEGAL_POWERS[] = {"拾", "佰", "仟"};
constexpr std::string_view JAPANESE_LEGAL[] = {"零", "壱", "弐", "参", "四", "伍", "六", "七", "八", "九"};
constexpr std::string_view KOREAN_DIGITS[] = {"영", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"};
constexpr std::string_view KOREAN_POWERS[] = {"십", "백", "천"};

}  // namespace

std::string format_number(int n, std::string_view f) {
  if (f == "decimal" || f.empty() || f == "decimalHalfWidth") return std::to_string(n);
  if (f == "decimalZero") return n >= 0 && n < 10 ? "0" + std::to_string(n) : std::to_string(n);
  if (f == "upperRoman") return roman(n, true);
  if (f == "lowerRoman") return roman(n, false);
  if (f == "upperLetter") return repeated_letter(n, 'A');
  if (f == "lowerLetter") return repeated_letter(n, 'a');
  if (f == "ordinal") return ordinal(n);
  if (f == "cardinalText") return n >= 0 && n < 1'000'000 ? capitalised(words(n)) : std::to_string(n);
  if (f == "ordinalText") return n >= 1 && n < 1'000'000 ? capitalised(ordinal_words(n)) : std::to_string(n);
  if (f == "chicago") return chicago(n);
  if (f == "numberInDash") return "- " + std::to_string(n) + " -";
  if (f == "decimalEnclosedCircle" || f == "decimalEnclosedCircleChinese" || f == "ideographEnclosedCircle")
    return enclosed_circle(n);
  if (f == "decimalEnclosedFullstop")
    return n >= 1 && n <= 20 ? utf8(U'⒈' + static_cast<char32_t>(n - 1)) : std::to_string(n);
  if (f == "decimalEnclosedParen")
    return n >= 1 && n <= 20 ? utf8(U'⑴' + static_cast<char32_t>(n - 1)) : std::to_string(n);
  if (f == "decimalFullWidth" || f == "decimalFullWidth2")
    return n >= 0 ? shifted_digits(n, U'０') : std::to_string(n);
  if (f == "russianLower") return bijective(n, RUSSIAN_LOWER);
  if (f == "russianUpper") return bijective(n, RUSSIAN_UPPER);
  if (f == "hebrew1") return hebrew_numeral(n);
  if (f == "arabicAlpha") return bijective(n, ARABIC_ALPHA);
  if (f == "arabicAbjad") return bijective(n, ARABIC_ABJAD);
  if (f == "thaiLetters") return bijective(n, THAI_LETTERS);
  if (f == "ganada") return cyclic(n, GANADA);
  if (f == "chosung") return cyclic(n, CHOSUNG);
  if (f == "aiueo") return cyclic(n, AIUEO_HALF);
  if (f == "aiueoFullWidth") return cyclic(n, AIUEO_FULL);
  if (f == "ideographTraditional") return from_table(n, HEAVENLY_STEMS);
  if (f == "ideographZodiac") return from_table(n, EARTHLY_BRANCHES);
  if (f == "chineseCounting" || f == "chineseCountingThousand" || f == "taiwaneseCounting" ||
      f == "taiwaneseCountingThousand" || f == "japaneseCounting" || f == "ideographDigital")
    return counting(n, CHINESE_ZERO_DIGITS, CHINESE_POWERS, "零", true, false);
  if (f == "chineseLegalSimplified") return counting(n, SIMPLIFIED_LEGAL, LEGAL_POWERS, "零", false, false);
  if (f == "ideographLegalTraditional")
    return counting(n, TRADITIONAL_LEGAL, LEGAL_POWERS, "零", false, false);
  if (f == "japaneseLegal") return digit_by_digit(n, JAPANESE_LEGAL);
  if (f == "koreanDigital") return digit_by_digit(n, KOREAN_DIGITS);
  if (f == "koreanDigital2") return digit_by_digit(n, CHINESE_ZERO_DIGITS);
  if (f == "koreanCounting") return counting(n, KOREAN_DIGITS, KOREAN_POWERS, "", false, true);
  return std::to_string(n);
}

}  // namespace vellumo::ooxml
