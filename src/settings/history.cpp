#include "settings/history.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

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
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void record_recent(History& history, const std::filesystem::path& path, std::string kind,
                   std::optional<std::string> folder, std::uint64_t opened_at) {
  std::string key = history_key(path);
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
  std::erase_if(history.recent, [&](const RecentEntry& entry) { return entry.path == *path; });
}

void remember_position(History& history, const std::filesystem::path& path, std::optional<std::string> anchor,
                       double scroll_ratio) {
  double ratio = std::isnan(scroll_ratio) ? 0.0 : std::clamp(scroll_ratio, 0.0, 1.0);
  history.positions[history_key(path)] = ReadingPosition{std::move(anchor), ratio};
}

std::optional<ReadingPosition> find_position(const History& history, const std::filesystem::path& path) {
  auto it = history.positions.find(history_key(path));
  if (it == history.positions.end()) return std::nullopt;
  return it->second;
}

}  // namespace sorvel
