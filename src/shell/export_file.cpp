/*
 * Writes through a temporary named after the target, so "a.pdf" uses one that begins with
 * ".a.pdf." and ends with ".sorvel.tmp", and reports a failure as text.
 */
#include "shell/export_file.hpp"

#include <filesystem>

#include "file/replace_file.hpp"

namespace sorvel::shell {

std::expected<void, std::string> write_export_file(const std::string& target, std::string_view bytes) {
  std::filesystem::path path(target);
  TemporaryName temporary{"." + path.filename().string() + ".", ".sorvel.tmp"};
  if (auto written = replace_file(path, bytes, temporary); !written) return std::unexpected(written.error().message());
  return {};
}

}  // namespace sorvel::shell
