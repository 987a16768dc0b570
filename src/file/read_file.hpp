#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace sorvel {

// Everything left to read from `fd`, however much the file has grown past `size_hint`.
std::expected<std::string, std::error_code> read_all(int fd, std::size_t size_hint = 0);

// The whole file. Opening does not block on pipes or devices.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace sorvel
