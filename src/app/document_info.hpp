#pragma once
// The JSON form of the current document that /api/document and /api/save answer.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/open_document.hpp"

namespace sorvel {

// The JSON text {"path", "title", "html", "toc", "modifiedAt", "size", "encoding", "warning"?,
// "version"}, compact, invalid UTF-8 replaced.
std::string document_info_json(const OpenDocument& document);

// Outline entries as {"level", "text", "id"}.
nlohmann::ordered_json toc_json(const std::vector<TocEntry>& toc);

}  // namespace sorvel
