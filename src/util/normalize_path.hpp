#pragma once
// One comparable form for every path the program keys or links by.
#include <filesystem>

namespace sorvel {

// The canonical path when it resolves; otherwise the lexical normal form (root kept, "." dropped,
// ".." removing the last normal name, dropped at the start of a relative path, kept after the root
// or another ".."), canonicalised again when that form resolves.
std::filesystem::path normalize_path(const std::filesystem::path& path);

}  // namespace sorvel
