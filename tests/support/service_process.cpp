/*
 * Starts the sorvel executable with both output streams on pipes and collects what it prints. A
 * one-shot run pumps the pipes until they close or a deadline passes, then reaps the child; a
 * headless run pumps until the start line appears and leaves the child running until it is
 * stopped. Both use the same spawn, pump and wait helpers. Output is read before waiting for the
 * exit, because a child blocked on a full pipe would not end.
 */
#include "support/service_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

#ifndef SORVEL_BINARY
#error "SORVEL_BINARY must name the sorvel executable"
#endif

namespace sorvel::test {

namespace {

using Clock = std::chrono::steady_clock;

struct Spawned {
  pid_t pid;
  int out_fd;
  int err_fd;
};

// The caller must reap the returned pid and owns the two read ends.
Spawned spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int out[2], err[2];
  // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 lack the
  // flag and survive the exec.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argv_store{SORVEL_BINARY};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_store, which must not change from here until the spawn.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = env;
  if (const char* path = std::getenv("PATH")) env_store.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, SORVEL_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, reading would not reach end of file after the child exits.
  close(out[1]);
  close(err[1]);
  if (rc != 0) throw std::runtime_error("cannot start " SORVEL_BINARY);
  return {pid, out[0], err[0]};
}

// Reads what is available within the deadline; false once both ends are closed.
bool pump(int fd_out, int fd_err, std::string& out, std::string& err, Clock::time_point deadline) {
  pollfd fds[2] = {{fd_out, POLLIN, 0}, {fd_err, POLLIN, 0}};
  int open = (fd_out >= 0) + (fd_err >= 0);
  if (open == 0) return false;
  // Rounds down to whole milliseconds, so 0.9 ms left counts as expired.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  if (poll(fds, 2, static_cast<int>(left)) <= 0) return false;
  bool any_open = false;
  for (int i = 0; i < 2; ++i) {
    // poll ignores a descriptor of -1; an open but quiet one still counts as open.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) {
      any_open = any_open || fds[i].fd >= 0;
      continue;
    }
    char buffer[4096];
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      any_open = true;
    }
  }
  return any_open;
}

int wait_exit(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult run_sorvel(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         std::chrono::milliseconds timeout) {
  auto child = spawn(args, env);
  const auto deadline = Clock::now() + timeout;
  ProcessResult result;
  while (pump(child.out_fd, child.err_fd, result.out, result.err, deadline)) {
  }
  close(child.out_fd);
  close(child.err_fd);
  // Reading and exiting share one deadline: a child that used it up above is killed here, and its
  // output so far is kept.
  result.exit_code = wait_exit(child.pid, deadline);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so path_ is taken afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so the cleanup succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

HeadlessService::HeadlessService(std::vector<std::string> extra_args, std::vector<std::string> extra_env) {
  std::vector<std::string> args{"--headless"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<std::string> env{"HOME=" + home_.path().string(), "NO_COLOR=1"};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  auto child = spawn(args, env);
  pid_ = child.pid;
  out_fd_ = child.out_fd;
  close(child.err_fd);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string out, err;
  // The closing newline makes the match wait for the complete line, so a token split between two
  // reads is not cut short.
  static const std::regex line_pattern(R"(sorvel headless: (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\S*)\n)");
  std::smatch m;
  while (!std::regex_search(out, m, line_pattern)) {
    if (!pump(out_fd_, -1, out, err, deadline)) {
      // The destructor does not run when the constructor throws, so the child is stopped here.
      stop();
      throw std::runtime_error("service did not start: " + out);
    }
  }
  start_line_ = m[1];
  port_ = static_cast<std::uint16_t>(std::stoi(m[2]));
  token_ = m[3];
  // Keep draining its output so logging never blocks on a full pipe.
  int fd = out_fd_;
  // Captures the descriptor, not this, because the detached thread may outlive the object.
  std::thread([fd] {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  }).detach();
}

HeadlessService::~HeadlessService() { stop(); }

int HeadlessService::stop() {
  // A stopped service has pid_ -1, which makes the destructor's call harmless after an explicit
  // stop; kill with -1 would signal far more than this child.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGINT);
  int code = wait_exit(pid_, Clock::now() + std::chrono::seconds(10));
  pid_ = -1;
  return code;
}

}  // namespace sorvel::test
