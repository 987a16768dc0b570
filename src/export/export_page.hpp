#pragma once
// One Markdown file as one self-standing HTML page of an export.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "export/export_context.hpp"

namespace sorvel {

// The page around a body: the escaped title, the style sheet link in the head, the body in an
// article. No scripts.
std::string fill_page_template(std::string_view title, std::string_view style_sheet_url,
                               std::string_view body);

// Loads and renders `source`, points its links at pages and copied files, and writes it to `page`
// (replacing any earlier one). Blocking. The error is the text a user reads.
std::expected<void, std::string> export_page(ExportContext& context, const std::filesystem::path& source,
                                             const std::filesystem::path& page);

}  // namespace sorvel
