// TGeoMap's landmark operations: the AddLandMark overloads, vetoes, removals with their results,
// highlight and repaint rules, record access, the capacity bound and the landmark file.
#include "testmap.h"

#include <base/errors.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

// The exact message expected when the landmark storage cannot grow within its bound; it names the
// control, so every map that is meant to produce it is named GeoMap1.
const std::string kNoMemory = "Component \"GeoMap1\": insufficient memory";

// One call of OnLandMarkAction as the handler saw it.
struct ActionCall {
  TComponent* sender;
  // The value of Allowed as the handler received it, recorded before any veto, so tests can check
  // that the control always offers with Allowed already true.
  bool allowedOnArrival;
  TLandMarkAction action;
  TLandMark lm;
};

// Fixture on a temporary folder (Dir, PathOf, ReadBytes, WriteBytes); calls and veto live across
// the rows of a test, so each row clears or sets them itself.
class LandMarkMethods : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A control named GeoMap1 whose OnLandMarkAction records every call and vetoes the landmarks
  // whose Tag is in `veto`.
  void Hook(TestMap& m) {
    m.SetName("GeoMap1");
    // Captures this, so every call lands in the fixture's calls and checks the fixture's veto set
    // as it stands at the time of the call.
    m.OnLandMarkAction = [this](TComponent* Sender, bool& Allowed, TLandMarkAction Action,
                                const TLandMark& lm) {
      calls.push_back({Sender, Allowed, Action, lm});
      // Vetoes go by Tag; with Fill's numbering, veto {2, 4} refuses the second and fourth
      // landmarks as filled.
      if (veto.count(lm.Tag) != 0) Allowed = false;
    };
  }

  // Appends landmarks straight to the storage (no event, no paint); Tag = position.
  static void Fill(TestMap& m, const std::vector<std::array<double, 3>>& latLonClass) {
    // Starts from the control's default so that every field a row does not set matches
    // LandMarkDefault.
    TLandMark lm = m.LandMarkDefault();
    int tag = 0;
    for (const auto& r : latLonClass) {
      lm.Latitude = r[0];
      lm.Longitude = r[1];
      // Rows keep classes in 0..255, so the cast to the 8-bit class flag loses nothing.
      lm.ClassFlag = static_cast<std::uint8_t>(r[2]);
      // Tags start at 1 to match the 1-based positions; after a removal, Tags() then shows which
      // original landmark now sits where.
      lm.Tag = ++tag;
      // Bypasses AddLandMark, so filling raises no OnLandMarkAction and no repaint and the
      // counters start clean.
      m.LandMarkStore().Append(lm);
    }
  }

  // Reads positions 1..NumLandMarks through GetLandMarkData, the same 1-based access the control
  // offers.
  static std::vector<int> Tags(const TestMap& m) {
    std::vector<int> t;
    for (int i = 1; i <= m.NumLandMarks(); ++i) t.push_back(m.GetLandMarkData(i).Tag);
    return t;
  }

  std::vector<int> CallTags() const {
    std::vector<int> t;
    for (const auto& c : calls) t.push_back(c.lm.Tag);
    return t;
  }

  std::vector<ActionCall> calls;
  std::set<int> veto;
};

// A default landmark in which every field differs from the built-in one and from every argument
// used below, so that each field shows where it came from.
TLandMark OddDefault() {
  // Built on DefaultLandMark so that fields not set here, such as the caption's font, keep their
  // built-in values.
  TLandMark d = DefaultLandMark();
  d.Latitude = -1;
  d.Longitude = -2;
  d.Altitude = -3;
  d.ClassFlag = 9;
  d.Tag = 77;
  d.SymbolProps = {lmCircle, 11, 0x010203, 0x040506, true, 45, 20};
  d.Caption.Text = "default caption";
  d.Caption.Size = 13;
  d.Caption.FGColor = 0x0A0B0C;
  d.Caption.dx = 4;
  d.Identifier = "DEF";
  d.Time = 12345.5;
  return d;
}

