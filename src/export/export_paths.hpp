#pragma once
// Where an exported page lands, and how one exported file links to another.
#include <filesystem>
#include <string>

#include "export/export_context.hpp"

namespace sorvel {

// The page of a source file: its path relative to the source root (the whole path, without its
// root, when it lies elsewhere) with the last extension replaced by "html", under the destination
// root. "..", "." and empty components are dropped, so the page never lands outside the destination.
std::filesystem::path output_path_for(const ExportContext& context, const std::filesystem::path& source);

// A percent-encoded relative URL from the folder `from` to the file `to`: ".." for each component of
// `from` past the common start, then the rest of `to`; "." when nothing remains.
std::string relative_url(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace sorvel
