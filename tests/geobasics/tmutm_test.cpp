// Tests of the TM, UTM and UPS conversions and of UTM zones, against GeographicLib as the oracle.
#include <gtest/gtest.h>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/PolarStereographic.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <geobasics/tmutm.h>

namespace orv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDeg = std::numbers::pi / 180.0;

double Flattening(TGeoEllipsoid e) {
  const double a = GeoEllipsoidData[e][0], b = GeoEllipsoidData[e][1];
  return (a - b) / a;
}

// Central meridian of a UTM zone in degrees (independent of the code under test).
double ZoneMeridian(int zone) { return 6.0 * zone - 183.0; }

// Latitudes of the oracle grid: every band, both band edges around the equator, the Norway and
// Svalbard bands, the UTM limits.
std::vector<double> GridLatitudes() {
  std::vector<double> lats;
  for (double lat = -80.0; lat < 84.0; lat += 2.9) lats.push_back(lat);
  for (double lat : {-1e-9, 0.0, 1e-9, 0.5, -0.5, 56.0, 58.5, 63.9, 72.0, 75.3, 79.9, 83.9})
    lats.push_back(lat);
  return lats;
}

// Longitudes: every zone at several offsets from its central meridian, plus the special zones.
std::vector<double> GridLongitudes() {
  std::vector<double> lons;
  for (int zone = 1; zone <= 60; ++zone)
    for (double d : {-3.0, -2.2, -0.7, 0.0, 1.3, 2.999}) lons.push_back(ZoneMeridian(zone) + d);
  for (double lon : {3.0, 4.5, 5.99, 9.0, 11.9, 20.9, 21.0, 32.9, 33.0, 41.9}) lons.push_back(lon);
  return lons;
}

// Tolerance (metres) of the eighth-order series against the exact projection at a longitude
// distance dl (degrees) from the central meridian.
double SeriesTolerance(double dl) { return std::fabs(dl) <= 3.0 ? 2.5e-5 : 1.2e-3; }

// ---------------------------------------------------------------------------------------------
// Zones and bands

TEST(UTMZone, EdgeCases) {
  struct Row {
    double lat, lon;
    int zone;
    char band;
  };
  const double justBelow180 = std::nextafter(180.0, 0.0);
  const Row rows[] = {
      {84.0, 0.0, 31, 'X'},
      {84.0001, 0.0, 0, ' '},
      {0.0, 180.0, 0, ' '},
      {0.0, -180.0, 1, 'N'},
      {60.0, 5.0, 32, 'V'},
      {60.0, 2.9, 31, 'V'},
      {78.0, 10.0, 33, 'X'},
      {78.0, 21.0, 35, 'X'},
      {78.0, 42.0, 38, 'X'},
      {78.0, 0.0, 31, 'X'},
      {78.0, 33.0, 37, 'X'},
      {78.0, -0.1, 30, 'X'},
      {64.0, 5.0, 31, 'W'},
      {55.9, 5.0, 31, 'U'},
      {60.0, 12.0, 33, 'V'},
      {-80.0, 0.0, 31, 'C'},
      {0.0, 0.0, 31, 'N'},
      {-0.5, 0.0, 31, 'M'},
      // South of the equator by less than latitude + 80 can show: still band M, as the
      // southern northing that LatLongToUTM gives such a point requires.
      {-1e-15, 10.0, 32, 'M'},
      {-1e-300, 0.0, 31, 'M'},
      {std::nextafter(0.0, -1.0), 0.0, 31, 'M'},
      {72.0, 0.0, 31, 'X'},
      {71.99, 0.0, 31, 'W'},
      {-80.0000001, 0.0, 0, ' '},
      {0.0, justBelow180, 60, 'N'},  // longitude + 180 rounds to 360 here
      // Bad input: no zone, no band, no fault.
      {kNaN, 0.0, 0, ' '},
      {0.0, kNaN, 0, ' '},
      {kNaN, kNaN, 0, ' '},
      {kInf, 0.0, 0, ' '},
      {0.0, -kInf, 0, ' '},
      {1e308, -1e308, 0, ' '},
      {-1e308, 1e308, 0, ' '},
      {0.0, 1e300, 0, ' '},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "lat " << r.lat << " lon " << r.lon);
    int zone = -1;
    char band = '?';
    GeoToUTMZone(r.lat, r.lon, zone, band);
    EXPECT_EQ(zone, r.zone);
    EXPECT_EQ(band, r.band);
    const std::string text = GeoToUTMZone(r.lat, r.lon);
    EXPECT_EQ(text, r.zone == 0 ? std::string() : std::to_string(r.zone) + r.band);
  }
  EXPECT_EQ(GeoToUTMZone(48.0, 11.0), "32U");
}

