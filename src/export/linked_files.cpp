/*
 * Copies files that pages link to and gives back where each copy lies. The location follows from
 * the path text alone, and the context's map keeps later links from copying again.
 */
#include "export/linked_files.hpp"

#include <fmt/format.h>

#include "export/destination_files.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

// "/a/what?.png" becomes "what_.png".
std::string safe_file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // "." and ".." would name a folder rather than a file in it.
  if (name.empty() || name == "." || name == "..") return "file";
  for (char& c : name)
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
  return name;
}

}  // namespace

std::uint32_t fnv1a_32(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  // unsigned char keeps bytes from 0x80 up from being sign-extended, and the unsigned product
  // wraps modulo 2^32.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return hash;
}

// The hash of the whole path is there to tell same-named files in different folders apart; 0x1a2b
// is padded to "00001a2b".
std::string copied_file_location(std::string_view path) {
  return fmt::format("_assets/data/{:08x}/{}", fnv1a_32(path), safe_file_name(path));
}

std::expected<std::optional<std::string>, std::string> copy_linked_file(ExportContext& context,
                                                                        const std::string& path) {
  if (auto known = context.copied_files.find(path); known != context.copied_files.end()) return known->second;
  const std::string location = copied_file_location(path);
  const fs::path target = context.destination_root / location;
  auto folder = make_folder_inside(context.destination_root, target.parent_path());
  if (!folder) return std::unexpected("创建 " + target.parent_path().string() + " 失败：" + folder.error());
  // A failed copy is no error, and with nothing recorded the next link to this path tries again.
  if (!copy_file_atomically(path, *folder, target.filename().string())) return std::nullopt;
  context.copied_files.emplace(path, location);
  return location;
}

}  // namespace sorvel
