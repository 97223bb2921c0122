// Memory and file streams, short transfers, and the little-endian field helpers.
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>

#include "tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orv {
namespace {

using test::TempDirTest;

// The steps share one stream, so each expectation depends on the position and size left by the
// calls before it.
TEST(StreamTest, MemoryStreamReadWriteSeekAndSize) {
  TMemoryStream m;
  m.WriteBuffer("hello world", 11);
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Position(), 11);
  m.SetPosition(6);
  char buf[16] = {};
  // From position 6 of 11 bytes only 5 remain, so "world" is read, and the zeroed buffer
  // terminates the string for EXPECT_STREQ.
  EXPECT_EQ(m.Read(buf, sizeof buf), 5u);  // short read is not an error
  EXPECT_STREQ(buf, "world");
  // At the end of the data Read returns 0 instead of throwing.
  EXPECT_EQ(m.Read(buf, 1), 0u);
  // soEnd counts from the size: 11 - 5 = 6; soCurrent then adds to that, 6 + 2 = 8.
  EXPECT_EQ(m.Seek(-5, soEnd), 6);
  EXPECT_EQ(m.Seek(2, soCurrent), 8);
  // Writing past the end fills the gap with zeros.
  m.SetPosition(13);
  // Writing one byte at position 13 of an 11-byte stream makes the size 14, leaving bytes 11 and
  // 12 as the gap.
  m.WriteBuffer("!", 1);
  EXPECT_EQ(m.Size(), 14);
  EXPECT_EQ(m.Memory()[11], 0);
  EXPECT_EQ(m.Memory()[12], 0);
  // Shrinking below the position (14 after the write) moves the position to the new end, 5.
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 5);
  // Offset -6 from the end of a 5-byte stream would land at -1, before the start.
  EXPECT_THROW(m.Seek(-6, soEnd), EInOutError);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(StreamTest, ReadBufferThrowsOnShortRead) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(1);
  char buf[4];
  // ReadBuffer needs all 3 bytes, but only 2 remain after position 1, unlike Read, which would
  // return the short count.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EInOutError);
  m.SetPosition(0);
  // ReadU32 needs 4 bytes and the stream holds 3, so the field helpers fail like ReadBuffer.
  EXPECT_THROW(ReadU32(m), EInOutError);
}

TEST(StreamTest, LittleEndianFieldsAtPointerAndThroughStream) {
  std::uint8_t b[8];
  // Little-endian: the low byte 0x34 goes first.
  PutU16(b, 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  // -2 in two's complement is 0xFFFFFFFE, so the same four bytes read back as either type.
  PutI32(b, -2);
  EXPECT_EQ(GetU32(b), 0xFFFFFFFEu);
  EXPECT_EQ(GetI32(b), -2);
  PutF64(b, 1.0);  // 0x3FF0000000000000
  // The last byte is the highest one, carrying the sign and exponent.
  EXPECT_EQ(b[7], 0x3F);
  EXPECT_EQ(b[6], 0xF0);
  EXPECT_EQ(GetF64(b), 1.0);

  TMemoryStream m;
  WriteU8(m, 0xAB);
  WriteI16(m, -300);
  WriteU32(m, 0xDEADBEEF);
  WriteI64(m, std::numeric_limits<std::int64_t>::min());
  WriteF32(m, -1.5f);
  // NaN is checked with std::isnan on reading, because NaN never compares equal.
  WriteF64(m, std::numeric_limits<double>::quiet_NaN());
  // 27 bytes, with no padding between fields.
  EXPECT_EQ(m.Size(), 1 + 2 + 4 + 8 + 4 + 8);
  // Offset 3 is the u32's first byte: 1 byte of u8 plus 2 of i16.
  EXPECT_EQ(m.Memory()[3], 0xEF);  // low byte of the u32 first
  m.SetPosition(0);
  EXPECT_EQ(ReadU8(m), 0xAB);
  EXPECT_EQ(ReadI16(m), -300);
  EXPECT_EQ(ReadU32(m), 0xDEADBEEFu);
  EXPECT_EQ(ReadI64(m), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ReadF32(m), -1.5f);
  EXPECT_TRUE(std::isnan(ReadF64(m)));
}

using FileStreamTest = TempDirTest;

TEST_F(FileStreamTest, CreateWriteReopenReadAndTruncate) {
  const std::string name = PathOf("data.bin");
  {
    TFileStream f(name, fmCreate);
    WriteU32(f, 7);
    f.WriteBuffer("xyz", 3);
    // 4 bytes of the u32 plus 3 of text.
    EXPECT_EQ(f.Size(), 7);
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    EXPECT_EQ(ReadU32(f), 7u);
    // Seeking to the end makes "!" append as byte 8, and SetSize(5) then truncates past it.
    f.Seek(0, soEnd);
    f.WriteBuffer("!", 1);
    f.SetSize(5);
    EXPECT_EQ(f.Size(), 5);
  }
  TFileStream f(name, fmOpenRead);
  char buf[8] = {};
  // Only the 5 truncated bytes remain: the u32 and then 'x'.
  EXPECT_EQ(f.Read(buf, 8), 5u);
  EXPECT_EQ(buf[4], 'x');
  EXPECT_THROW(f.WriteBuffer("a", 1), EInOutError);  // read-only handle
}

TEST_F(FileStreamTest, MissingFileRaisesWithNameAndReason) {
  const std::string name = PathOf("missing.bin");
  try {
    TFileStream f(name, fmOpenRead);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.FileName(), name);
    EXPECT_NE(e.Reason().find("No such file"), std::string::npos) << e.Reason();
    // what() joins the reason and the file name with ": ".
    EXPECT_EQ(std::string(e.what()), e.Reason() + ": " + name);
  }
  EXPECT_THROW(TFileStream(Dir.string(), fmOpenRead), EInOutError);  // a directory is not a file
  EXPECT_THROW(TFileStream(PathOf("no/such/dir/x"), fmCreate), EInOutError);
}

TEST_F(FileStreamTest, MemoryStreamFileRoundTripAndCopy) {
  TMemoryStream m;
  // 100000 four-byte values give a 400000-byte stream.
  for (int i = 0; i < 100000; ++i) WriteI32(m, i);
  m.SaveToFile(PathOf("m.bin"));
  TMemoryStream back;
  back.LoadFromFile(PathOf("m.bin"));
  ASSERT_EQ(back.Size(), m.Size());
  EXPECT_EQ(std::memcmp(back.Memory(), m.Memory(), m.Bytes().size()), 0);
  EXPECT_THROW(back.LoadFromFile(PathOf("nope.bin")), EInOutError);
  EXPECT_EQ(back.Size(), m.Size());  // a failed load leaves the stream unchanged

  TMemoryStream part;
  // Position 8 is the start of the third value, 2.
  m.SetPosition(8);
  EXPECT_EQ(part.CopyFrom(m, 8), 8);
  part.SetPosition(0);
  EXPECT_EQ(ReadI32(part), 2);
  EXPECT_EQ(ReadI32(part), 3);
  m.SetPosition(m.Size() - 2);
  // Only 2 bytes remain, so a 4-byte copy fails.
  EXPECT_THROW(part.CopyFrom(m, 4), EInOutError);
}

}  // namespace
}  // namespace orv
