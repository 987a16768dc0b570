/*
 * Keeps the recent list and the reading positions of a History in step with what happens to files:
 * opened, moved, trashed, scrolled. Paths become text through history_key before they are stored
 * or compared, so the functions that take a filesystem path agree on one spelling. Changes are
 * made in memory; saving is left to the caller.
 */
#include "settings/history.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "util/normalize_path.hpp"
#include "util/text.hpp"

namespace sorvel {

std::string history_key(const std::filesystem::path& path) {
  return to_valid_utf8(normalize_path(path).native());
}

std::uint64_t seconds_since_epoch() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A clock set before 1970 gives 0 instead of wrapping round to a huge unsigned number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void record_recent(History& history, const std::filesystem::path& path, std::string kind,
                   std::optional<std::string> folder, std::uint64_t opened_at) {
  std::string key = history_key(path);
  // Erasing first keeps paths unique. The key may be moved into the new entry only after this,
  // since the lambda compares against it.
  std::erase_if(history.recent, [&](const RecentEntry& entry) { return entry.path == key; });
  history.recent.insert(history.recent.begin(),
                        RecentEntry{std::move(key), opened_at, std::move(kind), std::move(folder)});
  if (history.recent.size() > History::kMaxRecentEntries) history.recent.resize(History::kMaxRecentEntries);
}

void forget_recent(History& history, const std::optional<std::string>& path) {
  if (!path) {
    history.recent.clear();
    return;
  }
  // The text is compared as given, without history_key, so it must be the stored form.
  std::erase_if(history.recent, [&](const RecentEntry& entry) { return entry.path == *path; });
}

namespace {

// The same path, or one under it, with `from` replaced by `to`; nothing for any other path.
std::optional<std::string> moved_text(const std::string& text, const std::string& from, const std::string& to) {
  if (text == from) return to;
  // The character after the prefix must be a slash: with `from` "/a/b", "/a/b/c" is below it but
  // "/a/bc" is not. A `from` ending in a slash, such as "/", has already matched that slash.
  const bool below = text.size() > from.size() && text.starts_with(from) &&
                     (from.ends_with('/') || text[from.size()] == '/');
  if (!below) return std::nullopt;
  // The slash is kept in the remainder: moving "/" to "/mnt" turns "/x" into "/mnt" + "/x".
  return to + text.substr(from.ends_with('/') ? from.size() - 1 : from.size());
}

bool is_same_or_below(const std::string& text, const std::string& folder) {
  return moved_text(text, folder, folder).has_value();
}

}  // namespace

void follow_moved_path(History& history, const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string old_key = history_key(from), new_key = history_key(to);
  for (auto& entry : history.recent) {
    if (auto moved = moved_text(entry.path, old_key, new_key)) entry.path = std::move(*moved);
    if (!entry.folder) continue;
    if (auto moved = moved_text(*entry.folder, old_key, new_key)) entry.folder = std::move(*moved);
  }
  // Newest first: the first entry of a path is the one kept.
  std::set<std::string> seen;
  std::erase_if(history.recent, [&](const RecentEntry& entry) { return !seen.insert(entry.path).second; });

  // Moved positions wait here until the loop ends. Inserted at once, a new key under the old one
  // could be met again: moving "/a" to "/a/b" would go on to turn "/a/b" into "/a/b/b". Putting
  // them back overwrites a position already stored under the new key.
  std::vector<std::pair<std::string, ReadingPosition>> moved_positions;
  for (auto it = history.positions.begin(); it != history.positions.end();) {
    if (auto moved = moved_text(it->first, old_key, new_key)) {
      moved_positions.emplace_back(std::move(*moved), std::move(it->second));
      it = history.positions.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, position] : moved_positions) history.positions[std::move(key)] = std::move(position);
}

void forget_trashed_path(History& history, const std::filesystem::path& path) {
  const std::string key = history_key(path);
  std::erase_if(history.recent, [&](const RecentEntry& entry) { return is_same_or_below(entry.path, key); });
}

void remember_position(History& history, const std::filesystem::path& path, std::optional<std::string> anchor,
                       double scroll_ratio) {
  // NaN needs its own test because clamp would let it through, and JSON has no way to write it. A
  // ratio of 1.7 is stored as 1.0.
  double ratio = std::isnan(scroll_ratio) ? 0.0 : std::clamp(scroll_ratio, 0.0, 1.0);
  history.positions[history_key(path)] = ReadingPosition{std::move(anchor), ratio};
}

std::optional<ReadingPosition> find_position(const History& history, const std::filesystem::path& path) {
  auto it = history.positions.find(history_key(path));
  if (it == history.positions.end()) return std::nullopt;
  return it->second;
}

}  // namespace sorvel
