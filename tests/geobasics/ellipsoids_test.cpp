// Tests of the ellipsoid tables, the parameter functions and the country table.
#include <gtest/gtest.h>

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Ellipsoid.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <geobasics/countries.h>
#include <geobasics/ellipsoids.h>

namespace orv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expects `fn` to raise EORVGeoBasicsError with exactly `message`.
template <typename Fn>
void ExpectGeoError(Fn fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no exception, expected \"" << message << "\"";
  } catch (const EORVGeoBasicsError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(EllipsoidTables, IdentifiersNamesAndAxes) {
  EXPECT_EQ(GeoEllipsoidId[gelWGS84], "gelWGS84");
  EXPECT_EQ(GeoEllipsoidName[gelWGS84], "WGS 1984");
  EXPECT_EQ(GeoEllipsoidId[gelNahrwan29], "gelNahrwan29");
  EXPECT_EQ(GeoEllipsoidName[gelNahrwan29], "Nahrwan 1929");
  EXPECT_EQ(static_cast<int>(gelNahrwan29), 60);
  EXPECT_EQ(sizeof(TGeoEllipsoid), 1u);
  std::set<std::string_view> ids(GeoEllipsoidId.begin(), GeoEllipsoidId.end());
  EXPECT_EQ(ids.size(), static_cast<size_t>(GeoEllipsoidCount));
  std::set<int> spheres;
  for (int i = 0; i < GeoEllipsoidCount; ++i) {
    const double a = GeoEllipsoidData[i][0], b = GeoEllipsoidData[i][1];
    EXPECT_TRUE(a > 6.37e6 && a < 6.38e6 && b > 6.35e6 && b <= a) << GeoEllipsoidId[i];
    if (a == b) spheres.insert(i);
  }
  EXPECT_EQ(spheres, (std::set<int>{gelSphere, gelAuthSph, gelInt24AuthSph, gelPopVisSphere}));
  // Rows that share figures with well-known definitions.
  EXPECT_EQ(GeoEllipsoidData[gelGRS80][1], 6356752.31414);
  EXPECT_EQ(GeoEllipsoidData[gelInt24][0], 6378388.0);
}

// Reciprocal flattening and squared eccentricity of the stored axes, against the exact values
// of the axes correctly rounded: a / (a − b) and (a² − b²) / a² in rational arithmetic, rounded
// once (tools/gen/gen_test_values.py computes them, independently of this code, and checks them
// here).
TEST(EllipsoidParameters, CorrectlyRoundedFromStoredAxes) {
  struct Row {
    TGeoEllipsoid ell;
    double rf, e2;
  };
  const Row rows[] = {
      {gelWGS84, 298.2572235604902, 0.0066943799901975545},
      {gelClrk66, 294.9786982138982, 0.006768657997291273},
      {gelBess41, 299.15281310607963, 0.006674372224984662},
      {gelInt24, 297.0000000284045, 0.006722670021691464},
      {gelEver30Ind, 300.8016994385016, 0.006637846642569746},
      {gelAiry30, 299.3249753150345, 0.006670539761597394},
      {gelKrass40, 298.30000037601377, 0.006693421614542903},
      {gelNahrwan29, 293.4663076555622, 0.006803481018844651},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(GeoEllipsoidId[r.ell]);
    const double a = GeoEllipsoidData[r.ell][0], b = GeoEllipsoidData[r.ell][1];
    EXPECT_EQ(RecipFlattening(r.ell), r.rf);
    EXPECT_EQ(RecipFlattening(a, b), r.rf);
    EXPECT_EQ(GeoEllEccSquared(r.ell), r.e2);
    EXPECT_EQ(GeoEllEccSquared(a, b), r.e2);
    EXPECT_EQ(GeoEllEccSquared(b, a), r.e2);  // the larger axis is always the major one
    // The plain 1 - b²/a² agrees to its cancellation error (a few ulps of 1).
    EXPECT_NEAR(GeoEllEccSquared(r.ell), 1.0 - b * b / (a * a), 2.3e-16);
    // Minor first: not reordered, negative.
    EXPECT_LT(RecipFlattening(b, a), 0.0);
  }
  for (TGeoEllipsoid s : {gelSphere, gelAuthSph, gelInt24AuthSph, gelPopVisSphere}) {
    EXPECT_EQ(RecipFlattening(s), 0.0) << GeoEllipsoidId[s];
    EXPECT_EQ(GeoEllEccSquared(s), 0.0) << GeoEllipsoidId[s];
  }
}

// The functions of a defining reciprocal flattening against GeographicLib's WGS 84 and
// International 1924 parameters.
TEST(EllipsoidParameters, FromFlatteningAgainstGeographicLib) {
  struct Row {
    double a, rf;
  };
  const Row rows[] = {
      {6378137.0, 298.257223563}, {6378388.0, 297.0}, {6378137.0, 298.257222101}, {6377397.155, 299.1528128}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rf);
    const GeographicLib::Ellipsoid ell(r.a, 1.0 / r.rf);
    const double e2 = ell.EccentricitySq();
    EXPECT_NEAR(GeoEllEccSquared(r.rf), e2, 2e-18);
    const double b = ell.PolarRadius();
    EXPECT_NEAR(EllipsoidMinAxFlat(r.a, r.rf), b, 2e-9);
    EXPECT_NEAR(EllipsoidMinAxEcc(r.a, e2), b, 2e-9);
    // Round trips through the three derived parameters.
    EXPECT_NEAR(RecipFlattening(r.a, EllipsoidMinAxFlat(r.a, r.rf)), r.rf, 1e-10);
    EXPECT_NEAR(RecipFlattening(GeoEllEccSquared(r.rf)), r.rf, 1e-10);
  }
  // Exactly rounded values of the WGS 84 definition: f (2 − f) and a (1 − f) with f = 1 / rf in
  // rational arithmetic (tools/gen/gen_test_values.py).
  EXPECT_EQ(GeoEllEccSquared(298.257223563), 0.0066943799901413165);
  EXPECT_EQ(EllipsoidMinAxFlat(6378137.0, 298.257223563), 6356752.314245179);
}

