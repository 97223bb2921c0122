// The database's files byte for byte, opening and closing, and the header properties.
#include "fixture.h"

namespace orv::test {
namespace {

using FilesTest = GeoDbTest;

// A new database is seven files: the summary (.orvgds) and the five index files stay empty, and
// the data file (.orvgdd) holds only the 260-byte header.
TEST_F(FilesTest, NewDatabaseIsSevenFilesWithA260ByteHeader) {
  TGeoDB db;
  db.SetDBName(base);
  EXPECT_EQ(db.DBName(), base);
  EXPECT_EQ(db.NumEntries(), 0);
  EXPECT_EQ(db.DBVersion(), 4);
  EXPECT_EQ(FileSize(base + ".orvgds"), 0);
  for (const char* ext : kIndexExt) EXPECT_EQ(FileSize(base + ext), 0) << ext;
  const auto head = ReadBytes(base + ".orvgdd");
  ASSERT_EQ(head.size(), 260u);
  EXPECT_EQ(I32At(head, 0), 0);  // HighestID
  EXPECT_EQ(I32At(head, 4), 4);  // DBVersion
  // Header bytes 76 to 259 are reserved and start as zeros.
  for (std::size_t i = 76; i < 260; ++i) ASSERT_EQ(head[i], 0) << "Reserved byte " << i;
  // Nothing else is left in the folder (no temporary files); while the database is open its
  // lock file is there too.
  EXPECT_TRUE(std::filesystem::exists(base + ".orvglock"));
  // Eight entries: the seven database files plus the lock file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            8);
  // Temporary index files of a process killed while saving are removed on opening; others stay.
  const std::pair<const char*, bool> temps[] = {
      {"/db.orvgi3.tmp4711", false},
      {"/db.orvgi0.tmp1", false},
      {"/db.orvgi2.tmp77-0f1e2d3c4b5a6978", false},
      {"/db.orvgi0.tmpx", true},
      {"/dbx.orvgi0.tmp1", true},
      {"/db.orvgi2.tmp77-", true},
      {"/db.orvgi2.tmp77-xyz", true},
      {"/db.orvgi2.tmp-0f1e", true},
  };
  // In this table, removed names carry the database's own base name and index extension, then
  // ".tmp" and digits, optionally followed by a dash and hex digits. A non-digit after ".tmp",
  // another base name, or a dash with nothing or non-hex after it keeps the file.
  for (const auto& [name, stays] : temps) WriteBytes(dir + name, {1});
  // Reopening the same name runs the cleanup on opening.
  db.SetDBName(base);
  for (const auto& [name, stays] : temps) EXPECT_EQ(std::filesystem::exists(dir + name), stays) << name;
}

TEST_F(FilesTest, TownAndBorderRecordsByteForByte) {
  TGeoDB db;
  db.SetDBName(base);
  // Summary records are 120 bytes each, so two items give 240. The data file grows from 260 to 284
  // by the border's three points of 8 bytes.
  ASSERT_EQ(db.AddTown("Wien", 45000.5, 7, TSCoords{48.2f, 16.4f}, 170.0f, 3, -9), 1);
  ASSERT_EQ(Border(db, "B", {{10, 20}, {12, 25}, {11, 22}}), 2);
  const auto sum = ReadBytes(base + ".orvgds");
  ASSERT_EQ(sum.size(), 240u);
  EXPECT_EQ(FileSize(base + ".orvgdd"), 284);
  // Town: every field at its offset.
  EXPECT_EQ(I32At(sum, 0), 1);
  // Byte 4 holds the name's length, and the name starts at byte 5, blank-padded up to byte 64.
  EXPECT_EQ(sum[4], 4);
  EXPECT_EQ(std::string(sum.begin() + 5, sum.begin() + 9), "Wien");
  for (std::size_t i = 9; i < 64; ++i) ASSERT_EQ(sum[i], 0x20) << i;
  EXPECT_EQ(F32At(sum, 64), 170.0f);
  EXPECT_EQ(sum[68], 3);
  EXPECT_EQ(I32At(sum, 72), -9);
  // A town has no block in the data file, so its offset is -1.
  EXPECT_EQ(I32At(sum, 76), -1);
  double date;
  std::memcpy(&date, sum.data() + 80, 8);
  EXPECT_EQ(date, 45000.5);
  EXPECT_EQ(I32At(sum, 88), 7);
  // A town's box is a single point: low and high are equal for both latitude and longitude.
  EXPECT_EQ(F32At(sum, 92), 48.2f);
  EXPECT_EQ(F32At(sum, 96), 48.2f);
  EXPECT_EQ(F32At(sum, 100), 16.4f);
  EXPECT_EQ(F32At(sum, 104), 16.4f);
  EXPECT_EQ(sum[108], gitTown);
  // Border: offset 260, three points, closed, box from the outline.
  EXPECT_EQ(I32At(sum, 120 + 76), 260);
  EXPECT_EQ(I32At(sum, 120 + 112), 3);
  EXPECT_EQ(sum[120 + 116], 1);
  EXPECT_EQ(sum[120 + 108], gitBorder);
  const auto data = ReadBytes(base + ".orvgdd");
  EXPECT_EQ(I32At(data, 0), 2);  // HighestID
  // Points are stored as latitude, longitude float pairs in outline order.
  const float pts[6] = {10, 20, 12, 25, 11, 22};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(F32At(data, 260 + 4 * static_cast<std::size_t>(i)), pts[i]);
  // Index files hold the in-memory indexes.
  const auto ix0 = ReadBytes(base + ".orvgi0");
  // Each index file record is 8 bytes, a key followed by the zero-based entry. Here item 1 maps to
  // 0 and item 2 maps to 1.
  ASSERT_EQ(ix0.size(), 16u);
  EXPECT_EQ(I32At(ix0, 0), 1);
  EXPECT_EQ(I32At(ix0, 4), 0);
  EXPECT_EQ(I32At(ix0, 8), 2);
  EXPECT_EQ(I32At(ix0, 12), 1);
  const auto ix1 = ReadBytes(base + ".orvgi1");  // LatLow: border 10 before town 48.2
  ASSERT_EQ(ix1.size(), 16u);
  EXPECT_EQ(F32At(ix1, 0), 10.0f);
  EXPECT_EQ(I32At(ix1, 4), 1);
  EXPECT_EQ(F32At(ix1, 8), 48.2f);
  EXPECT_EQ(I32At(ix1, 12), 0);
  // Replacing the outline appends the new block; the old block's bytes stay as they were.
  db.ReplaceBorder(2, "B", {{1, 2}, {3, 4}}, true, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto after = ReadBytes(base + ".orvgdd");
  ASSERT_EQ(after.size(), 300u);
  EXPECT_TRUE(std::equal(data.begin() + 8, data.end(), after.begin() + 8));  // after the header's ids
  EXPECT_EQ(db.Data(2).BlobOffset, 284);
  EXPECT_EQ(F32At(after, 292), 3.0f);
}

TEST_F(FilesTest, NamesAreCutTo59AndBlankPadded) {
  struct Row {
    std::string name;
    std::size_t stored;
  };
  // The 70-character name is stored cut to 59. An empty name stores length 0 and is all blanks.
  const Row rows[] = {{std::string(70, 'x'), 59}, {"", 0}, {"ab", 2}, {std::string(59, 'y'), 59}};
  TGeoDB db;
  db.SetDBName(base);
  for (const Row& r : rows) {
    const std::int32_t e = Town(db, r.name, 1, 1);
    const auto sum = ReadBytes(base + ".orvgds");
    // Entry e's summary record starts at (e - 1) * 120.
    const std::size_t off = static_cast<std::size_t>(e - 1) * 120;
    EXPECT_EQ(sum[off + 4], r.stored);
    EXPECT_EQ(db.Data(e).Name.Str(), r.name.substr(0, r.stored));
    for (std::size_t i = off + 5 + r.stored; i < off + 64; ++i) ASSERT_EQ(sum[i], 0x20);
  }
}

TEST_F(FilesTest, TenByteObjectBlock) {
  TGeoDB db;
  db.SetDBName(base);
  const std::uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  TMetaInfo m;
  m.Caption.Assign("cap");
  ASSERT_EQ(db.AddBLOB("obj", 1.0, 0, 1, 2, 3, 4, 0, 0, 0, m, bytes, 10), 1);
  EXPECT_EQ(db.Data(1).BlobOffset, 260);
  EXPECT_EQ(db.Data(1).Size, 10);
  const auto data = ReadBytes(base + ".orvgdd");
  // 1294 = 260 header + 1024 meta information + the 10 object bytes, which start at 1284.
  ASSERT_EQ(data.size(), 1294u);
  EXPECT_EQ(data[260 + 256], 3);  // Caption length
  EXPECT_EQ(std::memcmp(data.data() + 1284, bytes, 10), 0);
}

TEST_F(FilesTest, ExtensionsAreStrippedFromDBName) {
  // Every spelling opens the same database, so the four towns accumulate in it and NumEntries is 4
  // on reopening.
  for (const std::string ext : {".orvgds", ".orvgdd", ".xyz", ""}) {
    TGeoDB db;
    db.SetDBName(base + ext);
    EXPECT_EQ(db.DBName(), base) << ext;
    Town(db, "t" + ext, 1, 2);
  }
  TGeoDB db;
  db.SetDBName(base);
  EXPECT_EQ(db.NumEntries(), 4);
  EXPECT_FALSE(std::filesystem::exists(base + ".xyz.orvgds"));
}

TEST_F(FilesTest, DescriptionAndRevision) {
  TGeoDB db;
  // With no database open, the setters are ignored and the getters give empty values.
  db.SetDescription("ignored");
  db.SetRevision(5);
  EXPECT_EQ(db.Description(), "");
  EXPECT_EQ(db.Revision(), 0);
  EXPECT_EQ(db.DBVersion(), 4);
  db.SetDBName(base);
  db.SetDescription(std::string(70, 'd'));
  db.SetRevision(12);
  // The description is cut to 60 characters.
  EXPECT_EQ(db.Description(), std::string(60, 'd'));
  db.SetDBName("");
  EXPECT_EQ(db.Description(), "");
  // The header can be read from the file without opening the database.
  const TgdbSystemData h = ReadSystemInformation(base);
  EXPECT_EQ(h.Description.Str(), std::string(60, 'd'));
  EXPECT_EQ(h.Revision, 12);
  db.SetDBName(base);
  EXPECT_EQ(db.Revision(), 12);
  EXPECT_EQ(db.Description(), std::string(60, 'd'));
}

TEST_F(FilesTest, ReservedBytesAreWrittenBackAsRead) {
  {
    TGeoDB db;
    db.SetDBName(base);
  }
  auto head = ReadBytes(base + ".orvgdd");
  // The reserved bytes are filled with their own offsets, which are then checked after a write.
  for (std::size_t i = 76; i < 260; ++i) head[i] = static_cast<std::uint8_t>(i);
  WriteBytes(base + ".orvgdd", head);
  TGeoDB db;
  db.SetDBName(base);
  Town(db, "t", 1, 1);
  const auto after = ReadBytes(base + ".orvgdd");
  for (std::size_t i = 76; i < 260; ++i) ASSERT_EQ(after[i], static_cast<std::uint8_t>(i));
}

TEST_F(FilesTest, LazyWriteAcrossClosingAndReopening) {
  const std::string other = dir + "/other";
  {
    TGeoDB db;
    db.SetDBName(base);
    db.SetLazyWrite(true);
    Town(db, "a", 1, 1);
    Town(db, "b", 2, 2);
    // With lazy write on, the index files stay empty until a save.
    EXPECT_EQ(FileSize(base + ".orvgi0"), 0);  // postponed
    db.SetDBName(other);                       // opening another saves the first one's indexes
    EXPECT_TRUE(db.LazyWrite());               // and keeps LazyWrite
    EXPECT_EQ(FileSize(base + ".orvgi0"), 16);
    Town(db, "c", 3, 3);
    db.SetDBName("");  // closing saves and resets LazyWrite
    EXPECT_FALSE(db.LazyWrite());
    // The database "other" holds one town, so its index 0 file is 8 bytes.
    EXPECT_EQ(FileSize(other + ".orvgi0"), 8);
    const auto before = ReadBytes(other + ".orvgi0");
    db.SetLazyWrite(true);
    // Toggling lazy write while no database is open must write nothing.
    db.SetLazyWrite(false);  // closed: nothing to write
    EXPECT_EQ(ReadBytes(other + ".orvgi0"), before);
  }
  {
    TGeoDB db;
    db.SetDBName(base);
    db.SetLazyWrite(true);
    Town(db, "d", 4, 4);
  }  // destroyed with LazyWrite on: the indexes are saved
  // Towns a, b and d make three index records of 8 bytes each, 24 in all.
  EXPECT_EQ(FileSize(base + ".orvgi4"), 24);
  TGeoDB db;
  db.SetDBName(base);
  EXPECT_EQ(db.NumEntries(), 3);
  // Item 3 is town d, the third entry, because c went into the other database.
  EXPECT_EQ(db.SearchForItemID(3), 3);
  ExpectConsistent(db);
}

}  // namespace
}  // namespace orv::test
