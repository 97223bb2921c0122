// TGeoMap mouse, wheel and keys: the events handed to the current mode's handler (modes/), the
// mode cursor, cancelling, and the inverted feedback drawn on the control's canvas while the user
// drags.
#include "geomap/geomap.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"
#include "geomap/modes/mousemode_p.h"

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace orv {

namespace {

// The mouse mode acted on: the known modes, every other value counts as no action.
TMouseActMode ActiveMode(TMouseActMode m) noexcept { return IsKnownMouseAction(m) ? m : maNone; }

// Inverted feedback: drawing the same figure twice leaves every pixel as it was.
void InvertRect(TCanvas& c, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                TPenStyle style) {
  TPenBrushKeeper keep(c);
  c.Pen().SetMode(pmNot);
  c.Pen().SetColor(clWhite);
  c.Pen().SetStyle(style);
  c.Brush().SetStyle(bsClear);
  c.Rectangle(x1, y1, x2, y2);
}

void InvertLine(TCanvas& c, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  TPenBrushKeeper keep(c);
  c.Pen().SetMode(pmNot);
  c.Pen().SetColor(clWhite);
  c.Pen().SetStyle(psSolid);
  c.Brush().SetStyle(bsClear);
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}

constexpr double kKeyZoomStep = 1.25;  // magnification factor per key press or wheel notch

}  // namespace

// ---- Feedback on the surface --------------------------------------------------------------------------
// Events come in logical pixels; the surface has SurfaceRatio pixels per logical pixel, so the
// feedback is drawn at scaled positions to appear under the cursor. The same logical figure always
// scales to the same pixels, so drawing it again erases it.

void TGeoMapPrivate::InvertFeedbackRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                        TPenStyle style) {
  InvertRect(q->CanvasAsIs(), SurfacePixels(x1), SurfacePixels(y1), SurfacePixels(x2), SurfacePixels(y2),
             style);
}

void TGeoMapPrivate::InvertFeedbackLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  InvertLine(q->CanvasAsIs(), SurfacePixels(x1), SurfacePixels(y1), SurfacePixels(x2), SurfacePixels(y2));
}

void TGeoMapPrivate::RedrawFeedback() {
  RedrawModalBox();
  // A figure stays on the screen when the mode changes during its drag: each is redrawn whatever
  // the mode.
  TGeoMapModes& modes = mouse.Modes;
  modes.ZoomBox.RedrawFeedback(*this);
  modes.SelectRect.RedrawFeedback(*this);
  modes.RubberBand.RedrawFeedback(*this);
}

// ---- Settings of the interaction ---------------------------------------------------------------------

bool TGeoMap::WheelZoom() const noexcept { return d->mouse.WheelZoom; }
void TGeoMap::SetWheelZoom(bool value) noexcept { d->mouse.WheelZoom = value; }
bool TGeoMap::ModeCursor() const noexcept { return d->mouse.ModeCursor; }

void TGeoMap::SetModeCursor(bool value) {
  d->mouse.ModeCursor = value;
  if (!value) return;
  TGeoMapMouse& m = d->mouse;
  TCursor c = crDefault;
  if (m.MouseBoxState == mbsArmed || m.MouseBoxState == mbsDragging) {
    c = crCross;
  } else if (const TMouseMode* h = m.Modes.For(ActiveMode(m.MouseAction))) {
    c = h->Cursor();
  }
  if (Cursor() != c) SetCursor(c);
}

// ---- Mouse ------------------------------------------------------------------------------------------------
// Each event goes to the live georeferencing handler first (its drag outlives a change of mode),
// then, unless that took it, to the handler of the current mode.

void TGeoMap::MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  d->CheckThread();
  TGeoMapMouse& m = d->mouse;
  TModeEvent e{Button, Shift, X, Y, ControlToMapImage({X, Y}), false};
  m.LastMClickPosX = e.MapPos.x;
  m.LastMClickPosY = e.MapPos.y;
  d->ModalBoxPress(Button, X, Y);

  e.Inside = X >= 0 && X <= Width() && Y >= 0 && Y <= Height();
  TMouseMode* h = m.Modes.For(ActiveMode(m.MouseAction));
  TLiveGeorefMode& georef = m.Modes.LiveGeoref;
  if (!georef.Press(*d, e) && h != nullptr && h != &georef) h->Press(*d, e);
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TGeoMap::MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {
  d->CheckThread();
  TGeoMapMouse& m = d->mouse;
  const TPoint mp = ControlToMapImage({X, Y});
  m.LastMMousePosX = mp.x;
  m.LastMMousePosY = mp.y;
  if (m.ModeCursor) SetModeCursor(true);
  d->ModalBoxMove(X, Y);

  TModeEvent e{mbLeft, Shift, X, Y, mp, X >= 0 && X <= Width() && Y >= 0 && Y <= Height()};
  TMouseMode* h = m.Modes.For(ActiveMode(m.MouseAction));
  TLiveGeorefMode& georef = m.Modes.LiveGeoref;
  if (!georef.Move(*d, e) && h != nullptr && h != &georef) h->Move(*d, e);
  TCustomControl::MouseMove(Shift, e.X, e.Y);
}

