// vellumo-gen: writes the benchmark inputs (CSV, plain text, a ZIP of text files, a
// folder tree for the scan, a long Markdown report for DOCX). Fixed seeds: the same arguments always give the
// same bytes.

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gen_xlsx.hpp"
#include "text_source.hpp"

namespace fs = std::filesystem;
using vellumo::bench::Rng;

namespace {

// Writers below XOR this seed with a constant of their own, so their random streams differ while
// each stays repeatable. Changing it changes the content of the files they write.
constexpr std::uint64_t SEED = 20240611;
constexpr std::size_t FLUSH_AT = 1 << 20;

// Buffered file output that reports every failure as an exception.
class Output {
 public:
  // Binary mode keeps line feeds as written on every platform. The buffer reserves twice the flush
  // threshold because maybe_flush() runs between records, so the text can run past FLUSH_AT before
  // it is written.
  explicit Output(const std::string& path) : _path(path), _file(std::fopen(path.c_str(), "wb")) {
    if (_file == nullptr) throw std::runtime_error("cannot create " + path);
    _buffer.reserve(FLUSH_AT * 2);
  }
  // Closes the file when an exception skipped close(). Pending text is dropped here, so a writer
  // must call close() to get its last bytes on disk and to hear of errors.
  ~Output() {
    if (_file != nullptr) std::fclose(_file);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writers append straight to this string. The reference stays valid across flushes, since
  // flush() empties the string and does not replace it.
  std::string& buffer() { return _buffer; }
  // Counts flushed and pending bytes together, so a loop that runs up to a target size does not
  // depend on when flushes happen.
  std::uint64_t written() const { return _written + _buffer.size(); }
  void maybe_flush() {
    if (_buffer.size() >= FLUSH_AT) flush();
  }
  // The error flag is read before fclose, because the stream is gone afterwards; fclose itself can
  // still fail when the last bytes reach the disk. _file is nulled before the throw so that the
  // destructor does not close it a second time.
  void close() {
    flush();
    const bool failed = std::ferror(_file) != 0;
    const int rc = std::fclose(_file);
    _file = nullptr;
    if (failed || rc != 0) throw std::runtime_error("cannot write " + _path);
  }

 private:
  void flush() {
    if (std::fwrite(_buffer.data(), 1, _buffer.size(), _file) != _buffer.size())
      throw std::runtime_error("cannot write " + _path);
    // The size must be added before the clear; in the other order written() would fall back and
    // the size loops would run on.
    _written += _buffer.size();
    _buffer.clear();
  }

  std::string _path;
  std::FILE* _file;
  std::string _buffer;
  std::uint64_t _written = 0;
};

constexpr std::array<std::string_view, 24> FIRST_NAMES = {
    "James", "Mary",  "Robert", "Patricia", "John",    "Jennifer", "Michael", "Linda",
    "David", "Elena", "Ahmed",  "Sofia",    "Lukas",   "Chloé",    "Mateo",   "Aiko",
    "Priya", "Olga",  "Kwame",  "Ingrid",   "Siobhan", "Tomás",    "Zoë",     "Ravi"};
constexpr std::array<std::string_view, 24> LAST_NAMES = {
    "Smith",   "Johnson", "Williams", "Brown",  "Jones",    "Garcia",   "Miller", "Davis",
    "O'Brien", "Müller",  "Rossi",    "Novak",  "Kowalski", "Nakamura", "Singh",  "Okafor",
    "Dubois",  "Larsen",  "Silva",    "Murphy", "Fischer",  "Haddad",   "Kim",    "Petrov"};
// Some cities carry a comma, so their field must be quoted.
constexpr std::array<std::string_view, 16> CITIES = {
    "London",       "Paris",  "Berlin",    "Zürich",           "São Paulo", "Tokyo",
    "Toronto",      "Madrid", "Oslo",      "Washington, D.C.", "Nairobi",   "Mumbai",
    "Portland, OR", "Kraków", "Melbourne", "Springfield, IL"};
constexpr std::array<std::string_view, 5> DOMAINS = {"example.com", "mail.example.org", "corp.example.net",
                                                     "example.co.uk", "post.example.de"};

// CSV quoting: the field is wrapped in quotes and an inner quote is doubled, so say "hi" becomes
// "say ""hi""".
void append_quoted(std::string& out, std::string_view field) {
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Builds the parts of an e-mail address. What is neither an ASCII letter nor a dot is dropped,
// including each byte of an accented UTF-8 letter: "O'Brien" gives "obrien" and "Müller" gives
// "mller".
void append_lower_ascii(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || c == '.')
      out += c;
  }
}

// Free text for the last column: often plain, sometimes with commas, quotes or line breaks.
void append_note(std::string& out, Rng& rng) {
  // The draw picks the shape of the note: below 10 empty, 10 to 59 plain, 60 to 87 with a comma,
  // 88 to 98 with quotes, 99 with a line break.
  const auto kind = rng.between(0, 99);
  if (kind < 10) return;  // empty field
  std::string note;
  // Kinds below 60 are written without quotes, so their sentence must hold no comma, quote or line
  // break; they pass 0 where the others pass 6.
  vellumo::bench::append_sentence(note, rng, kind < 60 ? 0 : 6);
  if (kind < 60) {
    out += note;
    return;
  }
  if (kind < 88) {
    // Overwrites the last character of the sentence, which guarantees a comma in this kind of
    // note. The sentence must not be empty.
    note.back() = ',';
    note += " see ";
    vellumo::bench::append_sentence(note, rng);
  } else if (kind < 99) {
    note += " Marked \"urgent\" by ";
    note += rng.pick(FIRST_NAMES);
    note += '.';
  } else {
    // A real line feed inside a quoted field: the record spans two physical lines, so counting
    // lines does not count records.
    note += "\nSecond line: ";
    vellumo::bench::append_sentence(note, rng);
  }
  append_quoted(out, note);
}

// The size is tested before each row and rows are never cut, so the file ends at or just past the
// target. A target smaller than the header still gives the header line.
void write_csv(std::uint64_t target_bytes, const std::string& path) {
  Rng rng(SEED ^ 0x637376);
  Output out(path);
  std::string& buf = out.buffer();
  buf += "id,first_name,last_name,email,city,amount,date,note\n";
  char number[64];
  for (std::uint64_t id = 1; out.written() < target_bytes; ++id) {
    const auto first = rng.pick(FIRST_NAMES);
    const auto last = rng.pick(LAST_NAMES);
    buf += std::to_string(id);
    buf += ',';
    buf += first;
    buf += ',';
    buf += last;
    buf += ',';
    append_lower_ascii(buf, first);
    buf += '.';
    append_lower_ascii(buf, last);
    buf += '@';
    buf += rng.pick(DOMAINS);
    buf += ',';
    const auto city = rng.pick(CITIES);
    // Quotes just the cities that need it, so the column mixes quoted and bare fields.
    if (city.find(',') != std::string_view::npos)
      append_quoted(buf, city);
    else
      buf += city;
    // Gives amounts from -20,000.00 to 100,000.00. The cast comes before the subtraction so that
    // the result can go below zero.
    const auto cents = static_cast<long long>(rng.between(0, 12'000'000)) - 2'000'000;
    // The sign is printed apart from the digits: -50 cents divided by 100 is 0, which would lose
    // its minus, while this gives "-0.50". Days stop at 28 so that the date exists in every month.
    std::snprintf(number, sizeof number, ",%s%lld.%02lld,%04d-%02d-%02d,", cents < 0 ? "-" : "",
                  std::llabs(cents) / 100, std::llabs(cents) % 100, static_cast<int>(rng.between(2000, 2024)),
                  static_cast<int>(rng.between(1, 12)), static_cast<int>(rng.between(1, 28)));
    buf += number;
    append_note(buf, rng);
    buf += '\n';
    out.maybe_flush();
  }
  out.close();
}

// Appends whole paragraphs until the target is reached, so the last one may carry the file past
// it.
void write_text(std::uint64_t target_bytes, const std::string& path) {
  Rng rng(SEED ^ 0x747874);
  Output out(path);
  while (out.written() < target_bytes) {
    vellumo::bench::append_paragraph(out.buffer(), rng);
    out.maybe_flush();
  }
  out.close();
}

// The message is built first because zip_strerror reads from the archive, which zip_discard then
// frees without writing anything. Callers rely on this function not returning.
[[noreturn]] void zip_fail(zip_t* archive, const std::string& what) {
  const std::string message = what + ": " + zip_strerror(archive);
  zip_discard(archive);
  throw std::runtime_error(message);
}

void write_zip(int count, const std::string& path) {
  Rng rng(SEED ^ 0x7a6970);
  // libzip reads the buffers only at zip_close, so they must live until then.
  std::vector<std::string> contents(static_cast<std::size_t>(count));
  int error = 0;
  // ZIP_TRUNCATE drops the entries of an existing file, which would otherwise stay beside the new
  // ones. On failure there is no archive to ask, so the error code is turned into text through a
  // zip_error_t.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t err;
    zip_error_init_with_code(&err, error);
    const std::string message = "cannot create " + path + ": " + zip_error_strerror(&err);
    zip_error_fini(&err);
    throw std::runtime_error(message);
  }
  // A fixed time stamp keeps the archive byte-identical from run to run.
  constexpr time_t STAMP = 1704067200;  // 2024-01-01
  for (int i = 0; i < count; ++i) {
    // The vector has its full size from the start, so no reallocation moves this string. It must
    // not change once its data pointer has been handed to libzip below.
    std::string& text = contents[static_cast<std::size_t>(i)];
    const auto target = rng.between(1000, 8000);
    while (text.size() < target) vellumo::bench::append_paragraph(text, rng);
    char name[32];
    std::snprintf(name, sizeof name, "note_%03d.txt", i);
    // The final 0 tells libzip not to free the buffer; it stays owned by contents.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (source == nullptr) zip_fail(archive, "cannot add " + std::string(name));
    // On success the archive takes over the source. On failure it still belongs to the caller,
    // hence the zip_source_free before zip_fail.
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      zip_fail(archive, "cannot add " + std::string(name));
    }
    if (zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), STAMP, 0) != 0)
      zip_fail(archive, "cannot stamp " + std::string(name));
  }
  // The entries are compressed and written here, so a full disk shows up at this point. A failed
  // zip_close leaves the archive open, which is why zip_fail may still discard it.
  if (zip_close(archive) != 0) zip_fail(archive, "cannot write " + path);
}

