// TGeoMap mouse modes, wheel and keys: panning, zoom box, drag zoom, rubber band, selection,
// mouse trace, and the inverted feedback drawn on the control's canvas while the user drags.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"
#include "geomap/view.h"

#include <base/errors.h>
#include <base/rounding.h>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The mouse mode acted on: the listed ordinals, every other value counts as no action.
TMouseActMode ActiveMode(TMouseActMode m) noexcept {
  if (m == maLiveGeoref) return m;  // the control's own mode, outside the enumeration
  switch (m) {
    case maPan:
    case maPanHoriz:
    case maPanVert:
    case maRubberBand:
    case maZoomBox:
    case maZoomDrag:
    case maSelectRect:
    case maMouseTrace:
      return m;
    default:
      return maNone;
  }
}

bool IsDragMode(TMouseActMode m) noexcept {
  return m == maPan || m == maPanHoriz || m == maPanVert || m == maZoomDrag;
}

// v kept in lo..hi; defined also when hi < lo (a control of size 0): then lo wins.
std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) noexcept {
  return std::max(lo, std::min(v, hi));
}

// Restores the pen and brush of a canvas when it goes out of scope.
class TPenBrushKeeper {
 public:
  explicit TPenBrushKeeper(TCanvas& c) : FCanvas(c), FPen(c.Pen()), FBrush(c.Brush()) {}
  ~TPenBrushKeeper() {
    FCanvas.Pen() = FPen;
    FCanvas.Brush() = FBrush;
  }
  TPenBrushKeeper(const TPenBrushKeeper&) = delete;
  TPenBrushKeeper& operator=(const TPenBrushKeeper&) = delete;

 private:
  TCanvas& FCanvas;
  TPen FPen;
  TBrush FBrush;
};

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

// The control position of a trace point (map-image coordinates as doubles), rounded.
TPoint TraceToControl(const TColoredPoint& p, const TViewTransform& view) {
  double cx = 0, cy = 0;
  view.MapImageToControlF(p.x, p.y, cx, cy);
  return {NRound(cx), NRound(cy)};
}

void DrawTraceSegment(TCanvas& c, const TColoredPoint& from, const TColoredPoint& to,
                      const TViewTransform& view) {
  c.Pen().SetColor(to.Color);
  c.Pen().SetMode((to.Flags & 2u) ? pmNot : pmCopy);
  c.Pen().SetStyle(psSolid);
  const TPoint a = TraceToControl(from, view), b = TraceToControl(to, view);
  c.MoveTo(a.x, a.y);
  c.LineTo(b.x, b.y);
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

void TGeoMapPrivate::DrawFeedbackTraceSegment(const TColoredPoint& from, const TColoredPoint& to) {
  TCanvas& c = q->CanvasAsIs();
  TPenBrushKeeper keep(c);
  DrawTraceSegment(c, from, to, TViewTransform{view.TopLeft, view.Magnify * q->SurfaceRatio()});
}

void TGeoMapPrivate::RedrawFeedback() {
  const TGeoMapMouse& m = mouse;
  if (m.MouseBoxState == mbsDragging)
    InvertFeedbackRect(m.MouseBoxX1, m.MouseBoxY1, m.MouseBoxX2, m.MouseBoxY2);
  if (m.ZoomState == zsDragging)
    InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY);
  if (m.SelectRectOn)
    InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY, psDot);
  if (m.RubberBandOn)
    InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, m.RubberBandOldX, m.RubberBandOldY);
}

// ---- Mouse trace ----------------------------------------------------------------------------------

void TGeoMapTrace::Draw(TCanvas& canvas, const TViewTransform& view) const {
  if (Count < 2) return;
  TPenBrushKeeper keep(canvas);
  for (std::int32_t i = 1; i < Count; ++i) {
    const TColoredPoint& prev = Points[static_cast<std::size_t>(i - 1)];
    if (prev.Flags & 1u) continue;  // the stroke ends at prev
    DrawTraceSegment(canvas, prev, Points[static_cast<std::size_t>(i)], view);
  }
}

