#pragma once
// The rendered HTML links documents and files through the loopback service; on disk those links
// must point at the exported pages and the copied files instead.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "export/export_context.hpp"

namespace sorvel {

// Replaces every "/api/document?path=…" and "/api/assets?path=…" in `html` (as text, wherever it
// appears) with a URL relative to `page_folder`: a Markdown document of the exported folder becomes
// its page, its anchor kept; any other file is copied and linked; what cannot be copied becomes "#".
// Fails only when a copy's folder cannot be created.
std::expected<std::string, std::string> rewrite_service_urls(ExportContext& context, std::string_view html,
                                                             const std::filesystem::path& page_folder);

}  // namespace sorvel
