// Scratch files of the fuzz targets: one folder per process on a memory file system, fast writes.
//
// Targets that exercise readers taking a file name write each input to a file first. The folder
// lives in $ORV_FUZZ_TMP when set (fuzz/run.sh points it at a folder it removes afterwards), else
// in /dev/shm (a tmpfs: no disk traffic, so an input costs microseconds), else in the system's
// temporary folder. Each process (libFuzzer forks one per job) has its own folder, removed when
// the process exits normally; a crashing process leaves it behind for run.sh to clear.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orv::fuzz {

/// This process's scratch folder (created on first use, removed at exit), without a trailing '/'.
inline const std::string& ScratchDir() {
  static const std::string* const dir = [] {
    std::filesystem::path root;
    if (const char* env = std::getenv("ORV_FUZZ_TMP"); env != nullptr && *env != '\0') {
      root = env;
    } else {
      std::error_code ec;
      root = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                           : std::filesystem::temp_directory_path();
    }
    auto* d = new std::string((root / ("orvfuzz_" + std::to_string(::getpid()))).string());
    std::filesystem::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return d;
  }();
  return *dir;
}

/// The path of `name` inside the scratch folder.
inline std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

/// Creates or truncates `path` and writes `size` bytes to it. A failure (a full tmpfs) aborts:
/// a target that silently reads a different file than it meant would fuzz nothing.
inline void WriteScratchFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ::ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

/// Removes `path` if it exists.
inline void RemoveScratchFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace orv::fuzz