// Zone and band over the grid against GeographicLib's standard zone (Norway and Svalbard rules
// included) and the band letter of its MGRS reference.
TEST(UTMZone, GridAgainstGeographicLib) {
  for (double lat : GridLatitudes()) {
    for (double lon : GridLongitudes()) {
      if (lon >= 180.0 || lon < -180.0) continue;
      SCOPED_TRACE(testing::Message() << "lat " << lat << " lon " << lon);
      int zone = 0;
      char band = ' ';
      GeoToUTMZone(lat, lon, zone, band);
      EXPECT_EQ(zone, GeographicLib::UTMUPS::StandardZone(lat, lon));
      int z = 0;
      bool northp = false;
      double x = 0, y = 0;
      GeographicLib::UTMUPS::Forward(lat, lon, z, northp, x, y);
      std::string mgrs;
      GeographicLib::MGRS::Forward(z, northp, x, y, lat, 0, mgrs);
      EXPECT_EQ(band, mgrs.at(2));
    }
  }
}

TEST(UTMZone, CentralMeridian) {
  const struct {
    int zone;
    double deg;
  } rows[] = {{0, 0.0},       {61, 0.0},   {-3, 0.0}, {INT_MIN, 0.0},
              {INT_MAX, 0.0}, {1, -177.0}, {31, 3.0}, {60, 177.0}};
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(UTMCentralMeridian(r.zone), r.deg * kDeg) << r.zone;
}

// ---------------------------------------------------------------------------------------------
// Transverse Mercator and UTM against the exact projection

TEST(UTM, ForwardAndInverseAgainstExactTM) {
  const double a = GeoEllipsoidData[gelWGS84][0];
  const GeographicLib::TransverseMercatorExact exact(a, Flattening(gelWGS84), UTMScaleFactor);
  double worst3 = 0, worst6 = 0;
  for (double lat : GridLatitudes()) {
    for (double lon : GridLongitudes()) {
      if (lon >= 180.0 || lon < -180.0) continue;
      SCOPED_TRACE(testing::Message() << "lat " << lat << " lon " << lon);
      int zone = 0;
      double e = 0, n = 0;
      LatLongToUTM(lat, lon, gelWGS84, zone, e, n);
      ASSERT_GE(zone, 1);
      double x = 0, y = 0;
      exact.Forward(ZoneMeridian(zone), lat, lon, x, y);
      x += UTMFalseEasting;
      if (y < 0) y += UTMFalseNorthingSouth;
      const double dl = lon - ZoneMeridian(zone);
      const double err = std::hypot(e - x, n - y);
      EXPECT_LE(err, SeriesTolerance(dl)) << "zone " << zone;
      double& worst = std::fabs(dl) <= 3.0 ? worst3 : worst6;
      worst = std::max(worst, err);

      // Inverse of the exact grid point; the angular error is measured in metres on the ground.
      double lat2 = 0, lon2 = 0;
      UTMToLatLong(x, y, zone, lat < 0, gelWGS84, lat2, lon2);
      const double ground =
          std::hypot((lat2 - lat) * kDeg * a, (lon2 - lon) * kDeg * a * std::cos(lat * kDeg));
      EXPECT_LE(ground, SeriesTolerance(dl)) << "inverse, zone " << zone;
    }
  }
  RecordProperty("worst_within_3deg_m", std::to_string(worst3));
  RecordProperty("worst_within_6deg_m", std::to_string(worst6));
}

// Geographic -> UTM -> geographic returns the input near the central meridian, with the south
// flag chosen from the latitude.
TEST(UTM, RoundTrip) {
  for (double lat : GridLatitudes()) {
    for (double lon : GridLongitudes()) {
      if (lon >= 180.0 || lon < -180.0) continue;
      int zone = 0;
      double e = 0, n = 0, lat2 = 0, lon2 = 0;
      LatLongToUTM(lat, lon, gelWGS84, zone, e, n);
      UTMToLatLong(e, n, zone, lat < 0, gelWGS84, lat2, lon2);
      const double dl = lon - ZoneMeridian(zone);
      const double tol = std::fabs(dl) <= 3.0 ? 2e-10 : 2e-8;  // degrees
      EXPECT_NEAR(lat2, lat, tol) << lat << " " << lon;
      EXPECT_NEAR(lon2, lon, tol) << lat << " " << lon;
    }
  }
}

