#include "converter/readers/xml/feed_reader.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "converter/markup_text.hpp"
#include "converter/readers/html/html_reader.hpp"

namespace vellumo::readers {
namespace {

constexpr std::string_view ATOM_NS = "http://www.w3.org/2005/Atom";
constexpr std::string_view RDF_NS = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view DC_NS = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view CONTENT_NS = "http://purl.org/rss/1.0/modules/content/";

std::string_view local_name(pugi::xml_node n) {
  std::string_view name = n.name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// pugixml keeps prefixes as part of the name, so the namespace comes from the nearest
// `xmlns` declaration of the element's prefix.
std::string_view namespace_of(pugi::xml_node n) {
  std::string_view name = n.name();
  std::size_t colon = name.find(':');
  std::string attr =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node e = n; e.type() == pugi::node_element; e = e.parent())
    if (pugi::xml_attribute a = e.attribute(attr.c_str())) return a.value();
  return {};
}

bool is(pugi::xml_node n, std::string_view ns, std::string_view local) {
  return n.type() == pugi::node_element && local_name(n) == local && namespace_of(n) == ns;
}

pugi::xml_node child(pugi::xml_node parent, std::string_view ns, std::string_view local) {
  for (pugi::xml_node c : parent.children())
    if (is(c, ns, local)) return c;
  return {};
}

// All character data below `n`, walked without recursion (the nesting is the file's).
std::string text_of(pugi::xml_node n) {
  std::string out;
  pugi::xml_node c = n.first_child();
  while (c) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    if (c.first_child()) {
      c = c.first_child();
      continue;
    }
    while (!c.next_sibling()) {
      c = c.parent();
      if (c == n) return out;
    }
    c = c.next_sibling();
  }
  return out;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// The markup inside an Atom `type="xhtml"` element, as HTML source.
std::string xhtml_source(pugi::xml_node n) {
  StringWriter w;
  for (pugi::xml_node c : n.children()) c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return w.out;
}

enum class Markup { text, html, xhtml };

Markup atom_markup(pugi::xml_node n) {
  std::string_view type = n.attribute("type").value();
  if (type == "html" || type == "text/html") return Markup::html;
  if (type == "xhtml" || type == "application/xhtml+xml") return Markup::xhtml;
  return Markup::text;
}

Blocks atom_text_blocks(pugi::xml_node n, const ConverterOptions& options) {
  switch (atom_markup(n)) {
    case Markup::html:
      return html_fragment_to_blocks(text_of(n), options);
    case Markup::xhtml:
      return html_fragment_to_blocks(xhtml_source(n), options);
    case Markup::text:
      break;
  }
  return plain_text_to_blocks(text_of(n));
}

std::string atom_text_line(pugi::xml_node n) {
  switch (atom_markup(n)) {
    case Markup::html:
      return html_fragment_to_line(text_of(n));
    case Markup::xhtml:
      return html_fragment_to_line(xhtml_source(n));
    case Markup::text:
      break;
  }
  return collapse_blanks(text_of(n));
}

// Script-bearing schemes would run code in whatever later renders the Markdown.
bool is_script_link(std::string_view link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i)
    scheme += static_cast<char>(link[i] >= 'A' && link[i] <= 'Z' ? link[i] - 'A' + 'a' : link[i]);
  return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

// A feed's header and each of its items carry the same facts under their title.
struct Item {
  std::string title;
  std::string link;
  std::string date_label;
  std::string date;
  std::vector<std::string> authors;
  std::vector<std::string> categories;
  Blocks body;
};

void add_unique(std::vector<std::string>& list, std::string value) {
  if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
    list.push_back(std::move(value));
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ", ") + s;
  return out;
}

void append_facts(Document& doc, Item& item) {
  if (!item.link.empty() && !is_script_link(item.link))
    doc.blocks.push_back(Block::paragraph({Inline::link({Inline::plain(item.link)}, item.link)}));
  auto fact = [&](const std::string& label, const std::string& value) {
    if (!value.empty())
      doc.blocks.push_back(
          Block::paragraph({Inline::wrap(Inline::Type::emphasis, {Inline::plain(label + ": " + value)})}));
  };
  fact(item.date_label, item.date);
  fact(item.authors.size() > 1 ? "Authors" : "Author", joined(item.authors));
  fact(item.categories.size() > 1 ? "Categories" : "Category", joined(item.categories));
  for (Block& b : item.body) doc.blocks.push_back(std::move(b));
}

void append_item(Document& doc, Item item) {
  doc.blocks.push_back(Block::heading(2, {Inline::plain(item.title.empty() ? "Untitled item" : item.title)}));
  append_facts(doc, item);
}

void append_header(Document& doc, Item header) {
  if (!header.title.empty()) doc.blocks.push_back(Block::heading(1, {Inline::plain(header.title)}));
  append_facts(doc, header);
}

// RSS authors and categories: its own elements and Dublin Core's.
void rss_people_and_topics(pugi::xml_node n, std::string_view ns, const char* author, Item& out) {
  for (pugi::xml_node c : n.children()) {
    if (is(c, ns, author) || is(c, DC_NS, "creator")) add_unique(out.authors, collapse_blanks(text_of(c)));
    if (is(c, ns, "category") || is(c, DC_NS, "subject"))
      add_unique(out.categories, collapse_blanks(text_of(c)));
  }
}

// RSS 2.0 and RSS 1.0 share their element names; `ns` is the one their elements use.
Item rss_item(pugi::xml_node item, std::string_view ns, const ConverterOptions& options) {
  Item out;
  out.title = collapse_blanks(text_of(child(item, ns, "title")));
  out.link = collapse_blanks(text_of(child(item, ns, "link")));
  if (out.link.empty()) {
    pugi::xml_node guid = child(item, ns, "guid");
    std::string id = collapse_blanks(text_of(guid));
    if (std::string_view(guid.attribute("isPermaLink").value()) != "false" &&
        (id.starts_with("http://") || id.starts_with("https://")))
      out.link = id;
  }
  pugi::xml_node date = child(item, ns, "pubDate");
  if (!date) date = child(item, DC_NS, "date");
  out.date_label = "Published";
  out.date = collapse_blanks(text_of(date));
  rss_people_and_topics(item, ns, "author", out);
  // Feeds put HTML in descriptions, escaped or in CDATA, by long convention. The full
  // text, when there is one, is the richer of the two.
  pugi::xml_node body = child(item, CONTENT_NS, "encoded");
  if (!body || text_of(body).find_first_not_of(" \t\r\n") == std::string::npos)
    body = child(item, ns, "description");
  out.body = html_fragment_to_blocks(text_of(body), options);
  return out;
}

void rss_header(Document& doc, pugi::xml_node channel, std::string_view ns, const ConverterOptions& options) {
  Item header;
  header.title = collapse_blanks(text_of(child(channel, ns, "title")));
  header.link = collapse_blanks(text_of(child(channel, ns, "link")));
  if (pugi::xml_node built = child(channel, ns, "lastBuildDate")) {
    header.date_label = "Updated";
    header.date = collapse_blanks(text_of(built));
  }
  if (header.date.empty()) {
    pugi::xml_node date = child(channel, ns, "pubDate");
    if (!date) date = child(channel, DC_NS, "date");
    header.date_label = "Published";
    header.date = collapse_blanks(text_of(date));
  }
  rss_people_and_topics(channel, ns, "managingEditor", header);
  header.categories.clear();  // a channel's categories describe the site, not its items
  header.body = html_fragment_to_blocks(text_of(child(channel, ns, "description")), options);
  append_header(doc, std::move(header));
}

Document rss2(pugi::xml_node channel, const ConverterOptions& options) {
  Document doc;
  std::string_view ns = namespace_of(channel);
  rss_header(doc, channel, ns, options);
  for (pugi::xml_node c : channel.children())
    if (is(c, ns, "item")) append_item(doc, rss_item(c, ns, options));
  return doc;
}

// RSS 1.0 lists its items beside the channel, not inside it.
Document rss1(pugi::xml_node rdf, pugi::xml_node channel, const ConverterOptions& options) {
  Document doc;
  std::string_view ns = namespace_of(channel);
  rss_header(doc, channel, ns, options);
  for (pugi::xml_node c : rdf.children())
    if (is(c, ns, "item")) append_item(doc, rss_item(c, ns, options));
  return doc;
}

// The alternate link, the authors' names and the categories of an Atom feed or entry.
void atom_facts(pugi::xml_node n, Item& out) {
  for (pugi::xml_node c : n.children()) {
    std::string_view rel = c.attribute("rel").value();
    if (is(c, ATOM_NS, "link") && (rel.empty() || rel == "alternate") && out.link.empty())
      out.link = collapse_blanks(c.attribute("href").value());
    if (is(c, ATOM_NS, "author")) {
      std::string name = collapse_blanks(text_of(child(c, ATOM_NS, "name")));
      if (name.empty()) name = collapse_blanks(text_of(child(c, ATOM_NS, "email")));
      add_unique(out.authors, std::move(name));
    }
    if (is(c, ATOM_NS, "category")) {
      std::string label = collapse_blanks(c.attribute("label").value());
      add_unique(out.categories, label.empty() ? collapse_blanks(c.attribute("term").value()) : label);
    }
  }
}

Item atom_entry(pugi::xml_node entry, const ConverterOptions& options) {
  Item out;
  out.title = atom_text_line(child(entry, ATOM_NS, "title"));
  atom_facts(entry, out);
  if (pugi::xml_node published = child(entry, ATOM_NS, "published")) {
    out.date_label = "Published";
    out.date = collapse_blanks(text_of(published));
  } else {
    out.date_label = "Updated";
    out.date = collapse_blanks(text_of(child(entry, ATOM_NS, "updated")));
  }
  // The content is the whole text, the summary a teaser of it; content kept elsewhere
  // (a `src` attribute) leaves the summary.
  pugi::xml_node body = child(entry, ATOM_NS, "content");
  if (!body || body.attribute("src")) body = child(entry, ATOM_NS, "summary");
  if (body && !body.attribute("src")) out.body = atom_text_blocks(body, options);
  return out;
}

Document atom(pugi::xml_node feed, const ConverterOptions& options) {
  Document doc;
  Item header;
  header.title = atom_text_line(child(feed, ATOM_NS, "title"));
  atom_facts(feed, header);
  header.categories.clear();
  header.date_label = "Updated";
  header.date = collapse_blanks(text_of(child(feed, ATOM_NS, "updated")));
  header.body = atom_text_blocks(child(feed, ATOM_NS, "subtitle"), options);
  append_header(doc, std::move(header));
  for (pugi::xml_node c : feed.children())
    if (is(c, ATOM_NS, "entry")) append_item(doc, atom_entry(c, options));
  return doc;
}

}  // namespace

std::optional<Document> feed_to_document(const pugi::xml_document& doc, const ConverterOptions& options) {
  pugi::xml_node root = doc.document_element();
  if (is(root, ATOM_NS, "feed")) return atom(root, options);
  if (local_name(root) == "rss") {
    for (pugi::xml_node c : root.children())
      if (c.type() == pugi::node_element && local_name(c) == "channel") return rss2(c, options);
    return std::nullopt;
  }
  if (is(root, RDF_NS, "RDF")) {
    for (pugi::xml_node c : root.children())
      if (c.type() == pugi::node_element && local_name(c) == "channel") return rss1(root, c, options);
  }
  return std::nullopt;
}

}  // namespace vellumo::readers
