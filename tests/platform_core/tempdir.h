// A fresh temporary directory per test, removed afterwards, with helpers to write and read its files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace orv::test {

/// Fixture giving each test its own empty directory.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    Dir = std::filesystem::path(::testing::TempDir()) /
          ("orv_pc_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  /// Path of a file in the test's directory.
  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
  /// Writes bytes to a file of the test's directory, created or replaced.
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  /// The whole content of a file of the test's directory (empty when it is missing).
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path Dir;
};

}  // namespace orv::test
