#pragma once
// Where opening a document meets the recent list.
#include <filesystem>
#include <optional>
#include <string>

namespace sorvel {

struct AppState;

// Adds a "file" entry for the document and saves the history, unless `folder` resolves to a
// folder that contains the document (the page shows it in the tree already). A failed save is
// ignored: the next successful one writes the entry.
void record_document_opened(AppState& state, const std::filesystem::path& document,
                            const std::optional<std::string>& folder);

}  // namespace sorvel
