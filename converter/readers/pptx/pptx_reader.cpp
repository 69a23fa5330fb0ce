// PowerPoint decks: every slide in presentation order, marked with its number, its title
// as a heading, the other shapes in reading order (top, then left; groups expanded),
// then its speaker notes. Tables, chart data, SmartArt text and pictures included.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include <fmt/format.h>

#include "base/file_names.hpp"
#include "converter/column_alignment.hpp"
#include "converter/conversion_note.hpp"
#include "converter/data_uri.hpp"
#include "converter/markdown_writer.hpp"
#include "converter/markup_text.hpp"
#include "converter/ooxml/package.hpp"
#include "converter/picture_description.hpp"
#include "converter/readers.hpp"
#include "converter/readers/pptx/chart.hpp"
#include "converter/readers/pptx/text.hpp"
#include "converter/text_decode.hpp"
#include "converter/zip_reader.hpp"

namespace vellumo::readers {
namespace {

using ooxml::attribute;
using ooxml::child;
using ooxml::local_name;
using pptx::TextRole;

// Groups deeper than this are read as one: no real deck comes close, and a hostile one
// must not run the reader into the ground, nor lose its text.
constexpr int MAX_GROUP_DEPTH = 64;
constexpr std::size_t MAX_TABLE_COLUMNS = 1024;
constexpr std::size_t MAX_TABLE_CELLS = std::size_t{1} << 22;  // the HTML reader's bound

std::int64_t int64_attribute(const pugi::xml_node& node, const char* name) {
  std::string_view v = node.attribute(name).value();
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && end == v.data() + v.size() ? value : 0;
}

int int_attribute(const pugi::xml_node& node, const char* name, int fallback) {
  std::string_view v = node.attribute(name).value();
  int value = fallback;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && end == v.data() + v.size() ? value : fallback;
}

bool flag(const pugi::xml_node& node, const char* name) {
  std::string_view v = node.attribute(name).value();
  return v == "1" || v == "true";
}

struct Point {
  double x = 0;
  double y = 0;
};

// Child coordinates of the groups around a shape to slide coordinates.
struct Transform {
  double sx = 1, sy = 1, dx = 0, dy = 0;
  Point apply(Point p) const {
    Point q{sx * p.x + dx, sy * p.y + dy};
    // Absurd offsets and scales must not give NaN, which would break the sort.
    if (!std::isfinite(q.x)) q.x = 0;
    if (!std::isfinite(q.y)) q.y = 0;
    return q;
  }
};

double scale(std::int64_t ext, std::int64_t child_ext) {
  if (ext <= 0 || child_ext <= 0) return 1;
  return std::clamp(static_cast<double>(ext) / static_cast<double>(child_ext), 1e-6, 1e6);
}

// The group's xfrm maps its child offset and extent onto its own offset and extent.
Transform group_transform(const Transform& outer, const pugi::xml_node& xfrm) {
  pugi::xml_node off = child(xfrm, "off"), ext = child(xfrm, "ext");
  pugi::xml_node ch_off = child(xfrm, "chOff"), ch_ext = child(xfrm, "chExt");
  double kx = scale(int64_attribute(ext, "cx"), int64_attribute(ch_ext, "cx"));
  double ky = scale(int64_attribute(ext, "cy"), int64_attribute(ch_ext, "cy"));
  double ox =
      static_cast<double>(int64_attribute(off, "x")) - static_cast<double>(int64_attribute(ch_off, "x")) * kx;
  double oy =
      static_cast<double>(int64_attribute(off, "y")) - static_cast<double>(int64_attribute(ch_off, "y")) * ky;
  return Transform{outer.sx * kx, outer.sy * ky, outer.sx * ox + outer.dx, outer.sy * oy + outer.dy};
}

struct PlaceholderRef {
  std::string type;  // "" when the slide leaves it out: a content placeholder
  std::string idx;
};

std::optional<PlaceholderRef> placeholder_of(const pugi::xml_node& shape) {
  for (pugi::xml_node nv : shape.children()) {
    std::string_view name = local_name(nv);
    if (!name.starts_with("nv") || !name.ends_with("Pr")) continue;
    pugi::xml_node ph = child(child(nv, "nvPr"), "ph");
    if (!ph) return std::nullopt;
    return PlaceholderRef{ph.attribute("type").value(), ph.attribute("idx").value()};
  }
  return std::nullopt;
}

// The non-visual properties (id, name, description) of any kind of shape.
pugi::xml_node shape_properties(const pugi::xml_node& shape) {
  for (pugi::xml_node nv : shape.children()) {
    std::string_view name = local_name(nv);
    if (name.starts_with("nv") && name.ends_with("Pr")) return child(nv, "cNvPr");
  }
  return {};
}

pugi::xml_node shape_xfrm(const pugi::xml_node& shape) {
  if (local_name(shape) == "graphicFrame") return child(shape, "xfrm");
  return child(child(shape, "spPr"), "xfrm");
}

bool is_title(const PlaceholderRef& ph) { return ph.type == "title" || ph.type == "ctrTitle"; }

// Slide furniture repeated from the master: not content.
bool is_furniture(const PlaceholderRef& ph) {
  return ph.type == "dt" || ph.type == "ftr" || ph.type == "sldNum" || ph.type == "hdr" ||
         ph.type == "sldImg";
}

// The master knows only title, body and the furniture kinds.
std::string master_kind(std::string_view type) {
  if (type == "title" || type == "ctrTitle") return "title";
  if (type == "dt" || type == "ftr" || type == "sldNum" || type == "hdr") return std::string(type);
  return "body";
}

struct Placeholder {
  PlaceholderRef ref;
  Point position;
  Point size;
};
using Placeholders = std::vector<Placeholder>;

// Calls `visit` on every element below `root`, in document order, without recursion;
// when `visit` returns true the element's own children are skipped.
template <class Visit>
void walk_elements(const pugi::xml_node& root, Visit visit) {
  pugi::xml_node n = root.first_child();
  while (n) {
    bool skip = n.type() != pugi::node_element || visit(n);
    if (!skip && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}

struct Shape {
  pugi::xml_node node;
  Point position;
  Point size;  // extent on the slide; zero when unknown
  double left() const { return position.x; }
  double right() const { return position.x + size.x; }
  double top() const { return position.y; }
  double bottom() const { return position.y + size.y; }
};

// Shapes read together: a shape and the captions below it, in reading order.
struct Unit {
  std::vector<std::size_t> members;  // indexes into the slide's shapes, top to bottom
  double left = 0, right = 0, top = 0, bottom = 0;
};

double horizontal_overlap(const Shape& a, const Shape& b) {
  return std::min(a.right(), b.right()) - std::max(a.left(), b.left());
}

// Units from shapes sorted top to bottom. A text shape just below another one, about as
// wide and under no other shape, is its caption, when neither has a further shape stacked
// that way: three or more such levels are a grid, read row by row. Only the nearest shapes
// before one are candidates, so that a slide with very many shapes stays fast.
std::vector<Unit> units_of(const std::vector<Shape>& shapes, const std::vector<std::size_t>& order) {
  constexpr std::size_t CANDIDATES = 64;
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::vector<std::size_t> parent(shapes.size(), NONE);
  std::vector<int> children(shapes.size(), 0);
  for (std::size_t at = 0; at < order.size(); ++at) {
    const Shape& s = shapes[order[at]];
    if (local_name(s.node) != "sp" || s.size.x <= 0 || s.size.y <= 0) continue;
    std::size_t found = NONE;
    int claims = 0;
    for (std::size_t k = at; k-- > 0 && at - k <= CANDIDATES;) {
      const Shape& above = shapes[order[k]];
      if (above.size.x <= 0 || above.size.y <= 0 || horizontal_overlap(above, s) <= 0) continue;
      const double gap = s.top() - above.bottom();
      // Beside it rather than above, or too far above to be what it captions.
      if (gap < -0.1 * std::min(above.size.y, s.size.y) || gap > 0.5 * std::max(above.size.y, s.size.y))
        continue;
      ++claims;
      const double centre = s.left() + s.size.x / 2;
      if (horizontal_overlap(above, s) >= 0.5 * std::min(above.size.x, s.size.x) &&
          s.size.x <= 1.5 * above.size.x && centre >= above.left() && centre <= above.right())
        found = order[k];
    }
    if (found != NONE && claims == 1) {
      parent[order[at]] = found;
      ++children[found];
    }
  }
  std::vector<std::size_t> unit_of(shapes.size(), NONE);
  std::vector<Unit> units;
  for (std::size_t index : order) {
    const Shape& s = shapes[index];
    const std::size_t p = parent[index];
    if (p != NONE && parent[p] == NONE && children[p] == 1 && children[index] == 0 && unit_of[p] != NONE) {
      Unit& u = units[unit_of[p]];
      u.members.push_back(index);
      u.left = std::min(u.left, s.left());
      u.right = std::max(u.right, s.right());
      u.bottom = std::max(u.bottom, s.bottom());
      unit_of[index] = unit_of[p];
      continue;
    }
    unit_of[index] = units.size();
    units.push_back(Unit{{index}, s.left(), s.right(), s.top(), s.bottom()});
  }
  return units;
}

// Reading order: units whose vertical extents overlap form a row, rows top to bottom;
// within a row, units whose horizontal extents overlap form a column, columns left to
// right (right to left for right-to-left text), each column top to bottom.
std::vector<std::size_t> reading_order(const std::vector<Shape>& shapes, bool right_to_left) {
  std::vector<std::size_t> order(shapes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Point& p = shapes[a].position;
    const Point& q = shapes[b].position;
    return p.y != q.y ? p.y < q.y : p.x < q.x;
  });
  std::vector<Unit> units = units_of(shapes, order);
  std::vector<std::size_t> out;
  out.reserve(shapes.size());
  std::size_t i = 0;
  while (i < units.size()) {
    std::size_t j = i + 1;
    double bottom = units[i].bottom;
    while (j < units.size() && units[j].top < bottom) bottom = std::max(bottom, units[j++].bottom);
    std::vector<const Unit*> row;
    for (std::size_t k = i; k < j; ++k) row.push_back(&units[k]);
    std::stable_sort(row.begin(), row.end(), [](const Unit* a, const Unit* b) { return a->left < b->left; });
    std::vector<std::vector<const Unit*>> columns;
    double right = 0;
    for (const Unit* u : row) {
      if (columns.empty() || u->left >= right) {
        columns.emplace_back();
        right = u->right;
      }
      right = std::max(right, u->right);
      columns.back().push_back(u);
    }
    if (right_to_left) std::reverse(columns.begin(), columns.end());
    for (auto& column : columns) {
      std::stable_sort(column.begin(), column.end(),
                       [](const Unit* a, const Unit* b) { return a->top < b->top; });
      for (const Unit* u : column) out.insert(out.end(), u->members.begin(), u->members.end());
    }
    i = j;
  }
  return out;
}

// The slide's text runs right to left: most of its letters are Hebrew or Arabic, or most
// of its paragraphs are marked so.
bool right_to_left(const std::vector<Shape>& shapes) {
  std::size_t rtl_letters = 0, other_letters = 0, rtl_paragraphs = 0, paragraphs = 0;
  for (const Shape& s : shapes) {
    walk_elements(s.node, [&](const pugi::xml_node& n) {
      const std::string_view name = local_name(n);
      if (name == "pPr") {
        ++paragraphs;
        if (flag(n, "rtl")) ++rtl_paragraphs;
      } else if (name == "t") {
        const std::string_view t = n.text().get();
        for (std::size_t k = 0; k < t.size(); ++k) {
          const auto b = static_cast<unsigned char>(t[k]);
          if (b == 0xD6 || b == 0xD7 || (b >= 0xD8 && b <= 0xDB)) {
            ++rtl_letters;  // U+0580…U+06FF: Hebrew and Arabic
          } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0xC3 && b <= 0xD5)) {
            ++other_letters;
          }
        }
      }
      return false;
    });
  }
  return rtl_letters > other_letters || (paragraphs > 0 && 2 * rtl_paragraphs > paragraphs);
}

class DeckReader {
 public:
  DeckReader(const std::string& path, const ConverterOptions& options)
      : package_(path, "PPTX"), options_(options) {}