// Empty files: the scan looks at names only. About 60 % carry a supported extension.
void write_tree(int folders, int files_per_folder, const std::string& root) {
  Rng rng(SEED ^ 0x747265);
  // Repeated entries act as weights: ".dat" fills two of the five places, which leaves three in
  // five for the supported extensions. ".TXT" tests that letter case is ignored.
  constexpr std::array<std::string_view, 5> EXTENSIONS = {".txt", ".pdf", ".dat", ".TXT", ".dat"};
  for (int f = 0; f < folders; ++f) {
    char folder_name[32];
    std::snprintf(folder_name, sizeof folder_name, "folder_%02d", f);
    const fs::path folder = fs::path(root) / folder_name;
    // Also creates the root, and accepts folders left from an earlier run.
    fs::create_directories(folder);
    for (int i = 0; i < files_per_folder; ++i) {
      // Mixed letter case, so that a case-insensitive sort has work to do.
      char file_name[48];
      // The index differs for each file in a folder, so names stay distinct even where the file
      // system ignores case. The string copy supplies the terminating null that %s needs and a
      // string_view does not promise.
      std::snprintf(file_name, sizeof file_name, "%s_%04d%s", rng.percent(30) ? "Doc" : "doc", i,
                    std::string(rng.pick(EXTENSIONS)).c_str());
      const std::string path = (folder / file_name).string();
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr || std::fclose(file) != 0) throw std::runtime_error("cannot create " + path);
    }
  }
}

