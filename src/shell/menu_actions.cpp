/*
 * Translates a menu item's id into the page's action name by searching a constant table. Some
 * names differ, so `file-save` gives `save`, while `file-close` stays the same. An id without a
 * row gives nothing, and `MainWindow` then ignores the command.
 */
#include "shell/menu_actions.hpp"

#include <array>
#include <utility>

namespace sorvel::shell {

std::optional<std::string_view> menu_action_for(std::string_view item_id) {
  // The views point at string literals, so a returned name stays valid after the call.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kActions{{
      {"about", "about"},
      {"settings", "settings"},
      {"file-save", "save"},
      {"file-recent", "recent"},
      {"file-close", "file-close"},
      {"file-export-html", "export-html"},
      {"file-export-pdf", "export-pdf"},
      {"file-export-png", "export-png"},
      {"view-preview", "view-preview"},
      {"view-edit", "view-edit"},
      {"view-split", "view-split"},
      {"view-filetree", "toggle-filetree"},
      {"view-toc", "toggle-toc"},
      {"view-zoom-in", "zoom-in"},
      {"view-zoom-out", "zoom-out"},
      {"view-zoom-reset", "zoom-reset"},
      {"help-shortcuts", "help"},
  }};
  for (const auto& [id, action] : kActions)
    if (id == item_id) return action;
  return std::nullopt;
}

}  // namespace sorvel::shell
