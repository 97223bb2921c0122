// TGeoMap view operations: control and map-image coordinates, confinement, centring, fitting,
// zoom history, view events.
#include "geomap/geomap.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"

#include <base/rounding.h>

#include <algorithm>
#include <cmath>

namespace orv {

TPoint TGeoMap::ControlToMapImage(TPoint APoint) const noexcept { return d->view.ControlToMapImage(APoint); }

TPoint TGeoMap::MapImageToControl(TPoint APoint) const noexcept { return d->view.MapImageToControl(APoint); }

// Moves TopLeft only, through ConfineTopLeft; it neither checks the thread nor reports the move,
// so callers such as BringMapPixelToCenter do both themselves.
void TGeoMap::PanMapToFillWindow() {
  TGeoMapView& v = d->view;
  v.TopLeft = ConfineTopLeft(v.TopLeft, v.MapImgWidth, v.MapImgHeight, Width(), Height(), v.Magnify);
}

void TGeoMap::BringMapPixelToCenter(TPoint APoint) {
  d->CheckThread();
  d->view.TopLeft = CenteredTopLeft(APoint, Width(), Height(), d->view.Magnify);
  PanMapToFillWindow();
  d->ViewMoved();
}

// The magnification check keeps the division by m from giving infinities or NaN; unlike
// BringMapPixelToCenter, the new TopLeft is not confined to the image.
bool TGeoMap::BringLocationToPoint(double Latitude, double Longitude, TPoint ControlPoint) {
  d->CheckThread();
  const double m = d->view.Magnify;
  std::int32_t x = 0, y = 0;
  if (!(std::isfinite(m) && m > 0) || !d->calib.CalcPixelCoords(Latitude, Longitude, x, y)) return false;
  d->view.TopLeft = {OffsetPixel(x, -(ControlPoint.x / m)), OffsetPixel(y, -(ControlPoint.y / m))};
  d->ViewMoved();
  return true;
}

void TGeoMap::BringLocationToCenter(double Latitude, double Longitude) {
  d->CheckThread();
  std::int32_t x = 0, y = 0;
  if (!d->calib.CalcPixelCoords(Latitude, Longitude, x, y)) return;
  const TGeoMapView& v = d->view;
  // hw and hh are half the view in map pixels, so twice each is the view's extent on the map.
  const double hw = HalfViewInMap(Width(), v.Magnify), hh = HalfViewInMap(Height(), v.Magnify);
  // The image's extent: the bitmap held, or a tiled map's full resolution (its bitmap is only the
  // preview).
  const bool tiled = MapIsTiled();
  const double iw = tiled ? v.MapImgWidth : d->images.GrafBmp.Width();
  const double ih = tiled ? v.MapImgHeight : d->images.GrafBmp.Height();
  // In doubles: every term is an integer well inside the exact range, so nothing overflows.
  const double nx = std::min(x - hw, iw - 2 * hw);
  const double ny = std::min(y - hh, ih - 2 * hh);
  d->view.TopLeft = {std::max(NRound(nx), 0), std::max(NRound(ny), 0)};
  d->ViewMoved();
}

void TGeoMap::ZoomFitPage() {
  const TGeoMapView& v = d->view;
  if (v.MapImgWidth <= 0 || v.MapImgHeight <= 0 || Width() <= 0 || Height() <= 0) return;
  // The smaller ratio fits the whole image. Example: a control of 800 × 600 and an image of 1600 ×
  // 800 give min(0.5, 0.75) = 0.5.
  d->view.Magnify =
      std::min(static_cast<double>(Width()) / v.MapImgWidth, static_cast<double>(Height()) / v.MapImgHeight);
  SetTopLeft({0, 0});
}

void TGeoMap::ClearMouseTrace() {
  d->CheckThread();
  d->trace.Count = 0;
  d->Changed();
}

void TGeoMap::ZoomStateOnStack() {
  // A ring: ZStackPoi is the 1-based slot written next. The clamp repairs a pointer out of range,
  // and after the write it wraps from ZoomStackSize + 1 back to 1.
  TGeoMapView& v = d->view;
  v.ZStackPoi = std::clamp(v.ZStackPoi, 1, ZoomStackSize);
  v.ZoomStack[static_cast<std::size_t>(v.ZStackPoi - 1)] = {v.TopLeft.x, v.TopLeft.y, v.Magnify};
  ++v.ZStackPoi;
  if (v.ZStackPoi > ZoomStackSize) v.ZStackPoi = 1;
}

TgmZoomStackEntry TGeoMap::GetZoomStackEntry(std::int32_t StackIx) const {
  // Only 0 down to -(ZoomStackSize - 1) name entries; any other index yields an empty entry of
  // magnification 0.
  if (StackIx < -(ZoomStackSize - 1) || StackIx > 0) return TgmZoomStackEntry{};
  const int slot = ZoomRingSlot(d->view.ZStackPoi, StackIx, ZoomStackSize);
  return d->view.ZoomStack[static_cast<std::size_t>(slot)];
}

void TGeoMap::ZoomHistory(std::int32_t Index) {
  d->CheckThread();
  if (Index < -(ZoomStackSize - 1) || Index > 0) return;
  const TgmZoomStackEntry e = GetZoomStackEntry(Index);
  // Empty entries have magnification 0; one that is not finite and positive cannot be shown.
  if (!UsableMagnification(e.MagF)) return;
  d->view.TopLeft = {e.Left, e.Top};
  d->view.Magnify = e.MagF;
  d->ViewMoved();
}

void TGeoMap::ClearZoomHistory() {
  // Empties every slot, then records the current view as the only entry.
  d->view.ZoomStack.fill(TgmZoomStackEntry{});
  d->view.ZStackPoi = 1;
  ZoomStateOnStack();
}

void TGeoMap::DoZoomPanEvent() {
  if (OnZoomPan) OnZoomPan(this);
}

void TGeoMap::DoSelectRectEvent(std::int32_t Kind, double X1, double Y1, double X2, double Y2) {
  if (OnSelectRect) OnSelectRect(this, Kind, X1, Y1, X2, Y2);
}

}  // namespace orv
