#pragma once
#include <filesystem>

namespace sorvel::platform {

// Per-user data directory: $XDG_DATA_HOME/sorvel when that is an absolute path, else
// <home>/.local/share/sorvel, home from HOME (non-empty) or the account record; "." without a home.
std::filesystem::path data_dir();

}  // namespace sorvel::platform