  Document read() {
    std::optional<std::string> main = ooxml::main_part(package_);
    if (!main) throw ConversionError("the PPTX file has no presentation part");
    pugi::xml_document presentation = ooxml::parse_part(package_, *main);
    if (local_name(presentation.document_element()) != "presentation")
      throw ConversionError("the file is not a PowerPoint presentation");
    ooxml::Relationships rels = ooxml::read_relationships(package_, *main);

    Document doc;
    std::set<std::string, std::less<>> seen;
    int number = 0;
    bool content_before = false, any_content = false;
    for (pugi::xml_node id : child(presentation.document_element(), "sldIdLst").children()) {
      if (local_name(id) != "sldId") continue;
      auto rel = rels.find(ooxml::relationship_attribute(id, "id"));
      // A slide that points nowhere, or at a slide already shown, is left out.
      if (rel == rels.end() || rel->second.external || !package_.has(rel->second.target)) continue;
      if (!seen.insert(rel->second.target).second) continue;
      // A rule between slides keeps them apart once the slide markers are cleaned away;
      // after a slide that showed nothing, the rule before it does.
      if (content_before) doc.blocks.push_back(Block::thematic_break());
      doc.blocks.push_back(Block::raw_text("<!-- Slide number: " + std::to_string(++number) + " -->"));
      const std::size_t before = doc.blocks.size();
      read_slide(rel->second.target, doc.blocks);
      content_before = doc.blocks.size() > before;
      any_content = any_content || content_before;
    }
    // An empty result is no failure (a deck may be blank), but not a silent one either.
    if (number == 0)
      log_conversion_note("the presentation has no slides");
    else if (!any_content)
      log_conversion_note("the presentation's slides hold no text, tables or pictures");
    return doc;
  }

