// TGeoMap view operations: control and map-image coordinates, confinement, zoom history, view events.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>

#include <algorithm>

namespace orv {

TPoint TGeoMap::ControlToMapImage(TPoint APoint) const noexcept {
  const TGeoMapView& v = d->view;
  return {NRound(APoint.x / v.Magnify) + v.TopLeft.x, NRound(APoint.y / v.Magnify) + v.TopLeft.y};
}

TPoint TGeoMap::MapImageToControl(TPoint APoint) const noexcept {
  const TGeoMapView& v = d->view;
  return {NRound((static_cast<double>(APoint.x) - v.TopLeft.x) * v.Magnify),
          NRound((static_cast<double>(APoint.y) - v.TopLeft.y) * v.Magnify)};
}

void TGeoMap::PanMapToFillWindow() {
  TGeoMapView& v = d->view;
  const double a = v.MapImgWidth - Width() / v.Magnify;
  const double b = v.MapImgHeight - Height() / v.Magnify;
  if (v.TopLeft.x > a) v.TopLeft.x = NRound(a);
  if (v.TopLeft.y > b) v.TopLeft.y = NRound(b);
  v.TopLeft.x = std::max(v.TopLeft.x, 0);
  v.TopLeft.y = std::max(v.TopLeft.y, 0);
}

void TGeoMap::ZoomStateOnStack() {
  TGeoMapView& v = d->view;
  v.ZoomStack[static_cast<std::size_t>(v.ZStackPoi - 1)] = {v.TopLeft.x, v.TopLeft.y, v.Magnify};
  ++v.ZStackPoi;
  if (v.ZStackPoi > ZoomStackSize) v.ZStackPoi = 1;
}

TgmZoomStackEntry TGeoMap::GetZoomStackEntry(std::int32_t StackIx) const {
  if (StackIx < -(ZoomStackSize - 1) || StackIx > 0) return TgmZoomStackEntry{};
  const int pos = (((d->view.ZStackPoi + StackIx - 2) % ZoomStackSize) + ZoomStackSize) % ZoomStackSize;
  return d->view.ZoomStack[static_cast<std::size_t>(pos)];  // pos is 0-based
}

void TGeoMap::ZoomHistory(std::int32_t Index) {
  if (Index < -(ZoomStackSize - 1) || Index > 0) return;
  const TgmZoomStackEntry e = GetZoomStackEntry(Index);
  if (e.Left == 0 && e.Top == 0 && e.MagF == 0) return;
  d->view.TopLeft = {e.Left, e.Top};
  d->view.Magnify = e.MagF;
  Paint();
}

void TGeoMap::ClearZoomHistory() {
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
