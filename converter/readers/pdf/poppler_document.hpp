// The one place that talks to Poppler (its core, as pdftotext uses it): opening a document with
// plain-worded errors, the outline, and each page's glyphs, fonts and link areas.
// Poppler's own error printing is routed here so that it never reaches the terminal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "converter/readers/pdf/page_text.hpp"

class PDFDoc;

namespace vellumo::pdf {

class PopplerDocument {
 public:
  // Takes the file's bytes. Throws ConversionError when Poppler cannot open them
  // (damaged, not a PDF, or locked by a password).
  explicit PopplerDocument(std::string bytes);
  // Reads the file itself, as it needs it, instead of holding all of its bytes.
  struct File {
    std::string path;  // UTF-8
  };
  explicit PopplerDocument(const File& file);
  ~PopplerDocument();
  PopplerDocument(const PopplerDocument&) = delete;
  PopplerDocument& operator=(const PopplerDocument&) = delete;

  int page_count() const;
  // Pages whose annotations past the first MAX_ANNOTATIONS were left out.
  int pages_with_annotations_cut() const;
  // At most `max_glyphs` glyphs are taken from a page; the rest is dropped. Streams that
  // would cost more than a page's budget can stop are left out first (`left_out`).
  RawPage page(int index, std::size_t max_glyphs) const;
  // Leaves those streams of page `index` out of this copy of the document (see
  // leave_out_costly_streams): what was left out, one line each, and why the page is not
  // to be drawn at all when the file's table of objects is damaged past that.
  struct LeftOut {
    std::vector<std::string> streams;
    std::string unremovable;
  };
  LeftOut leave_out_costly(int index) const;
  // How many times the engine has rebuilt this copy's table of objects (each time forgets
  // what was left out).
  int tables_rebuilt() const;
  // Depth-first, at most `max_entries` entries and `max_depth` levels.
  std::vector<OutlineEntry> outline(std::size_t max_entries = 5000, int max_depth = 16) const;

  // The same document opened once more, for another thread (Poppler's objects are not
  // shared between threads); the file's bytes, when held, are shared, not copied.
  std::unique_ptr<PopplerDocument> reopen() const;
  // The engine's document, for the renderer.
  PDFDoc& core() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  PopplerDocument() = default;
  void _opened(bool locked);
};

// Font traits from a font's name ("ABCDEF+NotoSerif-BoldItalic").
FontStyle style_from_font_name(const std::string& name, float size);

}  // namespace vellumo::pdf
