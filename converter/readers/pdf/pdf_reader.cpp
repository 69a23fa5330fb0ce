#include "converter/readers/pdf/pdf_reader.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "base/file_names.hpp"
#include "converter/conversion_note.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pdf/document_assembly.hpp"
#include "converter/readers/pdf/hostile_objects.hpp"
#include "converter/readers/pdf/ocr.hpp"
#include "converter/readers/pdf/ocr_type.hpp"
#include "converter/readers/pdf/page_layout.hpp"
#include "converter/readers/pdf/page_threads.hpp"
#include "converter/readers/pdf/poppler_document.hpp"
#include "converter/readers/pdf/running_furniture.hpp"
#include "converter/readers/pdf/text_extraction.hpp"
#include "converter/source_file.hpp"
#include "converter/thread_budget.hpp"
#include "platform/platform.hpp"

namespace vellumo::readers {
namespace {

constexpr int MAX_PAGES = 10000;
constexpr std::size_t MAX_GLYPHS_PER_PAGE = 500000;
constexpr int WINDOW = 4;  // pages on either side compared for running headers
// Threads that read a document's text layer: each holds a copy of the document whose page
// tree grows to about 1 MB by the end of a 600-page report, and a page in the making of
// about 1.5 MB; past four, the time gained no longer paid for the memory. (Scanned pages
// take as many threads as OCR can use.)
constexpr int MAX_TEXT_THREADS = 4;
// Pages in a batch: one for each thread that may read them and two more, between these
// bounds. The next batch is read while one is settled, and what both hold waits in memory:
// more pages than this kept no thread busier.
constexpr int MIN_BATCH = 4, MAX_BATCH = 32;

using namespace vellumo::pdf;

// A page's lines and edge lines, from its glyphs (those OCR gives, for a scanned page).
struct ReadPage {
  bool read = false;
  std::exception_ptr failed;          // what reading it threw, rethrown in page order
  bool missing = false;               // the page tree does not lead to it
  std::string skipped;                // why it was left out whole
  std::vector<std::string> left_out;  // what of it was left out
  bool lined = false;
  PageText text;
  std::vector<PageText> turned;  // text turned another way, each in its own frame
  std::vector<EdgeLine> edges;
  RawPage scan;  // a page without lines yet, for OCR
};

void lines_of(const RawPage& raw, ReadPage& out) {
  out.text = build_lines(raw);
  for (const RawPage& part : raw.turned) {
    // The engine's order for text turned the other way may run from the frame's foot up:
    // top to bottom, as the turned text reads.
    PageText text = build_lines(part);
    std::stable_sort(text.lines.begin(), text.lines.end(), [](const Line& a, const Line& b) {
      return std::round(a.box.y0) < std::round(b.box.y0) ||
             (std::round(a.box.y0) == std::round(b.box.y0) && a.box.x0 < b.box.x0);
    });
    out.turned.push_back(std::move(text));
  }
  out.edges = edge_lines(out.text);
  out.lined = true;
}

// Any thread's part: the page's glyphs, and its lines unless OCR is to read it first.
void read_page(const PopplerDocument& doc, int index, ReadPage& out) {
  out.read = true;
  try {
    RawPage raw = doc.page(index, MAX_GLYPHS_PER_PAGE);
    out.missing = raw.missing;
    out.skipped = std::move(raw.skipped);
    out.left_out = std::move(raw.left_out);
    if (needs_ocr(raw))
      out.scan = std::move(raw);
    else
      lines_of(raw, out);
  } catch (...) {
    out.failed = std::current_exception();
  }
}

// What was lost on the way: each loss goes to the log as its page comes, and a document of
// which nothing could be read says why rather than that it holds no text.
class Losses {
 public:
  void page(int index, const ReadPage& page) {
    if (page.missing) ++_missing;
    if (!page.skipped.empty()) {
      log_conversion_note(fmt::format("PDF page {} skipped: {}", index + 1, page.skipped));
      said(fmt::format("page {} was skipped: {}", index + 1, page.skipped));
    }
    for (const std::string& what : page.left_out) {
      log_conversion_note(fmt::format("PDF page {}: {}", index + 1, what));
      said(fmt::format("on page {} {}", index + 1, what));
    }
  }
  void end(const PopplerDocument& pdf, int pages) const {
    if (_missing > 0)
      log_conversion_note(
          fmt::format("PDF: the page tree is damaged: {} of {} pages could not be found", _missing, pages));
    if (const int cut = pdf.pages_with_annotations_cut(); cut > 0)
      log_conversion_note(
          fmt::format("PDF: {} page(s) had more than {} annotations; only the first {} were read", cut,
                      MAX_ANNOTATIONS, MAX_ANNOTATIONS));
  }
  // Why nothing could be read, when something was lost; empty otherwise.
  std::string why_nothing(int pages) const {
    if (_missing > 0 && (_missing == pages || _said.empty()))
      return fmt::format(
          "no text could be read from the PDF: the page tree is damaged ({} of {} pages could not be found)",
          _missing, pages);
    if (_said.empty()) return {};
    std::string why = "no text could be read from the PDF: " + _said.front();
    if (_count > 1) why += fmt::format(" ({} more in the log)", _count - 1);
    return why;
  }

