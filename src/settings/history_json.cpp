/*
 * Converts a History to and from its JSON record. Reading is strict: a missing or wrongly typed
 * "recent" or "positions" throws and no partial history is returned. Writing goes through
 * ordered_json, so members appear in the order given here.
 */
#include "settings/history.hpp"
#include "util/json_fields.hpp"

namespace sorvel {

namespace {

// A member of the object, by reference, required to be of the given kind.
const nlohmann::json& member(const nlohmann::json& json, std::string_view key, nlohmann::json::value_t kind) {
  // Returns a reference into the caller's JSON, not a copy, so `json` must outlive its use; the
  // loops in from_json walk it directly.
  auto it = require_object(json).find(key);
  if (it == json.end()) throw JsonFieldError("missing field `" + std::string(key) + "`");
  if (it->type() != kind) throw JsonFieldError("invalid type for field `" + std::string(key) + "`");
  return *it;
}

RecentEntry recent_from_json(const nlohmann::json& json) {
  return RecentEntry{
      .path = required_field<std::string>(json, "path"),
      .openedAt = required_field<std::uint64_t>(json, "openedAt"),
      .kind = required_field<std::string>(json, "kind"),
      .folder = optional_field<std::string>(json, "folder"),
  };
}

ReadingPosition position_from_json(const nlohmann::json& json) {
  return ReadingPosition{
      .anchor = optional_field<std::string>(json, "anchor"),
      .scrollRatio = required_field<double>(json, "scrollRatio"),
  };
}

// An absent text is written as an explicit null, so the key is present either way.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

History History::from_json(const nlohmann::json& json) {
  History history;
  // Entries keep their file order and are not checked for duplicates or number here; record_recent
  // applies the limit.
  for (const auto& entry : member(json, "recent", nlohmann::json::value_t::array))
    history.recent.push_back(recent_from_json(entry));
  for (const auto& [path, position] : member(json, "positions", nlohmann::json::value_t::object).items())
    history.positions[path] = position_from_json(position);
  return history;
}

nlohmann::ordered_json to_json(const RecentEntry& entry) {
  return {{"path", entry.path},
          {"openedAt", entry.openedAt},
          {"kind", entry.kind},
          {"folder", optional_text(entry.folder)}};
}

nlohmann::ordered_json to_json(const ReadingPosition& position) {
  return {{"anchor", optional_text(position.anchor)}, {"scrollRatio", position.scrollRatio}};
}

nlohmann::ordered_json History::to_json() const {
  // Starting from an explicit array, and below from an explicit object, makes an empty history
  // come out as [] and {}. A default null would fail the type check in member() on the next load.
  auto entries = nlohmann::ordered_json::array();
  // The qualified name is needed because the member to_json hides the free functions.
  for (const auto& entry : recent) entries.push_back(sorvel::to_json(entry));
  auto by_path = nlohmann::ordered_json::object();
  for (const auto& [path, position] : positions) by_path[path] = sorvel::to_json(position);
  return {{"recent", std::move(entries)}, {"positions", std::move(by_path)}};
}

}  // namespace sorvel