// ---- a long report in Markdown, for pandoc to turn into DOCX ------------------------

std::uint32_t crc32(std::string_view data) {
  // Built once, on the first call. Each entry is the effect of one byte on the checksum, worked
  // out bit by bit, so the loop below can take a whole byte per step.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // PNG's CRC starts with all bits set and is inverted at the end. The empty IEND chunk, whose
  // body is just its type, gives 0xAE426082.
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// PNG and the zlib trailer store numbers high byte first: 320 becomes 00 00 01 40.
void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// An RGB picture as PNG, its pixels in stored (uncompressed) deflate blocks: noise
// does not compress anyway, and no zlib is needed.
std::string make_png(int width, int height, Rng& rng) {
  // Holds the unpacked scan lines, each a filter byte and three bytes per pixel. At 320 by 240
  // that is 961 * 240 = 230,640 bytes.
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      // Red rises from left to right and green from top to bottom, both with noise; blue is pure
      // noise. The sum can pass 255 and wraps: 254 + 40 = 294 is stored as 38.
      raw += static_cast<char>((x * 255 / width + rng.between(0, 40)) & 0xFF);
      raw += static_cast<char>((y * 255 / height + rng.between(0, 40)) & 0xFF);
      raw += static_cast<char>(rng.between(0, 255));
    }
  }
  // The zlib wrapper: this two-byte header, the deflate blocks, then the Adler-32 checksum.
  std::string z = "\x78\x01";
  // The two Adler-32 sums run over the raw bytes, not the block headers. Reducing them at every
  // step keeps them well inside 32 bits.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so it holds at most 65,535 bytes. The 230,640 bytes above
  // need four blocks, the last with 34,035.
  for (std::size_t pos = 0; pos < raw.size(); pos += 65535) {
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    // The low bit marks the final block, without which a decoder would look for more; the zero
    // type bits mean stored.
    z += static_cast<char>(pos + len >= raw.size() ? 1 : 0);
    // The length goes low byte first, followed by its complement as a check: 34,035 is 0x84F3,
    // written F3 84 0C 7B.
    z += static_cast<char>(len & 0xFF), z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xFF), z += static_cast<char>((~len >> 8) & 0xFF);
    z.append(raw, pos, len);
  }
  put_be32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  // The length field counts the data alone, while the CRC covers the type and the data. IHDR must
  // come first and IEND last.
  auto chunk = [&](std::string_view type, const std::string& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    png += body;
    put_be32(png, crc32(body));
  };
  std::string header;
  put_be32(header, static_cast<std::uint32_t>(width));
  put_be32(header, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the bytes include nulls, at which a plain literal would
  // end after two.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", "");
  return png;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  Output out(path);
  out.buffer() = bytes;
  out.close();
}

