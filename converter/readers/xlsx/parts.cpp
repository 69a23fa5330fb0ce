#include "converter/readers/xlsx/parts.hpp"

#include <charconv>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "converter/converter.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/ooxml/xml_stream.hpp"

namespace vellumo::readers::xlsx {

namespace {

constexpr std::size_t MAX_STYLES = std::size_t{1} << 20;
constexpr std::size_t MAX_FORMATS = std::size_t{1} << 16;

bool is_true(std::string_view v) { return v == "1" || v == "true" || v == "on"; }

unsigned parse_unsigned(std::string_view s, unsigned fallback) {
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : fallback;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_code_point(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_char(std::string& out, unsigned cp) {
  if (cp == '\r')
    out += '\n';
  else if (cp >= 0x20 || cp == '\n' || cp == '\t')  // other controls are invisible in a cell
    append_code_point(out, cp);
}

class SharedStringsScanner : public ooxml::XmlStreamHandler {
 public:
  explicit SharedStringsScanner(SharedStrings& table) : _table(table) {}

  void start_element(std::string_view name, std::span<const ooxml::XmlAttribute>) override {
    const std::string_view local = ooxml::local_name(name);
    if (local == "si") {
      _in_item = true;
      _raw.clear();
    } else if (local == "rPh") {
      ++_phonetic;  // the reading guide above East Asian text is not the cell's text
    } else if (local == "t" && _in_item && _phonetic == 0) {
      _in_text = true;
    }
  }
  void end_element(std::string_view name) override {
    const std::string_view local = ooxml::local_name(name);
    if (local == "si" && _in_item) {
      _text.clear();
      append_cell_text(_text, _raw);
      _table.add(_text);
      _in_item = false;
    } else if (local == "rPh") {
      if (_phonetic > 0) --_phonetic;
    } else if (local == "t") {
      _in_text = false;
    }
  }
  void text(std::string_view text) override {
    if (_in_text) _raw += text;
  }

 private:
  SharedStrings& _table;
  std::string _raw, _text;
  bool _in_item = false, _in_text = false;
  int _phonetic = 0;
};

// The horizontal alignment an `xf` sets; none without an alignment element.
std::optional<Horizontal> horizontal_of(const pugi::xml_node& xf) {
  const pugi::xml_node alignment = ooxml::child(xf, "alignment");
  if (!alignment) return std::nullopt;
  const std::string_view h = alignment.attribute("horizontal").value();
  if (h.empty() || h == "general") return Horizontal::general;
  if (h == "left") return Horizontal::left;
  if (h == "center" || h == "centerContinuous") return Horizontal::center;
  if (h == "right") return Horizontal::right;
  return Horizontal::other;  // fill, justify, distributed
}

}  // namespace

void append_cell_text(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int a = hex_value(s[i + 2]), b = hex_value(s[i + 3]), d = hex_value(s[i + 4]), e = hex_value(s[i + 5]);
      if (a >= 0 && b >= 0 && d >= 0 && e >= 0) {
        const unsigned cp = static_cast<unsigned>((a << 12) | (b << 8) | (d << 4) | e);
        // "\r\n" written as "_x000D_\n" is one line end.
        if (!(cp == '\r' && i + 7 < s.size() && s[i + 7] == '\n')) append_char(out, cp);
        i += 6;
        continue;
      }
    }
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += '\n';
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
      continue;
    } else {
      out += c;
    }
  }
}