 private:
  void said(std::string what) {
    if (_count++ == 0) _said.push_back(std::move(what));
  }
  std::vector<std::string> _said;
  std::size_t _count = 0;
  int _missing = 0;
};

struct PageSlot {
  PageText text;
  std::vector<PageText> turned;
  int index = 0;
};

// Footnote labels are unique in Markdown; a page that starts its numbering again gets
// labels of its own. A "footnote" nothing refers to is put back as text.
void settle_footnotes(std::vector<TextBlock>& page_blocks, std::set<std::string>& used, TextBlocks& blocks,
                      TextBlocks& footnotes) {
  std::set<std::string> referred;
  for (const TextBlock& b : page_blocks)
    for (const Run& r : b.runs)
      if (r.note_ref) referred.insert(r.text);
  std::map<std::string, std::string> label_of;
  for (TextBlock& b : page_blocks) {
    if (b.kind != TextBlock::Kind::footnote) continue;
    if (!referred.contains(b.label) || label_of.contains(b.label)) continue;
    std::string label = b.label;
    for (int n = 2; used.contains(label); ++n) label = fmt::format("{}-{}", b.label, n);
    used.insert(label);
    label_of[b.label] = label;
  }
  for (TextBlock& b : page_blocks) {
    if (b.kind == TextBlock::Kind::footnote) {
      auto it = label_of.find(b.label);
      if (it != label_of.end()) {
        b.label = it->second;
        footnotes.push_back(std::move(b));
        label_of.erase(it);  // a second note with the same label is text
        continue;
      }
      Run label;
      label.text = b.label + " ";
      b.runs.insert(b.runs.begin(), label);
      b.kind = TextBlock::Kind::paragraph;
      blocks.push_back(std::move(b));
      continue;
    }
    for (Run& r : b.runs)
      if (r.note_ref) {
        // Labels of this page, already renamed above when needed.
        for (auto n = footnotes.rbegin(); n != footnotes.rend() && n->page == b.page; ++n)
          if (n->label == r.text || n->label.starts_with(r.text + "-")) {
            r.text = n->label;
            break;
          }
      }
    blocks.push_back(std::move(b));
  }
}

// The writer renders each top-level block on its own, so a long document can go out in
// parts, each part's blocks freed once written: the model and the text are never both
// held in full.
std::string render_in_parts(Document doc, std::size_t expected) {
  constexpr std::size_t PART = 64;
  std::string out;
  // Room for the text at once: growing it by doubling would hold the old and the new
  // copy together, one and a half times the text, at the end of the conversion.
  out.reserve(expected);
  auto append = [&](const std::string& md) {
    if (md.empty()) return;
    if (!out.empty()) out += '\n';
    out += md;
  };
  Document part;
  // What the written blocks held goes back to the system now and then, as the text takes
  // its place.
  const std::size_t release_every = std::max<std::size_t>(PART, doc.blocks.size() / 8);
  for (std::size_t i = 0; i < doc.blocks.size(); i += PART) {
    const std::size_t end = std::min(doc.blocks.size(), i + PART);
    part.blocks.assign(std::make_move_iterator(doc.blocks.begin() + static_cast<long>(i)),
                       std::make_move_iterator(doc.blocks.begin() + static_cast<long>(end)));
    for (std::size_t k = i; k < end; ++k) doc.blocks[k] = Block{};
    append(markdown::render(part));
    if (end / release_every != i / release_every) platform::release_free_memory();
  }
  part.blocks.clear();
  part.footnotes = std::move(doc.footnotes);
  append(markdown::render(part));
  return out;
}

}  // namespace

namespace {

std::string convert(std::unique_ptr<PopplerDocument> owned, const ConverterOptions& options) {
  const PopplerDocument& pdf = *owned;
  const int page_count = pdf.page_count();
  const int pages = std::min(page_count, MAX_PAGES);
  const std::vector<OutlineEntry> outline = pdf.outline();

  std::vector<std::vector<EdgeLine>> edges;
  std::deque<PageSlot> open;
  std::map<float, std::size_t> sizes;
  TextBlocks blocks, footnotes;
  std::set<std::string> labels;
  std::size_t characters = 0;
  Losses losses;

  auto finish = [&](PageSlot& slot) {
    const int p = slot.index;
    const int from = std::max(0, p - WINDOW), to = std::min(pages - 1, p + WINDOW);
    std::vector<std::vector<EdgeLine>> around(edges.begin() + from, edges.begin() + to + 1);
    std::vector<std::size_t> drop = furniture_lines(around, static_cast<std::size_t>(p - from), p == 0);
    std::sort(drop.begin(), drop.end());
    for (auto it = drop.rbegin(); it != drop.rend(); ++it)
      slot.text.lines.erase(slot.text.lines.begin() + static_cast<long>(*it));
    std::vector<TextBlock> laid = lay_out_page(slot.text, p);
    // Text set sideways (a turned table) follows the page's own, read in its frame.
    for (const PageText& part : slot.turned) {
      for (TextBlock& b : lay_out_page(part, p)) laid.push_back(std::move(b));
    }
    settle_footnotes(laid, labels, blocks, footnotes);
    // No page after this one looks this far back.
    if (p >= WINDOW) std::vector<EdgeLine>().swap(edges[static_cast<std::size_t>(p - WINDOW)]);
  };

  // Pages are read on threads of their own, a batch at a time; what depends on the pages
  // before (running headers, footnote labels, the sizes) is decided here, page by page.
  // The threads follow the conversion's budget, which a worker pool may change meanwhile.
  const std::shared_ptr<ThreadBudget> budget =
      options.thread_budget ? options.thread_budget
                            : std::make_shared<ThreadBudget>(page_threads_for(options.page_threads));
  const int threads = std::max(1, std::min({pages, MAX_TEXT_THREADS, page_threads_for(0)}));
  budget->want(threads);
  // Two batches: the threads read the next while this thread settles the one before (with
  // one thread, it reads each when it gets to it). Declared before the threads, so that
  // they outlive what the threads still write to.
  struct Batch {
    int first = 0;
    std::vector<ReadPage> pages;
  };
  Batch batches[2];
  int now = 0;  // the batch settled next; the other is the one read ahead
  auto page_readers = std::make_unique<PageThreads>(pdf, *budget, threads);
  auto start_reading = [&](Batch& b, int first) {
    const int size = std::clamp(budget->threads() + 2, MIN_BATCH, MAX_BATCH);
    b.first = first;
    b.pages.assign(static_cast<std::size_t>(std::min(size, pages - first)), ReadPage{});
    page_readers->start(b.pages.size(), [&b](const PopplerDocument* copy, std::size_t k) {
      if (copy) read_page(*copy, b.first + static_cast<int>(k), b.pages[k]);
    });
  };
  OcrSettings ocr;
  ocr.threads = options.page_threads;
  ocr.budget = budget;
  auto scans = std::make_unique<ScannedPages>(pdf, ocr);
  if (pages > 0) start_reading(batches[now], 0);
  while (!batches[now].pages.empty()) {
    page_readers->wait();
    const int first = batches[now].first;
    const std::size_t count = batches[now].pages.size();
    std::vector<ReadPage>& read = batches[now].pages;
    if (first + static_cast<int>(count) < pages)
      start_reading(batches[1 - now], first + static_cast<int>(count));
    auto read_one = [&](const PopplerDocument& doc, std::size_t k) {
      read_page(doc, first + static_cast<int>(k), read[k]);
    };
    std::vector<RawPage> scan;
    std::vector<int> numbers;
    for (std::size_t k = 0; k < count; ++k) {
      if (!read[k].read) read_one(pdf, k);  // where a copy could not be opened
      if (read[k].failed) std::rethrow_exception(read[k].failed);
      losses.page(first + static_cast<int>(k), read[k]);
      if (read[k].lined) continue;
      scan.push_back(std::move(read[k].scan));
      numbers.push_back(first + static_cast<int>(k));
    }
    if (!scan.empty()) budget->want(std::min(static_cast<int>(scan.size()), page_threads_for(0)));
    scans->read(scan, numbers);
    if (!scan.empty()) budget->want(threads);
    for (std::size_t j = 0; j < scan.size(); ++j) {
      lines_of(scan[j], read[static_cast<std::size_t>(numbers[j] - first)]);
      scan[j] = RawPage{};
    }
    for (std::size_t k = 0; k < count; ++k) {
      const int i = first + static_cast<int>(k);
      PageSlot slot;
      slot.index = i;
      slot.text = std::move(read[k].text);
      slot.turned = std::move(read[k].turned);
      auto count_text = [&](const PageText& text) {
        for (const Line& l : text.lines)
          for (const Word& w : l.words) {
            sizes[std::round(w.size * 2) / 2] += w.text.size();
            characters += w.text.size();
          }
      };
      count_text(slot.text);
      for (const PageText& part : slot.turned) count_text(part);
      edges.push_back(std::move(read[k].edges));
      open.push_back(std::move(slot));
      if (i - WINDOW >= 0) {
        finish(open.front());
        open.pop_front();
      }
    }
    read.clear();
    now = 1 - now;
  }
  page_readers.reset();
  budget->want(1);  // what is left runs on this thread
  for (Batch& b : batches) std::vector<ReadPage>().swap(b.pages);
  while (!open.empty()) {
    finish(open.front());
    open.pop_front();
  }
  const int scanned = scans->read_count(), unread = scans->unread(), cut_short = scans->cut_short();
  scans.reset();  // the OCR threads and their documents
  losses.end(pdf, pages);
  owned.reset();                    // Poppler's caches go before the document is built
  platform::release_free_memory();  // and what reading the pages freed goes back too
  if (characters == 0) {
    if (std::string why = losses.why_nothing(pages); !why.empty()) throw ConversionError(why);
    throw ConversionError("the PDF holds no text (it may be a scanned image); there is nothing to convert");
  }

  float body = 0;
  std::size_t most = 0;
  for (auto [s, n] : sizes)
    if (n > most) most = n, body = s;
  settle_scanned_sizes(blocks, body);
  Document doc = assemble(std::move(blocks), std::move(footnotes), body, outline, options);
  platform::release_free_memory();  // the laid-out pages are gone
  if (doc.blocks.empty() && doc.footnotes.empty())
    throw ConversionError("the PDF holds no text but running headers, footers or page numbers");
  if (cut_short > 0)
    doc.blocks.push_back(Block::paragraph({Inline::plain(
        fmt::format("[{} scanned pages took too long to read and were read only in part.]", cut_short))}));
  if (unread > 0)
    doc.blocks.push_back(Block::paragraph({Inline::plain(
        fmt::format("[Only {} scanned pages were read; {} more were left unread.]", scanned, unread))}));
  if (page_count > MAX_PAGES)
    doc.blocks.push_back(Block::paragraph({Inline::plain(
        fmt::format("[Only the first {} of {} pages were converted.]", MAX_PAGES, page_count))}));
  // The Markdown is about as long as the text, with some room for its marks.
  return render_in_parts(std::move(doc), characters + characters / 4);
}

}  // namespace

std::string pdf_to_markdown(std::string bytes, const ConverterOptions& options) {
  return convert(std::make_unique<PopplerDocument>(std::move(bytes)), options);
}

std::string read_pdf(const std::string& path, const ConverterOptions& options) {
  // A file that cannot be opened fails with the message every reader gives.
  if (!std::ifstream(fs_path(path), std::ios::binary)) read_source_file(path);
  return convert(std::make_unique<PopplerDocument>(PopplerDocument::File{path}), options);
}

}  // namespace vellumo::readers