TEST(EllipsoidParameters, EdgeValuesAndErrors) {
  EXPECT_EQ(EllipsoidMinAxFlat(6378137.0, 0.0), 6378137.0);
  EXPECT_EQ(GeoEllEccSquared(0.0), 0.0);
  EXPECT_EQ(EllipsoidMinAxEcc(6378137.0, 0.0), 6378137.0);
  EXPECT_EQ(RecipFlattening(0.0), 0.0);
  EXPECT_EQ(RecipFlattening(1.0), 1.0);
  EXPECT_EQ(RecipFlattening(6378137.0, 6378137.0), 0.0);
  EXPECT_EQ(GeoEllEccSquared(6378137.0, 6378137.0), 0.0);

  ExpectGeoError([] { EllipsoidMinAxFlat(6378137.0, -1.0); }, "invalid reciprocal flattening");
  ExpectGeoError([] { EllipsoidMinAxFlat(6378137.0, kNaN); }, "invalid reciprocal flattening");
  ExpectGeoError([] { EllipsoidMinAxEcc(6378137.0, -0.1); }, "invalid eccentricity");
  ExpectGeoError([] { EllipsoidMinAxEcc(6378137.0, kNaN); }, "invalid eccentricity");
  ExpectGeoError([] { RecipFlattening(1.5); }, "invalid eccentricity");
  ExpectGeoError([] { RecipFlattening(-1e-300); }, "invalid eccentricity");
  ExpectGeoError([] { RecipFlattening(kNaN); }, "invalid eccentricity");
  ExpectGeoError([] { RecipFlattening(kInf); }, "invalid eccentricity");

  // A tiny eccentricity: 1/(1 - sqrt(1 - e2)) would divide by zero; the result stays finite.
  EXPECT_NEAR(RecipFlattening(1e-20), 2e20, 1e6);
  EXPECT_NEAR(RecipFlattening(1e-300), 2e300, 1e286);
  EXPECT_EQ(RecipFlattening(std::numeric_limits<double>::denorm_min()), std::numeric_limits<double>::max());

  // The unchecked functions pass NaN through and stay finite for huge axes.
  EXPECT_TRUE(std::isnan(GeoEllEccSquared(kNaN, 1.0)));
  EXPECT_TRUE(std::isnan(GeoEllEccSquared(1.0, kNaN)));
  EXPECT_TRUE(std::isnan(RecipFlattening(kNaN, 1.0)));
  EXPECT_NEAR(GeoEllEccSquared(1e300, 0.5e300), 0.75, 1e-15);
  EXPECT_NEAR(GeoEllEccSquared(1e300), 2e-300, 1e-310);
  EXPECT_EQ(EllipsoidMinAxFlat(1e308, 1e-10), -kInf);  // outside the domain, but no fault
  // Infinite figures take the limits of the defining formulas, not NaN: an infinite reciprocal
  // flattening is zero flattening (b = a), and an infinite major axis has b/a = 0.
  EXPECT_EQ(EllipsoidMinAxFlat(6378137.0, kInf), 6378137.0);
  EXPECT_EQ(GeoEllEccSquared(kInf), 0.0);
  EXPECT_EQ(RecipFlattening(kInf, 6356752.0), 1.0);
  EXPECT_EQ(GeoEllEccSquared(kInf, 6356752.0), 1.0);

  // An ellipsoid value outside the table is rejected rather than read out of bounds.
  ExpectGeoError([] { RecipFlattening(static_cast<TGeoEllipsoid>(61)); }, "invalid ellipsoid");
  ExpectGeoError([] { GeoEllEccSquared(static_cast<TGeoEllipsoid>(255)); }, "invalid ellipsoid");
}