// About PAGES pages: sections with paragraphs, lists, a table every third page and a
// picture every tenth (PNG files beside report.md).
void write_report(int pages, const std::string& dir) {
  Rng rng(SEED ^ 0x646f6378);
  // Must come before the Output below, which cannot create a file in a missing folder.
  fs::create_directories(dir);
  Output out((fs::path(dir) / "report.md").string());
  std::string& buf = out.buffer();
  buf += "# Annual report\n\n";
  for (int page = 1; page <= pages; ++page) {
    if (page % 2 == 1) {
      // Pages 1, 11 and 21 open a chapter; the other odd pages open a section.
      buf += page % 10 == 1 ? "## Chapter " : "### Section ";
      buf += std::to_string(page);
      buf += "\n\n";
    }
    for (int i = 0; i < 3; ++i) vellumo::bench::append_paragraph(buf, rng);
    if (page % 2 == 0) {
      for (int i = 0; i < 5; ++i) {
        // Only the third of the five items is indented, which nests it under the second.
        buf += i % 3 == 2 ? "    - " : "- ";
        vellumo::bench::append_sentence(buf, rng, 0);
        buf += '\n';
      }
      buf += '\n';
    }
    // The first column combines page and row, so page 3 has the items 300 to 311. Cell text must
    // hold no pipe character, which would split the cell.
    if (page % 3 == 0) {
      buf += "| Item | Region | Quarter | Amount | Note |\n| --- | --- | --- | --- | --- |\n";
      for (int row = 0; row < 12; ++row) {
        buf += "| " + std::to_string(page * 100 + row) + " | " + std::string(rng.pick(CITIES)) + " | Q" +
               std::to_string(rng.between(1, 4)) + " | " + std::to_string(rng.between(100, 99999)) + " | **" +
               std::string(rng.pick(vellumo::bench::WORDS)) + "** " +
               std::string(rng.pick(vellumo::bench::WORDS)) + " |\n";
      }
      buf += '\n';
    }
    // Pictures fall on pages 5, 15, 25 and so on, so a report under five pages has none. make_png
    // draws from the same generator, so another picture size also changes the text that follows.
    if (page % 10 == 5) {
      const std::string name = "figure_" + std::to_string(page) + ".png";
      write_bytes((fs::path(dir) / name).string(), make_png(320, 240, rng));
      buf += "![Figure " + std::to_string(page) + ": " + std::string(rng.pick(vellumo::bench::WORDS)) + "](" +
             name + ")\n\n";
    }
    out.maybe_flush();
  }
  out.close();
}

