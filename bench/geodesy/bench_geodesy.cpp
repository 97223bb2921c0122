// Geodesy benchmarks: UTM, UPS, geocentric and Helmert conversions against GeographicLib and PROJ.
//
// Every benchmark converts one point per iteration, cycling through a fixed set of pseudo-random
// points spread over the whole area of the projection, so that branch prediction and caches see
// realistic input. The peers get the same points; PROJ gets one prepared operation per UTM zone
// and hemisphere and the zone chosen outside the timed loop (which favours PROJ slightly). At
// the end the program prints each peer's time divided by OrvGeo's (above 1: OrvGeo is faster);
// before any timing it checks that both sides give the same results on every point.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/PolarStereographic.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <geobasics/datums.h>
#include <geobasics/geocentric.h>
#include <geobasics/tmutm.h>

#include "compare.h"

namespace {

using namespace orv;

// The mask is kPoints - 1 = 4095, so the point index wraps without a division: i = 4097 gives 4097
// & 4095 = 1, the second point.
constexpr std::size_t kPoints = 4096;  // a power of two: the index wraps with a mask
// Degrees to radians: PROJ's operations take and return angles in radians, so every PROJ call
// multiplies by kDeg on the way in and divides by it on the way out.
constexpr double kDeg = std::numbers::pi / 180.0;

// One UTM test point: the geographic input plus OrvGeo's own zone, easting and northing for it.
// The inverse benchmarks start from these grid values, and the PROJ side uses the stored zone to
// pick its operation.
struct TUTMPoint {
  double lat, lon;
  int zone;
  bool south;
  double easting, northing;
};

// One UPS test point. x and y are OrvGeo's grid values, which include UPSFalseOrigin;
// GeographicLib's coordinates do not, so that side subtracts or adds it.
struct TUPSPoint {
  double lat, lon;
  bool south;
  double x, y;
};

// One geocentric test point. X, Y and Z come from GeographicLib's forward conversion when the
// points are built, and CheckGeoToCartesianGeographicLib compares OrvGeo against these stored
// values.
struct TGeocentricPoint {
  double lat, lon, h, X, Y, Z;
};

// A small deterministic generator (64-bit LCG): the same points in every run.
class TRandom {
 public:
  // Keeps the top 53 bits of the new state and divides by 2^53, giving a fraction in [0, 1) that
  // is scaled to [lo, hi).
  double Uniform(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }

 private:
  // Each point set makes its own TRandom, so every set draws from the same starting state on every
  // run.
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// Built once on first call. Latitudes stay within -80..84 and longitudes within -180..180. The
// zone comes from OrvGeo, so the inverse and PROJ benchmarks all use OrvGeo's choice; a zone
// disagreement with GeographicLib shows up only in CheckUTMForwardGeographicLib.
const std::vector<TUTMPoint>& UTMPoints() {
  static const std::vector<TUTMPoint> points = [] {
    std::vector<TUTMPoint> p(kPoints);
    TRandom rnd;
    for (TUTMPoint& q : p) {
      q.lat = rnd.Uniform(-80.0, 84.0);
      q.lon = rnd.Uniform(-180.0, 180.0);
      LatLongToUTM(q.lat, q.lon, gelWGS84, q.zone, q.easting, q.northing);
      q.south = q.lat < 0;
    }
    return p;
  }();
  return points;
}

const std::vector<TUPSPoint>& UPSPoints() {
  static const std::vector<TUPSPoint> points = [] {
    std::vector<TUPSPoint> p(kPoints);
    TRandom rnd;
    for (TUPSPoint& q : p) {
      // The hemisphere is drawn first, then a latitude in that cap: north 84..90, south -90..-80.
      // Each point therefore takes three draws.
      q.south = rnd.Uniform(0.0, 1.0) < 0.5;
      q.lat = q.south ? rnd.Uniform(-90.0, -80.0) : rnd.Uniform(84.0, 90.0);
      q.lon = rnd.Uniform(-180.0, 180.0);
      LatLongToUPS(q.lat, q.lon, gelWGS84, q.x, q.y);
    }
    return p;
  }();
  return points;
}

const std::vector<TGeocentricPoint>& GeocentricPoints() {
  static const std::vector<TGeocentricPoint> points = [] {
    std::vector<TGeocentricPoint> p(kPoints);
    TRandom rnd;
    for (TGeocentricPoint& q : p) {
      q.lat = rnd.Uniform(-90.0, 90.0);
      q.lon = rnd.Uniform(-180.0, 180.0);
      // Heights run from -500 m to 9000 m.
      q.h = rnd.Uniform(-500.0, 9000.0);
      GeographicLib::Geocentric::WGS84().Forward(q.lat, q.lon, q.h, q.X, q.Y, q.Z);
    }
    return p;
  }();
  return points;
}

// One PROJ operation per UTM zone and hemisphere (index 2 * (zone - 1) + south).
class TProjUTM {
 public:
  // Creates 120 operations, zones 1..60 with north then south for each. A null from proj_create is
  // kept in the vector and only caught by Valid.
  TProjUTM() : ctx_(proj_context_create()) {
    for (int zone = 1; zone <= 60; ++zone)
      for (int south = 0; south <= 1; ++south) {
        const std::string def =
            "+proj=utm +zone=" + std::to_string(zone) + (south ? " +south" : "") + " +ellps=WGS84";
        ops_.push_back(proj_create(ctx_, def.c_str()));
      }
  }
  ~TProjUTM() {
    // The operations are destroyed before the context they were created in.
    for (PJ* op : ops_) proj_destroy(op);
    proj_context_destroy(ctx_);
  }
  // Zone 31 south gives index 2 * 30 + 1 = 61. Zones outside 1..60 would index outside the 120
  // entries.
  PJ* Op(int zone, bool south) const { return ops_[2 * (zone - 1) + (south ? 1 : 0)]; }
  // All operations exist and the first points agree with OrvGeo to a metre, so that the peer
  // is known to compute the same thing (radians in, metres out).
  bool Valid() const {
    // Valid runs its whole test on every call. The benchmarks call it once before their timed
    // loop, and the PROJ checks call it before their loop.
    for (PJ* op : ops_)
      if (!op) return false;
    for (std::size_t i = 0; i < 16; ++i) {
      const TUTMPoint& p = UTMPoints()[i];
      const PJ_COORD c =
          proj_trans(Op(p.zone, p.south), PJ_FWD, proj_coord(p.lon * kDeg, p.lat * kDeg, 0, 0));
      // Written as !(distance < 1.0) so that a NaN result from PROJ also counts as invalid.
      if (!(std::hypot(c.xy.x - p.easting, c.xy.y - p.northing) < 1.0)) return false;
    }
    return true;
  }

