// The style sheet of a Word document (styles.xml), reduced to what the Markdown needs:
// heading levels, numbering, code and quote styles, and character formatting, each
// resolved through the `basedOn` chain.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

namespace vellumo::docx {

// A toggle property (bold, italic, strike) as set on one level: unset, on or off.
enum class Toggle { unset, on, off };

struct RunFormat {
  Toggle bold = Toggle::unset;
  Toggle italic = Toggle::unset;
  Toggle strike = Toggle::unset;
  Toggle hidden = Toggle::unset;  // vanish or specVanish: not shown (webHidden text is)
  std::string vert_align;         // "superscript", "subscript" or empty
  std::string font;               // the ASCII font, empty when unset
  int size = 0;                   // in half-points, 0 when unset
};

// `format` with the properties it leaves unset taken from `base`.
void fill_from(RunFormat& format, const RunFormat& base);

// The run properties of an `rPr` element.
RunFormat read_run_format(const pugi::xml_node& rpr);
// Fonts that set code: Consolas, Courier New, anything "Mono" ...
bool is_monospace_font(std::string_view font);

struct NumberingRef {
  std::string num_id;
  int level = 0;
};

class Styles {
 public:
  Styles() = default;
  explicit Styles(const pugi::xml_node& styles_root);

  // 1-9 for headings (the Title counts as 1), 0 otherwise.
  int heading_level(std::string_view style_id) const;
  // The document's title style ("Title"), or one based on it.
  bool is_title(std::string_view style_id) const;
  // The numbering a paragraph style brings, if any ("0" means numbering switched off).
  std::optional<NumberingRef> numbering(std::string_view style_id) const;
  // Paragraph styles whose text is code, by their names ("Source Code", "HTML
  // Preformatted"): a monospace body font alone does not make a document code.
  bool is_code_paragraph(std::string_view style_id) const;
  // Character styles that mean code: a code-like name or a monospace font.
  bool is_code_character(std::string_view style_id) const;
  bool is_quote(std::string_view style_id) const;
  // The formatting a character style gives, with its base styles underneath.
  const RunFormat& character_format(std::string_view style_id) const;
  // The run formatting a paragraph style gives its text, with its base styles and the
  // document's defaults underneath.
  const RunFormat& paragraph_format(std::string_view style_id) const;
  // What a run shows: its own properties over its character style's over its paragraph
  // style's. Hidden set by both styles cancels out, as Word toggles it per level. The font
  // refers to `direct` or to the style sheet.
  struct Look {
    bool hidden = false;
    std::string_view font;
    int size = 0;  // half-points, 0 when nothing sets it
  };
  // `paragraph` is the paragraph_format() of the run's paragraph style.
  Look look(const RunFormat& direct, std::string_view char_style, const RunFormat& paragraph) const;
  // 1-9 for the styles of table-of-contents entries ("toc 1" ...), 0 otherwise.
  int toc_level(std::string_view style_id) const;
  // The left indent (twips) a paragraph style sets, if any.
  std::optional<int> indent(std::string_view style_id) const;
  // The justification (`w:jc`: "center", "right" ...) a paragraph or table style gives
  // paragraphs; empty when none of the chain sets it.
  std::string_view justification(std::string_view style_id) const;
  // All that the questions above tell of a paragraph style, resolved once per style: a
  // paragraph asks them all at one lookup.
  struct Traits {
    int heading = 0;
    bool title = false;
    int toc = 0;
    bool code = false;
    bool quote = false;
    std::optional<int> indent;
    std::optional<NumberingRef> numbering;
    std::string justification;
  };
  const Traits& traits(std::string_view style_id) const;
  // The id of the default paragraph style, used when a paragraph names none.
  const std::string& default_paragraph() const { return default_paragraph_; }

 private:
  struct Style {
    std::string name;  // lower-cased
    std::string based_on;
    std::optional<int> outline_level;
    std::optional<NumberingRef> numbering;
    std::optional<int> indent;
    std::string justification;
    RunFormat format;
  };
  // The style and its bases, nearest first; stops at a loop or a fixed depth.
  template <typename F>
  void walk(std::string_view style_id, F&& visit) const;

  // Looked up for every paragraph and run: hashed, and found by string_view without a copy.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  int resolve_heading(std::string_view style_id) const;
  bool resolve_title(std::string_view style_id) const;
  int resolve_toc(std::string_view style_id) const;
  bool resolve_code(std::string_view style_id) const;
  bool resolve_quote(std::string_view style_id) const;
  std::optional<int> resolve_indent(std::string_view style_id) const;
  std::string resolve_justification(std::string_view style_id) const;
  std::optional<NumberingRef> resolve_numbering(std::string_view style_id) const;

  std::unordered_map<std::string, Style, IdHash, std::equal_to<>> styles_;
  mutable std::unordered_map<std::string, Traits, IdHash, std::equal_to<>> traits_;
  std::string default_paragraph_;
  RunFormat defaults_;  // docDefaults: what every run has unless a style or the run says otherwise
  // Resolved once per style: asked for every run.
  mutable std::unordered_map<std::string, RunFormat, IdHash, std::equal_to<>> character_formats_;
  mutable std::unordered_map<std::string, RunFormat, IdHash, std::equal_to<>> paragraph_formats_;
};

}  // namespace vellumo::docx
