// Tests of the geodetic/geocentric conversions against GeographicLib and at their edges.
#include <geobasics/geocentric.h>

#include <gtest/gtest.h>
#include <GeographicLib/Geocentric.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace orv {
namespace {

constexpr double kA = 6378137.0;       // WGS 84 semi-major axis
constexpr double kB = 6356752.314245;  // WGS 84 semi-minor axis as stored
constexpr double kMetrePerDeg = kA * std::numbers::pi / 180.0;

// Written results of the conversions at their edges, one row per case: (lat, lon, h) <-> (X, Y, Z).
struct EdgeCase {
  const char* what;
  TGeoEllipsoid ell;
  double lat, lon, h;
  double X, Y, Z;
};

const EdgeCase kEdges[] = {
    {"origin of longitudes on the equator", gelWGS84, 0, 0, 0, kA, 0, 0},
    {"equator at 90 E", gelWGS84, 0, 90, 0, 0, kA, 0},
    {"equator at 90 W", gelWGS84, 0, -90, 0, 0, -kA, 0},
    {"north pole", gelWGS84, 90, 0, 0, 0, 0, kB},
    {"south pole 100 m below the surface", gelWGS84, -90, 0, -100, 0, 0, -kB + 100},
    {"north pole 1000 km up", gelWGS84, 90, 0, 1e6, 0, 0, kB + 1e6},
    {"sphere at 45 N", gelSphere, 45, 0, 0, 6370997 * std::numbers::sqrt2 / 2, 0,
     6370997 * std::numbers::sqrt2 / 2},
    {"sphere north pole", gelSphere, 90, 0, 10, 0, 0, 6370997 + 10},
    {"sphere south pole", gelPopVisSphere, -90, 0, 0, 0, 0, -6378137},
};

TEST(Geocentric, EdgeCasesBothWays) {
  for (const auto& c : kEdges) {
    SCOPED_TRACE(c.what);
    double X, Y, Z;
    GeoToCartesian(c.lat, c.lon, c.h, c.ell, X, Y, Z);
    EXPECT_NEAR(X, c.X, 1e-8);
    EXPECT_NEAR(Y, c.Y, 1e-8);
    EXPECT_NEAR(Z, c.Z, 1e-8);
    double lat, lon, h;
    CartesianToGeo(c.X, c.Y, c.Z, c.ell, lat, lon, h);
    EXPECT_NEAR(lat, c.lat, 1e-12);
    EXPECT_NEAR(lon, c.lon, 1e-12);
    EXPECT_NEAR(h, c.h, 1e-8);
  }
}

TEST(Geocentric, AntimeridianAndCentre) {
  double lat, lon, h;
  CartesianToGeo(-kA, 0, 0, gelWGS84, lat, lon, h);
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(std::fabs(lon), 180);
  EXPECT_NEAR(h, 0, 1e-9);
  // The centre: the nearest surface points are the poles; the north pole is the defined answer,
  // as GeographicLib gives.
  CartesianToGeo(0, 0, 0, gelWGS84, lat, lon, h);
  EXPECT_EQ(lat, 90);
  EXPECT_EQ(lon, 0);
  EXPECT_EQ(h, -kB);
  CartesianToGeo(0, 0, 0, gelSphere, lat, lon, h);
  EXPECT_EQ(lat, 90);
  EXPECT_EQ(h, -6370997);
  // Points just off the axis and inside the evolute stay in -90..90 and finite.
  const double inner[][3] = {{1e-30, 0, 6e6}, {1000, 0, 0}, {1000, 0, -1e-9}, {-1e-300, 5e-300, 1e-300}};
  for (const auto& q : inner) {
    CartesianToGeo(q[0], q[1], q[2], gelWGS84, lat, lon, h);
    EXPECT_TRUE(lat >= -90 && lat <= 90) << lat;
    EXPECT_TRUE(std::isfinite(lon) && std::isfinite(h));
  }
}

// Both conversions against GeographicLib's exact Geocentric over a grid that includes the poles
// and the equator, for ellipsoids of different shapes and a sphere.
TEST(Geocentric, AgreesWithGeographicLib) {
  const TGeoEllipsoid ellipsoids[] = {gelWGS84, gelBess41, gelClrk80, gelAiry30, gelKrass40, gelSphere};
  const double lats[] = {-90, -89.9999, -75, -45, -10.5, -1e-7, 0, 1e-7, 0.5, 30, 60, 89, 89.9999999, 90};
  const double lons[] = {-180, -135, -90, -33.3, 0, 0.001, 45, 90, 179.9, 180};
  const double heights[] = {-1000, 0, 0.001, 500, 9000};
  double worstFwd = 0, worstRev = 0;
  for (TGeoEllipsoid e : ellipsoids) {
    const double a = GeoEllipsoidData[e][0], b = GeoEllipsoidData[e][1];
    const GeographicLib::Geocentric peer(a, (a - b) / a);
    for (double lat : lats)
      for (double lon : lons)
        for (double h : heights) {
          double X, Y, Z, pX, pY, pZ;
          GeoToCartesian(lat, lon, h, e, X, Y, Z);
          peer.Forward(lat, lon, h, pX, pY, pZ);
          worstFwd = std::max(worstFwd, std::hypot(X - pX, Y - pY, Z - pZ));
          // Back from GeographicLib's point: the distance between the positions in metres.
          double rlat, rlon, rh;
          CartesianToGeo(pX, pY, pZ, e, rlat, rlon, rh);
          double dlon = std::remainder(rlon - lon, 360.0);
          if (std::fabs(lat) == 90) dlon = 0;  // any longitude names the pole
          const double err = std::hypot((rlat - lat) * kMetrePerDeg,
                                        dlon * kMetrePerDeg * std::cos(lat * std::numbers::pi / 180), rh - h);
          worstRev = std::max(worstRev, err);
          ASSERT_LT(err, 2e-6) << "ellipsoid " << int(e) << " at " << lat << ", " << lon << ", " << h;
        }
  }
  EXPECT_LT(worstFwd, 1e-8);
  RecordProperty("worst_forward_m", testing::PrintToString(worstFwd));
  RecordProperty("worst_reverse_m", testing::PrintToString(worstRev));
}

// Round trips near the surface come back to well below a millimetre; exact poles included.
TEST(Geocentric, RoundTripBelowAMillimetre) {
  for (double lat = -90; lat <= 90; lat += 2.5)
    for (double lon = -180; lon < 180; lon += 17)
      for (double h : {-400.0, 0.0, 4800.0}) {
        double X, Y, Z, rlat, rlon, rh;
        GeoToCartesian(lat, lon, h, gelInt24, X, Y, Z);
        CartesianToGeo(X, Y, Z, gelInt24, rlat, rlon, rh);
        EXPECT_NEAR(rlat, lat, 1e-9);
        if (std::fabs(lat) < 90) {
          EXPECT_NEAR(std::remainder(rlon - lon, 360.0), 0, 1e-9);
        }
        EXPECT_NEAR(rh, h, 1e-5);
      }
}

// NaN, infinities and huge values never fault: NaN propagates, the rest gives defined output.
TEST(Geocentric, BadInputNeverFaults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double big = 1e300;
  const double inputs[][3] = {{nan, 0, 0},  {0, nan, 0},  {0, 0, nan},     {inf, 0, 0},
                              {0, -inf, 0}, {0, 0, inf},  {inf, inf, inf}, {big, big, big},
                              {-big, 0, 0}, {0, 0, -big}, {1e-310, 0, 0},  {0, 0, 5e-324}};
  for (const auto& in : inputs) {
    SCOPED_TRACE(std::to_string(in[0]) + " " + std::to_string(in[1]) + " " + std::to_string(in[2]));
    double X = 1, Y = 1, Z = 1, lat = 1, lon = 1, h = 1;  // plausible values a call must replace
    EXPECT_NO_THROW(GeoToCartesian(in[0], in[1], in[2], gelWGS84, X, Y, Z));
    EXPECT_NO_THROW(CartesianToGeo(in[0], in[1], in[2], gelWGS84, lat, lon, h));
    const bool anyNaN = std::isnan(in[0]) || std::isnan(in[1]) || std::isnan(in[2]);
    const bool allFinite = std::isfinite(in[0]) && std::isfinite(in[1]) && std::isfinite(in[2]);
    // Forward: a NaN latitude or height reaches every coordinate, a NaN longitude X and Y (Z does
    // not depend on it); an infinite input leaves some coordinate infinite or NaN.
    if (std::isnan(in[0]) || std::isnan(in[2])) {
      EXPECT_TRUE(std::isnan(X) && std::isnan(Y) && std::isnan(Z)) << X << " " << Y << " " << Z;
    } else if (std::isnan(in[1])) {
      EXPECT_TRUE(std::isnan(X) && std::isnan(Y)) << X << " " << Y;
    } else if (!allFinite) {
      EXPECT_FALSE(std::isfinite(X) && std::isfinite(Y) && std::isfinite(Z)) << X << " " << Y << " " << Z;
    }
    // Reverse: NaN anywhere gives a NaN latitude and height, in X or Y a NaN longitude too;
    // finite input always gives a latitude within -90..90 and a longitude within -180..180.
    if (anyNaN) {
      EXPECT_TRUE(std::isnan(lat) && std::isnan(h)) << lat << " " << h;
      if (std::isnan(in[0]) || std::isnan(in[1])) {
        EXPECT_TRUE(std::isnan(lon)) << lon;
      }
    } else if (allFinite) {
      EXPECT_TRUE(lat >= -90 && lat <= 90) << lat;
      EXPECT_TRUE(lon >= -180 && lon <= 180) << lon;
      EXPECT_FALSE(std::isnan(h));
    }
  }
  double lat, lon, h;
  CartesianToGeo(-big, 0, 0, gelWGS84, lat, lon, h);
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(std::fabs(lon), 180);
  EXPECT_NEAR(h / big, 1, 1e-12);
  CartesianToGeo(0, 0, -big, gelWGS84, lat, lon, h);
  EXPECT_EQ(lat, -90);
  EXPECT_NEAR(h / big, 1, 1e-12);
  // A value outside the enumeration is refused instead of reading past the ellipsoid table.
  double X, Y, Z;
  EXPECT_THROW(GeoToCartesian(0, 0, 0, static_cast<TGeoEllipsoid>(200), X, Y, Z), EORVGeoBasicsError);
  EXPECT_THROW(CartesianToGeo(1, 2, 3, static_cast<TGeoEllipsoid>(61), lat, lon, h), EORVGeoBasicsError);
}

}  // namespace
}  // namespace orv
