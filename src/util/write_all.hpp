#pragma once
// Writing a whole buffer to a file descriptor, however many calls that takes.
#include <expected>
#include <string_view>

namespace sorvel {

// Retries short writes and interruptions; the errno value on failure.
std::expected<void, int> write_all(int fd, std::string_view bytes);

}  // namespace sorvel
