#pragma once
// How a file's text looks on the page, chosen by its path: the one choice between Markdown and
// highlighted source, shared by the current document and the editor's preview.
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/open_document.hpp"

namespace sorvel {

// Markdown files render with local links resolved against their folder and asset URLs carrying
// `token`; any other file, or a path without a name, renders as one highlighted source block.
std::shared_ptr<const Rendering> render_for(const std::filesystem::path& path, std::string_view text,
                                            std::string_view token);

}  // namespace sorvel
