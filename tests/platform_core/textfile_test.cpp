// TTextFile: mixed line ends on reading, CR LF on writing, appending, character reading, errors.
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>

#include "fulldisk.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace orv {
namespace {

class TextFileTest : public test::TempDirTest {
 protected:
  std::vector<std::string> ReadAllLines(const std::string& name) {
    TTextFile f;
    f.OpenRead(PathOf(name));
    std::vector<std::string> lines;
    std::string line;
    while (f.ReadLn(line)) lines.push_back(line);
    EXPECT_TRUE(f.Eof());
    return lines;
  }
};

TEST_F(TextFileTest, ReadsLfCrLfAndCrLineEndsAndALastLineWithoutEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"\r\r\n\n", {"", "", ""}},
      {"", {}},
      {"only", {"only"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
  };
  for (const Case& c : cases) {
    WriteBytes("t.txt", c.bytes);
    EXPECT_EQ(ReadAllLines("t.txt"), c.lines) << "input: " << c.bytes;
  }
}

TEST_F(TextFileTest, CrLfSplitAcrossTheReadBufferIsOneLineEnd) {
  // The buffer holds 65536 bytes: put the CR as its last byte and the LF as the next file byte.
  std::string big(65535, 'x');
  WriteBytes("big.txt", big + "\r\nnext\r\n");
  EXPECT_EQ(ReadAllLines("big.txt"), (std::vector<std::string>{big, "next"}));
}

TEST_F(TextFileTest, WritesCrLfAndAppends) {
  TTextFile f;
  f.OpenWrite(PathOf("w.txt"));
  f.WriteLn("first");
  f.Write("sec");
  f.WriteLn("ond");
  f.WriteLn();
  f.Close();
  EXPECT_EQ(ReadBytes("w.txt"), "first\r\nsecond\r\n\r\n");
  f.OpenAppend(PathOf("w.txt"));
  f.WriteLn("third");
  f.Close();
  EXPECT_EQ(ReadBytes("w.txt"), "first\r\nsecond\r\n\r\nthird\r\n");
  f.OpenWrite(PathOf("w.txt"));  // a rewrite without lines leaves an empty file, not none
  f.Close();
  ASSERT_TRUE(std::filesystem::is_regular_file(Dir / "w.txt"));
  EXPECT_EQ(std::filesystem::file_size(Dir / "w.txt"), 0u);
}

TEST_F(TextFileTest, CharacterReadingMixesWithLineReading) {
  WriteBytes("c.txt", "head\r\nab\rc\n");
  TTextFile f;
  f.OpenRead(PathOf("c.txt"));
  EXPECT_EQ(f.ReadLn(), "head");
  std::string chars;
  char c;
  ASSERT_TRUE(f.PeekChar(c));
  EXPECT_EQ(c, 'a');
  while (f.ReadChar(c)) chars.push_back(c);
  EXPECT_EQ(chars, "ab\nc\n");
  EXPECT_TRUE(f.Eof());
  EXPECT_FALSE(f.PeekChar(c));
  EXPECT_EQ(f.ReadLn(), "");
}

TEST_F(TextFileTest, ErrorsCarryTheFileName) {
  TTextFile f;
  const std::string missing = PathOf("missing.txt");
  try {
    f.OpenRead(missing);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.FileName(), missing);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_THROW(f.OpenWrite(PathOf("no/dir/x.txt")), EInOutError);
  EXPECT_THROW(f.ReadLn(), EInOutError);  // not open
  WriteBytes("r.txt", "x");
  f.OpenRead(PathOf("r.txt"));
  EXPECT_THROW(f.WriteLn("y"), EInOutError);  // opened for reading
  f.Close();
  f.OpenWrite(PathOf("w.txt"));
  EXPECT_THROW(f.ReadLn(), EInOutError);  // opened for writing
}

TEST_F(TextFileTest, WriteErrorSurfacesOnClose) {
  TTextFile f;
  f.OpenWrite("/dev/full");
  f.WriteLn("data that cannot be stored");
  EXPECT_THROW(f.Close(), EInOutError);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(TextFileTest, RewriteReplacesWholeOrLeavesTheOldFile) {
  WriteBytes("cal.xml", "old line\r\n");
  // An error while the new lines are written: the old file stays, no temporary is left.
  try {
    TTextFile f;
    f.OpenWrite(PathOf("cal.xml"));
    f.WriteLn("half a new file");
    throw std::runtime_error("the writer fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadBytes("cal.xml"), "old line\r\n");
  // A full disk: Close reports it and the old file stays whole.
  {
    TTextFile f;
    f.OpenWrite(PathOf("cal.xml"));
    for (int i = 0; i < 1000; ++i) f.WriteLn("a line of the new content that does not fit");
    test::DiskFullAfter full(4096);
    EXPECT_THROW(f.Close(), EInOutError);
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(ReadBytes("cal.xml"), "old line\r\n");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Dir)) ++entries;
  EXPECT_EQ(entries, 1);
  // A plain rewrite is visible only after Close.
  TTextFile f;
  f.OpenWrite(PathOf("cal.xml"));
  f.WriteLn("new");
  EXPECT_EQ(ReadBytes("cal.xml"), "old line\r\n");
  f.Close();
  EXPECT_EQ(ReadBytes("cal.xml"), "new\r\n");
}

TEST_F(TextFileTest, PreparedContentReplacesTheFileOnlyAtClose) {
  WriteBytes("pair.xml", "old\r\n");
  TTextFile f;
  EXPECT_THROW(f.Prepare(), EInOutError);  // not open
  f.OpenWrite(PathOf("pair.xml"));
  f.WriteLn("new");
  f.Prepare();
  EXPECT_EQ(ReadBytes("pair.xml"), "old\r\n") << "prepared is not yet replaced";
  EXPECT_THROW(f.WriteLn("late"), EInOutError);
  f.Close();
  EXPECT_EQ(ReadBytes("pair.xml"), "new\r\n");
  // Prepared, then dropped by an error: the old file stays.
  try {
    TTextFile g;
    g.OpenWrite(PathOf("pair.xml"));
    g.WriteLn("dropped");
    g.Prepare();
    throw std::runtime_error("the other file of the pair failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadBytes("pair.xml"), "new\r\n");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Dir)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(TextFileTest, OnlyRegularFilesAreRead) {
  // A FIFO without a writer would block forever; a device like /dev/zero never ends.
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  for (const std::string& name : {PathOf("fifo"), std::string("/dev/zero"), std::string("/dev/null")}) {
    TTextFile f;
    EXPECT_THROW(f.OpenRead(name), EInOutError) << name;
    EXPECT_FALSE(f.IsOpen()) << name;
  }
}

TEST_F(TextFileTest, ALineBeyondTheLimitIsAnErrorNotUnboundedMemory) {
  WriteBytes("long.xml", "first\n" + std::string(TextFileMaxLine + 1, 'x') + "\nlast\n");
  TTextFile f;
  f.OpenRead(PathOf("long.xml"));
  EXPECT_EQ(f.ReadLn(), "first");
  try {
    f.ReadLn();
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.FileName(), PathOf("long.xml"));
  }
  // A line of exactly the limit is still read.
  WriteBytes("edge.xml", std::string(TextFileMaxLine, 'y') + "\r\nz");
  f.OpenRead(PathOf("edge.xml"));
  EXPECT_EQ(f.ReadLn().size(), TextFileMaxLine);
  EXPECT_EQ(f.ReadLn(), "z");
}

}  // namespace
}  // namespace orv
