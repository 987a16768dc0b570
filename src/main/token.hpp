#pragma once
#include <expected>
#include <string>

namespace sorvel {

// 16 bytes from the kernel's random source as 32 lower-case hex digits.
std::expected<std::string, std::string> generate_token();

}  // namespace sorvel