 private:
  // Charts, diagrams and embedded pictures are read once however many slides show them,
  // and what their repeats add to the output is bounded, so that a small hostile deck
  // cannot make a huge Markdown text. Past the bound they are left out (pictures keep
  // their bare names).
  static constexpr std::uint64_t MAX_REPEATED_BYTES = std::uint64_t{256} << 20;
  struct Cached {
    Blocks blocks;
    std::uint64_t weight = 0;  // size of the parts it came from
  };

  bool charge(std::uint64_t bytes) {
    if (bytes > budget_) return false;
    budget_ -= bytes;
    return true;
  }

  template <class Make>
  void repeated(const std::string& part, Blocks& out, Make make) {
    auto it = part_blocks_.find(part);
    if (it == part_blocks_.end()) it = part_blocks_.emplace(part, make()).first;
    if (!charge(it->second.weight)) return;
    for (const Block& b : it->second.blocks) out.push_back(b);
  }

  std::uint64_t part_size(std::string_view part) const {
    for (const ZipEntry& e : package_.entries())
      if (e.name == part) return e.size;
    return 0;
  }

  void read_slide(const std::string& part, Blocks& out) {
    pugi::xml_document slide = ooxml::parse_part(package_, part);
    ooxml::Relationships rels = ooxml::read_relationships(package_, part);
    const Placeholders& inherited = layout_placeholders(rels);

    std::vector<Shape> shapes;
    pugi::xml_node tree = child(child(slide.document_element(), "cSld"), "spTree");
    collect(tree, Transform{}, 0, inherited, shapes);

    // The title leads; everything else follows in reading order.
    std::vector<Shape> titles, others;
    for (Shape& s : shapes) {
      auto ph = placeholder_of(s.node);
      if (ph && is_furniture(*ph)) continue;
      (ph && is_title(*ph) && local_name(s.node) == "sp" ? titles : others).push_back(s);
    }
    std::vector<std::size_t> order = reading_order(others, right_to_left(others));
    bool titled = false;
    for (const Shape& s : titles) {
      Inlines title = pptx::text_body_inlines(child(s.node, "txBody"), false, rels);
      if (pptx::is_blank(title)) continue;
      out.push_back(title_heading(std::move(title)));
      titled = true;
    }
    std::size_t first = 0;
    if (!titled && !order.empty()) {
      // No title placeholder: the top-most text, when it reads as a title, is the title.
      const Shape& top = others[order.front()];
      if (std::optional<Inlines> title = title_like(top.node, rels)) {
        out.push_back(title_heading(std::move(*title)));
        first = 1;
      }
    }
    for (std::size_t i = first; i < order.size(); ++i) shape_blocks(others[order[i]].node, rels, out);

    for (const auto& [id, rel] : rels) {
      if (!rel.type_is("notesSlide") || rel.external || !package_.has(rel.target)) continue;
      Blocks notes = notes_blocks(rel.target);
      if (notes.empty()) break;
      out.push_back(Block::heading(3, {Inline::plain("Notes:")}));
      for (Block& b : notes) out.push_back(std::move(b));
      break;
    }
  }

