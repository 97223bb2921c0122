// Tests of calibration point editing: adding, removing, restoring, clearing, model checks and messages.
#include "calibtestutil.h"

#include <base/errors.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orv {
namespace {

using namespace calibtest;

const std::string kAdd =
    "Component \"GeoMap1\": current calibration model does not support this version of AddCalibPoint";
const std::string kRemove =
    "Component \"GeoMap1\": current calibration model does not support this version of RemoveCalibPoint";
const std::string kZone = "Component \"GeoMap1\": UTM zone parameter changed";

// ClearCalibData empties both point lists, sets the UTM zone to -1, north and WGS84, yet keeps the
// caption set before it; the graticule matrix is left at one row of five columns.
TEST(Editing, ClearedRecordState) {
  TCalibrationEngine e;
  e.SetCaption("Alps");
  e.ClearCalibData();
  const TCalibData& d = e.CalibData();
  EXPECT_EQ(d.NumCalLines, 0);
  EXPECT_EQ(d.NumCalQuads, 0);
  EXPECT_EQ(d.UTMZone, -1);
  EXPECT_FALSE(d.UTMSouth);
  EXPECT_EQ(d.Ellipsoid, gelWGS84);
  EXPECT_EQ(d.Caption, "Alps");
  EXPECT_EQ(e.GratMat().NrOfColumns(), 5);
  EXPECT_EQ(e.GratMat().NrOfRows(), 1);
  // The record copies whole, entries beyond the counts included.
  TCalibData a;
  // Indices 199, 24 and 9 are the last slots of the fixed arrays, matching the capacities of 200
  // quads, 25 lines and 10 points per line checked in LineValuesCompareExactlyAndCapacitiesHold.
  a.CalQuads[199].MapX = 17;
  a.CalLines[24].CalPoints[9].y = 5;
  const TCalibData b = a;
  EXPECT_EQ(b.CalQuads[199].MapX, 17);
  EXPECT_EQ(b.CalLines[24].CalPoints[9].y, 5);
}

TEST(Editing, ModelChecksRaiseWrittenMessages) {
  struct Row {
    TCalibModel model;
    int form;  // 0 line form, 1 geographic form, 2 UTM form, 3 line removal
    bool raises;
  };
  // Each row pairs a model with one call form; the four rows that do not raise are the only model
  // and form pairs expected to accept the call.
  const Row rows[] = {
      {cmParabolicIp, 1, true},
      {cmParabolicIp, 2, true},
      {cmUndefined, 0, true},
      {cmEquiRect, 0, true},
      {cmUTM, 1, true},
      {cmUndefined, 1, true},
      {cmEquiRect, 2, true},
      {cmBiquadraticPn, 3, true},
      {cmUndefined, 3, true},
      {cmParabolicIp, 0, false},
      {cmConicConformal, 1, false},
      {cmMillerCylindrical, 1, false},
      {cmParabolicIp, 3, false},
  };
  for (const Row& r : rows) {
    TCalibrationEngine e = WithQuads(r.model, {});
    // Zone 32 with the default north hemisphere matches the UTM-form call below, so when that call
    // raises, the message comes from the model check, not from the zone check.
    e.SetUTMZone(32);
    const TCalibData before = e.CalibData();
    const std::string msg = MessageOf([&] {
      switch (r.form) {
        case 0:
          e.AddCalibPoint(gtlMeridian, 10.0, 1, 2, W, H);
          break;
        case 1:
          e.AddCalibPoint(48.0, 11.0, 1, 2, W, H);
          break;
        case 2:
          e.AddCalibPoint(5e6, 5e5, 32, hemiNorth, 1, 2, W, H);
          break;
        default:
          e.RemoveCalibPoint(gtlMeridian, 10.0, 1, 2, W, H);
          break;
      }
    });
    if (r.raises) {
      EXPECT_EQ(msg, r.form == 3 ? kRemove : kAdd) << r.model << " form " << r.form;
      // `before` is taken after SetUTMZone, so the whole record, zone included, must be equal
      // after a refused call.
      EXPECT_EQ(e.CalibData(), before);  // a raise changes nothing
    } else {
      EXPECT_EQ(msg, "") << r.model << " form " << r.form;
    }
  }
}

// Line values compare exactly, so 10.0000001 opens a second meridian, and a parallel at 10.0 is a
// third line distinct from the meridian at 10.0.
TEST(Editing, LineValuesCompareExactlyAndCapacitiesHold) {
  TCalibrationEngine e = WithQuads(cmParabolicIp, {});
  EXPECT_TRUE(e.AddCalibPoint(gtlMeridian, 10.0, 1, 1, W, H));
  EXPECT_TRUE(e.AddCalibPoint(gtlMeridian, 10.0000001, 2, 2, W, H));
  EXPECT_TRUE(e.AddCalibPoint(gtlParallel, 10.0, 3, 3, W, H));
  EXPECT_EQ(e.CalibData().NumCalLines, 3);
  // k runs from 1 to 9, adding nine points to the first meridian, which already holds one, so it
  // reaches the limit of 10.
  for (int k = 1; k < 10; ++k) EXPECT_TRUE(e.AddCalibPoint(gtlMeridian, 10.0, k, 10 * k, W, H));
  EXPECT_FALSE(e.AddCalibPoint(gtlMeridian, 10.0, 11, 110, W, H));  // the 11th point
  EXPECT_EQ(e.CalibData().CalLines[0].NumPoints, 10);
  // Twenty-two parallels, k from 3 to 24, join the three existing lines to make 25, the limit.
  for (int k = 3; k < 25; ++k) EXPECT_TRUE(e.AddCalibPoint(gtlParallel, 20.0 + k, 0, k, W, H));
  EXPECT_EQ(e.CalibData().NumCalLines, 25);
  // A full list answers false rather than raising.
  EXPECT_FALSE(e.AddCalibPoint(gtlParallel, 99.0, 0, 0, W, H));  // the 26th line
  EXPECT_EQ(e.CalibData().NumCalLines, 25);
  EXPECT_FALSE(e.AddCalibPoint(gtlParallel, std::nan(""), 0, 0, W, H));

  TCalibrationEngine q = WithQuads(cmEquiRect, {});
  // y = i * 3 % 800 keeps every point inside the 800-pixel height.
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(q.AddCalibPoint(40.0 + i * 0.01, 10.0 + (i % 7), i, i * 3 % 800, W, H));
  EXPECT_FALSE(q.AddCalibPoint(50.0, 10.0, 5, 5, W, H));  // the 201st
  EXPECT_EQ(q.CalibData().NumCalQuads, 200);
  EXPECT_FALSE(q.AddCalibPoint(std::nan(""), 10.0, 5, 5, W, H));
}

TEST(Editing, RemoveNearestAndRestore) {
  TCalibrationEngine e = WithQuads(cmEquiRect, {{48, 10, 10, 10}, {47, 11, 20, 20}, {46, 10, 500, 700}});
  // (15,15) lies at squared distance 50 from both (10,10) and (20,20), so the tie is what picks
  // the first point.
  EXPECT_TRUE(e.RemoveCalibPoint(15, 15, W, H));  // equal distances: the first point goes
  EXPECT_EQ(e.CalibData().NumCalQuads, 2);
  EXPECT_EQ(e.CalibData().CalQuads[0], (TCalQuad{46, 10, 500, 700}));  // the last filled the hole
  // Restoring works once: after RestoreLastDeletedCalPoint the flag is cleared.
  EXPECT_TRUE(e.RestoreBiQuadOK());
  e.RestoreLastDeletedCalPoint(W, H);
  EXPECT_FALSE(e.RestoreBiQuadOK());
  EXPECT_EQ(e.CalibData().NumCalQuads, 3);
  EXPECT_EQ(e.CalibData().CalQuads[2], (TCalQuad{48, 10, 10, 10}));  // back as the last point

  // Extreme coordinates: squared distances beyond 64-bit integers must still compare.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  TCalibrationEngine x = WithQuads(cmEquiRect, {{48, 10, kMin, kMin}, {47, 11, kMax, kMax}});
  // To the kMin point each difference is near 2^32, so the squared sum is near 2^65; to the kMax
  // point the distance is 5, and BiQuadOops shows that point was the one removed.
  EXPECT_TRUE(x.RemoveCalibPoint(kMax - 5, kMax, W, H));
  EXPECT_EQ(x.BiQuadOops().MapX, kMax);

  TCalibrationEngine u;
  // With no model, the pixel form of removal answers false rather than raising.
  EXPECT_FALSE(u.RemoveCalibPoint(1, 1, W, H));  // cmUndefined
}

TEST(Editing, RemovingTheOnlyPointOfALineRemovesTheLine) {
  TCalibrationEngine e = WithQuads(cmParabolicIp, {});
  e.AddCalibPoint(gtlMeridian, 10.0, 100, 100, W, H);
  e.AddCalibPoint(gtlMeridian, 12.0, 900, 100, W, H);
  e.AddCalibPoint(gtlParallel, 48.0, 500, 50, W, H);
  EXPECT_TRUE(e.RemoveCalibPoint(gtlMeridian, 10.0, 100, 100, W, H));
  ASSERT_EQ(e.CalibData().NumCalLines, 2);
  EXPECT_EQ(e.CalibData().CalLines[0].LineType, gtlParallel);  // the former last line took its index
  // The meridian at 10 is gone, so a second removal finds nothing.
  EXPECT_FALSE(e.RemoveCalibPoint(gtlMeridian, 10.0, 100, 100, W, H));
  EXPECT_FALSE(e.RestoreParaIpOK());  // this form records nothing

  // (890,90) is at squared distance 200 from (900,100) and 152100 from the parallel point
  // (500,50).
  EXPECT_TRUE(e.RemoveCalibPoint(890, 90, W, H));  // nearest: the meridian 12 point
  EXPECT_TRUE(e.RestoreParaIpOK());
  EXPECT_EQ(e.ParaIpOops().LineValue, 12.0);
  EXPECT_EQ(e.CalibData().NumCalLines, 1);
  // The restored line goes back as the last line, index 1.
  e.RestoreLastDeletedCalPoint(W, H);
  EXPECT_EQ(e.CalibData().NumCalLines, 2);
  EXPECT_EQ(e.CalibData().CalLines[1].CalPoints[0], (TPoint{900, 100}));
}

TEST(Editing, UTMZoneRules) {
  TCalibrationEngine e = WithQuads(cmUTM, {});
  // Clearing sets the zone to -1, so every zone below, even the valid 32, differs from it and
  // raises.
  e.ClearCalibData();
  for (int zone : {-1, 0, 32, 61})
    EXPECT_EQ(MessageOf([&] { e.AddCalibPoint(5e6, 5e5, zone, hemiNorth, 0, 0, W, H); }), kZone) << zone;
  // Zones 0 and 61 are not taken; the zone stays at -1.
  e.SetUTMZone(0);
  e.SetUTMZone(61);
  EXPECT_EQ(e.UTMZone(), -1);
  e.SetUTMZone(33);
  EXPECT_EQ(e.GetUTMZone(), 33);
  // The zone matches, but south differs from the engine's north hemisphere.
  EXPECT_EQ(MessageOf([&] { e.AddCalibPoint(5e6, 5e5, 33, hemiSouth, 0, 0, W, H); }), kZone);
  EXPECT_TRUE(e.AddCalibPoint(5e6, 5e5, 33, hemiNorth, 0, 0, W, H));
  e.SetUTMHemisphere(hemiSouth);
  EXPECT_EQ(e.GetUTMHemisphere(), hemiSouth);
  // Once the hemisphere is set to south, a south point is accepted.
  EXPECT_TRUE(e.AddCalibPoint(5.1e6, 5.1e5, 33, hemiSouth, 1000, 0, W, H));
  // A UTM point comes back through the UTM form.
  EXPECT_TRUE(e.RemoveCalibPoint(999, 0, W, H));
  e.RestoreLastDeletedCalPoint(W, H);
  EXPECT_EQ(e.CalibData().NumCalQuads, 2);
  // Northing and easting sit in the two coordinate fields as given.
  EXPECT_EQ(e.CalibData().CalQuads[1], (TCalQuad{5.1e6, 5.1e5, 1000, 0}));
}

TEST(Editing, ClearAndModelChangeKeepReferenceData) {
  TCalibrationEngine e = WithQuads(cmEquiRect, {{50, 10, 0, 0}, {50, 11, 100, 0}, {49, 10, 0, 100}});
  e.SetCalibModel(cmBiquadraticPn, W, H);  // the points stay and the new model is fitted
  EXPECT_EQ(e.CalibData().NumCalQuads, 3);
  // The three points fix the fit exactly, so the biquadratic model reproduces them to 1e-9.
  EXPECT_NEAR(LatAt(e, 0, 100), 49.0, 1e-9);
  EXPECT_NEAR(LongAt(e, 100, 0), 11.0, 1e-9);
  e.SetMapFName("a.jpg");
  // Clear also drops the model and the map file name.
  e.Clear();
  EXPECT_EQ(e.CalibModel(), cmUndefined);
  EXPECT_EQ(e.CalibData().MapFName, "");
  EXPECT_EQ(e.CalibData().NumCalQuads, 0);
  e.SetCalibModel(static_cast<TCalibModel>(200), W, H);  // never an out-of-range ordinal
  EXPECT_EQ(e.CalibModel(), cmUndefined);
}

TEST(Editing, ScalePixelPositionsRoundsHalvesToEven) {
  TCalibrationEngine e = WithQuads(cmEquiRect, {{48, 10, 1001, 3}, {47, 11, 5, 7}});
  e.ScalePixelPositions(0.5);
  EXPECT_EQ(e.CalibData().CalQuads[0].MapX, 500);  // 500.5 → 500
  EXPECT_EQ(e.CalibData().CalQuads[0].MapY, 2);    // 1.5 → 2
  EXPECT_EQ(e.CalibData().CalQuads[1].MapX, 2);    // 2.5 → 2
  // 7 × 0.5 gave 3.5, which rounded to 4 in the first scaling; the NaN factor leaves it at 4.
  e.ScalePixelPositions(std::nan(""));
  EXPECT_EQ(e.CalibData().CalQuads[1].MapY, 4);  // 3.5 → 4, unchanged by NaN
  e.ScalePixelPositions(1e12);                   // saturates instead of overflowing
  EXPECT_EQ(e.CalibData().CalQuads[0].MapX, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace orv