TEST_F(LandMarkMethods, EachAddOverloadTakesItsFieldsAndTheRestFromTheDefault) {
  // 20 letters; the stored identifier keeps only the first 15.
  const std::string long20 = "ABCDEFGHIJKLMNOPQRST";
  // 100 characters; the stored caption keeps 80.
  const std::string long100(100, 'c');
  struct Row {
    const char* name;
    std::function<void(TGeoMap&)> add;
    std::function<void(TLandMark&)> expect;  // applied to the default
  };
  const std::vector<Row> rows = {
      {"position", [](TGeoMap& m) { m.AddLandMark(47.5, 12.25, 3798); },
       [](TLandMark& e) {
         e.Latitude = 47.5;
         e.Longitude = 12.25;
         e.Altitude = 3798;
       }},
      {"identifier and time", [&](TGeoMap& m) { m.AddLandMark(1, 2, 3, long20, 45000.25); },
       [](TLandMark& e) {
         e.Latitude = 1;
         e.Longitude = 2;
         e.Altitude = 3;
         e.Identifier = "ABCDEFGHIJKLMNO";
         e.Time = 45000.25;
       }},
      {"caption", [&](TGeoMap& m) { m.AddLandMark(1, 2, 3, long100, 21, TColor{0x00FF00}); },
       [](TLandMark& e) {
         e.Latitude = 1;
         e.Longitude = 2;
         e.Altitude = 3;
         e.Caption.Text = std::string(80, 'c');
         e.Caption.Size = 21;
         e.Caption.FGColor = 0x00FF00;
       }},
      {"identifier, time and caption",
       [](TGeoMap& m) { m.AddLandMark(-33.9, 151.2, 0, "SYD", 2.5, "Sydney \xC3\xBC", 10, TColor{0xFF}); },
       [](TLandMark& e) {
         e.Latitude = -33.9;
         e.Longitude = 151.2;
         e.Altitude = 0;
         e.Identifier = "SYD";
         e.Time = 2.5;
         // The non-ASCII bytes must come back unchanged, as a plain byte copy.
         e.Caption.Text = "Sydney \xC3\xBC";
         e.Caption.Size = 10;
         e.Caption.FGColor = 0xFF;
       }},
      {"symbol",
       [&](TGeoMap& m) {
         // This overload sets the class, tag and symbol but no caption, so the caption stays that
         // of the default.
         m.AddLandMark(5, 6, 7, lmArrowTo, 200, long20, 3.75, -8, 0x111111, 0x222222, 15, false, 270, 33);
       },
       [](TLandMark& e) {
         e.Latitude = 5;
         e.Longitude = 6;
         e.Altitude = 7;
         e.ClassFlag = 200;
         e.Identifier = "ABCDEFGHIJKLMNO";
         e.Time = 3.75;
         // Only this overload takes a Tag; the others leave the default's 77, which is what the
         // veto below keys on.
         e.Tag = -8;
         e.SymbolProps = {lmArrowTo, 15, 0x111111, 0x222222, false, 270, 33};
       }},
  };
  for (const Row& r : rows) {
    TestMap m(nullptr);
    Hook(m);
    calls.clear();
    // With OddDefault installed, any field an overload failed to set would show a default value
    // that no argument uses.
    m.SetLandMarkDefault(OddDefault());
    // Clearing the highlight and the paint counter first makes the single expected paint come from
    // the add alone.
    m.SetHighLightLandMark(0);
    m.paints = 0;
    r.add(m);
    TLandMark expected = OddDefault();
    r.expect(expected);
    ASSERT_EQ(m.NumLandMarks(), 1) << r.name;
    EXPECT_EQ(m.GetLandMarkData(1), expected) << r.name;
    EXPECT_EQ(m.paints, 1) << r.name;
    ASSERT_EQ(calls.size(), 1u) << r.name;
    EXPECT_EQ(calls[0].sender, &m) << r.name;
    EXPECT_TRUE(calls[0].allowedOnArrival) << r.name;
    EXPECT_EQ(calls[0].action, lmaAdd) << r.name;
    EXPECT_EQ(calls[0].lm, expected) << r.name;

    // Vetoed: the same call leaves the list as it is and paints nothing.
    veto = {expected.Tag};
    // The veto keys on expected.Tag, so the repeated add is refused: the handler is called a
    // second time, but the list keeps one landmark and no repaint follows.
    r.add(m);
    veto.clear();
    EXPECT_EQ(m.NumLandMarks(), 1) << r.name;
    EXPECT_EQ(m.paints, 1) << r.name;
    EXPECT_EQ(calls.size(), 2u) << r.name;
  }
}

// Appending never moves existing positions, so the highlight on position 2 stays, and an add
// without any OnLandMarkAction handler is accepted and repaints once.
TEST_F(LandMarkMethods, AddingKeepsTheHighlightAndWorksWithoutHandler) {
  TestMap m(nullptr);
  m.AddLandMark(1, 1, 0);
  m.AddLandMark(2, 2, 0);
  m.SetHighLightLandMark(2);
  m.paints = 0;
  m.AddLandMark(3, 3, 0);
  EXPECT_EQ(m.HighLightLandMark(), 2);
  EXPECT_EQ(m.NumLandMarks(), 3);
  EXPECT_EQ(m.paints, 1);
}

// One removal: landmarks (lat, lon, class; Tag = position), tags the handler vetoes, the call,
// and what must follow.
struct RemovalRow {
  const char* name;
  std::vector<std::array<double, 3>> landmarks;
  std::set<int> veto;
  // Radius and rectangle removals return the count removed, index and nearest removals the
  // position removed or 0; the lambdas that wrap calls without a result return -1.
  std::function<std::int32_t(TGeoMap&)> op;  // the result, or -1 for operations without one
  std::int32_t result;
  std::vector<int> remaining;  // tags in position order
  std::vector<int> offered;    // tags offered to OnLandMarkAction, in order
  int paints;
  // Every non-empty row ends with highlight 0, removal or not, so each of these calls clears the
  // highlight and repaints whenever the list has landmarks.
  int highlight;  // after the call; the highlight is 2 before it whenever there are 2 landmarks
};