TColoredPoint TGeoMap::MouseTrace(std::int32_t idx) const {
  TColoredPoint p;
  p.Flags = 0xFFFF;
  if (idx < 1 || idx > d->trace.Count) return p;
  p = d->trace.Points[static_cast<std::size_t>(idx - 1)];
  std::int32_t x = 0, y = 0;
  bool latOk = false, lonOk = false;
  double lat = 0, lon = 0;
  if (TryNRound(p.x, x) && TryNRound(p.y, y)) {
    lat = d->calib.CalcLatitude(x, y, latOk);
    if (latOk) lon = d->calib.CalcLongitude(x, y, lonOk);
  }
  if (latOk && lonOk) {
    p.x = lon;
    p.y = lat;
  } else {
    p.Flags = 0xFFFF;
  }
  return p;
}

// ---- Settings of the interaction ---------------------------------------------------------------------

bool TGeoMap::WheelZoom() const noexcept { return d->mouse.WheelZoom; }
void TGeoMap::SetWheelZoom(bool value) noexcept { d->mouse.WheelZoom = value; }
bool TGeoMap::ModeCursor() const noexcept { return d->mouse.ModeCursor; }

void TGeoMap::SetModeCursor(bool value) {
  d->mouse.ModeCursor = value;
  if (!value) return;
  TCursor c = crDefault;
  const TGeoMapMouse& m = d->mouse;
  if (m.MouseBoxState == mbsArmed || m.MouseBoxState == mbsDragging) {
    c = crCross;
  } else if (m.MouseAction == maLiveGeoref) {
    c = crHandPoint;
  } else {
    switch (ActiveMode(m.MouseAction)) {
      case maPan:
      case maPanHoriz:
      case maPanVert:
      case maZoomDrag:
        c = crSizeAll;
        break;
      case maRubberBand:
      case maZoomBox:
      case maSelectRect:
      case maMouseTrace:
        c = crCross;
        break;
      default:
        c = crDefault;
        break;
    }
  }
  if (Cursor() != c) SetCursor(c);
}

// ---- Mouse ------------------------------------------------------------------------------------------------