TEST(UTM, EquatorAndCentralMeridian) {
  int zone = 0;
  double e = 0, n = 0;
  LatLongToUTM(0.0, 3.0, gelWGS84, zone, e, n);
  EXPECT_EQ(zone, 31);
  EXPECT_EQ(e, 500000.0);
  EXPECT_EQ(n, 0.0);
  LatLongToUTM(-1e-6, 3.0, gelWGS84, zone, e, n);
  EXPECT_LT(n, 10000000.0);
  EXPECT_GT(n, 10000000.0 - 1.0);
  double lat = 0, lon = 0;
  UTMToLatLong(500000.0, 0.0, 31, false, gelWGS84, lat, lon);
  EXPECT_EQ(lat, 0.0);
  EXPECT_EQ(lon, 3.0);
  UTMToLatLong(500000.0, 10000000.0, 31, true, gelWGS84, lat, lon);
  EXPECT_EQ(lat, 0.0);
}

// A zone outside 1..60 stands for central meridian 0 in both directions, so a point outside the
// UTM area (zone 0) comes back from its grid coordinates.
TEST(UTM, ZoneOutsideOneToSixtyUsesMeridianZero) {
  const struct {
    double lat, lon;  // a point outside the UTM area
  } points[] = {{85.0, 2.0}, {-81.0, -1.5}, {84.5, 0.0}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.lat << " " << p.lon);
    int zone = -1;
    double e = 0, n = 0, lat = 0, lon = 0;
    LatLongToUTM(p.lat, p.lon, gelWGS84, zone, e, n);
    ASSERT_EQ(zone, 0);
    UTMToLatLong(e, n, zone, p.lat < 0, gelWGS84, lat, lon);
    EXPECT_NEAR(lat, p.lat, 1e-9);
    EXPECT_NEAR(lon, p.lon, 1e-9);
    // Every invalid zone is the same meridian 0 as zone 0.
    for (int bad : {61, -1, 1000}) {
      double lat2 = 0, lon2 = 0;
      UTMToLatLong(e, n, bad, p.lat < 0, gelWGS84, lat2, lon2);
      EXPECT_EQ(lat2, lat);
      EXPECT_EQ(lon2, lon);
    }
  }
}

// At the poles the TM series give x = 0 and y = the polar meridian arc, whatever the longitude
// difference (the terms in tan φ cancel against the powers of cos φ).
TEST(TransverseMercator, PolesMapToTheCentralMeridianEnd) {
  const double halfPi = std::numbers::pi / 2;
  for (double phi : {halfPi, -halfPi}) {
    for (double l : {0.0, 0.05, -1.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << phi << " " << l);
      double x = 1, y = 0;
      LatLongToTM(phi, l, 0.0, gelWGS84, x, y);
      EXPECT_NEAR(x, 0.0, 1e-6);
      EXPECT_NEAR(y, ArcLengthOfMeridian(phi, gelWGS84), 1e-6);
    }
  }
}

// The series error grows with the distance from the central meridian: the accuracy limits at
// 3° and 6° (low latitudes are the worst), against the exact projection with scale 1.
TEST(TransverseMercator, AccuracyLimitsAgainstExactTM) {
  const double a = GeoEllipsoidData[gelWGS84][0];
  const GeographicLib::TransverseMercatorExact exact(a, Flattening(gelWGS84), 1.0);
  const struct {
    double dl, tol;
  } rows[] = {{1.0, 3e-7}, {3.0, 2e-5}, {-3.0, 2e-5}, {4.5, 2.5e-4}, {6.0, 1e-3}, {-6.0, 1e-3}};
  for (const auto& r : rows) {
    for (double lat = -84.0; lat <= 84.0; lat += 1.5) {
      double x = 0, y = 0, gx = 0, gy = 0, phi = 0, lam = 0;
      LatLongToTM(lat * kDeg, (20.0 + r.dl) * kDeg, 20.0 * kDeg, gelWGS84, x, y);
      exact.Forward(20.0, lat, 20.0 + r.dl, gx, gy);
      EXPECT_LE(std::hypot(x - gx, y - gy), r.tol) << "dl " << r.dl << " lat " << lat;
      TMToLatLong(gx, gy, 20.0 * kDeg, gelWGS84, phi, lam);
      const double ground =
          std::hypot(phi - lat * kDeg, (lam / kDeg - 20.0 - r.dl) * kDeg * std::cos(lat * kDeg)) * a;
      EXPECT_LE(ground, r.tol) << "inverse, dl " << r.dl << " lat " << lat;
    }
  }
}

