#pragma once
// Turning what the desktop hands the program (paths or file:// addresses) into paths.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::shell {

// A "file:" address on this machine (no host, or "localhost") becomes its percent-decoded path;
// an address of another host or scheme becomes nothing. Anything else is already a path.
std::optional<std::string> open_target_path(std::string_view target);

}  // namespace sorvel::shell
