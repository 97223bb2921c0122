// Small helpers shared by the calibration tests: engines built from point lists.
#pragma once

#include <base/rounding.h>
#include <geomap/calib/calibration.h>

#include <base/errors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace orv::calibtest {

/// Map image size used by most tests.
inline constexpr int W = 1000;
/// Map image height used by most tests.
inline constexpr int H = 800;

/// An engine under `model` with the given calibration points added one by one (latitude and
/// longitude form).
inline TCalibrationEngine WithQuads(TCalibModel model, std::initializer_list<TCalQuad> quads, int w = W,
                                    int h = H) {
  TCalibrationEngine e;
  e.SetComponentName("GeoMap1");
  e.SetCalibModel(model, w, h);
  for (const TCalQuad& q : quads) e.AddCalibPoint(q.Latitude, q.Longitude, q.MapX, q.MapY, w, h);
  return e;
}

/// The whole contents of a file as bytes; a file that is missing or cannot be read fails the test
/// (and gives an empty text).
inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::stringstream s;
  s << f.rdbuf();
  if (f.bad()) ADD_FAILURE() << "error reading " << path;
  return s.str();
}

/// Runs f and returns the message of the EORVGeoMapError it raises ("" when none).
template <typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const EORVGeoMapError& e) {
    return e.what();
  }
  return "";
}

/// Latitude at a pixel, or NaN when not valid.
inline double LatAt(const TCalibrationEngine& e, int x, int y) {
  bool v = false;
  const double r = e.CalcLatitude(x, y, v);
  return v ? r : std::nan("");
}

/// Longitude at a pixel, or NaN when not valid.
inline double LongAt(const TCalibrationEngine& e, int x, int y) {
  bool v = false;
  const double r = e.CalcLongitude(x, y, v);
  return v ? r : std::nan("");
}

}  // namespace orv::calibtest
