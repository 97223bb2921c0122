// A fresh temporary directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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
  std::filesystem::path Dir;
};

}  // namespace orv::test