Workbook read_workbook(ContainerReader& package) {
  std::string main;
  if (auto part = ooxml::main_part(package)) {
    main = *part;
  } else if (package.has("xl/workbook.xml")) {
    main = "xl/workbook.xml";
  } else {
    throw ConversionError("not a valid XLSX file (it has no workbook)");
  }
  pugi::xml_document doc = ooxml::parse_part(package, main);
  const pugi::xml_node root = doc.document_element();
  if (ooxml::local_name(root) != "workbook")
    throw ConversionError(fmt::format("not a valid XLSX file ({} is not a workbook)", main));

  const ooxml::Relationships rels = ooxml::read_relationships(package, main);
  Workbook book;
  book.dates = is_true(ooxml::attribute(ooxml::child(root, "workbookPr"), "date1904").value())
                   ? ooxml::DateSystem::d1904
                   : ooxml::DateSystem::d1900;
  for (const auto& [id, rel] : rels) {
    if (rel.external) continue;
    if (rel.type_is("styles")) book.styles_part = rel.target;
    if (rel.type_is("sharedStrings")) book.strings_part = rel.target;
  }
  for (pugi::xml_node sheet : ooxml::child(root, "sheets").children()) {
    if (sheet.type() != pugi::node_element || ooxml::local_name(sheet) != "sheet") continue;
    SheetEntry entry;
    entry.name = sheet.attribute("name").value();
    const std::string_view state = sheet.attribute("state").value();
    entry.hidden = state == "hidden" || state == "veryHidden";
    const std::string_view id = ooxml::relationship_attribute(sheet, "id");
    auto rel = rels.find(id);
    if (rel == rels.end() || rel->second.external)
      throw ConversionError(
          fmt::format("the XLSX workbook lists the sheet \"{}\" without its part", entry.name));
    // Chart and dialog sheets hold no cells.
    if (rel->second.type_is("worksheet") || rel->second.type_is("macrosheet"))
      entry.part = rel->second.target;
    book.sheets.push_back(std::move(entry));
  }
  if (book.sheets.empty()) throw ConversionError("the XLSX workbook has no sheets");
  return book;
}

CellStyles::CellStyles() { _formats.emplace_back(); }

void CellStyles::load(ContainerReader& package, const std::string& part) {
  if (part.empty() || !package.has(part)) return;
  pugi::xml_document doc = ooxml::parse_part(package, part);
  const pugi::xml_node root = doc.document_element();
  std::map<unsigned, std::string> custom;
  for (pugi::xml_node f : ooxml::child(root, "numFmts").children()) {
    if (f.type() != pugi::node_element || ooxml::local_name(f) != "numFmt") continue;
    const unsigned id = parse_unsigned(f.attribute("numFmtId").value(), UINT32_MAX);
    if (id != UINT32_MAX && custom.size() < MAX_FORMATS) custom[id] = f.attribute("formatCode").value();
  }
  // A cell style without an alignment of its own takes its named style's (cellStyleXfs).
  std::vector<Horizontal> named;
  for (pugi::xml_node xf : ooxml::child(root, "cellStyleXfs").children()) {
    if (xf.type() != pugi::node_element || ooxml::local_name(xf) != "xf") continue;
    if (named.size() >= MAX_STYLES) break;
    named.push_back(horizontal_of(xf).value_or(Horizontal::general));
  }
  std::map<unsigned, std::uint32_t> index_of_id;
  for (pugi::xml_node xf : ooxml::child(root, "cellXfs").children()) {
    if (xf.type() != pugi::node_element || ooxml::local_name(xf) != "xf") continue;
    if (_by_style.size() >= MAX_STYLES) break;
    const unsigned parent = parse_unsigned(xf.attribute("xfId").value(), 0);
    _horizontal.push_back(
        horizontal_of(xf).value_or(parent < named.size() ? named[parent] : Horizontal::general));
    const unsigned id = parse_unsigned(xf.attribute("numFmtId").value(), 0);
    auto known = index_of_id.find(id);
    if (known == index_of_id.end()) {
      std::string_view code;
      if (auto c = custom.find(id); c != custom.end())
        code = c->second;
      else
        code = ooxml::builtin_format_code(id);
      std::uint32_t index = 0;
      if (!code.empty() && index_of_id.size() < MAX_FORMATS) {
        index = static_cast<std::uint32_t>(_formats.size());
        _formats.emplace_back(code);
      }
      known = index_of_id.emplace(id, index).first;
    }
    _by_style.push_back(known->second);
  }
}

void SharedStrings::load(ContainerReader& package, const std::string& part) {
  if (part.empty() || !package.has(part)) return;
  SharedStringsScanner scanner(*this);
  ooxml::XmlStream stream(scanner, part);
  package.stream(part, [&](std::string_view chunk) { stream.feed(chunk); });
  stream.finish();
}

}  // namespace vellumo::readers::xlsx
