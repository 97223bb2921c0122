// File helpers: existence, length, modification time, rename, replace, delete, atomic writes.
#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include "tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace orv {
namespace {

using FilesTest = test::TempDirTest;

TEST_F(FilesTest, ExistenceAndLength) {
  WriteBytes("a.txt", "12345");
  EXPECT_TRUE(FileExists(PathOf("a.txt")));
  EXPECT_FALSE(FileExists(PathOf("b.txt")));
  EXPECT_FALSE(FileExists(Dir.string()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(Dir.string()));
  EXPECT_FALSE(DirectoryExists(PathOf("a.txt")));
  EXPECT_EQ(FileLength(PathOf("a.txt")), 5);
  EXPECT_EQ(FileLength(PathOf("b.txt")), -1);
  EXPECT_EQ(FileLength(Dir.string()), -1);
}

TEST_F(FilesTest, ModificationTimeIsLocalDateTime) {
  WriteBytes("a.txt", "x");
  // Set a known time: 2020-02-29 12:34:56 local time.
  struct tm tm {};
  tm.tm_year = 120, tm.tm_mon = 1, tm.tm_mday = 29, tm.tm_hour = 12, tm.tm_min = 34, tm.tm_sec = 56;
  tm.tm_isdst = -1;
  const time_t t = mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, PathOf("a.txt").c_str(), times, 0), 0);
  // 2020-02-29 is day 43890 after 1899-12-30.
  const double expected = 43890 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
  EXPECT_NEAR(FileModificationTime(PathOf("a.txt")), expected, 1e-9);
  double dt = -1;
  EXPECT_FALSE(TryFileModificationTime(PathOf("none"), dt));
  EXPECT_EQ(dt, -1);
  EXPECT_EQ(FileModificationTime(PathOf("none")), 0);
}

TEST_F(FilesTest, RenameNeverOverwritesReplaceDoes) {
  WriteBytes("a", "A");
  WriteBytes("b", "B");
  EXPECT_FALSE(RenameFile(PathOf("a"), PathOf("b")));
  EXPECT_EQ(ReadBytes("b"), "B");
  EXPECT_TRUE(RenameFile(PathOf("a"), PathOf("c")));
  EXPECT_FALSE(FileExists(PathOf("a")));
  EXPECT_EQ(ReadBytes("c"), "A");
  EXPECT_FALSE(RenameFile(PathOf("missing"), PathOf("d")));
  ReplaceFile(PathOf("c"), PathOf("b"));
  EXPECT_EQ(ReadBytes("b"), "A");
  EXPECT_FALSE(FileExists(PathOf("c")));
  EXPECT_THROW(ReplaceFile(PathOf("c"), PathOf("b")), EInOutError);
  EXPECT_TRUE(DeleteFile(PathOf("b")));
  EXPECT_FALSE(DeleteFile(PathOf("b")));
  EXPECT_FALSE(DeleteFile(Dir.string()));
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesWholeAndLeavesNoTemporary) {
  WriteBytes("t.dat", "old contents");
  WriteFileAtomically(PathOf("t.dat"), std::string_view("new"));
  EXPECT_EQ(ReadBytes("t.dat"), "new");
  struct stat st {};
  ASSERT_EQ(stat(PathOf("t.dat").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "usual permissions, not the owner-only ones of a temp file";
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Dir)) ++entries;
  EXPECT_EQ(entries, 1);
  // Into a missing directory: an error naming the target, nothing created.
  EXPECT_THROW(WriteFileAtomically(PathOf("no/x.dat"), std::string_view("x")), EInOutError);
  // Over a directory: rename fails, the temporary is removed.
  std::filesystem::create_directory(Dir / "sub");
  std::filesystem::create_directory(Dir / "sub" / "d");
  std::ofstream(Dir / "sub" / "d" / "keep") << "k";
  EXPECT_THROW(WriteFileAtomically((Dir / "sub" / "d").string(), std::string_view("x")), EInOutError);
  int subEntries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Dir / "sub")) ++subEntries;
  EXPECT_EQ(subEntries, 1);
}

}  // namespace
}  // namespace orv
