#pragma once
// Local files that exported pages link to, copied once each under "_assets/data".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "export/export_context.hpp"

namespace sorvel {

// 32-bit FNV-1a of the bytes.
std::uint32_t fnv1a_32(std::string_view bytes);

// "_assets/data/" + the 8-digit hash of the path + "/" + its file name made safe for any file
// system ("file" when the path has none).
std::string copied_file_location(std::string_view path);

// The copy's location relative to the destination root, copying the file on first use. Nothing
// when the file cannot be copied (missing, a folder); an error text when its folder cannot be made.
std::expected<std::optional<std::string>, std::string> copy_linked_file(ExportContext& context,
                                                                        const std::string& path);

}  // namespace sorvel
