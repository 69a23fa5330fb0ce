#include "converter/readers/html/furniture.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>

#include "converter/readers/html/notes.hpp"
#include "converter/readers/html/parse.hpp"

namespace vellumo::readers {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_of(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return s.find(p) != s.npos; });
}

// Addresses that share what they are given: messengers, networks, read-later services.
constexpr std::string_view SHARE_ADDRESSES[] = {"whatsapp://",
                                                "api.whatsapp.com/send",
                                                "web.whatsapp.com/send",
                                                "wa.me/?",
                                                "facebook.com/sharer",
                                                "facebook.com/share.php",
                                                "facebook.com/dialog/share",
                                                "facebook.com/dialog/feed",
                                                "twitter.com/intent/",
                                                "twitter.com/share",
                                                "x.com/intent/",
                                                "x.com/share?",
                                                "linkedin.com/sharearticle",
                                                "linkedin.com/sharing/",
                                                "linkedin.com/cws/share",
                                                "/pin/create/",
                                                "reddit.com/submit",
                                                "t.me/share",
                                                "telegram.me/share",
                                                "tumblr.com/share",
                                                "tumblr.com/widgets/share",
                                                "xing.com/spi/shares",
                                                "xing.com/social/share",
                                                "vk.com/share.php",
                                                "connect.ok.ru/offer",
                                                "getpocket.com/save",
                                                "getpocket.com/edit",
                                                "plus.google.com/share",
                                                "flipboard.com/bookmarklet",
                                                "news.ycombinator.com/submitlink",
                                                "buffer.com/add",
                                                "bufferapp.com/add",
                                                "digg.com/submit",
                                                "service.weibo.com/share",
                                                "line.me/r/msg",
                                                "social-plugins.line.me",
                                                "threads.net/intent",
                                                "bsky.app/intent",
                                                "addthis.com/bookmark",
                                                "sharethis.com/share"};

// Headings of further reading, case folded, as sites of many languages write them.
constexpr std::string_view FURTHER_READING[] = {
    // English
    "related", "related posts", "related articles", "related stories", "related content", "related news",
    "related links", "related topics", "related reading", "read more", "read also", "also read",
    "more stories", "more from", "more news", "more on this", "more on this topic", "more on this story",
    "you may also like", "you might also like", "you may also be interested in", "recommended",
    "recommended for you", "recommended stories", "trending", "trending now", "popular", "popular posts",
    "most read", "most popular", "don't miss", "top stories", "latest news", "latest posts", "recent posts",
    "more articles", "customers also bought", "customers who bought this item also bought",
    "frequently bought together", "related products", "related coverage", "more coverage", "related video",
    "related videos", "tags", "topics",
    // German
    "das könnte sie auch interessieren", "das könnte dich auch interessieren",
    "könnte sie auch interessieren", "das thema könnte dich auch interessieren", "auch interessant",
    "mehr zum thema", "weitere artikel", "weitere beiträge", "ähnliche beiträge", "ähnliche artikel",
    "verwandte beiträge", "verwandte artikel", "lesen sie auch", "lies auch", "auch lesen", "schon gelesen",
    "empfehlungen aus der redaktion", "meistgelesen", "meistgelesene artikel", "beliebte beiträge",
    "neueste artikel", "neueste beiträge", "aktuelle artikel", "weitere nachrichten", "mehr aus der sendung",
    "mehr artikel", "passend zum thema", "zum thema", "empfohlene beiträge", "weitere artikel zum thema",
    "kunden kauften auch", "ähnliche produkte", "schlagworte", "schlagwörter", "stichworte", "themen",
    // Spanish, Portuguese
    "lea también", "lee también", "te puede interesar", "también te puede interesar", "noticias relacionadas",
    "artículos relacionados", "más noticias", "lo más leído", "relacionados", "relacionadas",
    "te recomendamos", "notas relacionadas", "temas relacionados", "lo último", "etiquetas",
    "você pode gostar", "você também pode gostar", "leia também", "veja também", "notícias relacionadas",
    "mais lidas", "mais notícias",
    // French, Italian, Dutch
    "vous aimerez aussi", "mots-clés", "à lire aussi", "lire aussi", "sur le même sujet",
    "articles similaires", "dans la même rubrique", "les plus lus", "à découvrir aussi", "leggi anche",
    "potrebbe interessarti", "ti potrebbe interessare", "articoli correlati", "lees ook",
    "gerelateerde artikelen", "meer nieuws",
    // Polish, Czech, Russian
    "zobacz także", "zobacz też", "czytaj także", "czytaj też", "przeczytaj także", "polecane",
    "najczęściej czytane", "powiązane", "powiązane artykuły", "czytaj więcej", "související články",
    "čtěte také", "читайте также", "похожие статьи", "по теме",
    // Chinese, Japanese
    "相关阅读", "相关文章", "相关新闻", "热门推荐", "推荐阅读", "猜你喜欢", "関連記事", "関連ニュース",
    "おすすめ記事",
    // share bars
    "share", "share this", "share this article", "share this story", "share this post", "share on", "teilen",
    "diesen artikel teilen", "artikel teilen", "beitrag teilen", "seite teilen", "jetzt teilen",
    "mit freunden teilen", "partager", "partager cet article", "compartir", "compartilhe", "compartilhar",
    "condividi", "udostępnij", "delen"};

