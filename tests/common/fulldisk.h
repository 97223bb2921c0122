// A full disk in one process: writes past a byte limit fail with EFBIG, as on a disk that fills.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace orv::test {

/// While it lives, no file of this process can grow past `bytes` (RLIMIT_FSIZE; SIGXFSZ is
/// ignored, so the write fails with EFBIG instead of ending the process). Files already longer
/// can still be read and renamed. Restores the previous limit and signal handling when it goes.
class DiskFullAfter {
 public:
  explicit DiskFullAfter(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &FOld) != 0) throw std::runtime_error("getrlimit failed");
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
  }
  DiskFullAfter(const DiskFullAfter&) = delete;
  DiskFullAfter& operator=(const DiskFullAfter&) = delete;
  ~DiskFullAfter() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = SIG_DFL;
};

}  // namespace orv::test