  static Block title_heading(Inlines title) {
    // Titles are bold by their looks already; a bold wrapper round all of one says nothing.
    if (title.size() == 1 && title[0].type == Inline::Type::strong) title = std::move(title[0].children);
    return Block::heading(1, std::move(title));
  }

  // The text of a shape that reads as a title: one short paragraph that is no list item.
  static std::optional<Inlines> title_like(const pugi::xml_node& shape, const ooxml::Relationships& rels) {
    constexpr std::size_t MAX_TITLE_BYTES = 120;
    if (local_name(shape) != "sp") return std::nullopt;
    if (placeholder_of(shape)) return std::nullopt;  // a placeholder holds content, not a title
    pugi::xml_node body = child(shape, "txBody");
    int paragraphs = 0;
    pugi::xml_node only;
    for (pugi::xml_node p : body.children()) {
      if (local_name(p) != "p" || pptx::is_blank(pptx::paragraph_inlines(p, rels))) continue;
      ++paragraphs;
      only = p;
    }
    if (paragraphs != 1) return std::nullopt;
    pugi::xml_node ppr = child(only, "pPr");
    if (child(ppr, "buChar") || child(ppr, "buAutoNum")) return std::nullopt;
    std::string text = pptx::plain_text(only);
    if (text.size() > MAX_TITLE_BYTES || text.ends_with('.') || text.ends_with(':')) return std::nullopt;
    if (!pptx::looks_like_heading(only)) return std::nullopt;
    return pptx::paragraph_inlines(only, rels);
  }