// "50M", "1m", "64K" or a plain byte count; M and K are binary units.
std::uint64_t parse_size(const std::string& text) {
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    // stoull stops at the first character that is not a digit and reports how many it used: "50M"
    // gives 50 and the suffix "M", hence 52,428,800. Text without a number and numbers too large
    // both end in the error below.
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    throw std::runtime_error("not a size: " + text);
  }
  const std::string suffix = text.substr(used);
  if (suffix.empty()) return value;
  if (suffix == "K" || suffix == "k") return value << 10;
  if (suffix == "M" || suffix == "m") return value << 20;
  if (suffix == "G" || suffix == "g") return value << 30;
  throw std::runtime_error("not a size: " + text);
}

// Takes the same suffixes, so "2K" means 2048. The upper bound also keeps the cast to int within
// range.
int parse_count(const std::string& text) {
  const std::uint64_t value = parse_size(text);
  if (value == 0 || value > 1'000'000) throw std::runtime_error("count out of range: " + text);
  return static_cast<int>(value);
}

int usage() {
  std::fprintf(stderr,
               "usage: vellumo-gen csv SIZE FILE        CSV of about SIZE bytes (e.g. 1M, 50M)\n"
               "       vellumo-gen text SIZE FILE       plain text of about SIZE bytes\n"
               "       vellumo-gen zip COUNT FILE       ZIP of COUNT small text files\n"
               "       vellumo-gen tree FOLDERS FILES DIR   FOLDERS folders of FILES empty files\n"
               "       vellumo-gen xlsx CELLS FILE      workbook of CELLS cells (at most 1M)\n"

               "       vellumo-gen report PAGES DIR     DIR/report.md of about PAGES pages, with pictures\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The size is tested first, so args[0] is not read when there are no arguments.
    if (args.size() == 3 && args[0] == "csv") {
      write_csv(parse_size(args[1]), args[2]);
    } else if (args.size() == 3 && args[0] == "text") {
      write_text(parse_size(args[1]), args[2]);
    } else if (args.size() == 3 && args[0] == "zip") {
      write_zip(parse_count(args[1]), args[2]);
    } else if (args.size() == 3 && args[0] == "xlsx") {
      vellumo::bench::write_xlsx(parse_count(args[1]), args[2]);
    } else if (args.size() == 3 && args[0] == "report") {
      write_report(parse_count(args[1]), args[2]);
    } else if (args.size() == 4 && args[0] == "tree") {
      write_tree(parse_count(args[1]), parse_count(args[2]), args[3]);
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    // Errors from the writers arrive here as exceptions and give status 1, apart from the 2 of a
    // wrong command line. A partly written output file is not removed.
    std::fprintf(stderr, "vellumo-gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
