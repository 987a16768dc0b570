#pragma once
// Runs a check with ordinary permissions. Root ignores permission bits, so as root the check runs
// in a child process that has switched to the unprivileged "nobody" account.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace sorvel::testing {

inline constexpr uid_t kNobodyId = 65534;

// The check's result; nothing when root could not drop its privileges.
inline std::optional<bool> run_unprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace sorvel::testing