  // Shapes of a tree with their slide positions; groups are expanded in place.
  void collect(const pugi::xml_node& tree, const Transform& transform, int depth,
               const Placeholders& inherited, std::vector<Shape>& out) {
    if (depth > MAX_GROUP_DEPTH) return collect_flat(tree, transform, inherited, out);
    for (pugi::xml_node n : tree.children()) {
      if (n.type() != pugi::node_element) continue;
      std::string_view name = local_name(n);
      if (name == "AlternateContent") {
        std::size_t before = out.size();
        collect(child(n, "Choice"), transform, depth + 1, inherited, out);
        if (out.size() == before) collect(child(n, "Fallback"), transform, depth + 1, inherited, out);
      } else if (name == "grpSp") {
        collect(n, group_transform(transform, child(child(n, "grpSpPr"), "xfrm")), depth + 1, inherited, out);
      } else if (name == "sp" || name == "pic" || name == "graphicFrame") {
        out.push_back(Shape{n, position(n, transform, inherited), extent(n, transform, inherited)});
      }
    }
  }

  // Every shape below `tree`, without recursion, placed by the transform at the depth
  // bound (the groups further in are not applied); of alternate content the choice only.
  void collect_flat(const pugi::xml_node& tree, const Transform& transform, const Placeholders& inherited,
                    std::vector<Shape>& out) {
    if (!flattened_)
      log_conversion_note(
          fmt::format("groups nested deeper than {} levels were read as one", MAX_GROUP_DEPTH));
    flattened_ = true;
    walk_elements(tree, [&](const pugi::xml_node& n) {
      const std::string_view name = local_name(n);
      if (name == "Fallback") return true;
      if (name != "sp" && name != "pic" && name != "graphicFrame") return false;
      out.push_back(Shape{n, position(n, transform, inherited), extent(n, transform, inherited)});
      return true;
    });
  }

  static Point extent(const pugi::xml_node& shape, const Transform& transform,
                      const Placeholders& inherited) {
    Point size;
    if (pugi::xml_node ext = child(shape_xfrm(shape), "ext")) {
      size = Point{static_cast<double>(int64_attribute(ext, "cx")),
                   static_cast<double>(int64_attribute(ext, "cy"))};
    } else if (const Placeholder* p = inherited_placeholder(shape, inherited)) {
      size = p->size;
    }
    Point scaled{std::max(0.0, size.x * transform.sx), std::max(0.0, size.y * transform.sy)};
    if (!std::isfinite(scaled.x)) scaled.x = 0;
    if (!std::isfinite(scaled.y)) scaled.y = 0;
    return scaled;
  }

  static Point position(const pugi::xml_node& shape, const Transform& transform,
                        const Placeholders& inherited) {
    if (pugi::xml_node off = child(shape_xfrm(shape), "off"))
      return transform.apply(Point{static_cast<double>(int64_attribute(off, "x")),
                                   static_cast<double>(int64_attribute(off, "y"))});
    const Placeholder* found = inherited_placeholder(shape, inherited);
    return found ? found->position : Point{};
  }

