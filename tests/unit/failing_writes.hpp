#pragma once
// Every write that would put bytes into a file fails, as on a full disk, for as long as this lives:
// the process's file size limit drops to nothing. Root is bound by it too.
#include <signal.h>
#include <sys/resource.h>

namespace sorvel::testing {

class FailingWrites {
 public:
  FailingWrites() {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // The write then fails with "File too large" instead of the signal ending the process.
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit nothing{0, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &nothing);
  }
  ~FailingWrites() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_handler_);
  }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_handler_ = SIG_DFL;
};

}  // namespace sorvel::testing
