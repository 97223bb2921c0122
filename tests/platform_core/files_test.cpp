// File helpers: existence, length, modification time, rename, replace, delete, atomic writes.
#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include "fulldisk.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {
namespace {

using FilesTest = test::TempDirTest;

// FileExists holds only for files: a directory and an empty path both give false. FileLength gives
// -1 for a missing file and for a directory.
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
  // With tm_isdst = -1, mktime decides daylight saving itself, so t is the wall-clock time given.
  // utimensat then sets both access and modification time.
  tm.tm_year = 120, tm.tm_mon = 1, tm.tm_mday = 29, tm.tm_hour = 12, tm.tm_min = 34, tm.tm_sec = 56;
  tm.tm_isdst = -1;
  const time_t t = mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, PathOf("a.txt").c_str(), times, 0), 0);
  // 2020-02-29 is day 43890 after 1899-12-30.
  const double expected = 43890 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
  // The fraction of the day is 45296 seconds / 86400, about 0.524259, added to the whole day
  // count.
  EXPECT_NEAR(FileModificationTime(PathOf("a.txt")), expected, 1e-9);
  // For a missing file, the Try form returns false and leaves dt as it was, while the plain form
  // returns 0.
  double dt = -1;
  EXPECT_FALSE(TryFileModificationTime(PathOf("none"), dt));
  EXPECT_EQ(dt, -1);
  EXPECT_EQ(FileModificationTime(PathOf("none")), 0);
}

// RenameFile returns false for an existing target or a missing source. ReplaceFile overwrites the
// target, but throws when the source is gone. DeleteFile refuses a missing file and a directory.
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

// After the replacement the folder must hold only t.dat, and the group-read bit must be set.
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
  // The target is a non-empty directory, so the final step cannot replace it, and sub must again
  // hold only d.
  EXPECT_THROW(WriteFileAtomically((Dir / "sub" / "d").string(), std::string_view("x")), EInOutError);
  int subEntries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Dir / "sub")) ++subEntries;
  EXPECT_EQ(subEntries, 1);
}

// The names in a folder, sorted: a replacement must leave no temporary file behind.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  // The names are sorted so that comparisons do not depend on the order the directory returns them
  // in.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// 07777 keeps the permission bits plus setuid, setgid and sticky, dropping the file-type bits. An
// EXPECT is used because ASSERT cannot be used in a function that returns a value.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(FilesTest, ReplacementThroughSymbolicLinksWritesTheTargetAndKeepsItsMode) {
  std::filesystem::create_directory(Dir / "real");
  WriteBytes("real/map.xml", "old");
  ASSERT_EQ(::chmod(PathOf("real/map.xml").c_str(), 0600), 0);
  // A relative link to a relative link: both stay links, the file at the end is replaced.
  std::filesystem::create_symlink("real/map.xml", Dir / "inner");
  std::filesystem::create_symlink("inner", Dir / "outer");
  // Each relative link is resolved from the folder it lies in, through both links, down to the
  // real file.
  EXPECT_EQ(ResolveWriteTarget(PathOf("outer")), PathOf("real/map.xml"));
  WriteFileAtomically(PathOf("outer"), std::string_view("new"));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "outer"));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "inner"));
  EXPECT_EQ(ReadBytes("real/map.xml"), "new");
  EXPECT_EQ(ModeOf(PathOf("real/map.xml")), 0600u) << "the replaced file keeps its mode";
  EXPECT_EQ(Entries(Dir / "real"), std::vector<std::string>{"map.xml"});
  // A dangling link creates the file it names.
  std::filesystem::create_symlink("real/later.xml", Dir / "dangling");
  // The target does not exist yet, so the write creates it at the path the link names and leaves
  // the link in place.
  WriteFileAtomically(PathOf("dangling"), std::string_view("x"));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "dangling"));
  EXPECT_EQ(ReadBytes("real/later.xml"), "x");
  // A loop is an error, not a hang.
  std::filesystem::create_symlink("loop2", Dir / "loop1");
  // The two links point at each other, so resolving them must end in an EInOutError.
  std::filesystem::create_symlink("loop1", Dir / "loop2");
  EXPECT_THROW(WriteFileAtomically(PathOf("loop1"), std::string_view("x")), EInOutError);
}

TEST_F(FilesTest, ReplacementLeavesTheOldFileUntilCommitted) {
  WriteBytes("a.dat", "old a");
  WriteBytes("b.dat", "old b");
  {
    // Write fills a temporary file and Prepare closes it for writing, so a later Write throws;
    // only Commit puts the content in place.
    TFileReplacement a(PathOf("a.dat"));
    TFileReplacement b(PathOf("a.dat"));  // a second writer of the same file gets its own temporary
    a.Write(std::string_view("new a"));
    b.Write(std::string_view("other"));
    a.Prepare();
    EXPECT_EQ(ReadBytes("a.dat"), "old a") << "prepared is not committed";
    EXPECT_THROW(a.Write(std::string_view("late")), EInOutError);
    a.Commit();
    EXPECT_EQ(ReadBytes("a.dat"), "new a");
    // b goes without Commit: its content is dropped.
  }
  EXPECT_EQ(ReadBytes("a.dat"), "new a");
  {
    TFileReplacement b(PathOf("b.dat"));
    b.Write(std::string_view("dropped"));
    b.Discard();
    EXPECT_THROW(b.Commit(), EInOutError);
  }
  EXPECT_EQ(ReadBytes("b.dat"), "old b");
  EXPECT_EQ(Entries(Dir), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST_F(FilesTest, ReplacementOnAFullDiskLeavesTheOldFileWhole) {
  const std::string old(8192, 'o');
  WriteBytes("cal.xml", old);
  {
    // While full is in scope, the 10000-byte write must fail, and the 8192-byte original must stay
    // whole with no temporary beside it.
    test::DiskFullAfter full(4096);
    EXPECT_THROW(WriteFileAtomically(PathOf("cal.xml"), std::string(10000, 'n')), EInOutError);
  }
  EXPECT_EQ(ReadBytes("cal.xml"), old);
  EXPECT_EQ(Entries(Dir), std::vector<std::string>{"cal.xml"});
}

// Character devices are written directly: /dev/full reports its error, /dev/null accepts the data,
// and both are still character devices afterwards.
TEST_F(FilesTest, DevicesAreWrittenInPlaceNeverReplaced) {
  EXPECT_THROW(WriteFileAtomically("/dev/full", std::string_view("x")), EInOutError);
  WriteFileAtomically("/dev/null", std::string_view("x"));
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A FIFO without a reader fails at once instead of blocking.
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  // The FIFO has no reader, so the write must fail at once rather than wait for one.
  EXPECT_THROW(WriteFileAtomically(PathOf("fifo"), std::string_view("x")), EInOutError);
}

}  // namespace
}  // namespace orv
