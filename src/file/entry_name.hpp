#pragma once
// Which names the user may give to a new or renamed file or folder.
#include <string_view>

namespace sorvel {

// Not empty; no "/", "\" or NUL; not hidden (so neither "." nor ".."); no white space at either end.
bool is_valid_entry_name(std::string_view name);

}  // namespace sorvel