 private:
  PJ_CONTEXT* ctx_;
  std::vector<PJ*> ops_;
};

// A single shared instance, created on first use and reused by both PROJ benchmarks and both PROJ
// checks.
const TProjUTM& ProjUTM() {
  static const TProjUTM proj;
  return proj;
}

// Runs `convert` on one point per iteration, cycling through `pts`.
template <typename Point, typename Convert>
void OverPoints(benchmark::State& state, const std::vector<Point>& pts, Convert convert) {
  // i grows without bound; only its low 12 bits select the point.
  std::size_t i = 0;
  for (auto _ : state) convert(pts[i++ & (kPoints - 1)]);
}

// Keeps the compiler from discarding the results.
template <typename... T>
void Keep(T&... results) {
  (benchmark::DoNotOptimize(results), ...);
}

// ---------------------------------------------------------------------------------------------
// UTM

void UTMForwardOrvGeo(benchmark::State& state) {
  // Each benchmark converts the point inside a lambda and passes every output to Keep, so the
  // conversion cannot be dropped as dead code.
  OverPoints(state, UTMPoints(), [](const TUTMPoint& p) {
    int zone;
    double e, n;
    LatLongToUTM(p.lat, p.lon, gelWGS84, zone, e, n);
    Keep(zone, e, n);
  });
}

void UTMForwardGeographicLib(benchmark::State& state) {
  OverPoints(state, UTMPoints(), [](const TUTMPoint& p) {
    int zone;
    bool northp;
    double e, n;
    GeographicLib::UTMUPS::Forward(p.lat, p.lon, zone, northp, e, n);
    Keep(zone, e, n);
  });
}

// The validity test and the skip happen before OverPoints, so the test itself is never timed.
void UTMForwardPROJ(benchmark::State& state) {
  const TProjUTM& proj = ProjUTM();
  if (!proj.Valid()) {
    state.SkipWithError("PROJ could not create the UTM operations");
    return;
  }
  OverPoints(state, UTMPoints(), [&proj](const TUTMPoint& p) {
    // PROJ takes longitude first, then latitude, both in radians.
    PJ_COORD c = proj_coord(p.lon * kDeg, p.lat * kDeg, 0, 0);
    // The operation for the zone is looked up here from the stored point rather than computed,
    // which is the advantage the file header gives PROJ.
    c = proj_trans(proj.Op(p.zone, p.south), PJ_FWD, c);
    Keep(c);
  });
}

void UTMInverseOrvGeo(benchmark::State& state) {
  OverPoints(state, UTMPoints(), [](const TUTMPoint& p) {
    double lat, lon;
    UTMToLatLong(p.easting, p.northing, p.zone, p.south, gelWGS84, lat, lon);
    Keep(lat, lon);
  });
}

void UTMInverseGeographicLib(benchmark::State& state) {
  OverPoints(state, UTMPoints(), [](const TUTMPoint& p) {
    double lat, lon;
    // GeographicLib takes a northern-hemisphere flag, hence !p.south.
    GeographicLib::UTMUPS::Reverse(p.zone, !p.south, p.easting, p.northing, lat, lon);
    Keep(lat, lon);
  });
}

void UTMInversePROJ(benchmark::State& state) {
  const TProjUTM& proj = ProjUTM();
  if (!proj.Valid()) {
    state.SkipWithError("PROJ could not create the UTM operations");
    return;
  }
  OverPoints(state, UTMPoints(), [&proj](const TUTMPoint& p) {
    // The inverse takes easting and northing in metres and returns longitude and latitude in
    // radians in c.lp.
    PJ_COORD c = proj_coord(p.easting, p.northing, 0, 0);
    c = proj_trans(proj.Op(p.zone, p.south), PJ_INV, c);
    Keep(c);
  });
}

// ---------------------------------------------------------------------------------------------
// UPS

void UPSForwardOrvGeo(benchmark::State& state) {
  OverPoints(state, UPSPoints(), [](const TUPSPoint& p) {
    double x, y;
    LatLongToUPS(p.lat, p.lon, gelWGS84, x, y);
    Keep(x, y);
  });
}

void UPSForwardGeographicLib(benchmark::State& state) {
  // The UPS instance is fetched once, outside the timed loop.
  const GeographicLib::PolarStereographic& ups = GeographicLib::PolarStereographic::UPS();
  OverPoints(state, UPSPoints(), [&ups](const TUPSPoint& p) {
    double x, y;
    ups.Forward(!p.south, p.lat, p.lon, x, y);
    Keep(x, y);
  });
}

void UPSInverseOrvGeo(benchmark::State& state) {
  OverPoints(state, UPSPoints(), [](const TUPSPoint& p) {
    double lat, lon;
    UPSToLatLong(p.x, p.y, p.south, gelWGS84, lat, lon);
    Keep(lat, lon);
  });
}

void UPSInverseGeographicLib(benchmark::State& state) {
  const GeographicLib::PolarStereographic& ups = GeographicLib::PolarStereographic::UPS();
  OverPoints(state, UPSPoints(), [&ups](const TUPSPoint& p) {
    double lat, lon;
    // Removes the false origin, because GeographicLib's polar coordinates are centred without it.
    ups.Reverse(!p.south, p.x - UPSFalseOrigin, p.y - UPSFalseOrigin, lat, lon);
    Keep(lat, lon);
  });
}

// ---------------------------------------------------------------------------------------------
// Geocentric conversions and the Helmert shift

void GeoToCartesianOrvGeo(benchmark::State& state) {
  OverPoints(state, GeocentricPoints(), [](const TGeocentricPoint& p) {
    double X, Y, Z;
    GeoToCartesian(p.lat, p.lon, p.h, gelWGS84, X, Y, Z);
    Keep(X, Y, Z);
  });
}

void GeoToCartesianGeographicLib(benchmark::State& state) {
  const GeographicLib::Geocentric& geo = GeographicLib::Geocentric::WGS84();
  OverPoints(state, GeocentricPoints(), [&geo](const TGeocentricPoint& p) {
    double X, Y, Z;
    geo.Forward(p.lat, p.lon, p.h, X, Y, Z);
    Keep(X, Y, Z);
  });
}

void CartesianToGeoOrvGeo(benchmark::State& state) {
  OverPoints(state, GeocentricPoints(), [](const TGeocentricPoint& p) {
    double lat, lon, h;
    CartesianToGeo(p.X, p.Y, p.Z, gelWGS84, lat, lon, h);
    Keep(lat, lon, h);
  });
}

void CartesianToGeoGeographicLib(benchmark::State& state) {
  const GeographicLib::Geocentric& geo = GeographicLib::Geocentric::WGS84();
  OverPoints(state, GeocentricPoints(), [&geo](const TGeocentricPoint& p) {
    double lat, lon, h;
    geo.Reverse(p.X, p.Y, p.Z, lat, lon, h);
    Keep(lat, lon, h);
  });
}

// RD Amersfoort (datum 13, Bessel 1841, seven parameters) to WGS 84.
void HelmertOrvGeo(benchmark::State& state) {
  OverPoints(state, GeocentricPoints(), [](const TGeocentricPoint& p) {
    double lat, lon, h;
    // Datum 13 is the source and DatumWGS84 the target. The returned status is also passed to Keep
    // so that it is computed.
    int status = HelmertTransform(13, p.lat, p.lon, p.h, DatumWGS84, lat, lon, h);
    Keep(status, lat, lon, h);
  });
}

void HelmertPROJ(benchmark::State& state) {
  const auto& pts = GeocentricPoints();
  // This benchmark owns its context and pipeline, separate from ProjUTM, and frees both on every
  // exit path.
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* op = proj_create(ctx,
                       "+proj=pipeline +step +proj=cart +ellps=bessel "
                       "+step +proj=helmert +x=565 +y=49.9 +z=465.8 +s=4.08 +rx=-0.409 +ry=0.36 +rz=-1.869 "
                       "+convention=position_vector +step +inv +proj=cart +ellps=WGS84");
  double lat0 = 0, lon0 = 0, h0 = 0;
  // OrvGeo's result for the first point, the reference for the agreement test below.
  HelmertTransform(13, pts[0].lat, pts[0].lon, pts[0].h, DatumWGS84, lat0, lon0, h0);
  // proj_trans is only called when the pipeline exists; otherwise c0 stays a zero coordinate and
  // the test below fails on !op anyway.
  const PJ_COORD c0 =
      op ? proj_trans(op, PJ_FWD, proj_coord(pts[0].lon * kDeg, pts[0].lat * kDeg, pts[0].h, 0)) : PJ_COORD{};
  // Requires agreement within 1e-6 degrees in latitude and 0.1 m in height, the same tolerances as
  // CheckHelmertPROJ, but only on point 0.
  if (!op || !(std::fabs(c0.lpz.phi / kDeg - lat0) < 1e-6 && std::fabs(c0.lpz.z - h0) < 0.1)) {
    if (op) proj_destroy(op);
    state.SkipWithError("PROJ could not create the Helmert pipeline or disagrees with OrvGeo");
    proj_context_destroy(ctx);
    return;
  }
  OverPoints(state, pts, [op](const TGeocentricPoint& p) {
    PJ_COORD c = proj_coord(p.lon * kDeg, p.lat * kDeg, p.h, 0);
    c = proj_trans(op, PJ_FWD, c);
    Keep(c);
  });
  proj_destroy(op);
  proj_context_destroy(ctx);
}

// ---------------------------------------------------------------------------------------------
// Agreement checks: both sides on every point of the benchmark's input.

// Tolerances: 1 mm on grid coordinates and heights, 1e-8 degrees (about 1 mm) on latitudes and
// longitudes; the Helmert shift 1e-6 degrees and 0.1 m, as PROJ's pipeline applies the rotation
// matrix in its own approximation.
constexpr double kMetre = 1e-3, kDegree = 1e-8;

// Labels a disagreement with the input point, so the report names the exact point that differs.
std::string At(const char* what, double lat, double lon) {
  return std::string(what) + " at " + std::to_string(lat) + " " + std::to_string(lon);
}

// Compares the zone as an exact integer and the grid values to 1 mm. The northp flag from
// GeographicLib is not compared.
void CheckUTMForwardGeographicLib(bench::TAgreement& a) {
  for (const TUTMPoint& p : UTMPoints()) {
    int zone, gzone;
    bool northp;
    double e, n, ge, gn;
    LatLongToUTM(p.lat, p.lon, gelWGS84, zone, e, n);
    GeographicLib::UTMUPS::Forward(p.lat, p.lon, gzone, northp, ge, gn);
    // Zone disagreements count separately; easting and northing are still compared even when the
    // zones differ.
    a.Equal(At("zone", p.lat, p.lon), zone, gzone);
    a.Near(At("easting", p.lat, p.lon), e, ge, kMetre);
    a.Near(At("northing", p.lat, p.lon), n, gn, kMetre);
  }
}

void CheckUTMForwardPROJ(bench::TAgreement& a) {
  // Fail returns void, so the early return stops the check with a single disagreement instead of
  // one per point.
  if (!ProjUTM().Valid()) return a.Fail("PROJ could not create the UTM operations");
  for (const TUTMPoint& p : UTMPoints()) {
    int zone;
    double e, n;
    LatLongToUTM(p.lat, p.lon, gelWGS84, zone, e, n);
    // Uses the stored zone from the point, as the benchmark does; the zone from this call only
    // overwrites the local variable.
    const PJ_COORD c =
        proj_trans(ProjUTM().Op(p.zone, p.south), PJ_FWD, proj_coord(p.lon * kDeg, p.lat * kDeg, 0, 0));
    a.Near(At("easting", p.lat, p.lon), e, c.xy.x, kMetre);
    a.Near(At("northing", p.lat, p.lon), n, c.xy.y, kMetre);
  }
}

void CheckUTMInverseGeographicLib(bench::TAgreement& a) {
  for (const TUTMPoint& p : UTMPoints()) {
    double lat, lon, glat, glon;
    UTMToLatLong(p.easting, p.northing, p.zone, p.south, gelWGS84, lat, lon);
    GeographicLib::UTMUPS::Reverse(p.zone, !p.south, p.easting, p.northing, glat, glon);
    a.Near(At("latitude", p.lat, p.lon), lat, glat, kDegree);
    a.Near(At("longitude", p.lat, p.lon), lon, glon, kDegree);
  }
}

void CheckUTMInversePROJ(bench::TAgreement& a) {
  if (!ProjUTM().Valid()) return a.Fail("PROJ could not create the UTM operations");
  for (const TUTMPoint& p : UTMPoints()) {
    double lat, lon;
    UTMToLatLong(p.easting, p.northing, p.zone, p.south, gelWGS84, lat, lon);
    const PJ_COORD c =
        proj_trans(ProjUTM().Op(p.zone, p.south), PJ_INV, proj_coord(p.easting, p.northing, 0, 0));
    // PROJ's radians are converted back to degrees before the comparison, since the tolerance is
    // in degrees.
    a.Near(At("latitude", p.lat, p.lon), lat, c.lp.phi / kDeg, kDegree);
    a.Near(At("longitude", p.lat, p.lon), lon, c.lp.lam / kDeg, kDegree);
  }
}

void CheckUPSForwardGeographicLib(bench::TAgreement& a) {
  const GeographicLib::PolarStereographic& ups = GeographicLib::PolarStereographic::UPS();
  for (const TUPSPoint& p : UPSPoints()) {
    double x, y, gx, gy;
    LatLongToUPS(p.lat, p.lon, gelWGS84, x, y);
    ups.Forward(!p.south, p.lat, p.lon, gx, gy);
    // Adds the false origin to GeographicLib's values to match OrvGeo's convention.
    a.Near(At("x", p.lat, p.lon), x, gx + UPSFalseOrigin, kMetre);
    a.Near(At("y", p.lat, p.lon), y, gy + UPSFalseOrigin, kMetre);
  }
}

void CheckUPSInverseGeographicLib(bench::TAgreement& a) {
  const GeographicLib::PolarStereographic& ups = GeographicLib::PolarStereographic::UPS();
  for (const TUPSPoint& p : UPSPoints()) {
    double lat, lon, glat, glon;
    UPSToLatLong(p.x, p.y, p.south, gelWGS84, lat, lon);
    ups.Reverse(!p.south, p.x - UPSFalseOrigin, p.y - UPSFalseOrigin, glat, glon);
    a.Near(At("latitude", p.lat, p.lon), lat, glat, kDegree);
    // Longitude is meaningless at the pole itself.
    if (std::fabs(glat) < 90.0 - 1e-9) a.Near(At("longitude", p.lat, p.lon), lon, glon, kDegree);
  }
}

// No GeographicLib call is needed here: p.X, p.Y and p.Z already hold its results from when the
// points were built.
void CheckGeoToCartesianGeographicLib(bench::TAgreement& a) {
  for (const TGeocentricPoint& p : GeocentricPoints()) {
    double X, Y, Z;
    GeoToCartesian(p.lat, p.lon, p.h, gelWGS84, X, Y, Z);
    a.Near(At("X", p.lat, p.lon), X, p.X, kMetre);
    a.Near(At("Y", p.lat, p.lon), Y, p.Y, kMetre);
    a.Near(At("Z", p.lat, p.lon), Z, p.Z, kMetre);
  }
}

void CheckCartesianToGeoGeographicLib(bench::TAgreement& a) {
  const GeographicLib::Geocentric& geo = GeographicLib::Geocentric::WGS84();
  for (const TGeocentricPoint& p : GeocentricPoints()) {
    double lat, lon, h, glat, glon, gh;
    CartesianToGeo(p.X, p.Y, p.Z, gelWGS84, lat, lon, h);
    // Both sides invert the same stored X, Y, Z, so the input round trip adds no error of its own.
    geo.Reverse(p.X, p.Y, p.Z, glat, glon, gh);
    a.Near(At("latitude", p.lat, p.lon), lat, glat, kDegree);
    a.Near(At("longitude", p.lat, p.lon), lon, glon, kDegree);
    a.Near(At("height", p.lat, p.lon), h, gh, kMetre);
  }
}

// Builds its own pipeline with the same definition as HelmertPROJ and checks every point against
// it, not just the first.
void CheckHelmertPROJ(bench::TAgreement& a) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* op = proj_create(ctx,
                       "+proj=pipeline +step +proj=cart +ellps=bessel "
                       "+step +proj=helmert +x=565 +y=49.9 +z=465.8 +s=4.08 +rx=-0.409 +ry=0.36 +rz=-1.869 "
                       "+convention=position_vector +step +inv +proj=cart +ellps=WGS84");
  if (!op) {
    a.Fail("PROJ could not create the Helmert pipeline");
  } else {
    for (const TGeocentricPoint& p : GeocentricPoints()) {
      double lat, lon, h;
      HelmertTransform(13, p.lat, p.lon, p.h, DatumWGS84, lat, lon, h);
      const PJ_COORD c = proj_trans(op, PJ_FWD, proj_coord(p.lon * kDeg, p.lat * kDeg, p.h, 0));
      a.Near(At("latitude", p.lat, p.lon), lat, c.lpz.phi / kDeg, 1e-6);
      // Longitude is skipped within 1e-6 degrees of a pole. There the longitude is ill-defined,
      // and the latitude tolerance would not bound it.
      if (std::fabs(lat) < 90.0 - 1e-6) a.Near(At("longitude", p.lat, p.lon), lon, c.lpz.lam / kDeg, 1e-6);
      a.Near(At("height", p.lat, p.lon), h, c.lpz.z, 0.1);
    }
    // The pipeline is destroyed only on the branch that created it; the context is destroyed on
    // both branches.
    proj_destroy(op);
  }
  proj_context_destroy(ctx);
}

}  // namespace

