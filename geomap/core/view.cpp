// View arithmetic of the map control: control and map-image pixel conversions with saturation.
#include "geomap/core/view.h"

#include <base/rounding.h>

#include <cmath>

namespace orv {

namespace {

// N(c / m) + t without overflow: the rounded quotient and the integer offset are added as doubles
// (both exact) and the sum saturates; a NaN quotient counts as 0.
std::int32_t ToMap(std::int32_t c, double m, std::int32_t t) noexcept {
  // The quotient is rounded before t is added. For c = 5, m = 2, t = 10: 2.5 rounds to 2 (half to
  // even), giving 12. Both addends are exact doubles, and NRound saturates the sum.
  double q = RoundHalfEven(static_cast<double>(c) / m);
  // A NaN comes from 0 / 0 or a NaN m; an infinite quotient passes on and saturates in NRound.
  if (std::isnan(q)) q = 0;
  return NRound(q + static_cast<double>(t));
}

}  // namespace

TPoint TViewTransform::ControlToMapImage(TPoint APoint) const noexcept {
  return {ToMap(APoint.x, Magnify, TopLeft.x), ToMap(APoint.y, Magnify, TopLeft.y)};
}

TPoint TViewTransform::MapImageToControl(TPoint APoint) const noexcept {
  double cx = 0, cy = 0;
  // Going through the unrounded form keeps both conversions consistent.
  MapImageToControlF(APoint.x, APoint.y, cx, cy);
  return {NRound(cx), NRound(cy)};
}

std::int32_t OffsetPixel(std::int32_t base, double delta) noexcept {
  // Base 7 with delta 2.5 gives 7 + 2 = 9.
  double r = RoundHalfEven(delta);
  if (std::isnan(r)) r = 0;
  return NRound(static_cast<double>(base) + r);
}

std::int32_t HalfViewInMap(std::int32_t extent, double Magnify) noexcept {
  return NRound(static_cast<double>(extent) / Magnify / 2);
}

TPoint ConfineTopLeft(TPoint TopLeft, std::int32_t MapWidth, std::int32_t MapHeight, std::int32_t Width,
                      std::int32_t Height, double Magnify) noexcept {
  // a or b is negative when the view is wider than the image. The clamp to 0 runs last, so it
  // wins: MapWidth 100, Width 400, Magnify 2 gives a = −100, x 30 becomes −100, then 0.
  const double a = MapWidth - Width / Magnify;
  const double b = MapHeight - Height / Magnify;
  if (TopLeft.x > a) TopLeft.x = NRound(a);
  if (TopLeft.y > b) TopLeft.y = NRound(b);
  if (TopLeft.x < 0) TopLeft.x = 0;
  if (TopLeft.y < 0) TopLeft.y = 0;
  return TopLeft;
}

TPoint CenteredTopLeft(TPoint APoint, std::int32_t Width, std::int32_t Height, double Magnify) noexcept {
  return {NRound(static_cast<double>(APoint.x) - HalfViewInMap(Width, Magnify)),
          NRound(static_cast<double>(APoint.y) - HalfViewInMap(Height, Magnify))};
}

int ZoomRingSlot(int NextPos, int Index, int Size) noexcept {
  if (Size <= 0) return 0;
  // long long keeps NextPos + Index − 2 from overflowing. C++ % can return a negative value, so
  // Size is added back: NextPos 1, Index 0, Size 5 gives −1, then slot 4.
  const long long r = (static_cast<long long>(NextPos) + Index - 2) % Size;
  return static_cast<int>(r < 0 ? r + Size : r);
}

// A NaN fails isfinite.
bool UsableMagnification(double Magnify) noexcept { return std::isfinite(Magnify) && Magnify > 0; }

void TViewTransform::MapImageToControlF(double x, double y, double& cx, double& cy) const noexcept {
  cx = (x - TopLeft.x) * Magnify;
  cy = (y - TopLeft.y) * Magnify;
}

}  // namespace orv
