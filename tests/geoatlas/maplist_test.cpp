// Tests of the atlas's map list without a GUI: reading definitions, the 200 slots, the zoom choices.
#include "atlasfiles.h"

#include <geoatlas/core/maplist.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace orv {
namespace {

using test::TTestMap;

// A definition covering lat 40..50, long 0..10 with resolution r.
TMapDefinition Def(const std::string& name, double r, double latLo = 40, double latHi = 50, double lonLo = 0,
                   double lonHi = 10) {
  // Latitudes run north to south, so the top corners take latHi and the left corners lonLo;
  // Def("a", 100) gives TopLeft (50, 0) and BottomRight (40, 10), with caption "cap a", which
  // ItemTexts returns later.
  TMapDefinition d;
  d.MapFName = name;
  d.Caption = "cap " + name;
  d.Resolution = r;
  d.Corners[gcoTopLeft] = {latHi, lonLo};
  d.Corners[gcoBottomLeft] = {latLo, lonLo};
  d.Corners[gcoBottomRight] = {latLo, lonHi};
  d.Corners[gcoTopRight] = {latHi, lonHi};
  return d;
}

// Slots are numbered from 1, and Put writes the slot it used into pos, so the third map added
// reports 3.
TEST(MapList, PutRefreshRemoveAndGet) {
  TMapList l;
  std::int32_t pos = -1;
  EXPECT_EQ(l.Put(Def("a", 100), pos), rmAdded);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(l.Put(Def("b", 50), pos), rmAdded);
  EXPECT_EQ(l.Put(Def("c", 25), pos), rmAdded);
  EXPECT_EQ(pos, 3);
  // The same name refreshes its slot.
  EXPECT_EQ(l.Put(Def("b", 60), pos), rmRefreshed);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Get(2).Resolution, 60);
  EXPECT_EQ(l.Find("c"), 3);
  // 0 means not found; it is never a valid slot.
  EXPECT_EQ(l.Find("zz"), 0);

  // Slot 0 and any slot past Count are refused, and the list keeps its entries.
  EXPECT_FALSE(l.Remove(0));
  EXPECT_FALSE(l.Remove(4));
  EXPECT_EQ(l.Count(), 3);
  // Removing slot 1 shifts the later entries down one: b goes to 1 and c to 2.
  EXPECT_TRUE(l.Remove(1));
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Get(1).MapFName, "b");
  EXPECT_EQ(l.Get(2).MapFName, "c");
  // The freed slot holds no stale copy of the map that moved down.
  EXPECT_EQ(l.Get(3), TMapDefinition{});
  const std::vector<std::string> texts = l.ItemTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "cap b");

  // Any index outside 1..Count, negative or past the 200 slots, reads as an empty definition.
  for (std::int32_t ix : {0, -1, 201, 1000}) EXPECT_EQ(l.Get(ix), TMapDefinition{}) << ix;
}

TEST(MapList, TwoHundredSlots) {
  TMapList l;
  std::int32_t pos = 0;
  // Map i gets resolution i, so the list fills all MaxRegisteredMaps slots with distinct entries.
  for (int i = 1; i <= MaxRegisteredMaps; ++i)
    ASSERT_EQ(l.Put(Def("m" + std::to_string(i), i), pos), rmAdded);
  EXPECT_EQ(pos, 200);
  // A new name on a full list is refused, pos is reset to 0 and the name is not stored.
  EXPECT_EQ(l.Put(Def("one too many", 7), pos), rmAtlasFull);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(l.Count(), 200);
  EXPECT_EQ(l.Find("one too many"), 0);
  EXPECT_EQ(l.Get(200).MapFName, "m200");
  // A registered map can still be refreshed when the list is full.
  EXPECT_EQ(l.Put(Def("m17", 1.5), pos), rmRefreshed);
  EXPECT_EQ(pos, 17);
  EXPECT_EQ(l.Get(17).Resolution, 1.5);
}

