// Tests of the datum table and the Helmert datum shift, with PROJ as the independent oracle.
#include <geobasics/datums.h>
#include <geobasics/geocentric.h>

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

namespace orv {
namespace {

const TDatumData& Datum(int n) { return DatumTable[static_cast<std::size_t>(n - 1)]; }

// Rows as published in the datum-shift tables (NGA TR8350.2, EPSG, ISO/IEC 18026).
struct RowCase {
  int no;
  const char* name;
  const char* region;
  TGeoEllipsoid ell;
  double p[7];  // dX, dY, dZ, s, rX, rY, rZ
};

const RowCase kRows[] = {
    {1, "ACCRA", "Ghana", gelWarOffice, {-199, 32, 322, 0, 0, 0, 0}},
    {13, "RD, AMERSFOORT", "Netherlands", gelBess41, {565, 49.9, 465.8, 4.08, -0.409, 0.36, -1.869}},
    {23, "ARC 1950", "Zimbabwe", gelClrk80, {-111.16, -186.64, -301.34, 1.776, -4.023, -2.838, 4.899}},
    {31,
     "AUSTRALIAN GEODETIC 1984",
     "Australia",
     gelAuNat65,
     {-116, -50.47, 141.69, 0.0983, 0.23, 0.39, 0.344}},
    {44, "S-JTSK", "Czech Republic", gelBess41, {570.8, 85.7, 462.8, 3.56, 4.998, 1.587, 5.261}},
    {269, "WORLD GEODETIC SYSTEM 1984", "World", gelWGS84, {0, 0, 0, 0, 0, 0, 0}},
    {271, "ZANDERIJ", "Suriname", gelInt24, {-265, 120, -358, 0, 0, 0, 0}},
};

TEST(DatumTable, KnownRowsAndShape) {
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.no);
    const TDatumData& d = Datum(r.no);
    EXPECT_EQ(d.Name, r.name);
    EXPECT_EQ(d.Region, r.region);
    EXPECT_EQ(d.Ellipsoid, r.ell);
    const double got[7] = {d.dX, d.dY, d.dZ, d.s, d.rX, d.rY, d.rZ};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], r.p[i]) << "parameter " << i;
  }
  int rotated = 0;
  for (const TDatumData& d : DatumTable) {
    EXPECT_FALSE(d.Name.empty());
    EXPECT_LE(d.Name.size(), 33u);
    EXPECT_LE(d.Region.size(), 35u);
    EXPECT_LT(static_cast<int>(d.Ellipsoid), GeoEllipsoidCount);
    for (double v : {d.dX, d.dY, d.dZ, d.s, d.rX, d.rY, d.rZ}) EXPECT_TRUE(std::isfinite(v));
    if (d.s != 0 || d.rX != 0 || d.rY != 0 || d.rZ != 0) ++rotated;
  }
  // The source data (tools/gen/data/datums.csv) has 58 rows with a scale change or rotations;
  // geobasics.TablesMatchTheirSources checks every figure of the table against it.
  EXPECT_EQ(rotated, 58);
  EXPECT_EQ(Datum(DatumWGS84).Name, "WORLD GEODETIC SYSTEM 1984");
}

// Status codes: checks in order, each later failure replacing the earlier code.
struct StatusCase {
  int src, dst;
  double lat, lon;
  int status;
  bool converted;  // outputs written
};

TEST(Helmert, StatusCodesAndUntouchedOutputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StatusCase cases[] = {
      {269, 269, 10, 20, 0, true},
      {1, 271, -90, -180, 0, true},
      {1, 271, 90, 180, 0, true},
      {0, 269, 10, 20, -1, false},
      {272, 269, 10, 20, -1, false},
      {-5, 269, 10, 20, -1, false},
      {269, 272, 10, 20, -2, false},
      {269, 0, 10, 20, -2, false},
      {0, 272, 10, 20, -2, false},
      {269, 269, 91, 20, -3, true},
      {269, 269, -90.5, 0, -3, true},
      {269, 269, nan, 0, -3, true},
      {269, 269, 91, 181, -4, true},
      {269, 269, 0, -180.01, -4, true},
      {269, 269, 0, nan, -4, true},
      {0, 1, 91, 0, -3, false},
      {0, 272, 91, 181, -4, false},
      {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, 0, -2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst << " at " << c.lat << ", " << c.lon);
    double lat = -7, lon = -7, h = -7;
    EXPECT_EQ(HelmertTransform(c.src, c.lat, c.lon, 100, c.dst, lat, lon, h), c.status);
    if (c.converted) {
      EXPECT_NE(h, -7);
    } else {
      EXPECT_EQ(lat, -7);
      EXPECT_EQ(lon, -7);
      EXPECT_EQ(h, -7);
    }
  }
}

