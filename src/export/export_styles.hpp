#pragma once
// The style sheet and math fonts that every page of an export shares.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvel {

// Rules that make the page's style sheet fit a static page: the article flows as a document, and
// formulas and diagrams, which exports leave as source, read as monospaced source.
extern const std::string_view kExportStyleAddition;

// Writes "_assets/style.css" (the page's own style sheet with its font references pointing at
// "fonts/", then the addition) and every font it refers to into "_assets/fonts".
std::expected<void, std::string> write_export_styles(const std::filesystem::path& destination_root);

}  // namespace sorvel
