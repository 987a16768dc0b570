/*
 * Supplies the default settings and brings arbitrary values into the accepted ranges.
 * normalize_settings takes a copy and corrects values instead of reporting them, so it cannot
 * reject a file.
 */
#include "settings/settings.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "util/unicode_space.hpp"

namespace sorvel {

const std::vector<std::string>& default_tree_exclude() {
  static const std::vector<std::string> names{
      "node_modules", "bower_components", "target", "coverage", "__pycache__", "venv", ".venv",
      "Pods",         "DerivedData"};
  return names;
}

const std::vector<std::string>& legacy_tree_exclude() {
  static const std::vector<std::string> names{
      "node_modules", "bower_components", "vendor", "target", "build",       "dist",   "out",
      "coverage",     "__pycache__",      "venv",   "Pods",   "DerivedData", "gradle", "tmp",
      "logs"};
  return names;
}

Settings default_settings() {
  Settings settings;
  // The field's own initialiser is an empty list, so a plain Settings{} differs from the defaults
  // by this.
  settings.treeExclude = default_tree_exclude();
  return settings;
}

namespace {

// The first allowed value doubles as the fallback, so its place in the list matters. The
// comparison is exact: a theme of "Dark" becomes "system".
std::string one_of(std::string value, std::initializer_list<std::string_view> allowed) {
  if (std::ranges::find(allowed, value) != allowed.end()) return value;
  return std::string(*allowed.begin());
}

// Trims the names, then drops empty and repeated ones, keeping first-seen order: " dist ", "dist",
// "" becomes just "dist".
std::vector<std::string> clean_names(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const auto& name : names) {
    std::string trimmed(trim_unicode_space(name));
    if (!trimmed.empty() && std::ranges::find(kept, trimmed) == kept.end()) kept.push_back(trimmed);
  }
  return kept;
}

}  // namespace

Settings normalize_settings(Settings s) {
  s.theme = one_of(std::move(s.theme), {"system", "light", "dark"});
  s.fontSize = std::clamp<std::uint32_t>(s.fontSize, 12, 28);
  // There is no lower bound here, so 0 passes unchanged.
  s.contentWidth = std::min<std::uint32_t>(s.contentWidth, 1600);
  s.lineHeight = std::clamp(s.lineHeight, 1.2f, 2.4f);
  s.treeFilter = one_of(std::move(s.treeFilter), {"md", "all"});
  s.viewMode = one_of(std::move(s.viewMode), {"preview", "split", "edit"});
  s.sidebarWidth = std::clamp<std::uint32_t>(s.sidebarWidth, 160, 800);
  s.tocWidth = std::clamp<std::uint32_t>(s.tocWidth, 160, 800);
  s.treeExclude = clean_names(s.treeExclude);
  s.openMode = one_of(std::move(s.openMode), {"single", "tab"});
  return s;
}

}  // namespace sorvel
