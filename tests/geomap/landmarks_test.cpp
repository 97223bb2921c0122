// Landmark records: type names, the default landmark, cut texts and the block-grown storage.
#include <geomap/core/landmarklist.h>
#include <geomap/core/landmarks.h>

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace orv {
namespace {

TEST(LandMarks, TypeNamesAndDefault) {
  EXPECT_EQ(LMTypeNames[lmUserDef], "User-Defined");
  EXPECT_EQ(LMTypeNames[lmPlus], "Plus");
  EXPECT_EQ(LMTypeNames[lmCrossBox], "CrossBox");
  const TLandMark d = DefaultLandMark();
  EXPECT_EQ(d.Latitude, 0);
  EXPECT_EQ(d.ClassFlag, 0);
  EXPECT_EQ(d.SymbolProps.Kind, lmCross);
  EXPECT_EQ(d.SymbolProps.Size, 7);
  EXPECT_EQ(d.SymbolProps.FGColor, 0xFF0000u);
  EXPECT_EQ(d.SymbolProps.BGColor, 0xFFFFFFu);
  EXPECT_FALSE(d.SymbolProps.Transparent);
  EXPECT_EQ(d.SymbolProps.Length, 10);
  EXPECT_TRUE(d.Caption.Text.Empty());
  EXPECT_EQ(d.Caption.Size, 8);
  EXPECT_EQ(d.Caption.FontName, "MS Sans Serif");
  EXPECT_TRUE(d.Caption.FontStyles.Empty());
  EXPECT_EQ(d.Caption.FGColor, 0u);
  EXPECT_TRUE(d.Caption.Transparent);
  EXPECT_EQ(d.Caption.dy, 8);
  EXPECT_EQ(d.Caption.HAlignment, taCenter);
  EXPECT_EQ(static_cast<int>(d.Caption.HAlignment), 2);
  EXPECT_EQ(d.Caption.VAlignment, vaTop);
  EXPECT_TRUE(d.Identifier.Empty());
  EXPECT_EQ(d.Time, 0);
}

TEST(LandMarks, LongTextsAreCut) {
  TLandMark lm;
  lm.Identifier = TLMIdentifier(std::string("ABCDEFGHIJKLMNOPQRST"));  // 20 characters
  lm.Caption.Text = TLMText(std::string(100, 'x'));
  // The 20-character identifier keeps its first 15 characters, and the 100-character caption keeps
  // its first 80.
  EXPECT_EQ(lm.Identifier.Str(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(lm.Caption.Text.Length(), 80u);
  lm.Caption.Text = TLMText("Gipfel \xC3\xBC");  // UTF-8 ü becomes one Windows-1252 byte
  // Length counts the stored single-byte form: "Gipfel " is 7 characters plus ü as one byte makes
  // 8, while Str gives the UTF-8 text back.
  EXPECT_EQ(lm.Caption.Text.Length(), 8u);
  EXPECT_EQ(lm.Caption.Text.Str(), "Gipfel \xC3\xBC");
}

TEST(LandMarkStorage, GrowsInBlocksOfAThousand) {
  const struct {
    int count, capacity;
  } rows[] = {{-5, 1000}, {0, 1000}, {1, 1000}, {1000, 1000}, {1001, 2000}, {2500, 3000}, {3000, 3000}};
  // CapacityFor rounds a count up to a multiple of 1000, with 1000 as the floor: 1001 gives 2000,
  // 2500 gives 3000, and zero or negative counts still give 1000.
  for (const auto& r : rows) EXPECT_EQ(TLandMarkList::CapacityFor(r.count), r.capacity) << r.count;
  TLandMarkList list;
  EXPECT_EQ(list.Capacity(), 1000);
  TLandMark lm;
  // 1001 appends overflow the first block of 1000, so the capacity grows by one block, to 2000.
  for (int i = 1; i <= 1001; ++i) {
    lm.Tag = i;
    list.Append(lm);
  }
  EXPECT_EQ(list.Count(), 1001);
  EXPECT_EQ(list.Capacity(), 2000);
  EXPECT_EQ(list.Item(1001).Tag, 1001);
  // Items are numbered from 1, so deleting item 1 moves tag 2 into first place.
  list.Delete(1);
  EXPECT_EQ(list.Item(1).Tag, 2);
  EXPECT_EQ(list.Count(), 1000);
  list.Delete(0);  // out of range: ignored
  list.Delete(5000);
  EXPECT_EQ(list.Count(), 1000);
}

TEST(LandMarkStorage, FailedGrowthLeavesTheListAlone) {
  TLandMarkList list;
  TLandMark lm;
  for (int i = 0; i < 1000; ++i) list.Append(lm);
  // With the limit at the current 1000, the 1001st append would need 2000 slots and throws
  // instead.
  list.SetCapacityLimit(1000);
  EXPECT_THROW(list.Append(lm), std::bad_alloc);
  TLandMarkList big;
  for (int i = 0; i < 1500; ++i) big.Append(lm);
  // Taking 1500 items would also need 2000 slots; the checks below show that neither failed growth
  // changed the count or the capacity.
  EXPECT_THROW(list.AssignFrom(big), std::bad_alloc);
  EXPECT_EQ(list.Count(), 1000);
  EXPECT_EQ(list.Capacity(), 1000);
}

TEST(LandMarks, ElementNames) {
  const struct {
    const char* name;
    TLandMarkElement kind;
  } rows[] = {{"cross", lmCross},
              {"SQUARE", lmSquare},
              {"Triangle", lmTriangle},
              {"circle", lmCircle},
              {"ArrowFrom", lmArrowFrom},
              {"ARROWTO", lmArrowTo},
              {"crossbox", lmCrossBox},
              {"spade", lmSpade},
              {"Plus", lmCross},
              {"User-Defined", lmCross},
              {"", lmCross},
              {" cross", lmCross},
              {"arrowtox", lmCross}};
  // Names match without regard to case but only as whole words, so "Plus", "User-Defined", the
  // empty name, a leading space and extra trailing letters all fall back to lmCross.
  for (const auto& r : rows) EXPECT_EQ(LandMarkElementFromName(r.name), r.kind) << r.name;
  EXPECT_EQ(LandMarkElementName(lmSpade), "Spade");
  // An element value outside the enumeration is named "Cross".
  EXPECT_EQ(LandMarkElementName(static_cast<TLandMarkElement>(200)), "Cross");
}

}  // namespace
}  // namespace orv