// The registered names are the strings the pairs below refer to, so a renamed benchmark must be
// renamed in its pair too. The OrvGeo side of UTM forward and inverse is shared by two pairs each,
// one per peer.
int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("UTMForward/OrvGeo", UTMForwardOrvGeo);
  benchmark::RegisterBenchmark("UTMForward/GeographicLib", UTMForwardGeographicLib);
  benchmark::RegisterBenchmark("UTMForward/PROJ", UTMForwardPROJ);
  benchmark::RegisterBenchmark("UTMInverse/OrvGeo", UTMInverseOrvGeo);
  benchmark::RegisterBenchmark("UTMInverse/GeographicLib", UTMInverseGeographicLib);
  benchmark::RegisterBenchmark("UTMInverse/PROJ", UTMInversePROJ);
  benchmark::RegisterBenchmark("UPSForward/OrvGeo", UPSForwardOrvGeo);
  benchmark::RegisterBenchmark("UPSForward/GeographicLib", UPSForwardGeographicLib);
  benchmark::RegisterBenchmark("UPSInverse/OrvGeo", UPSInverseOrvGeo);
  benchmark::RegisterBenchmark("UPSInverse/GeographicLib", UPSInverseGeographicLib);
  benchmark::RegisterBenchmark("GeoToCartesian/OrvGeo", GeoToCartesianOrvGeo);
  benchmark::RegisterBenchmark("GeoToCartesian/GeographicLib", GeoToCartesianGeographicLib);
  benchmark::RegisterBenchmark("CartesianToGeo/OrvGeo", CartesianToGeoOrvGeo);
  benchmark::RegisterBenchmark("CartesianToGeo/GeographicLib", CartesianToGeoGeographicLib);
  benchmark::RegisterBenchmark("Helmert/OrvGeo", HelmertOrvGeo);
  benchmark::RegisterBenchmark("Helmert/PROJ", HelmertPROJ);
  // Registration must come before this call, because RunComparisons parses the flags and runs the
  // selected benchmarks. Its return value (0, 1 or 2) becomes the exit status. No pair sets a goal
  // here, so the ratios are printed without a bound.
  return bench::RunComparisons(
      argc, argv,
      {
          {"UTM forward, GeographicLib", "UTMForward/OrvGeo", "UTMForward/GeographicLib",
           CheckUTMForwardGeographicLib},
          {"UTM forward, PROJ", "UTMForward/OrvGeo", "UTMForward/PROJ", CheckUTMForwardPROJ},
          {"UTM inverse, GeographicLib", "UTMInverse/OrvGeo", "UTMInverse/GeographicLib",
           CheckUTMInverseGeographicLib},
          {"UTM inverse, PROJ", "UTMInverse/OrvGeo", "UTMInverse/PROJ", CheckUTMInversePROJ},
          {"UPS forward, GeographicLib", "UPSForward/OrvGeo", "UPSForward/GeographicLib",
           CheckUPSForwardGeographicLib},
          {"UPS inverse, GeographicLib", "UPSInverse/OrvGeo", "UPSInverse/GeographicLib",
           CheckUPSInverseGeographicLib},
          {"geographic to geocentric, GeographicLib", "GeoToCartesian/OrvGeo", "GeoToCartesian/GeographicLib",
           CheckGeoToCartesianGeographicLib},
          {"geocentric to geographic, GeographicLib", "CartesianToGeo/OrvGeo", "CartesianToGeo/GeographicLib",
           CheckCartesianToGeoGeographicLib},
          {"Helmert RD to WGS 84, PROJ", "Helmert/OrvGeo", "Helmert/PROJ", CheckHelmertPROJ},
      });
}