// Headings of readers' responses and sign-ups: the block they head goes whole.
constexpr std::string_view RESPONSES[] = {"comments",
                                          "comment",
                                          "leave a reply",
                                          "leave a comment",
                                          "post a comment",
                                          "add a comment",
                                          "write a comment",
                                          "join the discussion",
                                          "join the conversation",
                                          "responses",
                                          "sign up for our newsletter",
                                          "subscribe to our newsletter",
                                          "newsletter",
                                          "kommentare",
                                          "kommentar",
                                          "kommentar schreiben",
                                          "kommentare schreiben",
                                          "kommentieren",
                                          "kommentieren sie",
                                          "ihre meinung",
                                          "vos réactions",
                                          "réagir",
                                          "schreibe einen kommentar",
                                          "kommentar verfassen",
                                          "kommentar abgeben",
                                          "einen kommentar schreiben",
                                          "leserkommentare",
                                          "newsletter abonnieren",
                                          "commentaires",
                                          "laisser un commentaire",
                                          "laissez un commentaire",
                                          "ajouter un commentaire",
                                          "comentarios",
                                          "deja un comentario",
                                          "deja tu comentario",
                                          "escribe un comentario",
                                          "comentários",
                                          "deixe um comentário",
                                          "deixe seu comentário",
                                          "commenti",
                                          "lascia un commento",
                                          "komentarze",
                                          "dodaj komentarz",
                                          "napisz komentarz",
                                          "reacties",
                                          "laat een reactie achter"};

bool is_blank_or_mark(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == ':' || c == '.' || c == '!' ||
         c == '?' || c == '>' || c == '-' || c == 0x2026 || c == 0xBB || c == 0x203A || c == 0x25B6 ||
         c == 0x2192 || c == '|' || c == '*' || c == 0xFF1A;
}

// The number of a width or height attribute ("1", "1px"); -1 when there is none.
int dimension(const GumboNode* img, const char* name) {
  const char* v = attribute_of(img, name);
  if (!v) return -1;
  std::string_view s(v);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int n = -1;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() ? n : -1;
}

}  // namespace

bool is_share_link(const GumboNode* a) {
  const char* href = attribute_of(a, "href");
  if (!href) return false;
  const std::string h = lower_of(href);
  if (h.starts_with("mailto:?") || h.starts_with("sms:?")) return true;  // a draft with no one to send it to
  return std::any_of(std::begin(SHARE_ADDRESSES), std::end(SHARE_ADDRESSES),
                     [&](std::string_view p) { return h.find(p) != std::string::npos; });
}

bool is_tag_link(const GumboNode* a) { return has_token(a, "rel", "tag"); }