  static const Placeholder* inherited_placeholder(const pugi::xml_node& shape,
                                                  const Placeholders& inherited) {
    // A placeholder placed where its layout (or master) puts it.
    auto ph = placeholder_of(shape);
    if (!ph) return nullptr;
    auto find = [&](auto&& match) -> const Placeholder* {
      for (const Placeholder& p : inherited)
        if (match(p.ref)) return &p;
      return nullptr;
    };
    const Placeholder* found = nullptr;
    if (!ph->idx.empty()) found = find([&](const PlaceholderRef& r) { return r.idx == ph->idx; });
    if (!found) found = find([&](const PlaceholderRef& r) { return !r.type.empty() && r.type == ph->type; });
    if (!found) {
      std::string kind = master_kind(ph->type);
      found = find([&](const PlaceholderRef& r) { return r.idx.empty() && r.type == "@" + kind; });
    }
    return found;
  }

  // The placeholders of the slide's layout, then those of its master with their types
  // prefixed by "@" (matched by kind only).
  const Placeholders& layout_placeholders(const ooxml::Relationships& slide_rels) {
    static const Placeholders NONE;
    std::string layout;
    for (const auto& [id, rel] : slide_rels)
      if (rel.type_is("slideLayout") && !rel.external) layout = rel.target;
    if (layout.empty() || !package_.has(layout)) return NONE;
    auto cached = layouts_.find(layout);
    if (cached != layouts_.end()) return cached->second;

    Placeholders result = placeholders_in(layout);
    for (const auto& [id, rel] : ooxml::read_relationships(package_, layout)) {
      if (!rel.type_is("slideMaster") || rel.external || !package_.has(rel.target)) continue;
      for (Placeholder& p : placeholders_in(rel.target)) {
        p.ref.type = "@" + master_kind(p.ref.type);
        p.ref.idx.clear();
        result.push_back(std::move(p));
      }
      break;
    }
    return layouts_.emplace(layout, std::move(result)).first->second;
  }

  Placeholders placeholders_in(const std::string& part) {
    Placeholders out;
    pugi::xml_document doc = ooxml::parse_part(package_, part);
    for (pugi::xml_node n : child(child(doc.document_element(), "cSld"), "spTree").children()) {
      auto ph = placeholder_of(n);
      pugi::xml_node off = child(shape_xfrm(n), "off"), ext = child(shape_xfrm(n), "ext");
      if (!ph || !off) continue;
      out.push_back(Placeholder{*ph,
                                Point{static_cast<double>(int64_attribute(off, "x")),
                                      static_cast<double>(int64_attribute(off, "y"))},
                                Point{static_cast<double>(int64_attribute(ext, "cx")),
                                      static_cast<double>(int64_attribute(ext, "cy"))}});
    }
    return out;
  }

  void shape_blocks(const pugi::xml_node& shape, const ooxml::Relationships& rels, Blocks& out) {
    std::string_view kind = local_name(shape);
    if (kind == "sp") {
      auto ph = placeholder_of(shape);
      TextRole role = ph && ph->type != "subTitle" ? TextRole::body : TextRole::plain;
      for (Block& b : pptx::text_body_blocks(child(shape, "txBody"), role, rels)) out.push_back(std::move(b));
    } else if (kind == "pic") {
      if (auto image = picture(shape, rels)) out.push_back(Block::paragraph({std::move(*image)}));
    } else if (kind == "graphicFrame") {
      pugi::xml_node data = child(child(shape, "graphic"), "graphicData");
      std::string_view uri = data.attribute("uri").value();
      if (uri.ends_with("/table")) {
        if (pugi::xml_node tbl = child(data, "tbl")) table(tbl, rels, out);
      } else if (uri.ends_with("/chart")) {
        chart(child(data, "chart"), rels, out);
      } else if (uri.ends_with("/diagram")) {
        smart_art(child(data, "relIds"), rels, out);
      }
    }
  }