TEST(Helmert, IdentityAndRoundTrips) {
  double lat, lon, h;
  ASSERT_EQ(HelmertTransform(269, 48.2082, 16.3738, 171, 269, lat, lon, h), 0);
  EXPECT_NEAR(lat, 48.2082, 1e-10);  // 1e-10 degrees is about 10 micrometres
  EXPECT_NEAR(lon, 16.3738, 1e-10);
  EXPECT_NEAR(h, 171, 1e-6);

  // There and back: pure shifts return the input up to rounding; rotated datums are off by a few
  // millimetres because the way back is the small-angle inverse. The expected distances are the
  // formula's own, computed exactly by tools/gen/gen_test_values.py from the datum table's
  // parameters (3 significant digits); rounding in doubles adds far less than a micrometre.
  struct Trip {
    int datum;
    double lat, lon, h;
    double err;  // metres
  };
  const Trip trips[] = {
      {1, 5.6, -0.2, 60, 0},          {271, 5.8, -55.2, 3, 0},         {13, 52.1, 5.4, 40, 0.00541},
      {44, 50.1, 14.4, 300, 0.00572}, {23, -17.8, 31.0, 1500, 0.0116},
  };
  for (const auto& t : trips) {
    SCOPED_TRACE(t.datum);
    double wlat, wlon, wh, blat, blon, bh;
    ASSERT_EQ(HelmertTransform(t.datum, t.lat, t.lon, t.h, 269, wlat, wlon, wh), 0);
    ASSERT_EQ(HelmertTransform(269, wlat, wlon, wh, t.datum, blat, blon, bh), 0);
    double X0, Y0, Z0, X1, Y1, Z1;
    const TGeoEllipsoid e = Datum(t.datum).Ellipsoid;
    GeoToCartesian(t.lat, t.lon, t.h, e, X0, Y0, Z0);
    GeoToCartesian(blat, blon, bh, e, X1, Y1, Z1);
    const double err = std::hypot(X1 - X0, Y1 - Y0, Z1 - Z0);
    EXPECT_NEAR(err, t.err, 0.01 * t.err + 1e-6);
  }
}

TEST(Helmert, BadNumbersNeverFault) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The status each input gives, and what the outputs must be: a latitude or longitude out of
  // range (infinite) is reported and still converted; a height that is not finite is no error
  // but reaches the outputs (NaN for NaN, never a plausible position); a huge finite height gives
  // a latitude within -90..90.
  enum Outputs { kLatLonNaN, kNotAllFinite, kLatInRange };
  const struct {
    double lat, lon, h;
    int status;
    Outputs outputs;
  } cases[] = {
      {inf, 0, 0, -3, kNotAllFinite},  {0, -inf, 0, -4, kNotAllFinite},  {0, 0, inf, 0, kNotAllFinite},
      {0, 0, nan, 0, kLatLonNaN},      {nan, 10, 0, -3, kLatLonNaN},     {10, nan, 0, -4, kLatLonNaN},
      {45, 45, 1e300, 0, kLatInRange}, {45, 45, -1e300, 0, kLatInRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon) + " " + std::to_string(c.h));
    double lat = 1, lon = 1, h = 1;  // plausible values the call must replace
    EXPECT_EQ(HelmertTransform(13, c.lat, c.lon, c.h, 44, lat, lon, h), c.status);
    switch (c.outputs) {
      case kLatLonNaN:
        EXPECT_TRUE(std::isnan(lat) && std::isnan(lon)) << lat << " " << lon;
        break;
      case kNotAllFinite:
        EXPECT_FALSE(std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h))
            << lat << " " << lon << " " << h;
        break;
      case kLatInRange:
        EXPECT_TRUE(lat >= -90 && lat <= 90) << lat;
        break;
    }
  }
}

// PROJ as the oracle: the pipeline PROJ builds for `+towgs84` (geocentric on the source
// ellipsoid, position-vector Helmert to WGS 84, inverse Helmert to the target, geographic on the
// target ellipsoid), here kept three-dimensional so that the heights are compared too.
class ProjHelmert : public testing::Test {
 protected:
  void SetUp() override { ctx_ = proj_context_create(); }
  void TearDown() override { proj_context_destroy(ctx_); }

