/*
 * Hands out one spdlog logger per target, at the level a comma-separated filter gives it. The
 * filter, the sink and the loggers made so far sit in one process-wide state, and both installing
 * and looking up hold its mutex. Installing replaces the sink and the levels of loggers that exist
 * already. A lookup with nothing installed makes an uncoloured sink and uses the built-in filter.
 */
#include "util/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

namespace sorvel {

namespace {

// Only the text is lower-cased, so names in the table must be lower case: "WARN" matches,
// "warning" does not. An empty result lets the parser try the piece as a target name.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  static const std::pair<std::string_view, spdlog::level::level_enum> levels[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug}, {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},   {"error", spdlog::level::err},   {"off", spdlog::level::off},
  };
  for (const auto& [name, level] : levels) {
    if (text.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(text[i])) == name[i];
    if (same) return level;
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-')) return false;
  return true;
}

// The match must end at a component boundary: "sorvel" covers "sorvel::app" but not "sorvel2".
bool target_matches(std::string_view prefix, std::string_view target) {
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

// The patterns print a literal Z after the time, which is right only with UTC; spdlog uses local
// time by default.
std::unique_ptr<spdlog::formatter> utc_formatter(const char* pattern) {
  return std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::utc);
}

struct Logging {
  std::mutex mutex;
  // Dereferenced unchecked, so this text must stay a valid filter.
  LogFilter filter = *LogFilter::parse("sorvel=info,warn");
  std::shared_ptr<spdlog::sinks::sink> sink;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Logging& logging() {
  static Logging instance;
  return instance;
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  bool any = false;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    // With no comma left, the piece was the whole rest, and the emptied text ends the loop.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      // Level names win over target names: "debug" sets the default level, while a bare "sorvel"
      // becomes a directive at trace.
      if (auto level = parse_level(piece)) {
        filter.default_level_ = *level;
      } else if (valid_target(piece)) {
        filter.directives_.push_back({std::string(piece), spdlog::level::trace});
      } else {
        return std::nullopt;
      }
    } else {
      auto level = parse_level(piece.substr(eq + 1));
      std::string_view target = piece.substr(0, eq);
      if (!level || !valid_target(target)) return std::nullopt;
      filter.directives_.push_back({std::string(target), *level});
    }
    any = true;
  }
  // A text of only commas and spaces is refused instead of giving a filter that turns everything
  // off.
  if (!any) return std::nullopt;
  return filter;
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  // On equal length the later directive wins: "a=info,a=debug" gives debug for "a".
  const Directive* best = nullptr;
  for (const auto& d : directives_)
    if (target_matches(d.target, target) && (!best || d.target.size() >= best->target.size())) best = &d;
  return best ? best->level : default_level_;
}

void install_logging(const LogFilter& filter, bool color) {
  auto& state = logging();
  std::lock_guard lock(state.mutex);
  state.filter = filter;
  auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(color ? spdlog::color_mode::automatic
                                                                          : spdlog::color_mode::never);
  sink->set_formatter(utc_formatter("%Y-%m-%dT%H:%M:%S.%fZ %^%5l%$ %n: %v"));
  state.sink = sink;
  for (auto& [name, log] : state.loggers) {
    // Changed in place, so code already holding this logger writes to the new sink too.
    log->sinks() = {sink};
    log->set_level(filter.level_for(name));
  }
  // Libraries that log through the default logger count as target "default".
  auto fallback = std::make_shared<spdlog::logger>("default", sink);
  fallback->set_level(filter.level_for("default"));
  spdlog::set_default_logger(fallback);
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  auto& state = logging();
  std::lock_guard lock(state.mutex);
  if (auto it = state.loggers.find(target); it != state.loggers.end()) return it->second;
  if (!state.sink) {
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::never);
    sink->set_formatter(utc_formatter("%Y-%m-%dT%H:%M:%S.%fZ %5l %n: %v"));
    state.sink = sink;
  }
  auto log = std::make_shared<spdlog::logger>(std::string(target), state.sink);
  log->set_level(state.filter.level_for(target));
  // Trace is the lowest level, so each message logged is flushed at once.
  log->flush_on(spdlog::level::trace);
  state.loggers.emplace(std::string(target), log);
  return log;
}

}  // namespace sorvel
