#pragma once
// Runs the real sorvel binary as a child process with its own temporary HOME.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvel::test {

struct ProcessResult {
  int exit_code = -1;  // -1: killed by a signal
  std::string out, err;
};

// Runs to completion (killed after `timeout`). `env` entries are "NAME=value"; the child gets
// exactly those plus PATH.
ProcessResult run_sorvel(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A headless service kept running for a test: started with HOME in a temporary folder, the
// start address read from its output. Stopped with SIGINT when destroyed.
class HeadlessService {
 public:
  explicit HeadlessService(std::vector<std::string> extra_args = {}, std::vector<std::string> extra_env = {});
  ~HeadlessService();
  HeadlessService(const HeadlessService&) = delete;
  HeadlessService& operator=(const HeadlessService&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& start_line() const { return start_line_; }
  const std::filesystem::path& home() const { return home_.path(); }
  pid_t pid() const { return pid_; }

  // Sends SIGINT and waits; the exit status, or -1 when it had to be killed.
  int stop();

 private:
  TempDir home_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string token_, start_line_;
};

}  // namespace sorvel::test