TEST_F(LandMarkMethods, RemovalsGiveTheirResultsHighlightAndRepaints) {
  const double inf = std::numeric_limits<double>::infinity();
  // Five landmarks; 2 and 4 lie at (10, 10), the others far away.
  const std::vector<std::array<double, 3>> five = {
      {0, 0, 1}, {10, 10, 2}, {50, 50, 3}, {10, 10.5, 2}, {-50, 0, 3}};
  // Seen from (1, 1) these lie at distances 0, 0.1, 0.1 and 0.2 and only the third has class 5:
  // radius 0.5 reaches all four, radius size 0.15 the first three, and the nearest to (1.19, 1.0)
  // is the fourth at 0.01.
  const std::vector<std::array<double, 3>> four = {{1, 1, 0}, {1, 1.1, 0}, {1, 0.9, 5}, {1.2, 1, 0}};
  const TRectDouble rect{0, 2, 2, 0};  // longitudes 0..2, latitudes 0..2
  // Four landmarks on the rectangle's sides and one at its centre; only the centre one counts as
  // inside.
  const std::vector<std::array<double, 3>> edges = {{1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {1, 1, 0}};
  // First row: tags 2 and 4 lie 0 and 0.5 from (10, 10); each removal moves the then-last landmark
  // into the hole, so 1, 2, 3, 4, 5 ends as 1, 5, 3. With 2 and 4 vetoed, removing 1 and 3 from
  // four leaves 4, 2.
  const std::vector<RemovalRow> rows = {
      {"radius compacts from the top",
       five,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(10, 10, -1, 1.0); },
       2,
       {1, 5, 3},
       {2, 4},
       1,
       0},
      {"radius with vetoes counts only the others",
       four,
       {2, 4},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, -1, 0.5); },
       2,
       {4, 2},
       {1, 2, 3, 4},
       1,
       0},
      {"radius of one class",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, 5, 0.5); },
       1,
       {1, 2, 4},
       {3},
       1,
       0},
      {"class 300 acts on all",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, 300, 0.5); },
       4,
       {},
       {1, 2, 3, 4},
       1,
       0},
      {"class -5 acts on all",
       four,
       {},
       [](TGeoMap& m) {
         // All four lie strictly inside 0..2 on both axes, so class -5 reaching every class
         // removes them all.
         return m.RemoveLandMark(TRectDouble{0, 2, 2, 0}, -5);
       },
       4,
       {},
       {1, 2, 3, 4},
       1,
       0},
      {"negative radius acts as its size",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, -1, -0.15); },
       3,
       {4},
       {1, 2, 3},
       1,
       0},
      {"radius 0 removes nothing but repaints",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, -1, 0); },
       0,
       {1, 2, 3, 4},
       {},
       1,
       0},
      {"NaN radius removes nothing",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, -1, std::nan("")); },
       0,
       {1, 2, 3, 4},
       {},
       1,
       0},
      {"infinite radius removes all",
       four,
       {},
       [=](TGeoMap& m) { return m.RemoveLandMark(0, 0, -1, inf); },
       4,
       {},
       {1, 2, 3, 4},
       1,
       0},
      {"rectangle keeps its edges",
       edges,
       {},
       [=](TGeoMap& m) { return m.RemoveLandMark(rect, -1); },
       1,
       {1, 2, 3, 4},
       {5},
       1,
       0},
      {"index 0 removes nothing",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(0); },
       0,
       {1, 2, 3, 4},
       {},
       1,
       0},
      {"index beyond the count",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(5); },
       0,
       {1, 2, 3, 4},
       {},
       1,
       0},
      {"index 2: the last fills the hole",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(2); },
       2,
       {1, 4, 3},
       {2},
       1,
       0},
      {"index vetoed", four, {3}, [](TGeoMap& m) { return m.RemoveLandMark(3); }, 0, {1, 2, 3, 4}, {3}, 1, 0},
      {"nearest",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1.19, 1.0, -1); },
       4,
       {1, 2, 3},
       {4},
       1,
       0},
      {"nearest of a class",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1.19, 1.0, 5); },
       3,
       {1, 2, 4},
       {3},
       1,
       0},
      {"nearest of a class nobody has",
       four,
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(1, 1, 7); },
       0,
       {1, 2, 3, 4},
       {},
       1,
       0},
      {"last",
       four,
       {},
       [](TGeoMap& m) {
         m.RemoveLastLandMark();
         return -1;
       },
       -1,
       {1, 2, 3},
       {4},
       1,
       0},
      {"all of a class",
       five,
       {},
       [](TGeoMap& m) {
         m.RemoveAllLandMarks(3);
         return -1;
       },
       -1,
       {1, 2, 4},
       {3, 5},
       1,
       0},
      {"all of a class, one vetoed",
       five,
       {5},
       [](TGeoMap& m) {
         m.RemoveAllLandMarks(3);
         return -1;
       },
       -1,
       {1, 2, 5, 4},
       {3, 5},
       1,
       0},
      {"everything: no event, the highlight cleared",
       five,
       {1, 2, 3, 4, 5},
       [](TGeoMap& m) {
         // Every tag is vetoed, yet the list is emptied: clearing everything offers nothing to the
         // handler.
         m.RemoveAllLandMarks();
         return -1;
       },
       -1,
       {},
       {},
       1,
       0},
      {"empty list: radius",
       {},
       {},
       [](TGeoMap& m) { return m.RemoveLandMark(0, 0, -1, 100); },
       0,
       {},
       {},
       0,
       0},
      {"empty list: rectangle",
       {},
       {},
       [](TGeoMap& m) {
         return m.RemoveLandMark(TRectDouble{-9, 9, 9, -9}, -1);
       },
       0,
       {},
       {},
       0,
       0},
      {"empty list: nearest", {}, {}, [](TGeoMap& m) { return m.RemoveLandMark(0, 0, -1); }, 0, {}, {}, 0, 0},
      {"empty list: index", {}, {}, [](TGeoMap& m) { return m.RemoveLandMark(1); }, 0, {}, {}, 0, 0},
      {"empty list: last",
       {},
       {},
       [](TGeoMap& m) {
         m.RemoveLastLandMark();
         return -1;
       },
       -1,
       {},
       {},
       0,
       0},
      {"empty list: class",
       {},
       {},
       [](TGeoMap& m) {
         m.RemoveAllLandMarks(0);
         return -1;
       },
       -1,
       {},
       {},
       0,
       0},
  };
  // Each row gets a fresh map; empty-list rows show that no call on an empty list offers, paints
  // or fails.
  for (const RemovalRow& r : rows) {
    TestMap m(nullptr);
    Hook(m);
    calls.clear();
    veto = r.veto;
    Fill(m, r.landmarks);
    // Setting the highlight to 2 beforehand lets each row show whether the call clears it.
    if (m.NumLandMarks() >= 2) m.SetHighLightLandMark(2);
    m.paints = 0;
    EXPECT_EQ(r.op(m), r.result) << r.name;
    EXPECT_EQ(Tags(m), r.remaining) << r.name;
    EXPECT_EQ(CallTags(), r.offered) << r.name;
    EXPECT_EQ(m.paints, r.paints) << r.name;
    EXPECT_EQ(m.HighLightLandMark(), r.highlight) << r.name;
    // Every offer is a removal, made with Allowed true and the control as sender.
    for (const ActionCall& c : calls) {
      EXPECT_EQ(c.action, lmaRemove) << r.name;
      EXPECT_TRUE(c.allowedOnArrival) << r.name;
      EXPECT_EQ(c.sender, &m) << r.name;
    }
    // Whatever emptied the list, the storage is back at its initial 1000 records.
    if (m.NumLandMarks() == 0) {
      EXPECT_EQ(m.LandMarkCapacity(), 1000) << r.name;
    }
  }
}