  std::optional<Inline> picture(const pugi::xml_node& pic, const ooxml::Relationships& rels) {
    pugi::xml_node props = shape_properties(pic);
    std::string alt = picture_description(collapse_blanks(props.attribute("descr").value()));
    if (alt.empty()) alt = collapse_blanks(props.attribute("name").value());
    pugi::xml_node blip = child(child(pic, "blipFill"), "blip");
    std::string_view id = ooxml::relationship_attribute(blip, "embed");
    if (id.empty()) id = ooxml::relationship_attribute(blip, "link");
    auto rel = rels.find(id);
    if (rel == rels.end() || rel->second.target.empty()) return std::nullopt;
    if (rel->second.external) return Inline::image(alt, rel->second.target);
    const std::string& part = rel->second.target;
    if (options_.keep_data_uris && package_.has(part)) {
      auto cached = data_uris_.find(part);
      if (cached == data_uris_.end()) {
        std::string uri = "data:";
        uri += ooxml::media_type(part);
        uri += ";base64,";
        uri += base64_encode(package_.read(part));
        cached = data_uris_.emplace(part, std::move(uri)).first;
      }
      if (charge(cached->second.size())) return Inline::image(alt, cached->second);
    }
    return Inline::image(alt, std::string(zip_entry_file_name(part)));
  }

  void table(const pugi::xml_node& tbl, const ooxml::Relationships& rels, Blocks& out) const {
    // A grid past the cell bound (100 000 rows of cells spanning 1 024 columns: gigabytes
    // of empty cells) keeps its words as paragraphs, as the HTML reader does.
    std::size_t rows = 0, columns = 0;
    for (pugi::xml_node tr : tbl.children()) {
      if (local_name(tr) != "tr") continue;
      ++rows;
      std::size_t width = 0;
      for (pugi::xml_node tc : tr.children())
        if (local_name(tc) == "tc" && !flag(tc, "hMerge"))
          width += static_cast<std::size_t>(std::clamp(int_attribute(tc, "gridSpan", 1), 1, 1024));
      columns = std::max(columns, std::min(width, MAX_TABLE_COLUMNS));
    }
    if (rows > 0 && columns > MAX_TABLE_CELLS / rows) {
      for (pugi::xml_node tr : tbl.children()) {
        if (local_name(tr) != "tr") continue;
        for (pugi::xml_node tc : tr.children()) {
          if (local_name(tc) != "tc" || flag(tc, "hMerge") || flag(tc, "vMerge")) continue;
          Inlines text = pptx::text_body_inlines(child(tc, "txBody"), true, rels);
          if (!text.empty()) out.push_back(Block::paragraph(std::move(text)));
        }
      }
      return;
    }
    Block t;
    t.type = Block::Type::table;
    // Each column's alignment as its body cells (or, without a body, its header) agree on it.
    ColumnAlignment body_align, header_align;
    for (pugi::xml_node tr : tbl.children()) {
      if (local_name(tr) != "tr") continue;
      TableRow row;
      ColumnAlignment& aligns = t.rows.empty() ? header_align : body_align;
      std::size_t covered = 0;  // continuation cells of a horizontal merge still to come
      for (pugi::xml_node tc : tr.children()) {
        if (local_name(tc) != "tc") continue;
        bool h_merge = flag(tc, "hMerge");
        if (h_merge && covered > 0) {
          --covered;
          continue;
        }
        if (row.cells.size() >= MAX_TABLE_COLUMNS) break;
        // Merged-over cells stay empty, so the grid keeps its shape.
        row.cells.push_back(h_merge || flag(tc, "vMerge")
                                ? Inlines{}
                                : pptx::text_body_inlines(child(tc, "txBody"), true, rels));
        if (!pptx::is_blank(row.cells.back())) aligns.add(row.cells.size() - 1, cell_align(tc));
        auto span = static_cast<std::size_t>(std::clamp(int_attribute(tc, "gridSpan", 1), 1, 1024));
        for (std::size_t k = 1; k < span && row.cells.size() < MAX_TABLE_COLUMNS; ++k)
          row.cells.emplace_back();
        covered = span - 1;
      }
      t.rows.push_back(std::move(row));
    }
    if (t.rows.empty()) return;
    t.rows[0].header = options_.table_infer_header;
    t.align = (t.rows.size() > 1 ? body_align : header_align).columns();
    out.push_back(std::move(t));
  }

  // The alignment of a cell's first paragraph with text, as its a:pPr says.
  static Align cell_align(const pugi::xml_node& tc) {
    for (pugi::xml_node p : child(tc, "txBody").children()) {
      if (local_name(p) != "p" || pptx::plain_text(p).find_first_not_of(" \t") == std::string::npos) continue;
      const std::string_view algn = child(p, "pPr").attribute("algn").value();
      if (algn == "l") return Align::left;
      if (algn == "ctr") return Align::center;
      if (algn == "r") return Align::right;
      return Align::none;
    }
    return Align::none;
  }

