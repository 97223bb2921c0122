// The seven-parameter (Helmert) datum shift through WGS 84, with the datum table's parameters.
#include <geobasics/datums.h>

#include <cmath>
#include <numbers>

#include <geobasics/geocentric.h>

namespace orv {

namespace {

constexpr double ArcSecToRad = std::numbers::pi / 648000.0;

// Applies the position-vector Helmert formula with the row's parameters, each multiplied by
// `sign` (+1 towards WGS 84, -1 for the small-angle inverse away from it).
void Shift(const TDatumData& d, double sign, double& X, double& Y, double& Z) {
  const double k = 1.0 + sign * d.s * 1e-6;
  const double rx = sign * d.rX * ArcSecToRad;
  const double ry = sign * d.rY * ArcSecToRad;
  const double rz = sign * d.rZ * ArcSecToRad;
  const double x = X, y = Y, z = Z;
  X = sign * d.dX + k * (x - y * rz + z * ry);
  Y = sign * d.dY + k * (x * rz + y - z * rx);
  Z = sign * d.dZ + k * (-x * ry + y * rx + z);
}

bool ValidDatum(int n) { return n >= 1 && n <= DatumCount; }

}  // namespace

int HelmertTransform(int sourceDatum, double latitude, double longitude, double height, int targetDatum,
                     double& outLatitude, double& outLongitude, double& outHeight) {
  int status = 0;
  if (!ValidDatum(sourceDatum)) status = -1;
  if (!ValidDatum(targetDatum)) status = -2;
  // Written as "not inside" so that NaN counts as out of range.
  if (!(latitude >= -90.0 && latitude <= 90.0)) status = -3;
  if (!(longitude >= -180.0 && longitude <= 180.0)) status = -4;
  if (!ValidDatum(sourceDatum) || !ValidDatum(targetDatum)) return status;

  const TDatumData& src = DatumTable[static_cast<std::size_t>(sourceDatum - 1)];
  const TDatumData& dst = DatumTable[static_cast<std::size_t>(targetDatum - 1)];
  double X = 0, Y = 0, Z = 0;
  GeoToCartesian(latitude, longitude, height, src.Ellipsoid, X, Y, Z);
  Shift(src, 1.0, X, Y, Z);
  Shift(dst, -1.0, X, Y, Z);
  CartesianToGeo(X, Y, Z, dst.Ellipsoid, outLatitude, outLongitude, outHeight);
  return status;
}

}  // namespace orv