// The record handed to the handler must equal the stored one, including fields set through the
// longer overloads.
TEST_F(LandMarkMethods, OfferedRecordsAreTheStoredOnes) {
  TestMap m(nullptr);
  Hook(m);
  m.AddLandMark(10, 20, 30, "ID1", 1.5, "first", 9, TColor{0x123456});
  m.AddLandMark(10, 20.1, 30, "ID2", 2.5);
  const TLandMark first = m.GetLandMarkData(1), second = m.GetLandMarkData(2);
  calls.clear();
  // Both lie within radius 1 of (10, 20), at 0 and 0.1, so both are offered in position order and
  // the count is 2.
  EXPECT_EQ(m.RemoveLandMark(10, 20, -1, 1), 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].lm, first);
  EXPECT_EQ(calls[1].lm, second);
}

TEST_F(LandMarkMethods, FindLandMarkTakesTheLowestOfEqualDistances) {
  TestMap m(nullptr);
  const struct {
    double lat, lon;
    std::int32_t cls;
    std::int32_t expected;
  } rows[] = {
      {0, 0, -1, 0},  // empty list
  };
  for (const auto& r : rows) EXPECT_EQ(m.FindLandMark(r.lat, r.lon, r.cls), r.expected);
  // The first four lie exactly 1 from the origin, the fifth far away; Tag equals position here
  // too.
  Fill(m, {{1, 0, 4}, {-1, 0, 4}, {0, 1, 6}, {0, -1, 6}, {179, 179, 4}});
  const struct {
    double lat, lon;
    std::int32_t cls;
    std::int32_t expected;
  } found[] = {
      {0, 0, -1, 1},             // four at distance 1: the lowest position
      {0, 0, 6, 3},              // of class 6 only
      {0, 0, 300, 1},            // 300 acts as -1
      {0, 0, -7, 1},             // so does -7
      {0, 0, 5, 0},              // a class nobody has
      {179, 170, -1, 5},         // the far one, when it is nearest
      {179, -179, -1, 1},        // no wrap at ±180: 358° of longitude count in full
      {std::nan(""), 0, -1, 0},  // NaN finds nothing
      {1e6, 0, -1, 0},           // 1e12 squared degrees: beyond the start value 1e10
  };
  // For (179, -179) landmark 5 is 358 away in longitude alone, while landmark 1 at (1, 0) is about
  // sqrt(178² + 179²) ≈ 252.4, so position 1 is found.
  for (const auto& r : found)
    EXPECT_EQ(m.FindLandMark(r.lat, r.lon, r.cls), r.expected) << r.lat << " " << r.lon << " " << r.cls;
}