TEST(MapList, ZoomChoices) {
  TMapList l;
  std::int32_t pos = 0;
  // Positions: 1 r100, 2 r50, 3 r45, 4 r200, 5 r50 elsewhere, 6 r100 again (a later equal).
  l.Put(Def("r100", 100), pos);
  l.Put(Def("r50", 50), pos);
  l.Put(Def("r45", 45), pos);
  l.Put(Def("r200", 200), pos);
  // far50 covers lat -10..-5, long 100..110, so it never contains (45, 5) and is only reachable
  // from (-7, 105).
  l.Put(Def("far50", 50, -10, -5, 100, 110), pos);
  l.Put(Def("r100b", 100), pos);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    bool in;  // ZoomInCandidate, else ZoomOutCandidate
    double lat, lon, r, minDiff;
    std::int32_t expected;
  };
  // An expected 0 means no candidate. At margin 10 the step from 50 to 45 (10 % finer) is refused,
  // and at 9 it is taken. The row at latitude 50 shows that a point on a map's edge lies outside
  // it. Zoom out takes the least coarse strictly coarser map, so 49.99 leads to 50.
  const Row rows[] = {
      {"in from 100: 50 is the least detailed of the finer", true, 45, 5, 100, 10, 2},
      {"in from 50: 45 is only 10 % finer", true, 45, 5, 50, 10, 0},
      {"in from 50 with a 9 % margin takes 45", true, 45, 5, 50, 9, 3},
      {"in from 120: the first of the two 100s", true, 45, 5, 120, 10, 1},
      {"in from 1000: 200", true, 45, 5, 1000, 10, 4},
      {"in outside every map", true, 60, 5, 100, 10, 0},
      {"in on an edge is outside", true, 50, 5, 100, 10, 0},
      {"in from resolution 0", true, 45, 5, 0, 10, 0},
      {"in from a negative resolution", true, 45, 5, -100, 10, 0},
      {"in from NaN", true, 45, 5, nan, 10, 0},
      {"in at NaN latitude", true, nan, 5, 100, 10, 0},
      {"in with a NaN margin", true, 45, 5, 100, nan, 0},
      {"out from 50: the first of the two 100s, never 50 itself", false, 45, 5, 50, 10, 1},
      {"out from 100: 200", false, 45, 5, 100, 10, 4},
      {"out from 200: nothing", false, 45, 5, 200, 10, 0},
      {"out from 45: 50", false, 45, 5, 45, 10, 2},
      {"out from 49.99: 50", false, 45, 5, 49.99, 10, 2},
      {"out elsewhere: the far map", false, -7, 105, 10, 10, 5},
      {"out from NaN", false, 45, 5, nan, 10, 0},
  };
  for (const Row& row : rows) {
    // ZoomOutCandidate takes no margin, so minDiff matters only in the zoom-in rows.
    const std::int32_t got = row.in ? l.ZoomInCandidate(row.lat, row.lon, row.r, row.minDiff)
                                    : l.ZoomOutCandidate(row.lat, row.lon, row.r);
    EXPECT_EQ(got, row.expected) << row.what;
  }
}

class MapFiles : public test::TempDirTest {};