TEST(CountryTable, ShapeOrderAndSampleRows) {
  ASSERT_EQ(CountryData.size(), 231u);
  EXPECT_EQ(CountryData.front().Name, "Afghanistan");
  EXPECT_EQ(CountryData.back().Name, "Zimbabwe");
  for (size_t i = 1; i < CountryData.size(); ++i)
    EXPECT_LT(CountryData[i - 1].Name, CountryData[i].Name) << i;
  for (const TCountryData& c : CountryData) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_LE(c.Name.size(), 40u);
    EXPECT_EQ(c.Fips10.size(), 2u);
    EXPECT_EQ(c.ISO3166_2.size(), 2u);
    EXPECT_EQ(c.ISO3166_3.size(), 3u);
    EXPECT_LE(c.Capital.size(), 19u);
    for (char ch : std::string(c.Fips10) + std::string(c.ISO3166_2) + std::string(c.ISO3166_3))
      EXPECT_TRUE(ch >= 'a' && ch <= 'z');
    EXPECT_TRUE(std::fabs(c.CLat) <= 90 && std::fabs(c.CapLat) <= 90);
    EXPECT_TRUE(std::fabs(c.CLong) <= 180 && std::fabs(c.CapLong) <= 180);
  }
  struct Row {
    const char *name, *fips, *iso2, *iso3;
    double clat, clong;
    const char* capital;
    double caplat, caplong;
    int capalt;
  };
  const Row rows[] = {
      {"Afghanistan", "af", "af", "afg", 33, 65, "Kabul", 34.5309, 69.1368, 1807},
      {"Algeria", "ag", "dz", "dza", 28, 3, "Algiers", 36.7658, 3.0319, 0},
      {"Antarctica", "ay", "aq", "ata", -90, 0, "", -90, 0, 0},
      {"Netherlands", "nl", "nl", "nld", 52.5, 5.75, "Amsterdam", 52.373, 4.8948, -1},
      {"Zimbabwe", "zi", "zw", "zwe", -20, 30, "Harare", -17.8292, 31.054, 1480},
  };
  for (const Row& r : rows) {
    const auto it = std::find_if(CountryData.begin(), CountryData.end(),
                                 [&](const TCountryData& c) { return c.Name == r.name; });
    ASSERT_NE(it, CountryData.end()) << r.name;
    EXPECT_EQ(it->Fips10, r.fips);
    EXPECT_EQ(it->ISO3166_2, r.iso2);
    EXPECT_EQ(it->ISO3166_3, r.iso3);
    EXPECT_EQ(it->CLat, r.clat);
    EXPECT_EQ(it->CLong, r.clong);
    EXPECT_EQ(it->Capital, r.capital);
    EXPECT_EQ(it->CapLat, r.caplat);
    EXPECT_EQ(it->CapLong, r.caplong);
    EXPECT_EQ(it->CapAlt, r.capalt);
  }
  // Names with a semicolon are single rows.
  EXPECT_TRUE(std::any_of(CountryData.begin(), CountryData.end(),
                          [](const TCountryData& c) { return c.Name == "Burma;Myanmar"; }));
}

}  // namespace
}  // namespace orv
