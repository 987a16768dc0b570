#pragma once
// Writing an exported file where the user chose it.
#include <expected>
#include <string>
#include <string_view>

namespace sorvel::shell {

// Replaces `target` with `bytes` through a temporary file beside it and a rename, so a failure
// half-way leaves the earlier file (or none) and no partial one. The error is the system's text.
std::expected<void, std::string> write_export_file(const std::string& target, std::string_view bytes);

}  // namespace sorvel::shell