  static std::string Params(const TDatumData& d) {
    std::ostringstream s;
    s.precision(17);
    s << " +x=" << d.dX << " +y=" << d.dY << " +z=" << d.dZ << " +rx=" << d.rX << " +ry=" << d.rY
      << " +rz=" << d.rZ << " +s=" << d.s << " +convention=position_vector";
    return s.str();
  }
  static std::string Ellps(const TDatumData& d) {
    std::ostringstream s;
    s.precision(17);
    s << " +a=" << GeoEllipsoidData[d.Ellipsoid][0] << " +b=" << GeoEllipsoidData[d.Ellipsoid][1];
    return s.str();
  }

  // The position shifted by PROJ from datum src to datum dst.
  PJ_COORD Shift(int src, int dst, double lat, double lon, double h) {
    const TDatumData& s = Datum(src);
    const TDatumData& t = Datum(dst);
    const std::string pipe =
        "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart" + Ellps(s) +
        " +step +proj=helmert" + Params(s) + " +step +inv +proj=helmert" + Params(t) +
        " +step +inv +proj=cart" + Ellps(t) + " +step +proj=unitconvert +xy_in=rad +xy_out=deg";
    std::unique_ptr<PJ, decltype(&proj_destroy)> pj(proj_create(ctx_, pipe.c_str()), &proj_destroy);
    EXPECT_NE(pj, nullptr) << pipe;
    if (!pj) return proj_coord(HUGE_VAL, HUGE_VAL, HUGE_VAL, 0);
    return proj_trans(pj.get(), PJ_FWD, proj_coord(lon, lat, h, 0));
  }

  PJ_CONTEXT* ctx_ = nullptr;
};

TEST_F(ProjHelmert, AgreesWithProj) {
  struct Case {
    int src, dst;
    double lat, lon, h;
    double tol;  // metres
  };
  const Case cases[] = {
      // Into WGS 84 the formulas are the same: agreement limited by the geocentric conversions.
      {1, 269, 5.6, -0.2, 60, 5e-6},
      {271, 269, 5.8, -55.2, 3, 5e-6},
      {183, 269, 51.5, -0.1, 45, 5e-6},
      {13, 269, 52.1, 5.4, 40, 5e-6},
      {44, 269, 50.1, 14.4, 300, 5e-6},
      {23, 269, -17.8, 31.0, 1500, 5e-6},
      {31, 269, -33.9, 151.2, 20, 5e-6},
      // Out of WGS 84 into a shift-only datum: the inverse is exact for a translation.
      {269, 1, 5.6, -0.2, 60, 1e-5},
      {269, 167, 39.0, -98.0, 400, 1e-5},
      // Into rotated datums the small-angle inverse differs from PROJ's by millimetres.
      {269, 13, 52.1, 5.4, 40, 1e-2},
      {1, 44, 50.1, 14.4, 300, 1e-2},
      {13, 44, 51.0, 10.0, 0, 1e-2},
      {23, 31, -25.0, 140.0, 100, 1e-2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
    double lat, lon, h;
    ASSERT_EQ(HelmertTransform(c.src, c.lat, c.lon, c.h, c.dst, lat, lon, h), 0);
    const PJ_COORD p = Shift(c.src, c.dst, c.lat, c.lon, c.h);
    // Compare as geocentric points on the target ellipsoid: a distance in metres.
    const TGeoEllipsoid e = Datum(c.dst).Ellipsoid;
    double X0, Y0, Z0, X1, Y1, Z1;
    GeoToCartesian(lat, lon, h, e, X0, Y0, Z0);
    GeoToCartesian(p.lpz.phi, p.lpz.lam, p.lpz.z, e, X1, Y1, Z1);
    EXPECT_LT(std::hypot(X1 - X0, Y1 - Y0, Z1 - Z0), c.tol);
    // And the shift itself is not negligible, so the comparison means something.
    double Xs, Ys, Zs;
    GeoToCartesian(c.lat, c.lon, c.h, e, Xs, Ys, Zs);
    EXPECT_GT(std::hypot(X1 - Xs, Y1 - Ys, Z1 - Zs), 1.0);
  }
}

}  // namespace
}  // namespace orv