void TGeoMap::MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  d->CheckThread();
  TGeoMapMouse& m = d->mouse;
  const TPoint mp = ControlToMapImage({X, Y});
  m.LastMClickPosX = mp.x;
  m.LastMClickPosY = mp.y;

  if (m.MouseBoxState == mbsArmed) {
    if (Button == mbRight) {
      m.MouseBoxState = mbsIdle;
      if (m.BoxQuery.Loop != nullptr) m.BoxQuery.Loop->Quit();
    } else {
      m.MouseBoxX1 = m.MouseBoxX2 = X;
      m.MouseBoxY1 = m.MouseBoxY2 = Y;
      m.MouseBoxState = mbsDragging;
    }
  }

  const TMouseActMode mode = ActiveMode(m.MouseAction);
  const bool inside = X >= 0 && X <= Width() && Y >= 0 && Y <= Height();
  if (d->GeorefMouseDown(Button, X, Y)) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // A drag pans (or zooms) from where the button went down: the anchors are taken here, so that
  // the first move already moves the map. A press that does not reach the control (it came down
  // elsewhere) leaves the anchors to the first move with the button held.
  if (IsDragMode(mode) && Button == mbLeft && inside) {
    m.MouseAnchorX = X;
    m.MouseAnchorY = Y;
    m.TopLeftXAnchor = d->view.TopLeft.x;
    m.TopLeftYAnchor = d->view.TopLeft.y;
    m.MagnifyAnchor = d->view.Magnify;
    m.ZoomLimitRaised = false;
    m.DragCancelled = false;
    m.LButtonWasDown = true;
  }
  // The zoom box and the selection rectangle share their corners; one left over from the other
  // mode (its release came while another mode was set) is erased before the new one takes them.
  if (mode == maZoomBox && m.ZoomState == zsIdle && Button == mbLeft && inside) {
    if (m.SelectRectOn) {
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY, psDot);
      m.SelectRectOn = false;
    }
    m.ZoomState = zsDragging;
    m.WindAnchorX = m.WindOldCornerX = X;
    m.WindAnchorY = m.WindOldCornerY = Y;
  }
  if (mode == maSelectRect && Button == mbLeft) {
    // A rectangle left over from a press whose release never came is erased first.
    if (m.SelectRectOn)
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY, psDot);
    if (m.ZoomState == zsDragging) {
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY);
      m.ZoomState = zsIdle;
    }
    m.WindAnchorX = m.WindOldCornerX = X;
    m.WindAnchorY = m.WindOldCornerY = Y;
    m.SelectRectOn = true;
    if (OnBeginRubberBand) OnBeginRubberBand(this, mp.x, mp.y);
  }
  if (mode == maRubberBand && (Button == mbLeft || (Button == mbRight && m.RubberBandOn))) {
    if (Button == mbLeft && Shift.Contains(ssCtrl) && m.RubberBandOn) {
      // The segment drawn so far stays on screen, ending where the click is; a new one starts.
      d->InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, m.RubberBandOldX, m.RubberBandOldY);
      d->InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, X, Y);
      if (OnContinueRubberBand) OnContinueRubberBand(this, mp.x, mp.y);
      m.RubberBAnchorX = m.RubberBandOldX = X;
      m.RubberBAnchorY = m.RubberBandOldY = Y;
    } else if (!m.RubberBandOn) {
      m.RubberBandOn = true;
      if (OnBeginRubberBand) OnBeginRubberBand(this, mp.x, mp.y);
      m.RubberBAnchorX = m.RubberBandOldX = X;
      m.RubberBAnchorY = m.RubberBandOldY = Y;
    } else {
      m.RubberBandOn = false;
      d->InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, m.RubberBandOldX, m.RubberBandOldY);
      if (OnEndRubberBand) OnEndRubberBand(this, mp.x, mp.y);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TGeoMap::MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {
  d->CheckThread();
  TGeoMapMouse& m = d->mouse;
  TGeoMapView& v = d->view;
  const std::int32_t w = Width(), h = Height();
  const TPoint mp = ControlToMapImage({X, Y});
  m.LastMMousePosX = mp.x;
  m.LastMMousePosY = mp.y;
  if (m.ModeCursor) SetModeCursor(true);

  if (m.MouseBoxState == mbsDragging) {
    X = Clamp(X, 1, w);
    Y = Clamp(Y, 1, h);
    d->InvertFeedbackRect(m.MouseBoxX1, m.MouseBoxY1, m.MouseBoxX2, m.MouseBoxY2);
    d->InvertFeedbackRect(m.MouseBoxX1, m.MouseBoxY1, X, Y);
    m.MouseBoxX2 = X;
    m.MouseBoxY2 = Y;
  }

  const bool left = Shift.Contains(ssLeft);
  const bool inside = X >= 0 && X <= w && Y >= 0 && Y <= h;
  const TMouseActMode mode = ActiveMode(m.MouseAction);
  if (d->GeorefMouseMove(Shift, X, Y)) {
    // The live georeferencing drag has the mouse.
  } else if (IsDragMode(mode)) {
    if (!left) {
      m.LButtonWasDown = false;
    } else if (!m.DragCancelled) {
      if (!m.LButtonWasDown) {
        m.MouseAnchorX = X;
        m.MouseAnchorY = Y;
        m.TopLeftXAnchor = v.TopLeft.x;
        m.TopLeftYAnchor = v.TopLeft.y;
        m.MagnifyAnchor = v.Magnify;
        m.ZoomLimitRaised = false;
      } else if (inside && mode != maZoomDrag) {
        const TPoint before = v.TopLeft;
        if (mode != maPanVert)
          v.TopLeft.x = OffsetPixel(m.TopLeftXAnchor, (static_cast<double>(m.MouseAnchorX) - X) / v.Magnify);
        if (mode != maPanHoriz)
          v.TopLeft.y = OffsetPixel(m.TopLeftYAnchor, (static_cast<double>(m.MouseAnchorY) - Y) / v.Magnify);
        if (v.ConfinePan) PanMapToFillWindow();
        // A move that leaves the view where it is (back at the press, say) is no pan.
        if (v.TopLeft != before) {
          d->Changed();
          DoZoomPanEvent();
        }
      } else if (inside && w > 0 && h > 0) {
        const double f = 1 - (0.05 * (static_cast<double>(m.MouseAnchorX) - X) / w -
                              (static_cast<double>(m.MouseAnchorY) - Y) / h);
        if (std::isfinite(f) && std::isfinite(v.Magnify * f)) {
          const TPoint centre{OffsetPixel(v.TopLeft.x, HalfViewInMap(w, v.Magnify)),
                              OffsetPixel(v.TopLeft.y, HalfViewInMap(h, v.Magnify))};
          const double nm = v.Magnify * f;
          if (nm > 2.0 || nm < 0.5) {
            v.Magnify = nm > 2.0 ? 2.0 : 0.5;
            if (!m.ZoomLimitRaised) {
              m.ZoomLimitRaised = true;
              m.LButtonWasDown = true;
              throw EORVError(nm > 2.0 ? "Magnification factor too high" : "Magnification factor too small");
            }
          } else if (nm != v.Magnify) {  // a move that keeps the factor is no zoom
            v.Magnify = nm;
            v.TopLeft = CenteredTopLeft(centre, w, h, nm);
            d->Changed();
            DoZoomPanEvent();
          }
        }
      }
      m.LButtonWasDown = true;
    }
  } else if (mode == maRubberBand) {
    if (m.RubberBandOn) {
      d->InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, m.RubberBandOldX, m.RubberBandOldY);
      d->InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, X, Y);
      m.RubberBandOldX = X;
      m.RubberBandOldY = Y;
    }
  } else if (mode == maZoomBox) {
    if (m.ZoomState == zsDragging) {
      X = Clamp(X, 0, w);
      Y = Clamp(Y, 0, h);
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY);
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, X, Y);
      m.WindOldCornerX = X;
      m.WindOldCornerY = Y;
    }
  } else if (mode == maSelectRect) {
    if (m.SelectRectOn && left) {
      X = Clamp(X, 0, w);
      Y = Clamp(Y, 0, h);
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY, psDot);
      d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, X, Y, psDot);
      m.WindOldCornerX = X;
      m.WindOldCornerY = Y;
    }
  } else if (mode == maMouseTrace) {
    TGeoMapTrace& t = d->trace;
    if (m.ZoomState == zsIdle && left && !m.DragCancelled) {
      X = Clamp(X, 0, w);
      Y = Clamp(Y, 0, h);
      if (t.Count < MaxMouseTracePoints) {
        const TPoint p = ControlToMapImage({X, Y});
        t.Points[static_cast<std::size_t>(t.Count)] =
            TColoredPoint{static_cast<double>(p.x), static_cast<double>(p.y),
                          static_cast<std::uint16_t>(t.Invert ? 2u : 0u), t.Color};
        ++t.Count;
        if (t.Count >= 2) {
          const TColoredPoint& prev = t.Points[static_cast<std::size_t>(t.Count - 2)];
          if (!(prev.Flags & 1u))
            d->DrawFeedbackTraceSegment(prev, t.Points[static_cast<std::size_t>(t.Count - 1)]);
        }
      }
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TGeoMap::MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  d->CheckThread();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  TGeoMapMouse& m = d->mouse;
  TGeoMapView& v = d->view;
  const std::int32_t w = Width(), h = Height();

  if (m.MouseBoxState == mbsDragging) {
    d->InvertFeedbackRect(m.MouseBoxX1, m.MouseBoxY1, m.MouseBoxX2, m.MouseBoxY2);
    if (Button == mbRight) {
      m.MouseBoxState = mbsIdle;
    } else {
      m.MouseBoxX2 = X;
      m.MouseBoxY2 = Y;
      m.MouseBoxState = mbsFinished;
    }
    if (m.BoxQuery.Loop != nullptr) m.BoxQuery.Loop->Quit();
  }

  if (d->GeorefMouseUp(Button)) return;
  const TMouseActMode mode = ActiveMode(m.MouseAction);
  if (mode == maSelectRect && Button == mbLeft && m.SelectRectOn) {
    m.SelectRectOn = false;
    d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY, psDot);
    const TPoint p1 = ControlToMapImage({m.WindAnchorX, m.WindAnchorY});
    const TPoint p2 = ControlToMapImage({X, Y});
    bool ok = false;
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    lon1 = d->calib.CalcLongitude(p1.x, p1.y, ok);
    if (ok) lat1 = d->calib.CalcLatitude(p1.x, p1.y, ok);
    if (ok) lon2 = d->calib.CalcLongitude(p2.x, p2.y, ok);
    if (ok) lat2 = d->calib.CalcLatitude(p2.x, p2.y, ok);
    if (ok)
      DoSelectRectEvent(1, lon1, lat1, lon2, lat2);
    else
      DoSelectRectEvent(0, p1.x, p1.y, p2.x, p2.y);
  }

  if (mode == maZoomBox && m.ZoomState == zsDragging) {
    // The box is erased and the zoom box idle before anything else, also when the zoom fails.
    d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY);
    m.ZoomState = zsIdle;
    const std::int32_t ex = Clamp(X, 0, w), ey = Clamp(Y, 0, h);
    if (Button == mbLeft && ex != m.WindAnchorX && ey != m.WindAnchorY) {
      const TPoint p1 = ControlToMapImage({std::min(ex, m.WindAnchorX), std::min(ey, m.WindAnchorY)});
      const TPoint p2 = ControlToMapImage({std::max(ex, m.WindAnchorX), std::max(ey, m.WindAnchorY)});
      if (p1.x != p2.x && p1.y != p2.y) {
        const double dx = std::fabs(static_cast<double>(p2.x) - p1.x);
        const double dy = std::fabs(static_cast<double>(p2.y) - p1.y);
        const double nm = dx > dy ? w / dx : h / dy;
        if (nm > 2.0) {
          v.Magnify = 2.0;
          throw EORVError("Magnification factor too high");
        }
        if (!(nm >= 0.5)) {
          v.Magnify = 0.5;
          throw EORVError("Magnification factor too small");
        }
        v.Magnify = nm;
        v.TopLeft = {OffsetPixel(p1.x, (static_cast<double>(p2.x) - p1.x - w / nm) / 2),
                     OffsetPixel(p1.y, (static_cast<double>(p2.y) - p1.y - h / nm) / 2)};
        d->Changed();
        DoZoomPanEvent();
      }
    }
  }

  if (IsDragMode(mode)) {
    ZoomStateOnStack();
    if (Button == mbLeft) {
      // The next drag takes new anchors even when no move without the button comes between.
      m.LButtonWasDown = false;
      m.ZoomLimitRaised = false;
      m.DragCancelled = false;
    }
  }
  if (mode == maMouseTrace) {
    if (d->trace.Count >= 1) d->trace.Points[static_cast<std::size_t>(d->trace.Count - 1)].Flags |= 1u;
    if (Button == mbLeft) m.DragCancelled = false;
  }
}

