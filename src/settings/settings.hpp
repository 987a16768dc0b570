#pragma once
// The user's preferences, kept in config.json in the data directory. Apart from the tree's excluded
// names and the association map, every field belongs to the page; the service only keeps values in
// range.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sorvel {

struct Settings {
  std::string theme = "system";
  std::uint32_t fontSize = 16;
  std::uint32_t contentWidth = 860;
  float lineHeight = 1.8f;
  bool toc = true;
  bool autoReload = true;
  bool rememberPosition = true;
  std::string treeFilter = "md";
  std::string viewMode = "preview";
  std::uint32_t sidebarWidth = 260;
  std::uint32_t tocWidth = 260;
  std::vector<std::string> treeExclude;
  std::string openMode = "single";
  std::map<std::string, std::string> assocCaptured;  // extension -> previous default application

  // Missing keys take their defaults and unknown keys are ignored; a value of the wrong type
  // throws JsonFieldError. No normalisation happens here.
  static Settings from_json(const nlohmann::json& json);
  // All fourteen keys in declaration order.
  nlohmann::ordered_json to_json() const;

  bool operator==(const Settings&) const = default;
};

const std::vector<std::string>& default_tree_exclude();
// The exclusion list shipped by earlier versions; a file still holding it exactly is migrated.
const std::vector<std::string>& legacy_tree_exclude();

Settings default_settings();
Settings normalize_settings(Settings settings);

}  // namespace sorvel
