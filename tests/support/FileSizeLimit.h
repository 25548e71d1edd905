#pragma once
// Limits the size of the files this process writes until the end of the
// scope, as a full disk would: a write beyond it fails with EFBIG ("File
// too large") instead of raising SIGXFSZ. The limit and the signal's
// handler are restored however the scope is left, so a failed assertion
// inside it cannot leave the tests after it writing under the limit.
#include <sys/resource.h>

#include <csignal>

class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) : PreviousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    if (getrlimit(RLIMIT_FSIZE, &Saved) != 0) return;
    rlimit small = Saved;
    small.rlim_cur = bytes;
    Active = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~TFileSizeLimit() {
    if (Active) setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, PreviousHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  // False where the limit could not be set.
  bool IsActive() const { return Active; }

private:
  void (*PreviousHandler)(int);
  rlimit Saved{};
  bool Active = false;
};