// Other ellipsoids, spheres included, against GeographicLib's Krüger series (accurate to a few
// nanometres this close to the central meridian), in the radian TM functions.
TEST(TransverseMercator, OtherEllipsoids) {
  for (TGeoEllipsoid ell :
       {gelClrk66, gelInt24, gelBess41, gelAiry30, gelSphere, gelPopVisSphere, gelEver56}) {
    SCOPED_TRACE(GeoEllipsoidId[ell]);
    const GeographicLib::TransverseMercator tm(GeoEllipsoidData[ell][0], Flattening(ell), 1.0);
    for (double lat : {-79.0, -45.0, -10.0, 0.0, 5.0, 33.3, 61.0, 83.0}) {
      for (double dl : {-3.0, -1.0, 0.0, 0.4, 2.5}) {
        const double lon0 = 12.0;
        double x = 0, y = 0, gx = 0, gy = 0;
        LatLongToTM(lat * kDeg, (lon0 + dl) * kDeg, lon0 * kDeg, ell, x, y);
        tm.Forward(lon0, lat, lon0 + dl, gx, gy);
        EXPECT_NEAR(x, gx, 2.5e-5) << lat << " " << dl;
        EXPECT_NEAR(y, gy, 2.5e-5) << lat << " " << dl;
        double phi = 0, lam = 0;
        TMToLatLong(gx, gy, lon0 * kDeg, ell, phi, lam);
        EXPECT_NEAR(phi / kDeg, lat, 3e-10) << lat << " " << dl;
        EXPECT_NEAR(lam / kDeg, lon0 + dl, 3e-10) << lat << " " << dl;
      }
    }
    // The meridian arc against GeographicLib's exact rectifying latitude.
    const GeographicLib::Ellipsoid el(GeoEllipsoidData[ell][0], Flattening(ell));
    for (double lat : {-90.0, -60.0, -1.0, 0.0, 30.0, 45.0, 89.0, 90.0})
      EXPECT_NEAR(ArcLengthOfMeridian(lat * kDeg, ell), el.MeridianDistance(lat), 2e-7) << lat;
  }
}

