#pragma once
// A whole folder of Markdown files as a static site that opens from disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvel {

struct ExportSummary {
  std::uint64_t exported = 0;  // pages written
  std::uint64_t skipped = 0;   // Markdown files whose page failed, and folders named like Markdown files
};

// The destination as the export will use it: canonical as far as it exists, the missing rest
// appended and normalised, so that ".." cannot hide where it really is.
std::filesystem::path resolve_destination(const std::filesystem::path& destination);

// Writes one page per Markdown file of `root` (hidden entries and `excluded` folder names left
// out) into `destination`, mirroring the folders, with the shared style sheet, fonts, linked files
// and an "index.html". Blocking. A failing page is logged and skipped; other failures end the export
// with a message, keeping what was already written.
std::expected<ExportSummary, std::string> export_directory(const std::filesystem::path& root,
                                                           const std::filesystem::path& destination,
                                                           const std::vector<std::string>& excluded);

}  // namespace sorvel
