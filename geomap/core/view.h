// TViewTransform: conversions between control pixels and map-image pixels for a pan offset and a
// magnification (no Qt).
//
// Control coordinates count pixels of the control, map-image coordinates pixels of the unscaled
// map image, both from the top-left corner, x to the right and y downwards. TopLeft is the
// map-image pixel shown at the control's corner and Magnify the number of control pixels per
// map-image pixel. Every conversion rounds with NRound (nearest, halves to the even neighbour)
// and never overflows: results beyond the 32-bit range saturate at its ends, and a quotient or
// product that is NaN (0 / 0, a NaN magnification) counts as 0.
#pragma once

#include <base/types.h>

#include <cstdint>

namespace orv {

/// The view of a map control: which map-image pixel sits at the control's top-left corner and how
/// many control pixels one map-image pixel covers.
struct TViewTransform {
  TPoint TopLeft;      ///< map-image pixel shown at the control's top-left corner
  double Magnify = 1;  ///< control pixels per map-image pixel (1 = one to one)

  /// The map-image pixel under control pixel APoint: (N(x / Magnify) + TopLeft.x,
  /// N(y / Magnify) + TopLeft.y). The sum is formed without overflow and saturates at the
  /// 32-bit range; a quotient that is NaN (0 / 0 or a NaN magnification) counts as 0, and one
  /// that is infinite (x ≠ 0 at magnification 0) saturates.
  TPoint ControlToMapImage(TPoint APoint) const noexcept;

  /// The control pixel of map-image pixel APoint: (N((x − TopLeft.x) · Magnify),
  /// N((y − TopLeft.y) · Magnify)). The difference is formed without overflow; a product beyond
  /// the 32-bit range saturates at its ends (so a pixel far outside the view lands far outside
  /// the control on the correct side), and a NaN product (NaN or infinite magnification at
  /// the corner itself) gives 0.
  TPoint MapImageToControl(TPoint APoint) const noexcept;

  /// The unrounded control position of a map-image position: ((x − TopLeft.x) · Magnify,
  /// (y − TopLeft.y) · Magnify). Exact for integer pixels (both differences fit a double), so
  /// NRound of the result equals MapImageToControl where the latter does not saturate.
  void MapImageToControlF(double x, double y, double& cx, double& cy) const noexcept;

  /// The same view in a picture of ratio times as many pixels: TopLeft kept, Magnify · ratio
  /// (the control's view on a high-density surface of ratio device pixels per control pixel).
  TViewTransform Scaled(double ratio) const noexcept { return {TopLeft, Magnify * ratio}; }

  /// Views are equal when both fields are.
  friend bool operator==(const TViewTransform&, const TViewTransform&) = default;
};

/// base + N(delta), saturating at the 32-bit range; a NaN delta counts as 0 (base unchanged).
std::int32_t OffsetPixel(std::int32_t base, double delta) noexcept;

/// N(extent / Magnify / 2): half the control's extent in map-image pixels, saturating; 0 when
/// the quotient is NaN.
std::int32_t HalfViewInMap(std::int32_t extent, double Magnify) noexcept;

/// TopLeft kept inside a map image of MapWidth × MapHeight pixels shown in a control of
/// Width × Height at Magnify: with a = MapWidth − Width / Magnify and b = MapHeight −
/// Height / Magnify, x above a becomes N(a), y above b becomes N(b), then a negative x or y
/// becomes 0. An image smaller than the view therefore sits at the top left. Never overflows; a
/// NaN bound leaves the coordinate to the final step.
TPoint ConfineTopLeft(TPoint TopLeft, std::int32_t MapWidth, std::int32_t MapHeight, std::int32_t Width,
                      std::int32_t Height, double Magnify) noexcept;

/// TopLeft that shows map-image pixel APoint at the centre of a Width × Height control:
/// APoint − (N(Width / Magnify / 2), N(Height / Magnify / 2)), saturating.
TPoint CenteredTopLeft(TPoint APoint, std::int32_t Width, std::int32_t Height, double Magnify) noexcept;

/// 0-based slot of the zoom-history ring (Size entries) that holds the view pushed Index pushes
/// ago (Index 0 the last, −1 the one before, down to −(Size − 1)) when NextPos (1..Size) is the
/// position that the next push writes: ((NextPos + Index − 2) mod Size), mathematical modulo.
int ZoomRingSlot(int NextPos, int Index, int Size) noexcept;

/// True when a magnification can be shown: finite and positive.
bool UsableMagnification(double Magnify) noexcept;

}  // namespace orv
