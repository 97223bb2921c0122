// Temporary folders for tests: each unique, each removed with its content when it goes away.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace orv::test {

/// A fresh, empty folder "orv_<prefix>_<12 random lower-case letters and digits>" in the system's
/// temporary folder ($TMPDIR, else /tmp), created with mode 0700 and removed with everything in it
/// on destruction. The name is lower case because the calibration file reader lower-cases the map
/// file names it reads. Throws std::runtime_error when no folder can be created.
class TempDir {
 public:
  /// Creates the folder; `prefix` names the suite in the folder's name.
  explicit TempDir(const std::string& prefix = "test") {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                        static_cast<std::uint64_t>(::getpid()));
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    const std::filesystem::path root = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "orv_" + prefix + "_";
      for (int i = 0; i < 12; ++i) name += kChars[pick(rng)];
      const std::filesystem::path dir = root / name;
      if (::mkdir(dir.c_str(), 0700) == 0) {
        FDir = dir;
        return;
      }
      if (errno != EEXIST)
        throw std::runtime_error("cannot create a temporary folder " + dir.string() + ": " +
                                 std::strerror(errno));
    }
    throw std::runtime_error("cannot create a temporary folder in " + root.string() + ": every name taken");
  }
  /// Removes the folder and its content; errors are ignored.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder.
  const std::filesystem::path& Dir() const noexcept { return FDir; }
  /// The path of `name` (a file or folder name, or a relative path) inside the folder.
  std::string Path(const std::string& name) const { return (FDir / name).string(); }

 private:
  std::filesystem::path FDir;
};

/// Fixture giving each test its own TempDir, with helpers to write and read its files.
class TempDirTest : public ::testing::Test {
 protected:
  /// Path of a file in the test's folder.
  std::string PathOf(const std::string& name) const { return Tmp.Path(name); }
  /// Writes bytes to a file of the test's folder, created or replaced; a file that cannot be
  /// written fails the test.
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary);
    out << bytes;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << PathOf(name);
  }
  /// The whole content of a file of the test's folder; a file that is missing or cannot be read
  /// fails the test (and gives an empty text).
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in) {
      ADD_FAILURE() << "cannot read " << PathOf(name);
      return {};
    }
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) ADD_FAILURE() << "error reading " << PathOf(name);
    return bytes;
  }

  /// The test's folder.
  TempDir Tmp{"test"};
  /// Its path.
  const std::filesystem::path Dir = Tmp.Dir();
};

}  // namespace orv::test
