#pragma once
// Which files the program renders as Markdown.
#include <filesystem>

namespace sorvel {

// The file name, ASCII letters lower-cased, ends with ".md", ".markdown" or ".mdown".
bool is_markdown_path(const std::filesystem::path& path);

}  // namespace sorvel
