#pragma once
// Logging: one spdlog logger per target ("sorvel", "sorvel::app", ...), levels taken from a filter
// such as "sorvel=info,warn" (a bare level is the default for every other target).
#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel {

class LogFilter {
 public:
  // Nothing when the text is not a valid filter.
  static std::optional<LogFilter> parse(std::string_view text);

  // The level for a target: the directive with the longest matching target prefix (whole
  // "::"-separated components), else the default level, else off.
  spdlog::level::level_enum level_for(std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    spdlog::level::level_enum level;
  };
  std::vector<Directive> directives_;
  spdlog::level::level_enum default_level_ = spdlog::level::off;
};

// Installs logging to standard output for the whole process. Call once, before any logger().
void install_logging(const LogFilter& filter, bool color);

// The logger of a target, created on first use with the installed filter's level.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace sorvel