// The longitude difference is wrapped: 359° east of the central meridian is 1° west.
TEST(TransverseMercator, LongitudeDifferenceIsWrapped) {
  const double lat = 47.0 * kDeg;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  LatLongToTM(lat, (10.0 + 359.0) * kDeg, 10.0 * kDeg, gelWGS84, x1, y1);
  LatLongToTM(lat, 9.0 * kDeg, 10.0 * kDeg, gelWGS84, x2, y2);
  EXPECT_NEAR(x1, x2, 1e-6);
  EXPECT_NEAR(y1, y2, 1e-6);
  LatLongToTM(lat, -179.5 * kDeg, 179.5 * kDeg, gelWGS84, x1, y1);  // across the antimeridian
  LatLongToTM(lat, 1.0 * kDeg, 0.0, gelWGS84, x2, y2);
  EXPECT_NEAR(x1, x2, 1e-6);
  EXPECT_NEAR(y1, y2, 1e-6);
  // A point outside the UTM area is projected about meridian 0, also wrapped.
  int zone = -1;
  double e = 0, n = 0, e2 = 0, n2 = 0;
  LatLongToUTM(85.0, 361.0, gelWGS84, zone, e, n);
  EXPECT_EQ(zone, 0);
  LatLongToUTM(85.0, 1.0, gelWGS84, zone, e2, n2);
  EXPECT_NEAR(e, e2, 1e-6);
  EXPECT_NEAR(n, n2, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// UPS

TEST(UPS, AgainstGeographicLibPolarStereographic) {
  for (TGeoEllipsoid ell : {gelWGS84, gelInt24, gelClrk80}) {
    SCOPED_TRACE(GeoEllipsoidId[ell]);
    const double a = GeoEllipsoidData[ell][0];
    const GeographicLib::PolarStereographic ps(a, Flattening(ell), UPSScaleFactor);
    for (double alat = 79.0; alat <= 90.0; alat += 0.5) {
      for (double lon = -180.0; lon < 180.0; lon += 7.5) {
        for (bool north : {true, false}) {
          const double lat = north ? alat : -alat;
          SCOPED_TRACE(testing::Message() << "lat " << lat << " lon " << lon);
          double x = 0, y = 0, gx = 0, gy = 0;
          LatLongToUPS(lat, lon, ell, x, y);
          ps.Forward(north, lat, lon, gx, gy);
          gx += UPSFalseOrigin;
          gy += UPSFalseOrigin;
          EXPECT_NEAR(x, gx, 1e-8);
          EXPECT_NEAR(y, gy, 1e-8);
          double lat2 = 0, lon2 = 0;
          UPSToLatLong(gx, gy, !north, ell, lat2, lon2);
          const double rho = std::hypot(gx - UPSFalseOrigin, gy - UPSFalseOrigin);
          EXPECT_NEAR(lat2, lat, 1e-8 / (a * kDeg));
          if (alat < 90.0) {
            double dlon = std::remainder(lon2 - lon, 360.0);
            EXPECT_LE(std::fabs(dlon) * kDeg * rho, 1e-8);
          }
        }
      }
    }
  }
}

TEST(UPS, PolesAndSpecialLongitudes) {
  for (double lat : {90.0, -90.0}) {
    for (double lon : {0.0, 45.0, -180.0, 180.0}) {
      double x = 0, y = 0;
      LatLongToUPS(lat, lon, gelWGS84, x, y);
      EXPECT_EQ(x, 2000000.0);
      EXPECT_EQ(y, 2000000.0);
    }
  }
  double lat = 0, lon = 0;
  UPSToLatLong(2000000.0, 2000000.0, false, gelWGS84, lat, lon);
  EXPECT_EQ(lat, 90.0);
  UPSToLatLong(2000000.0, 2000000.0, true, gelWGS84, lat, lon);
  EXPECT_EQ(lat, -90.0);
  // Longitude ±180 gives x exactly on the false easting, ±90 y exactly on the false northing.
  double x = 0, y = 0;
  LatLongToUPS(85.0, 180.0, gelWGS84, x, y);
  EXPECT_EQ(x, 2000000.0);
  EXPECT_GT(y, 2000000.0);
  LatLongToUPS(85.0, 90.0, gelWGS84, x, y);
  EXPECT_EQ(y, 2000000.0);
  EXPECT_GT(x, 2000000.0);
  LatLongToUPS(-85.0, -90.0, gelWGS84, x, y);
  EXPECT_EQ(y, 2000000.0);
  EXPECT_LT(x, 2000000.0);
  // Longitudes beyond ±180 are brought back once.
  double x2 = 0, y2 = 0;
  LatLongToUPS(85.0, 370.0, gelWGS84, x, y);
  LatLongToUPS(85.0, 10.0, gelWGS84, x2, y2);
  EXPECT_NEAR(x, x2, 1e-8);
  EXPECT_NEAR(y, y2, 1e-8);
}

// ---------------------------------------------------------------------------------------------
// Bad input: every function returns (NaN or neutral results), none faults or raises.

TEST(GridBadInput, NonFiniteAndHugeValuesDoNotFault) {
  const double bad[] = {kNaN, kInf, -kInf, 1e308, -1e308, 1e30};
  // Each call with one bad argument, and what it gives back. NaN must come out as NaN (never a
  // plausible position); infinities as NaN or infinite. Huge finite grid coordinates lie far
  // outside any zone, where the documented results are meaningless: they only must not fault.
  struct Call {
    const char* name;
    std::function<void(double, double&, double&)> run;
  };
  const Call calls[] = {
      {"LatLongToUTM lat",
       [](double v, double& p, double& q) {
         int zone = -1;
         LatLongToUTM(v, 10.0, gelWGS84, zone, p, q);
         EXPECT_EQ(zone, 0);
       }},
      {"LatLongToUTM lon",
       [](double v, double& p, double& q) {
         int zone = -1;
         LatLongToUTM(10.0, v, gelWGS84, zone, p, q);
         EXPECT_EQ(zone, 0);
       }},
      {"UTMToLatLong easting",
       [](double v, double& p, double& q) { UTMToLatLong(v, 0.0, 31, false, gelWGS84, p, q); }},
      {"UTMToLatLong northing",
       [](double v, double& p, double& q) { UTMToLatLong(500000.0, v, 31, true, gelWGS84, p, q); }},
      {"LatLongToTM phi", [](double v, double& p, double& q) { LatLongToTM(v, 0.1, 0.0, gelWGS84, p, q); }},
      {"LatLongToTM lambda",
       [](double v, double& p, double& q) { LatLongToTM(0.1, v, 0.0, gelWGS84, p, q); }},
      {"LatLongToTM lambda0",
       [](double v, double& p, double& q) { LatLongToTM(0.1, 0.2, v, gelWGS84, p, q); }},
      {"TMToLatLong x", [](double v, double& p, double& q) { TMToLatLong(v, 0.0, 0.0, gelWGS84, p, q); }},
      {"TMToLatLong y", [](double v, double& p, double& q) { TMToLatLong(0.0, v, 0.0, gelWGS84, p, q); }},
      {"LatLongToUPS lat", [](double v, double& p, double& q) { LatLongToUPS(v, 0.0, gelWGS84, p, q); }},
      {"LatLongToUPS lon", [](double v, double& p, double& q) { LatLongToUPS(85.0, v, gelWGS84, p, q); }},
      {"UPSToLatLong x",
       [](double v, double& p, double& q) { UPSToLatLong(v, 2000000.0, false, gelWGS84, p, q); }},
      {"UPSToLatLong y",
       [](double v, double& p, double& q) { UPSToLatLong(2000000.0, v, true, gelWGS84, p, q); }},
      {"ArcLengthOfMeridian",
       [](double v, double& p, double& q) { p = q = ArcLengthOfMeridian(v, gelWGS84); }},
  };
  for (double v : bad) {
    for (const Call& c : calls) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(v));
      double p = 12.5, q = 12.5;  // a plausible value that a call must not leave in place
      c.run(v, p, q);
      if (std::isnan(v)) {
        EXPECT_TRUE(std::isnan(p) && std::isnan(q)) << p << " " << q;
      } else if (std::isinf(v)) {
        EXPECT_FALSE(std::isfinite(p) && std::isfinite(q)) << p << " " << q;
      }
    }
    EXPECT_EQ(GeoToUTMZone(v, 0.0), "");
  }
  // Arbitrary bit patterns (subnormals, NaN payloads, huge exponents): the zone and band always
  // stay in their domains, whatever reaches the integer conversions.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return std::bit_cast<double>(state);
  };
  const std::string bands = " CDEFGHJKLMNPQRSTUVWX";
  for (int i = 0; i < 20000; ++i) {
    const double lat = next(), lon = next();
    int zone = -1;
    char band = '?';
    GeoToUTMZone(lat, lon, zone, band);
    ASSERT_TRUE(zone >= 0 && zone <= 60) << lat << " " << lon;
    ASSERT_NE(bands.find(band), std::string::npos) << lat << " " << lon;
    ASSERT_EQ(zone == 0, band == ' ');
    double p = 0, q = 0;
    LatLongToUTM(lat, lon, gelWGS84, zone, p, q);
    UTMToLatLong(lat, lon, zone, (i & 1) != 0, gelWGS84, p, q);
    LatLongToUPS(lat, lon, gelWGS84, p, q);
    UPSToLatLong(lat, lon, (i & 1) != 0, gelWGS84, p, q);
  }
  // NaN stays NaN rather than turning into a plausible position.
  int zone = -1;
  double e = 0, n = 0;
  LatLongToUTM(kNaN, 10.0, gelWGS84, zone, e, n);
  EXPECT_TRUE(std::isnan(e) && std::isnan(n));
  double lat = 0, lon = 0;
  UPSToLatLong(kNaN, 0.0, false, gelWGS84, lat, lon);
  EXPECT_TRUE(std::isnan(lat));
  // A value outside the ellipsoid table is refused instead of read out of bounds.
  const auto badEll = static_cast<TGeoEllipsoid>(200);
  EXPECT_THROW(LatLongToUTM(10.0, 10.0, badEll, zone, e, n), EORVGeoBasicsError);
  EXPECT_THROW(UPSToLatLong(0.0, 0.0, false, badEll, lat, lon), EORVGeoBasicsError);
}

}  // namespace
}  // namespace orv
