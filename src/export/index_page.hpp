#pragma once
// The "index.html" of a folder export: the exported tree as nested lists of links.
#include <string>

#include "export/export_context.hpp"
#include "file/folder_tree.hpp"

namespace sorvel {

// The whole page for the tree rooted at `root`.
std::string build_index_page(const ExportContext& context, const TreeNode& root);

}  // namespace sorvel
