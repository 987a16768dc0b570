#pragma once
// The page's name for each of the program's own menu items.
#include <optional>
#include <string_view>

namespace sorvel::shell {

// The action handed to the page's `__sorvelMenuAction`, or nothing for items handled natively
// (open, open folder, quit) and unknown ids.
std::optional<std::string_view> menu_action_for(std::string_view item_id);

}  // namespace sorvel::shell
