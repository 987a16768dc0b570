/*
 * Converts Settings to and from JSON, key by key. Reading starts from the defaults and overwrites
 * the fields whose keys are present, so an older or partial file still loads, while a wrongly
 * typed value throws. Writing lists the keys in a fixed order and takes care that the float
 * survives the trip through JSON's doubles.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "settings/settings.hpp"
#include "util/json_fields.hpp"

namespace sorvel {

namespace {

// An absent key leaves the field as it was, which is how the defaults set beforehand survive.
template <class T>
void read(const nlohmann::json& json, std::string_view key, T& field) {
  auto it = json.find(key);
  if (it != json.end()) field = detail::json_convert<T>(*it, key);
}

float read_float(const nlohmann::json& json, std::string_view key, float fallback) {
  auto it = json.find(key);
  if (it == json.end()) return fallback;
  auto wide = detail::json_convert<double>(*it, key);
  // Out-of-range doubles saturate instead of invoking an undefined conversion.
  constexpr float kLargest = std::numeric_limits<float>::max();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // An infinity from here is still usable: 1e39 becomes infinity, which normalize_settings clamps
  // to a line height of 2.4.
  if (wide > kLargest) return kInfinity;
  if (wide < -kLargest) return -kInfinity;
  return static_cast<float>(wide);
}

template <class T>
void read_list(const nlohmann::json& json, std::string_view key, std::vector<T>& field) {
  auto it = json.find(key);
  if (it == json.end()) return;
  if (!it->is_array()) throw JsonFieldError("invalid type for field `" + std::string(key) + "`");
  // The file's list replaces the defaults rather than adding to them, so an empty array really
  // means no names.
  field.clear();
  for (const auto& item : *it) field.push_back(detail::json_convert<T>(item, key));
}

void read_map(const nlohmann::json& json, std::string_view key, std::map<std::string, std::string>& field) {
  auto it = json.find(key);
  if (it == json.end()) return;
  if (!it->is_object()) throw JsonFieldError("invalid type for field `" + std::string(key) + "`");
  field.clear();
  for (const auto& [name, value] : it->items()) field[name] = detail::json_convert<std::string>(value, key);
}

// A float written with the fewest digits that read back as the same float (1.8, not 1.7999999523…);
// the JSON writer works on doubles, so the value goes through that shortest decimal form.
nlohmann::ordered_json shortest_float(float value) {
  // JSON has no infinity or NaN, so these are written as null.
  if (!std::isfinite(value)) return nullptr;
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // For 1.8f the buffer holds "1.8", which read as a double prints as 1.8 again. Casting the float
  // straight to double would bring in the extra digits.
  double widened = 0;
  std::from_chars(buffer, end, widened);
  return widened;
}

}  // namespace

Settings Settings::from_json(const nlohmann::json& json) {
  // This check must come first: find on a JSON value that is not an object reports nothing found,
  // so an array would otherwise load as plain defaults.
  require_object(json);
  Settings s = default_settings();
  read(json, "theme", s.theme);
  read(json, "fontSize", s.fontSize);
  read(json, "contentWidth", s.contentWidth);
  s.lineHeight = read_float(json, "lineHeight", s.lineHeight);
  read(json, "toc", s.toc);
  read(json, "autoReload", s.autoReload);
  read(json, "rememberPosition", s.rememberPosition);
  read(json, "treeFilter", s.treeFilter);
  read(json, "viewMode", s.viewMode);
  read(json, "sidebarWidth", s.sidebarWidth);
  read(json, "tocWidth", s.tocWidth);
  read_list(json, "treeExclude", s.treeExclude);
  read(json, "openMode", s.openMode);
  read_map(json, "assocCaptured", s.assocCaptured);
  return s;
}

nlohmann::ordered_json Settings::to_json() const {
  // An explicit object keeps an empty map as {}; a null would be refused by read_map.
  nlohmann::ordered_json captured = nlohmann::ordered_json::object();
  for (const auto& [extension, application] : assocCaptured) captured[extension] = application;
  return {
      {"theme", theme},
      {"fontSize", fontSize},
      {"contentWidth", contentWidth},
      {"lineHeight", shortest_float(lineHeight)},
      {"toc", toc},
      {"autoReload", autoReload},
      {"rememberPosition", rememberPosition},
      {"treeFilter", treeFilter},
      {"viewMode", viewMode},
      {"sidebarWidth", sidebarWidth},
      {"tocWidth", tocWidth},
      {"treeExclude", treeExclude},
      {"openMode", openMode},
      {"assocCaptured", std::move(captured)},
  };
}

}  // namespace sorvel