  void chart(const pugi::xml_node& ref, const ooxml::Relationships& rels, Blocks& out) {
    auto rel = rels.find(ooxml::relationship_attribute(ref, "id"));
    if (rel == rels.end() || rel->second.external || !package_.has(rel->second.target)) return;
    const std::string& part = rel->second.target;
    repeated(part, out, [&] {
      pugi::xml_document chart = ooxml::parse_part(package_, part);
      return Cached{pptx::chart_blocks(chart), part_size(part)};
    });
  }

  // SmartArt: the text of the shapes in the diagram's drawing, which is what the slide
  // shows; without a drawing, the text of the diagram's data points.
  void smart_art(const pugi::xml_node& ids, const ooxml::Relationships& rels, Blocks& out) {
    auto data_rel = rels.find(ooxml::relationship_attribute(ids, "dm"));
    if (data_rel == rels.end() || data_rel->second.external || !package_.has(data_rel->second.target)) return;
    repeated(data_rel->second.target, out, [&] { return smart_art_blocks(data_rel->second.target, rels); });
  }

  Cached smart_art_blocks(const std::string& data_part, const ooxml::Relationships& rels) {
    Cached result{{}, part_size(data_part)};
    pugi::xml_document data = ooxml::parse_part(package_, data_part);
    std::string drawing_id;
    walk_elements(data.document_element(), [&](const pugi::xml_node& n) {
      if (local_name(n) == "dataModelExt") drawing_id = n.attribute("relId").value();
      return false;
    });
    Block list;
    list.type = Block::Type::list;
    auto add_text = [&](const pugi::xml_node& body, const ooxml::Relationships& text_rels) {
      for (pugi::xml_node p : body.children()) {
        if (local_name(p) != "p") continue;
        Inlines inlines = pptx::paragraph_inlines(p, text_rels);
        if (!pptx::is_blank(inlines)) list.items.push_back({Block::paragraph(std::move(inlines))});
      }
    };
    auto drawing_rel = rels.find(std::string_view(drawing_id));
    if (drawing_rel != rels.end() && !drawing_rel->second.external &&
        package_.has(drawing_rel->second.target)) {
      result.weight += part_size(drawing_rel->second.target);
      pugi::xml_document drawing = ooxml::parse_part(package_, drawing_rel->second.target);
      ooxml::Relationships drawing_rels = ooxml::read_relationships(package_, drawing_rel->second.target);
      walk_elements(drawing.document_element(), [&](const pugi::xml_node& n) {
        if (local_name(n) != "txBody") return false;
        add_text(n, drawing_rels);
        return true;
      });
    } else {
      ooxml::Relationships data_rels = ooxml::read_relationships(package_, data_part);
      for (pugi::xml_node pt : child(data.document_element(), "ptLst").children()) {
        std::string_view type = pt.attribute("type").value();
        if (local_name(pt) != "pt" || !(type.empty() || type == "node")) continue;
        add_text(child(pt, "t"), data_rels);
      }
    }
    if (!list.items.empty()) result.blocks.push_back(std::move(list));
    return result;
  }

  Blocks notes_blocks(const std::string& part) {
    pugi::xml_document notes = ooxml::parse_part(package_, part);
    ooxml::Relationships rels = ooxml::read_relationships(package_, part);
    Blocks out;
    std::vector<Shape> shapes;
    collect(child(child(notes.document_element(), "cSld"), "spTree"), Transform{}, 0, {}, shapes);
    // The notes placeholder, and any text box someone added to the notes page.
    for (const Shape& s : shapes) {
      auto ph = placeholder_of(s.node);
      if ((ph && ph->type != "body") || local_name(s.node) != "sp") continue;
      for (Block& b : pptx::text_body_blocks(child(s.node, "txBody"), TextRole::notes, rels))
        out.push_back(std::move(b));
    }
    return out;
  }

  ContainerReader package_;
  ConverterOptions options_;
  std::map<std::string, Cached, std::less<>> part_blocks_;
  std::map<std::string, std::string, std::less<>> data_uris_;
  std::uint64_t budget_ = MAX_REPEATED_BYTES;
  bool flattened_ = false;  // groups past the depth bound were met (noted once)
  std::map<std::string, Placeholders, std::less<>> layouts_;
};

}  // namespace

std::string read_pptx(const std::string& path, const ConverterOptions& options) {
  return replace_invalid_utf8(markdown::render(DeckReader(path, options).read()));
}

}  // namespace vellumo::readers
