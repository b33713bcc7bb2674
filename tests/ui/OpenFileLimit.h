// Makes the opening of files fail after a given number, for tests that a save which cannot make
// its temporary file keeps the earlier file.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tsc {

// The sanitizers' runtime checks a pointer through a pipe of its own; with no descriptor left it
// reports a fault that is not there. Tests that leave a program none are skipped under them.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kSanitizersNeedDescriptors = true;
#else
inline constexpr bool kSanitizersNeedDescriptors = false;
#endif

// Lets this process open `count` more files (at the lowest free descriptors); the next open fails
// with EMFILE. Nothing else in the process may open a file meanwhile.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(int count) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(lowestFree + count);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace tsc
