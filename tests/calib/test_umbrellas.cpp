// The umbrella header of every non-GUI module in one translation unit: together they compile and
// give a user the whole of each module's public API.
#include <base/base.h>
#include <geobasics/geobasics.h>
#include <geodb/geodb.h>
#include <geomap/calib/calibration.h>
#include <platform/core/core.h>

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(Umbrellas, EachModuleIsReachable) {
  // platform/core
  TMemoryStream s;
  WriteLnStream(s, "x");  // base: the stream line writer
  EXPECT_GT(s.Size(), 0);
  // base
  EXPECT_EQ(NRound(2.5), 2);
  // geobasics
  EXPECT_EQ(GeoEllipsoidId[gelWGS84], "gelWGS84");
  // geodb: a closed database holds nothing
  TGeoDB db(nullptr);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(db.NumEntries(), 0);
  // geomap/calib: records, engine and file helpers through the one header
  TCalibrationEngine e;
  EXPECT_EQ(e.CalibModel(), cmUndefined);
  EXPECT_EQ(ResolveMapFileName("maps/a.xml", "/abs/a.jpg"), "/abs/a.jpg");
}

}  // namespace
}  // namespace orv