// Suppressed painting keeps the thousand additions cheap; the counter then shows only the single
// composition.
TEST_F(LandMarkMethods, CapacityGrowsByBlocksAndReturnsToAThousand) {
  TestMap m(nullptr);
  m.SetSuppressPaint(true);
  m.paints = 0;
  // A thousand landmarks fit the first block exactly.
  for (int i = 0; i < 1000; ++i) m.AddLandMark(i * 0.001, 0, 0);
  EXPECT_EQ(m.LandMarkCapacity(), 1000);
  // The 1001st landmark adds a second block of 1000 records.
  m.AddLandMark(5, 5, 0);
  EXPECT_EQ(m.NumLandMarks(), 1001);
  EXPECT_EQ(m.LandMarkCapacity(), 2000);
  EXPECT_EQ(m.paints, 1);  // each addition marks the picture; reading composes (suppressed) once
  // Every landmark lies within 100 of (0, 0); the farthest, (5, 5), is about 7.07 away, so all
  // 1001 go and the capacity drops back to 1000.
  EXPECT_EQ(m.RemoveLandMark(0, 0, -1, 100), 1001);
  EXPECT_EQ(m.LandMarkCapacity(), 1000);

  // RemoveAllLandMarks shrinks the storage in the same way after a second block.
  for (int i = 0; i < 1001; ++i) m.AddLandMark(0, 0, 0);
  m.RemoveAllLandMarks();
  EXPECT_EQ(m.NumLandMarks(), 0);
  EXPECT_EQ(m.LandMarkCapacity(), 1000);
}

TEST_F(LandMarkMethods, StorageBeyondTheCapacityLimitRaisesAndKeepsTheList) {
  TestMap m(nullptr);
  Hook(m);
  m.SetSuppressPaint(true);
  // The bound lets exactly one block of 1000 exist, so the 1001st landmark cannot be stored.
  m.SetLandMarkCapacityLimit(1000);
  EXPECT_EQ(m.LandMarkCapacityLimit(), 1000);
  for (int i = 1; i <= 1000; ++i) m.AddLandMark(i, 0, 0);
  m.SetHighLightLandMark(7);
  m.paints = 0;
  try {
    // Growing would need a second block beyond the bound, so the add throws, leaving count,
    // capacity and the last record as they were and painting nothing.
    m.AddLandMark(-1, -1, -1);
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()), kNoMemory);
  }
  EXPECT_EQ(m.NumLandMarks(), 1000);
  EXPECT_EQ(m.LandMarkCapacity(), 1000);
  EXPECT_EQ(m.GetLandMarkData(1000).Latitude, 1000);
  EXPECT_EQ(m.paints, 0);

  // Resetting to 1000 under a bound below 1000 cannot be done: nothing changes.
  m.SetLandMarkCapacityLimit(500);
  try {
    // Clearing resets the storage to 1000 records, which the bound of 500 refuses, so it throws
    // and keeps list and highlight unchanged.
    m.RemoveAllLandMarks();
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()), kNoMemory);
  }
  EXPECT_EQ(m.NumLandMarks(), 1000);
  EXPECT_EQ(m.HighLightLandMark(), 7);
  EXPECT_EQ(m.paints, 0);

  // Removals that empty the list never allocate, so they work under any bound.
  EXPECT_EQ(m.RemoveLandMark(500, 0, -1, 1e4), 1000);
  EXPECT_EQ(m.LandMarkCapacity(), 1000);
}