Label label_of(std::string_view text) {
  if (text.empty() || text.size() > 120) return Label::none;
  std::u32string folded;
  {
    std::string utf8;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase()
        .toUTF8String(utf8);
    for (std::size_t i = 0; i < utf8.size();) {
      const auto u = static_cast<unsigned char>(utf8[i]);
      const int len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
      char32_t c = len == 1 ? u : u & (0x3F >> (len - 1));
      for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
      folded += c;
      i += static_cast<std::size_t>(len);
    }
  }
  // Marks around the words ("» Read more …", "Related:") say nothing.
  std::size_t b = 0, e = folded.size();
  while (b < e && is_blank_or_mark(folded[b])) ++b;
  while (e > b && is_blank_or_mark(folded[e - 1])) --e;
  std::string words;
  bool blank = false;
  for (std::size_t i = b; i < e; ++i) {
    const char32_t c = folded[i] == 0xA0 ? U' ' : folded[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !words.empty()) words += ' ';
    blank = false;
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(words);
  }
  if (std::any_of(std::begin(FURTHER_READING), std::end(FURTHER_READING),
                  [&](std::string_view p) { return words == p; }))
    return Label::further_reading;
  // A count before them ("12 Kommentare") says how many.
  std::string_view rest = words;
  while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  if (rest.size() < words.size() && rest.starts_with(' ')) rest.remove_prefix(1);
  if (std::any_of(std::begin(RESPONSES), std::end(RESPONSES), [&](std::string_view p) { return rest == p; }))
    return Label::responses;
  return Label::none;
}

bool is_print_only(const GumboNode* node) {
  const char* cls = attribute_of(node, "class");
  if (!cls) return false;
  std::string_view s(cls);
  for (std::size_t pos = 0; pos < s.size();) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n')) ++pos;
    std::size_t end = pos;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\n') ++end;
    const std::string token = lower_of(s.substr(pos, end - pos));
    pos = end;
    if (token.find("print") == std::string::npos) continue;
    // "hidden-print", "d-print-none", "no-print": on the screen, not on paper.
    if (contains_any(token, {"none", "hide", "hidden", "noprint", "no-print", "not-print", "screen"}))
      continue;
    if (token == "print-only" || token == "printonly" || token == "only-print" || token == "visible-print" ||
        token.starts_with("visible-print-") || token == "show-for-print" || token == "show-print" ||
        token.starts_with("d-print-") || token.starts_with("print-header") ||
        token.starts_with("print-logo") || token == "print-footer" || token == "print-url" ||
        token == "print-title" || token == "printheader" || token == "printlogo")
      return true;
  }
  return false;
}

bool is_tracking_image(const GumboNode* img) {
  const int w = dimension(img, "width"), h = dimension(img, "height");
  if ((w >= 0 && w <= 1) || (h >= 0 && h <= 1)) return true;
  if (const char* style = attribute_of(img, "style")) {
    std::string compact;
    for (const char* p = style; *p; ++p)
      if (*p != ' ') compact += lower(*p);
    if (compact.find("display:none") != std::string::npos ||
        compact.find("visibility:hidden") != std::string::npos)
      return true;
  }
  const char* src = attribute_of(img, "src");
  if (!src || !*src) return true;
  return contains_any(
      lower_of(src),
      {"scorecardresearch.com", "facebook.com/tr", "google-analytics.com", "googletagmanager.com",
       "doubleclick.net", "quantserve.com", "bat.bing.com", "analytics.twitter.com", "px.ads.linkedin.com",
       "pixel.wp.com", "stats.wp.com", "adnxs.com", "/piwik", "matomo.php", "/pixel.gif", "/spacer.gif"});
}

bool is_placeholder_source(std::string_view src) {
  const std::string s = lower_of(src);
  // A tiny inline picture: a transparent pixel or an empty outline.
  if (s.starts_with("data:")) return s.size() < 400;
  std::string_view name = s;
  name = name.substr(0, std::min(name.find_first_of("?#"), name.size()));
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  return contains_any(name, {"placeholder", "lazy", "blank.", "spacer.", "pixel.", "transparent.", "loading.",
                             "loader.", "grey.gif", "gray.gif", "empty.", "dummy."});
}

std::string lazy_source(const GumboNode* img, bool srcset) {
  for (const char* name : {"data-src", "data-lazy-src", "data-original", "data-lazy", "data-url",
                           "data-hi-res-src", "data-full-src", "data-srcset", "data-lazy-srcset", "srcset"}) {
    if (!srcset && std::string_view(name) == "srcset") break;
    const char* v = attribute_of(img, name);
    if (!v) continue;
    std::string_view s(v);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
    // A srcset's first candidate: its address ends at a blank or a comma.
    if (std::string_view(name).ends_with("srcset"))
      s = s.substr(0, std::min(s.find_first_of(" \t\n,"), s.size()));
    if (!s.empty() && !is_placeholder_source(s)) return std::string(s);
  }
  return {};
}

}  // namespace vellumo::readers
