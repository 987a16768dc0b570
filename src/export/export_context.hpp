#pragma once
// What all pages of one folder export share.
#include <filesystem>
#include <map>
#include <string>

namespace sorvel {

struct ExportContext {
  std::filesystem::path source_root;       // canonical
  std::filesystem::path destination_root;  // resolved, absolute
  // Source path of a copied file -> its location relative to the destination root. Entries are
  // added after each successful copy and never removed, so each file is copied once per export.
  std::map<std::string, std::string> copied_files;
};

}  // namespace sorvel
