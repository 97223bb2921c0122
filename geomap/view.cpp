// View arithmetic of the map control: control and map-image pixel conversions with saturation.
#include "geomap/view.h"

#include <base/rounding.h>

#include <cmath>

namespace orv {

namespace {

// N(c / m) + t without overflow: the rounded quotient and the integer offset are added as doubles
// (both exact) and the sum saturates; a NaN quotient counts as 0.
std::int32_t ToMap(std::int32_t c, double m, std::int32_t t) noexcept {
  double q = RoundHalfEven(static_cast<double>(c) / m);
  if (std::isnan(q)) q = 0;
  return NRound(q + static_cast<double>(t));
}

}  // namespace

TPoint TViewTransform::ControlToMapImage(TPoint APoint) const noexcept {
  return {ToMap(APoint.x, Magnify, TopLeft.x), ToMap(APoint.y, Magnify, TopLeft.y)};
}

TPoint TViewTransform::MapImageToControl(TPoint APoint) const noexcept {
  double cx = 0, cy = 0;
  MapImageToControlF(APoint.x, APoint.y, cx, cy);
  return {NRound(cx), NRound(cy)};
}

void TViewTransform::MapImageToControlF(double x, double y, double& cx, double& cy) const noexcept {
  cx = (x - TopLeft.x) * Magnify;
  cy = (y - TopLeft.y) * Magnify;
}

}  // namespace orv
