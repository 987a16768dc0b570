/*
 * Adds an in-memory sink to the target's logger and opens the logger to every level, then takes
 * both changes back on destruction.
 */
#pragma once
// Collects what one log target writes while the capture lives: level and message.
#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/log.hpp"

namespace sorvel::testing {

class LogCapture {
 public:
  // The buffer holds 64 messages; beyond that the oldest are overwritten.
  explicit LogCapture(std::string_view target)
      : logger_(sorvel::logger(target)),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)),
        previous_level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::trace);
  }
  ~LogCapture() {
    std::erase(logger_->sinks(), sink_);
    logger_->set_level(previous_level_);
  }
  // A copy would restore the level and remove the sink a second time.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<spdlog::level::level_enum, std::string>> lines() const {
    std::vector<std::pair<spdlog::level::level_enum, std::string>> out;
    // The payload is a view that need not end in NUL, so it is copied by length.
    for (const auto& message : sink_->last_raw())
      out.emplace_back(message.level, std::string(message.payload.data(), message.payload.size()));
    return out;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace sorvel::testing