TEST_F(MapFiles, ReadDefinitionAndRefusals) {
  const TTestMap m{"Alps", "alps.bmp", 48, 10, 46, 13, 300, 200, 227.74};
  test::WriteTestCalibration(PathOf("alps.xml"), m);
  TMapDefinition d;
  // The reason starts non-empty, which shows that a successful read clears it.
  std::string reason = "old";
  ASSERT_EQ(ReadMapDefinition(PathOf("alps.xml"), d, reason), rmAdded);
  EXPECT_TRUE(reason.empty());
  // MapFName holds the calibration file's path, not the image named inside it.
  EXPECT_EQ(d.MapFName, PathOf("alps.xml"));
  EXPECT_EQ(d.Caption, "Alps");
  EXPECT_NEAR(d.Resolution, 227.74, 1e-9);
  EXPECT_EQ(d.Corners[gcoBottomRight], (TCoords{46, 13}));
  EXPECT_EQ(d.Corners[gcoTopLeft], (TCoords{48, 10}));

  WriteBytes("plain.txt", "no calibration here\r\n");
  // The header declares 3 points but the line lists only 2, so the count check fails.
  WriteBytes(
      "bad.xml",
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"\" model=\"parabolicip\" map=\"x.bmp\" caption=\"X\">\r\n"
      "<calline type=\"meridian\" value=\"10\" npoints=\"3\">\r\n[1,2] [3,4] \r\n</calline>\r\n"
      "</geomap>\r\n");
  // The graticule line type is neither of the recognised kinds, so parsing fails on it.
  WriteBytes(
      "badtype.xml",
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"\" model=\"parabolicip\" map=\"x.bmp\" caption=\"X\">\r\n"
      "<calline type=\"diagonal\" value=\"10\" npoints=\"1\">\r\n[1,2] \r\n</calline>\r\n</geomap>\r\n");
  // A set cut off after its header line is still a set: its header gives caption and names.
  WriteBytes(
      "cut.xml",
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"\" model=\"equirect\" map=\"x.bmp\" caption=\"Cut\">");
  struct Row {
    const char* file;
    TRegisterMapResult expected;
    const char* reasonHas;
  };
  const Row rows[] = {
      {"missing.xml", rmCannotOpen, "missing.xml"},
      {"", rmCannotOpen, ""},
      {"plain.txt", rmNoCalibration, "no calibration set"},
      {"bad.xml", rmMalformed,
       "ParseCalibData: specified number of calibration points and actual number does not match"},
      {"badtype.xml", rmMalformed, "ParseCalibData: invalid type of graticule line: type=\"diagonal\""},
  };
  for (const Row& row : rows) {
    // Each refusal is read into a copy of d, which shows that a failed read leaves the definition
    // as it was.
    TMapDefinition keep = d;
    // An empty row name stands for an empty path. Its reasonHas is "", which any reason contains,
    // so that row checks only that the result is rmCannotOpen and that the reason is non-empty.
    const std::string name = *row.file ? PathOf(row.file) : std::string();
    EXPECT_EQ(ReadMapDefinition(name, keep, reason), row.expected) << row.file;
    EXPECT_NE(reason.find(row.reasonHas), std::string::npos) << row.file << ": " << reason;
    EXPECT_FALSE(reason.empty()) << row.file;
    EXPECT_EQ(keep, d) << row.file << ": the definition is unchanged";
  }
  TMapDefinition cut;
  // A header alone is enough to count as a calibration set, so the read succeeds and takes the
  // caption from it.
  EXPECT_EQ(ReadMapDefinition(PathOf("cut.xml"), cut, reason), rmAdded);
  EXPECT_EQ(cut.Caption, "Cut");
}

TEST_F(MapFiles, SameFileFollowsTheFileSystem) {
  WriteBytes("Map.xml", "one");
  WriteBytes("map.xml", "two");
  // On a case-insensitive file system the second write replaced Map.xml's content with "two".
  const bool caseMatters = ReadBytes("Map.xml") == "one";  // the second write went to another file
  EXPECT_EQ(SameMapFile(PathOf("Map.xml"), PathOf("map.xml")), !caseMatters);
#ifdef __linux__
  EXPECT_TRUE(caseMatters) << "Linux file systems tell letter cases apart";
#endif
  // One file under two spellings of its path is one map.
  EXPECT_TRUE(SameMapFile(PathOf("map.xml"), (Dir / "." / "map.xml").string()));
  // A hard link is a second name for the same file, so it counts as the same map although the
  // names share nothing.
  std::filesystem::create_hard_link(PathOf("map.xml"), PathOf("link.xml"));
  EXPECT_TRUE(SameMapFile(PathOf("map.xml"), PathOf("link.xml")));
  // Names of files that do not exist are the same only when equal.
  EXPECT_TRUE(SameMapFile("nowhere/x.xml", "nowhere/x.xml"));
  EXPECT_FALSE(SameMapFile("nowhere/x.xml", "nowhere/X.xml"));
  EXPECT_FALSE(SameMapFile("", PathOf("map.xml")));
}

}  // namespace
}  // namespace orv
