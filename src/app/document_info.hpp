#pragma once
// The JSON form of the current document that /api/document and /api/save answer.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/open_document.hpp"

namespace sorvel {

// Fills the document's `info_head` and `info_tail`: with its rendering's `html_json` between them
// they are {"path", "title", "html", "toc", "modifiedAt", "size", "encoding", "warning"?,
// "version"}, compact, invalid UTF-8 replaced.
void write_document_info(OpenDocument& document);

// Outline entries as {"level", "text", "id"}.
nlohmann::ordered_json toc_json(const std::vector<TocEntry>& toc);

}  // namespace sorvel