// The control guards its list while the handler runs: any change from inside it throws, reads are
// allowed.
TEST_F(LandMarkMethods, ChangingTheListFromTheHandlerIsRefused) {
  const std::string refused =
      "Component \"GeoMap1\": the landmark list cannot be changed while OnLandMarkAction runs";
  struct Row {
    const char* name;
    std::function<void(TGeoMap&)> nested;
  };
  const std::vector<Row> rows = {
      {"add", [](TGeoMap& m) { m.AddLandMark(0, 0, 0); }},
      {"remove by index", [](TGeoMap& m) { m.RemoveLandMark(1); }},
      {"remove all", [](TGeoMap& m) { m.RemoveAllLandMarks(); }},
      {"set data", [](TGeoMap& m) { m.SetLandMarkData(1, TLandMark{}); }},
      {"load", [this](TGeoMap& m) { m.LoadLandMarks(PathOf("none.xml"), ""); }},
  };
  for (const Row& r : rows) {
    TestMap m(nullptr);
    m.SetName("GeoMap1");
    Fill(m, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    int finds = 0;
    // The first offer already throws out of RemoveLandMark, so the handler runs once and nothing
    // is removed.
    m.OnLandMarkAction = [&](TComponent*, bool&, TLandMarkAction, const TLandMark&) {
      finds += m.FindLandMark(0, 0, -1);  // reading is fine
      r.nested(m);
    };
    try {
      m.RemoveLandMark(0, 0, -1, 10);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const EORVGeoMapError& e) {
      EXPECT_EQ(std::string(e.what()), refused) << r.name;
    }
    // FindLandMark(0, 0, -1) finds position 1 at (1, 1), so finds == 1 shows both that reading
    // worked and that there was exactly one call.
    EXPECT_EQ(finds, 1) << r.name;
    EXPECT_EQ(Tags(m), (std::vector<int>{1, 2, 3})) << r.name;
    // The guard is released after the error.
    m.OnLandMarkAction = nullptr;
    m.AddLandMark(4, 4, 0);
    EXPECT_EQ(m.NumLandMarks(), 4) << r.name;
  }
}

// None of these setters raises OnLandMarkAction; each repaints only as its row states.
TEST_F(LandMarkMethods, RecordAccessAndDisplaySettings) {
  TestMap m(nullptr);
  Hook(m);
  m.SetLandMarkDefault(OddDefault());
  Fill(m, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
  m.paints = 0;
  // Outside 1..count: the default landmark.
  EXPECT_EQ(m.GetLandMarkData(0), OddDefault());
  EXPECT_EQ(m.GetLandMarkData(4), OddDefault());
  // LandMarkData gives the same default as GetLandMarkData for positions outside 1..count.
  EXPECT_EQ(m.LandMarkData(-1), OddDefault());
  EXPECT_EQ(m.LandMarkData(2).Tag, 2);

  TLandMark changed = m.GetLandMarkData(2);
  changed.Caption.Text = "changed";
  changed.SymbolProps.Kind = lmSpade;
  struct Row {
    const char* name;
    std::function<void()> act;
    int paints;
  };
  // Setting class visibility repaints even when the value does not change, whereas the highlight
  // and the threshold repaint only on a change; thresholds of 1000 and -5 are left unapplied and
  // 1001 is taken.
  const std::vector<Row> rows = {
      {"SetLandMarkData 0", [&] { m.SetLandMarkData(0, changed); }, 0},
      {"SetLandMarkData 4", [&] { m.SetLandMarkData(4, changed); }, 0},
      {"SetLandMarkData 2", [&] { m.SetLandMarkData(2, changed); }, 1},
      {"class visibility off", [&] { m.SetClassVisibility(8, false); }, 1},
      {"class visibility unchanged", [&] { m.SetClassVisibility(8, false); }, 1},
      {"highlight 3", [&] { m.SetHighLightLandMark(3); }, 1},
      {"highlight 3 again", [&] { m.SetHighLightLandMark(3); }, 0},
      {"highlight 4 (beyond) becomes 0", [&] { m.SetHighLightLandMark(4); }, 1},
      {"highlight -2 stays 0", [&] { m.SetHighLightLandMark(-2); }, 0},
      {"highlight properties", [&] { m.SetHighLightProperties(clRed, clLime, true); }, 1},
      {"threshold 1000 ignored", [&] { m.SetLMRandomDisplayThreshold(1000); }, 0},
      {"threshold -5 ignored", [&] { m.SetLMRandomDisplayThreshold(-5); }, 0},
      {"threshold 1001", [&] { m.SetLMRandomDisplayThreshold(1001); }, 1},
      {"threshold 1001 again", [&] { m.SetLMRandomDisplayThreshold(1001); }, 0},
  };
  for (const Row& r : rows) {
    m.paints = 0;
    r.act();
    EXPECT_EQ(m.paints, r.paints) << r.name;
  }
  EXPECT_EQ(Tags(m), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.GetLandMarkData(2), changed);
  // Fill started from the installed default, so the untouched first record still carries its
  // caption text.
  EXPECT_EQ(m.GetLandMarkData(1).Caption.Text.Str(), OddDefault().Caption.Text.Str());
  EXPECT_TRUE(calls.empty());  // no event for any of it
  EXPECT_FALSE(m.GetClassVisibility(8));
  // LMClassVisible reports the same hidden class as GetClassVisibility.
  EXPECT_FALSE(m.LMClassVisible(8));
  EXPECT_TRUE(m.GetClassVisibility(9));
  EXPECT_EQ(m.HighLightLandMark(), 0);
  // The highlight colours and transparency are checked in the private data, which has no public
  // getter in these tests.
  EXPECT_EQ(m.d()->landmarks.HighLMColFG, clRed);
  EXPECT_EQ(m.d()->landmarks.HighLMColBG, clLime);
  EXPECT_TRUE(m.d()->landmarks.HighLMTrans);
  EXPECT_EQ(m.LMRandomDisplayThreshold(), 1001);
}

// ---- The landmark file through the control -----------------------------------------------------

// Landmarks with every field set, in kinds that the file can name.
std::vector<TLandMark> Varied() {
  // Every kind that the file can name appears, one per landmark, each with its own values.
  std::vector<TLandMark> v;
  const TLandMarkElement kinds[] = {lmSquare,  lmTriangle, lmCircle, lmArrowFrom,
                                    lmArrowTo, lmCrossBox, lmSpade,  lmCross};
  int i = 0;
  for (const TLandMarkElement k : kinds) {
    TLandMark lm = OddDefault();
    lm.Latitude = 47.123456789012345 - i * 1.1;
    lm.Longitude = -122.1 / (i + 3);
    lm.Altitude = 1e-7 * i;
    // For i = 7 the value 259 wraps to 3 in the 8-bit class flag, so the file must store 3.
    lm.ClassFlag = static_cast<std::uint8_t>(i * 37);
    lm.Tag = -100000 + i;
    lm.SymbolProps = {k, i, 0x00ABCDEFu + static_cast<TColor>(i), 0x00102030, i % 2 == 0, -45 * i, 3 * i};
    // Angle brackets, ampersand, quotes and non-ASCII bytes must survive the XML file.
    lm.Caption.Text = "Caption <" + std::to_string(i) + "> & \"quoted\" \xC3\xA9";
    lm.Caption.FontName = "DejaVu Sans";
    lm.Caption.FontStyles.Include(i % 2 == 0 ? fsBold : fsStrikeOut);
    lm.Caption.HAlignment = static_cast<TAlignment>(i % 3);
    lm.Caption.VAlignment = static_cast<TVerticalAlignment>((i + 1) % 3);
    lm.Caption.dy = -i;
    lm.Identifier = "id-" + std::to_string(i);
    lm.Time = 45306.572916666664 + i;
    v.push_back(lm);
    ++i;
  }
  return v;
}

// Appends straight to the storage, like Fill, but with complete records.
void FillWith(TestMap& m, const std::vector<TLandMark>& lms) {
  for (const TLandMark& lm : lms) m.LandMarkStore().Append(lm);
}

TEST_F(LandMarkMethods, SaveAndLoadGiveEqualLandmarksWithoutEvents) {
  const std::vector<TLandMark> lms = Varied();
  TestMap src(nullptr);
  FillWith(src, lms);
  src.paints = 0;
  // Saving with set id "Peaks" and loading with "peaks" succeeds below, so the id match ignores
  // letter case.
  src.SaveLandmarks(PathOf("set.xml"), "Peaks");
  EXPECT_EQ(src.paints, 0);

  TestMap dst(nullptr);
  Hook(dst);
  veto = {lms[0].Tag, lms[1].Tag};  // a veto must not matter: loading offers nothing
  // The two landmarks already present are replaced by the loaded set, not kept in front of it.
  Fill(dst, {{9, 9, 0}, {8, 8, 0}});
  dst.SetHighLightLandMark(2);
  dst.paints = 0;
  EXPECT_TRUE(dst.LoadLandMarks(PathOf("set.xml"), "peaks"));
  EXPECT_EQ(dst.paints, 1);
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(dst.NumLandMarks(), static_cast<int>(lms.size()));
  for (int i = 1; i <= dst.NumLandMarks(); ++i) EXPECT_EQ(dst.GetLandMarkData(i), lms[i - 1]) << i;
  // Position 2 still exists among the eight loaded landmarks, so the highlight stays.
  EXPECT_EQ(dst.HighLightLandMark(), 2);  // still inside the new list

  // Through open text files, without the header line, and read at the file's position.
  {
    // Writes a line before the set and the set without its header line, to check that reading
    // starts at the file's current position.
    TTextFile f;
    f.OpenWrite(PathOf("open.xml"));
    f.WriteLn("before the set");
    src.WriteLandMarksToOpenXMLFile(f, false, "");
    f.Close();
  }
  TestMap third(nullptr);
  Hook(third);
  TTextFile f;
  f.OpenRead(PathOf("open.xml"));
  // Consuming the first line leaves the file positioned at the set, where
  // ReadLandMarksFromOpenXMLFile must begin.
  EXPECT_EQ(f.ReadLn(), "before the set");
  EXPECT_TRUE(third.ReadLandMarksFromOpenXMLFile(f, ""));
  // Reading from an open file neither repaints nor raises events.
  EXPECT_EQ(third.paints, 0);  // no repaint while reading
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(third.NumLandMarks(), static_cast<int>(lms.size()));
  for (int i = 1; i <= third.NumLandMarks(); ++i) EXPECT_EQ(third.GetLandMarkData(i), lms[i - 1]) << i;
}

TEST_F(LandMarkMethods, LoadingClearsAHighlightBeyondTheNewCount) {
  TestMap src(nullptr);
  Fill(src, {{1, 1, 0}});
  src.SaveLandmarks(PathOf("one.xml"), "");
  TestMap m(nullptr);
  Fill(m, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
  // Position 3 is beyond the single loaded landmark, so loading clears the highlight to 0.
  m.SetHighLightLandMark(3);
  EXPECT_TRUE(m.LoadLandMarks(PathOf("one.xml"), ""));
  EXPECT_EQ(m.NumLandMarks(), 1);
  EXPECT_EQ(m.HighLightLandMark(), 0);
}

TEST_F(LandMarkMethods, FilesThatCannotBeUsedLeaveTheList) {
  TestMap src(nullptr);
  Fill(src, {{1, 1, 0}, {2, 2, 0}});
  src.SaveLandmarks(PathOf("good.xml"), "north");
  const std::string good = ReadBytes("good.xml");
  // Keeps everything before the second landmark element: the header and the first landmark, with
  // no closing tags.
  const std::string cut = good.substr(0, good.find("<landmark", good.find("<landmark") + 1));
  WriteBytes("cut.xml", cut);
  // A FIFO is no regular file; opening it for reading could block, so the load must refuse it by
  // its file type.
  ASSERT_EQ(::mkfifo(PathOf("fifo.xml").c_str(), 0600), 0);
  // The user tag 99999999999 lies beyond the 32-bit maximum 2147483647.
  WriteBytes("badnum.xml",
             "<gmlandmarks sig=\"DARIRudav\" id=\"\">\r\n<landmark lat=\"1\" usertag=\"99999999999\" />\r\n"
             "</gmlandmarks>\r\n");
  std::string many = "<gmlandmarks sig=\"DARIRudav\" id=\"\">\r\n";
  // 1500 landmarks need a second block, which the bound of 1000 in the row below refuses.
  for (int i = 0; i < 1500; ++i) many += "<landmark lat=\"1\" />\r\n";
  many += "</gmlandmarks>\r\n";
  WriteBytes("many.xml", many);

  struct Row {
    const char* name;
    std::string file;
    std::string id;
    std::int64_t limit;
    bool result;        // when no error
    int paints;         // when no error
    std::string error;  // the start of the message; empty: no error
  };
  const std::string comp = "Component \"GeoMap1\": ";
  // Missing files and folders give false with no repaint; an unknown set id gives false yet
  // repaints once; the FIFO, the oversized number and the bound throw.
  const std::vector<Row> rows = {
      {"missing file", PathOf("missing.xml"), "", 1 << 30, false, 0, ""},
      {"a folder", Dir.string(), "", 1 << 30, false, 0, ""},
      {"no such set", PathOf("good.xml"), "south", 1 << 30, false, 1, ""},
      {"a FIFO", PathOf("fifo.xml"), "", 1 << 30, false, 0,
       comp + "landmark file \"" + PathOf("fifo.xml") + "\": not a regular file"},
      {"number beyond 32 bits", PathOf("badnum.xml"), "", 1 << 30, false, 0,
       comp + "landmark file \"" + PathOf("badnum.xml") + "\": "},
      {"beyond the capacity limit", PathOf("many.xml"), "", 1000, false, 0, kNoMemory},
  };
  for (const Row& r : rows) {
    TestMap m(nullptr);
    Hook(m);
    // Three landmarks with the highlight on the last make any replacement or clearing visible.
    Fill(m, {{7, 7, 3}, {8, 8, 3}, {9, 9, 3}});
    m.SetHighLightLandMark(3);
    m.SetLandMarkCapacityLimit(r.limit);
    m.paints = 0;
    if (r.error.empty()) {
      EXPECT_EQ(m.LoadLandMarks(r.file, r.id), r.result) << r.name;
      EXPECT_EQ(m.paints, r.paints) << r.name;
    } else {
      try {
        m.LoadLandMarks(r.file, r.id);
        ADD_FAILURE() << r.name << ": no error";
      } catch (const EORVGeoMapError& e) {
        // Only the start is compared, since the rest of the message details the reading failure.
        EXPECT_EQ(std::string(e.what()).substr(0, r.error.size()), r.error) << r.name << ": " << e.what();
      }
      EXPECT_EQ(m.paints, 0) << r.name;
    }
    EXPECT_EQ(Tags(m), (std::vector<int>{1, 2, 3})) << r.name;
    EXPECT_EQ(m.HighLightLandMark(), 3) << r.name;
    EXPECT_TRUE(calls.empty()) << r.name;
  }

  // A set without its closing tags is read to the end of the file: the landmarks it holds.
  {
    TestMap m(nullptr);
    Fill(m, {{7, 7, 3}, {8, 8, 3}, {9, 9, 3}});
    m.paints = 0;
    // A set cut short is read up to the end of the file, so the one landmark it holds replaces the
    // three.
    EXPECT_TRUE(m.LoadLandMarks(PathOf("cut.xml"), ""));
    EXPECT_EQ(m.paints, 1);
    EXPECT_EQ(Tags(m), (std::vector<int>{1}));
  }

  // The same 1500 landmarks load under the default bound, in two blocks.
  TestMap m(nullptr);
  // Under the default bound the same 1500 landmarks fill two blocks, giving capacity 2000.
  EXPECT_TRUE(m.LoadLandMarks(PathOf("many.xml"), ""));
  EXPECT_EQ(m.NumLandMarks(), 1500);
  EXPECT_EQ(m.LandMarkCapacity(), 2000);
}

TEST_F(LandMarkMethods, WritingErrorsNameTheControl) {
  TestMap m(nullptr);
  m.SetName("GeoMap1");
  Fill(m, {{1, 1, 0}});
  try {
    // A set id containing a double quote is refused with an error naming the control, before the
    // file is created.
    m.SaveLandmarks(PathOf("q.xml"), "bad\"id");
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Component \"GeoMap1\": landmark file", 0), 0u) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(Dir / "q.xml")) << "refused before anything is written";
  // A path into a missing folder fails at opening and raises EInOutError, not EORVGeoMapError.
  EXPECT_THROW(m.SaveLandmarks((Dir / "no" / "such" / "folder.xml").string(), ""), EInOutError);
}

}  // namespace
}  // namespace orv