void TGeoMap::MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  d->CheckThread();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  TGeoMapMouse& m = d->mouse;
  d->ModalBoxRelease(Button, X, Y);

  TModeEvent e{Button, Shift, X, Y, TPoint{}, X >= 0 && X <= Width() && Y >= 0 && Y <= Height()};
  TMouseMode* h = m.Modes.For(ActiveMode(m.MouseAction));
  TLiveGeorefMode& georef = m.Modes.LiveGeoref;
  if (!georef.Release(*d, e) && h != nullptr && h != &georef) h->Release(*d, e);
}

// ---- Cancelling, wheel and keys -----------------------------------------------------------------------

bool TGeoMap::CancelMouseAction() {
  d->CheckThread();
  TGeoMapMouse& m = d->mouse;
  TGeoMapModes& modes = m.Modes;
  bool cancelled = false;
  if (m.MouseBoxState == mbsArmed || m.MouseBoxState == mbsDragging) {
    MouseBoxAbort();
    cancelled = true;
  }
  // Figures and the georeferencing drag outlive a change of mode: each is ended whatever the
  // mode. A pan or zoom drag is ended only while its mode is set.
  for (TMouseMode* figure : std::initializer_list<TMouseMode*>{&modes.ZoomBox, &modes.SelectRect,
                                                               &modes.RubberBand, &modes.LiveGeoref})
    if (figure->Cancel(*d)) cancelled = true;
  TMouseMode* h = modes.For(ActiveMode(m.MouseAction));
  if (dynamic_cast<TViewDragMode*>(h) != nullptr && h->Cancel(*d)) cancelled = true;
  return cancelled;
}

namespace {

// TopLeft that keeps the map position under control point `at` in place when the magnification
// changes from m0 to m1.
TPoint ZoomedTopLeft(TPoint topLeft, TPoint at, double m0, double m1) {
  const double mx = topLeft.x + at.x / m0, my = topLeft.y + at.y / m0;
  return {NRound(mx - at.x / m1), NRound(my - at.y / m1)};
}

}  // namespace

bool TGeoMap::DoMouseWheel(TShiftState Shift, std::int32_t WheelDelta, TPoint MousePos) {
  d->CheckThread();
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  TGeoMapView& v = d->view;
  if (!d->mouse.WheelZoom || WheelDelta == 0 || v.MapImgName.empty() || !UsableMagnification(v.Magnify))
    return false;
  const double nm =
      std::clamp(v.Magnify * std::pow(kKeyZoomStep, WheelDelta / 120.0), MinMouseMagnify, MaxMouseMagnify);
  if (nm != v.Magnify) {
    v.TopLeft = ZoomedTopLeft(v.TopLeft, MousePos, v.Magnify, nm);
    v.Magnify = nm;
    if (v.ConfinePan) PanMapToFillWindow();
    d->Changed();
    DoZoomPanEvent();
  }
  return true;
}

void TGeoMap::KeyDown(std::int32_t& Key, TShiftState Shift) {
  d->CheckThread();
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  TGeoMapView& v = d->view;
  if (Key == vkEscape) {
    if (CancelMouseAction()) Key = 0;
    return;
  }
  if (v.MapImgName.empty() || !UsableMagnification(v.Magnify)) return;
  const std::int32_t w = Width(), h = Height();
  const double step = std::max(1.0, std::round(std::min(w, h) / v.Magnify / 8));
  const double page = std::max(1.0, std::round(h / v.Magnify));
  double dx = 0, dy = 0, zoom = 1;
  switch (Key) {
    case vkLeft:
      dx = -step;
      break;
    case vkRight:
      dx = step;
      break;
    case vkUp:
      dy = -step;
      break;
    case vkDown:
      dy = step;
      break;
    case vkPageUp:
      dy = -page;
      break;
    case vkPageDown:
      dy = page;
      break;
    case vkPlus:
    case vkEqual:
      zoom = kKeyZoomStep;
      break;
    case vkMinus:
      zoom = 1 / kKeyZoomStep;
      break;
    default:
      return;
  }
  Key = 0;
  const TPoint before = v.TopLeft;
  const double m0 = v.Magnify;
  if (zoom != 1) {
    const double nm = std::clamp(m0 * zoom, MinMouseMagnify, MaxMouseMagnify);
    v.TopLeft = ZoomedTopLeft(v.TopLeft, TPoint{w / 2, h / 2}, m0, nm);
    v.Magnify = nm;
  } else {
    v.TopLeft = {OffsetPixel(v.TopLeft.x, dx), OffsetPixel(v.TopLeft.y, dy)};
  }
  if (v.ConfinePan) PanMapToFillWindow();
  if (v.TopLeft == before && v.Magnify == m0) return;
  d->ViewMoved();
  DoZoomPanEvent();
}

}  // namespace orv
