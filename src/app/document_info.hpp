#pragma once
// The JSON form of the current document that /api/document and /api/save answer.
#include <nlohmann/json.hpp>

#include <vector>

#include "app/open_document.hpp"

namespace sorvel {

// {"path", "title", "html", "toc", "modifiedAt", "size", "encoding", "warning"?, "version"}
nlohmann::ordered_json document_info(const OpenDocument& document);

// Outline entries as {"level", "text", "id"}.
nlohmann::ordered_json toc_json(const std::vector<TocEntry>& toc);

}  // namespace sorvel
