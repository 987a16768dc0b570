#pragma once
// Recently opened files and folders, and where the user was reading in each file.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvel {

struct RecentEntry {
  std::string path;                   // normalised
  std::uint64_t openedAt = 0;         // seconds since the Unix epoch
  std::string kind;                   // "file" or "folder"
  std::optional<std::string> folder;  // for a file: the folder shown in the tree when it was opened

  bool operator==(const RecentEntry&) const = default;
};

struct ReadingPosition {
  std::optional<std::string> anchor;  // id of the last heading above the reading line
  double scrollRatio = 0;             // 0 to 1

  bool operator==(const ReadingPosition&) const = default;
};

struct History {
  static constexpr std::size_t kMaxRecentEntries = 100;

  std::vector<RecentEntry> recent;                   // newest first, no two with the same path
  std::map<std::string, ReadingPosition> positions;  // by normalised path

  // Throws JsonFieldError or a JSON error when the value is not a history record.
  static History from_json(const nlohmann::json& json);
  nlohmann::ordered_json to_json() const;

  bool operator==(const History&) const = default;
};

nlohmann::ordered_json to_json(const RecentEntry& entry);
nlohmann::ordered_json to_json(const ReadingPosition& position);

// The text under which a path is remembered: normalize_path, invalid UTF-8 replaced.
std::string history_key(const std::filesystem::path& path);

std::uint64_t seconds_since_epoch();

// Puts the path at the front of the recent list, replacing an older entry for it, and keeps the
// newest hundred.
void record_recent(History& history, const std::filesystem::path& path, std::string kind,
                   std::optional<std::string> folder, std::uint64_t opened_at = seconds_since_epoch());

// Removes the entry with exactly that stored path, or every entry without one. Positions stay.
void forget_recent(History& history, const std::optional<std::string>& path);

// After `from` was renamed or moved to `to`: the recent entries, the folders they were opened in
// and the reading positions of `from` and of everything under it name the new place. A moved
// entry replaces a stale one already at its new path.
void follow_moved_path(History& history, const std::filesystem::path& from, const std::filesystem::path& to);

// After `path` went to the Trash: its recent entries and those of everything under it are dropped,
// so the recent list names no file that is gone. Positions stay, for a file put back.
void forget_trashed_path(History& history, const std::filesystem::path& path);

// Stores the position with the ratio clamped to 0..1.
void remember_position(History& history, const std::filesystem::path& path, std::optional<std::string> anchor,
                       double scroll_ratio);

std::optional<ReadingPosition> find_position(const History& history, const std::filesystem::path& path);

}  // namespace sorvel
