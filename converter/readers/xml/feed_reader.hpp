// RSS 2.0, RSS 1.0 (RDF) and Atom as a document: the feed's title and description, then
// one section per item with its link, date and text.
#pragma once

#include <optional>

#include <pugixml.hpp>

#include "converter/converter.hpp"
#include "converter/document.hpp"

namespace vellumo::readers {

// The feed as a document, or nothing when `doc` is not a feed.
std::optional<Document> feed_to_document(const pugi::xml_document& doc, const ConverterOptions& options);

}  // namespace vellumo::readers
