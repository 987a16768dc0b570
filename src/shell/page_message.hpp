#pragma once
// What the page's messages ask of the native side.
#include <string_view>
#include <variant>

#include "shell/shell_event.hpp"

namespace sorvel::shell {

// "dirty" and "clean" change the unsaved flag directly, without going through the event loop.
struct SetPageDirty {
  bool dirty;
};
struct IgnoredMessage {};

using PageRequest = std::variant<IgnoredMessage, SetPageDirty, ShellEvent>;

// Leading and trailing double quotes are stripped first, so a JSON-encoded "dirty" still counts.
// Anything unknown or malformed is ignored; nothing is ever answered.
PageRequest parse_page_message(std::string_view text);

}  // namespace sorvel::shell
