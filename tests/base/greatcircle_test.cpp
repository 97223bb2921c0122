// SphereGreatCircleDist against GeographicLib's geodesic on a sphere (flattening 0).
#include <base/numbers.h>

#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <limits>

namespace orv {
namespace {

TEST(GreatCircleTest, AgreesWithGeographicLibOnTheSphere) {
  const double r = 6371008.8;
  const GeographicLib::Geodesic sphere(r, 0);
  struct Row {
    double lat1, lon1, lat2, lon2;
  };
  const Row rows[] = {
      {48.2, 16.37, 48.2, 16.37},        // coincident
      {48.2, 16.37, 48.2000001, 16.37},  // 1 cm apart
      {0, 0, 0, 180},                    // antipodal on the equator
      {30, 40, -30, -140},               // antipodal
      {90, 0, -90, 0},                   // pole to pole
      {89.9, 0, 89.9, 180},              // across the pole
      {10, 179.5, -10, -179.5},          // across the date line
      {51.5, -0.12, 40.7, -74.0},        // London - New York
      {-33.9, 151.2, 35.7, 139.7},       // Sydney - Tokyo
      {0, 0, 0, 540},                    // longitudes beyond ±180
  };
  for (const Row& w : rows) {
    double s12;
    sphere.Inverse(w.lat1, w.lon1, w.lat2, w.lon2, s12);
    const double ours = SphereGreatCircleDist(r, w.lat1, w.lon1, w.lat2, w.lon2);
    EXPECT_NEAR(ours, s12, 1e-6 + 1e-12 * s12)
        << w.lat1 << "," << w.lon1 << " -> " << w.lat2 << "," << w.lon2;
  }
  EXPECT_DOUBLE_EQ(SphereGreatCircleDist(1, 0, 0, 0, 90), std::acos(-1.0) / 2);
  EXPECT_TRUE(std::isnan(SphereGreatCircleDist(1, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0)));
}

}  // namespace
}  // namespace orv