// ---- Cancelling, wheel and keys
// -----------------------------------------------------------------------------

bool TGeoMap::CancelMouseAction() {
  d->CheckThread();
  TGeoMapMouse& m = d->mouse;
  bool cancelled = false;
  if (m.MouseBoxState == mbsArmed || m.MouseBoxState == mbsDragging) {
    MouseBoxAbort();
    cancelled = true;
  }
  if (m.ZoomState == zsDragging) {
    d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY);
    m.ZoomState = zsIdle;
    cancelled = true;
  }
  if (m.SelectRectOn) {
    d->InvertFeedbackRect(m.WindAnchorX, m.WindAnchorY, m.WindOldCornerX, m.WindOldCornerY, psDot);
    m.SelectRectOn = false;
    cancelled = true;
  }
  if (m.RubberBandOn) {
    d->InvertFeedbackLine(m.RubberBAnchorX, m.RubberBAnchorY, m.RubberBandOldX, m.RubberBandOldY);
    m.RubberBandOn = false;
    const TPoint start = ControlToMapImage({m.RubberBAnchorX, m.RubberBAnchorY});
    if (OnEndRubberBand) OnEndRubberBand(this, start.x, start.y);
    cancelled = true;
  }
  if (d->CancelGeorefDrag()) cancelled = true;
  const TMouseActMode mode = ActiveMode(m.MouseAction);
  if (IsDragMode(mode) && m.LButtonWasDown) {
    m.LButtonWasDown = false;
    m.DragCancelled = true;
    d->view.TopLeft = {m.TopLeftXAnchor, m.TopLeftYAnchor};
    if (UsableMagnification(m.MagnifyAnchor)) d->view.Magnify = m.MagnifyAnchor;
    d->Changed();
    DoZoomPanEvent();
    cancelled = true;
  }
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
  const double nm = std::clamp(v.Magnify * std::pow(kKeyZoomStep, WheelDelta / 120.0), 0.5, 2.0);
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
    const double nm = std::clamp(m0 * zoom, 0.5, 2.0);
    v.TopLeft = ZoomedTopLeft(v.TopLeft, TPoint{w / 2, h / 2}, m0, nm);
    v.Magnify = nm;
  } else {
    v.TopLeft = {OffsetPixel(v.TopLeft.x, dx), OffsetPixel(v.TopLeft.y, dy)};
  }
  if (v.ConfinePan) PanMapToFillWindow();
  if (v.TopLeft == before && v.Magnify == m0) return;
  d->Changed();
  DoZoomPanEvent();
}

}  // namespace orv
