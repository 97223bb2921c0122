// Pan by scrolling: a paint after a pan moves the last picture (or its place in AuxBmp) and
// composes only what the move exposes, when that gives exactly the whole composition.
#include "geomap/composer_p.h"
#include "geomap/geomap.h"
#include "geomap/geomap_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

namespace orv {

void TGeoMapPrivate::ViewMoved() {
  CheckThread();
  q->Invalidate();
}

namespace {

// The composer of the control's state (as TGeoMapPrivate::Compose makes it), for questions about
// a picture.
TMapComposer ComposerOf(TGeoMapPrivate& d) {
  TGeoMap* q = d.q;
  return TMapComposer(TMapComposer::TScene{d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef},
                      TMapComposer::TCaches{d.images, d.captions, d.symbols, d.drawList, &d.landmarkReach},
                      TComposerFlags{q->Designing(), q->Visible(), d.mouse.MouseAction == maLiveGeoref},
                      TComposerHooks{q, &q->OnBeforeRenderData, &q->OnDrawLandmark, &q->OnDataRendered},
                      [&d](double p) { return d.RandomChance(p); });
}

// A digest of the mouse trace's points: a picture shows the trace it was composed with.
std::uint64_t TraceKey(const TGeoMapTrace& t) {
  std::uint64_t h = 0xCBF29CE484222325ULL ^ static_cast<std::uint64_t>(t.Count);
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ULL; };
  for (std::int32_t i = 0; i < t.Count && static_cast<std::size_t>(i) < t.Points.size(); ++i) {
    const TColoredPoint& p = t.Points[static_cast<std::size_t>(i)];
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &p.x, sizeof x);
    std::memcpy(&y, &p.y, sizeof y);
    mix(x);
    mix(y);
    mix((std::uint64_t{p.Flags} << 32) | p.Color);
  }
  return h;
}

// Whether every trace point lies on a whole map pixel: only then does each move by exactly the
// shift of the map (a fractional position can round differently after the move).
bool WholeTrace(const TGeoMapTrace& t) {
  for (std::int32_t i = 0; i < t.Count && static_cast<std::size_t>(i) < t.Points.size(); ++i) {
    const TColoredPoint& p = t.Points[static_cast<std::size_t>(i)];
    if (p.x != std::trunc(p.x) || p.y != std::trunc(p.y)) return false;
  }
  return true;
}

// The picture pixels k that a view moved by d map pixels at m picture pixels per map pixel moves
// every picture position by, when it does so exactly; false otherwise. A map pixel's picture
// position is N((x − TopLeft)·m): it moves by exactly k = d·m when d·m is a whole number, the
// products are exact (m has at most 16 binary digits after the point and at most 4 before, and
// the differences fit 33 bits, so every product fits the 53 bits of a double) and, where m is not
// a whole number (a position can then be an exact half, which N rounds to the even neighbour),
// k is even: N(v − k) = N(v) − k for every v exactly when k is even or no v is a half.
bool ExactShift(std::int64_t d, double m, std::int64_t& k) {
  const double m16 = m * 65536.0;
  if (!(m > 0 && m <= 16 && m16 == std::trunc(m16))) return false;
  const double v = static_cast<double>(d) * m;
  if (!(std::fabs(v) < 1.0e9) || v != std::trunc(v)) return false;
  k = static_cast<std::int64_t>(v);
  return m == std::trunc(m) || k % 2 == 0;
}

bool StrictlyInside(TPoint p, const TRect& r) noexcept {
  return p.x > r.Left && p.x < r.Right && p.y > r.Top && p.y < r.Bottom;
}

bool IsEmpty(const TRect& r) noexcept { return r.Left >= r.Right || r.Top >= r.Bottom; }

TRect Intersection(const TRect& a, const TRect& b) noexcept {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

TRect Union(const TRect& a, const TRect& b) noexcept {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// The pixels a landmark drawn at picture point pt covers: its symbol's box and its caption's ink.
TRect LandmarkBox(TTextCache& captions, const TLandMark& lm, TPoint pt, double ratio) {
  TRect box = TMapComposer::SymbolBox(pt, lm.SymbolProps, ratio);
  const TLMTextProperties& cap = lm.Caption;
  if (!cap.Text.Empty()) {
    const std::shared_ptr<const TTextImage> text =
        captions.Prepare(TMapComposer::CaptionFont(cap, ratio), cap.Transparent ? bsClear : bsSolid,
                         cap.BGColor, cap.Text.Str());
    const TPoint at = TMapComposer::CaptionOrigin(pt.x, pt.y, cap, ratio, *text);
    box = Union(box, TMapComposer::CaptionInkBox(at, *text, cap.Direction));
  }
  return box;
}

// Keeps the box of a landmark anchored at pt (outside inner) out of inner, the part of the
// picture that the move keeps: inner loses the side of it where pt lies, up to the box's far edge.
void KeepOut(TRect& inner, const TRect& box, TPoint pt) noexcept {
  if (IsEmpty(box) || IsEmpty(Intersection(inner, box))) return;
  if (pt.x < inner.Left)
    inner.Left = std::min(box.Right, inner.Right);
  else if (pt.x >= inner.Right)
    inner.Right = std::max(box.Left, inner.Left);
  else if (pt.y < inner.Top)
    inner.Top = std::min(box.Bottom, inner.Bottom);
  else if (pt.y >= inner.Bottom)
    inner.Bottom = std::max(box.Top, inner.Top);
  else
    inner = TRect{};  // cannot happen: the anchors of landmarks that come and go lie outside
}

// The parts of outer outside inner (inner within outer), as up to four rectangles: the rows above
// and below inner across outer, and beside inner within its rows.
std::vector<TRect> Around(const TRect& outer, const TRect& inner) {
  std::vector<TRect> parts;
  if (IsEmpty(inner)) {
    parts.push_back(outer);
    return parts;
  }
  for (const TRect& r : {TRect{outer.Left, outer.Top, outer.Right, inner.Top},
                         TRect{outer.Left, inner.Bottom, outer.Right, outer.Bottom},
                         TRect{outer.Left, inner.Top, inner.Left, inner.Bottom},
                         TRect{inner.Right, inner.Top, outer.Right, inner.Bottom}})
    if (!IsEmpty(r)) parts.push_back(r);
  return parts;
}

// A geographic box (as stored: no wrap) holding every place inside the corners of the map pixels
// under area of the picture spec, widened by two map pixels for the rounding of those corners.
// Only where the conversion back to degrees is affine (equirectangular) or separate and monotonic
// in each direction (Miller): the corners' places then bound the whole rectangle's.
bool StripGeoBox(const TCalibrationEngine& calib, const TViewSpec& spec, const TRect& area, double& latLo,
                 double& latHi, double& lonLo, double& lonHi) {
  if (calib.CalibModel() != cmEquiRect && calib.CalibModel() != cmMillerCylindrical) return false;
  const TPoint a = spec.View.ControlToMapImage(TPoint{area.Left, area.Top});
  const TPoint b = spec.View.ControlToMapImage(TPoint{area.Right, area.Bottom});
  const std::int64_t x0 = std::int64_t{std::min(a.x, b.x)} - 2, x1 = std::int64_t{std::max(a.x, b.x)} + 2;
  const std::int64_t y0 = std::int64_t{std::min(a.y, b.y)} - 2, y1 = std::int64_t{std::max(a.y, b.y)} + 2;
  if (x0 < INT32_MIN || x1 > INT32_MAX || y0 < INT32_MIN || y1 > INT32_MAX) return false;
  latLo = lonLo = std::numeric_limits<double>::infinity();
  latHi = lonHi = -latLo;
  for (const std::int64_t x : {x0, x1})
    for (const std::int64_t y : {y0, y1}) {
      const TPoint p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      bool vLat = false, vLong = false;
      const double lat = calib.CalcLatitude(p, vLat), lon = calib.CalcLongitude(p, vLong);
      if (!vLat || !vLong || !std::isfinite(lat) || !std::isfinite(lon)) return false;
      latLo = std::min(latLo, lat), latHi = std::max(latHi, lat);
      lonLo = std::min(lonLo, lon), lonHi = std::max(lonHi, lon);
    }
  const double e =
      1e-9 * (1 + std::max({std::fabs(latLo), std::fabs(latHi), std::fabs(lonLo), std::fabs(lonHi)}));
  latLo -= e, latHi += e, lonLo -= e, lonHi += e;
  return true;
}

// Bounds [lo, hi] of the number of landmarks of a visible class inside the corners of the picture
// now, from the bounds [lastLo, lastHi] of the last picture, which the move by (sx, sy) picture
// pixels turned into this one: at most what the cells under the strips that come in can hold
// more, at most what those under the strips that leave can hold fewer. False when a strip has no
// geographic box or the index cannot bound it.
bool MovedCountBounds(const TCalibrationEngine& calib, const TLandMarkList& list, const TViewSpec& last,
                      const TViewSpec& now, std::int32_t sx, std::int32_t sy, std::int64_t lastLo,
                      std::int64_t lastHi, std::int64_t& lo, std::int64_t& hi) {
  const TRect all{0, 0, now.Width, now.Height};
  // What the cells under the parts of spec's picture outside kept can hold.
  auto held = [&](const TViewSpec& spec, const TRect& kept, std::int64_t& sum) {
    sum = 0;
    for (const TRect& strip : Around(all, Intersection(all, kept))) {
      double latLo = 0, latHi = 0, lonLo = 0, lonHi = 0;
      std::int64_t bound = 0;
      if (!StripGeoBox(calib, spec, strip, latLo, latHi, lonLo, lonHi) ||
          !list.CountBound(latLo, latHi, lonLo, lonHi, bound))
        return false;
      sum += bound;
    }
    return true;
  };
  std::int64_t in = 0, out = 0;
  if (!held(now, TRect{sx, sy, sx + now.Width, sy + now.Height}, in) ||
      !held(last, TRect{-sx, -sy, now.Width - sx, now.Height - sy}, out))
    return false;
  lo = std::max<std::int64_t>(0, lastLo - out);
  hi = lastHi + in;
  return true;
}

// The highlighted landmark's picture point in view, when it is drawn at all (HighLM valid, class
// visible, placed by the calibration).
bool HighlightPoint(const TGeoMapPrivate& d, const TViewTransform& vt, TPoint& pt) {
  const TGeoMapLandmarks& l = d.landmarks;
  if (l.HighLM <= 0 || l.HighLM > l.List.Count()) return false;
  const TLandMark& lm = l.List.Item(l.HighLM);
  if (!l.ClassVisible[lm.ClassFlag]) return false;
  std::int32_t x = 0, y = 0;
  if (!d.calib.CalcPixelCoords(lm.Latitude, lm.Longitude, x, y)) return false;
  pt = vt.MapImageToControl(TPoint{x, y});
  return true;
}

}  // namespace

void TGeoMapPrivate::RecordPicture(const TViewSpec& spec) {
  TScrollRecord& r = scroll;
  // A picture drawn by a host's hook, with captions kept apart or without the map cannot be moved.
  r.Valid = !view.MapImgName.empty() && !q->Designing() && q->Visible() && !q->OnBeforeRenderData &&
            !q->OnDrawLandmark && !q->OnDataRendered && !landmarks.CaptionsAvoidOverlap;
  if (!r.Valid) return;
  r.View = spec.View;
  r.Ratio = spec.Ratio;
  r.Width = spec.Width;
  r.Height = spec.Height;
  r.Scene = sceneVersion;
  r.TraceKey = TraceKey(trace);
  // Asked for when a pan needs it, unless a move that could not be made has just asked.
  const bool next = r.NextScene == sceneVersion && r.NextScene != 0 && r.NextView == spec.View;
  r.Thinning = next ? r.NextThinning : std::nan("");
  r.CountLo = next ? r.NextCountLo : -1;
  r.CountHi = next ? r.NextCountHi : -1;
  r.NextScene = 0;
  r.Drawn.clear();
  r.Drawn.reserve(drawList.size());
  for (const TLandmarkDraw& op : drawList) r.Drawn.push_back({op.Index, op.Pt});
}

bool TGeoMapPrivate::ScrollPicture(const QImage* last) {
  TScrollRecord& r = scroll;
  if (!r.Valid || r.Disabled) return false;
  r.Valid = false;  // until the picture below is complete
  TBitmap& aux = images.AuxBmp;
  const double ratio = q->SurfaceRatio();
  const std::int32_t w = SurfacePixels(q->Width()), h = SurfacePixels(q->Height());
  const TViewTransform vt = view.Transform().Scaled(ratio);
  const double m = vt.Magnify;
  // The same scene in a picture of the same size, magnification and ratio.
  if (w != r.Width || h != r.Height || ratio != r.Ratio || m != r.View.Magnify || sceneVersion != r.Scene ||
      w <= 0 || h <= 0 || aux.Width() < w || aux.Height() < h)
    return false;
  if (last != nullptr && (last->width() < w || last->height() < h || last->format() != aux.Image().format()))
    return false;
  // Nothing drawn by hooks, kept apart, fixed to the picture or placed by rounding a fraction.
  if (view.MapImgName.empty() || q->Designing() || !q->Visible() || q->OnBeforeRenderData ||
      q->OnDrawLandmark || q->OnDataRendered || landmarks.CaptionsAvoidOverlap ||
      mouse.MouseAction == maLiveGeoref || georef.ShowResiduals)
    return false;
  // A tiled map's picture changes as tiles come and go: it is composed whole (from tiles held in
  // memory, which costs little).
  if (q->MapIsTiled()) return false;
  if (TraceKey(trace) != r.TraceKey || !WholeTrace(trace)) return false;
  // The move: whole picture pixels, the same for every map position, less than the picture.
  std::int64_t kx = 0, ky = 0;
  const std::int64_t ddx = std::int64_t{vt.TopLeft.x} - r.View.TopLeft.x;
  const std::int64_t ddy = std::int64_t{vt.TopLeft.y} - r.View.TopLeft.y;
  if ((ddx == 0 && ddy == 0) || !ExactShift(ddx, m, kx) || !ExactShift(ddy, m, ky)) return false;
  const std::int32_t sx = static_cast<std::int32_t>(-kx), sy = static_cast<std::int32_t>(-ky);
  if (std::abs(sx) >= w || std::abs(sy) >= h) return false;
  // The map image: a one-to-one copy from the scaled cache moves with the view; a direct stretch
  // does only at a power-of-two magnification of at least 1 that shows whole map pixels (the
  // scale is then m exactly, and the smoothing samples the same source positions after the move).
  const bool cached = m < settings.CacheMagLimit;
  if (!cached) {
    int e = 0;
    if (std::frexp(m, &e) != 0.5 || m < 1 || std::fmod(w, m) != 0 || std::fmod(h, m) != 0) return false;
  }
  // Fitted curves are walked one map pixel a step unless the view is very wide.
  if (calib.CalibModel() == cmParabolicIp && settings.ShowGrat != sgNone &&
      (w / m + 2 > static_cast<double>(MaxCurveSteps) || h / m + 2 > static_cast<double>(MaxCurveSteps)))
    return false;
  // Thinning: the same landmarks drawn (the same fraction of a stable sample).
  TMapComposer composer = ComposerOf(*this);
  const TViewSpec whole{w, h, vt, true, ratio};
  double thinning = 1;
  std::int64_t countLo = -1, countHi = -1;
  if (landmarks.RandSampleLimit < landmarks.List.Count()) {
    const TViewSpec last{w, h, r.View, true, ratio};
    if (std::isnan(r.Thinning)) {
      r.Thinning = composer.ThinningProbability(last, &r.CountLo);
      r.CountHi = r.CountLo;
    }
    // Stable thinning follows the count only by its step: bounds of the new count that stay
    // within one step give the fraction without counting.
    if (landmarks.StableThinning && r.CountLo >= 0 &&
        MovedCountBounds(calib, landmarks.List, last, whole, sx, sy, r.CountLo, r.CountHi, countLo,
                         countHi) &&
        composer.StableThinningFor(countLo) == composer.StableThinningFor(countHi)) {
      thinning = composer.StableThinningFor(countLo);
    } else {
      thinning = composer.ThinningProbability(whole, &countLo);
      countHi = countLo;
      ++r.Counts;
    }
    r.NextThinning = thinning;
    r.NextCountLo = countLo;
    r.NextCountHi = countHi;
    r.NextView = vt;
    r.NextScene = sceneVersion;
    if (thinning != r.Thinning || (thinning < 1 && !landmarks.StableThinning)) return false;
  }

  // What the move keeps: the old picture's place in the new one, less a band along its edges and
  // along the new edges across the direction of the move (the frame, the smoothing's edge pixels,
  // landmarks on the edge line). Along the move nothing changes there: the frame's edges are
  // lines of one colour (their corners lie in the bands across), a landmark on the top edge line
  // stays on it, and the smoothing samples the same rows.
  const TRect all{0, 0, w, h};
  const TRect old{sx, sy, sx + w, sy + h};
  const std::int32_t band = 3 + static_cast<std::int32_t>(std::ceil(m));
  const std::int32_t bx = sx != 0 ? band : 0, by = sy != 0 ? band : 0;
  TRect inner = Intersection(all, old);
  inner = {inner.Left + bx, inner.Top + by, inner.Right - bx, inner.Bottom - by};
  // Landmarks that come in have their points in the exposed strips; their symbols and captions
  // reach into the picture as far as those of the last whole picture did (else a second pass
  // below composes what they reach further): the strips are widened by that reach at once, so
  // that one composition each covers them (unless the move keeps too little for that).
  if (IsEmpty(inner)) return false;
  TRect narrow = inner;  // without the widening, should the boxes below leave nothing of it
  if (landmarkReach.Known()) {
    TRect wider = inner;
    if (sx > 0) wider.Left = std::min(wider.Right, wider.Left + landmarkReach.Right);
    if (sx < 0) wider.Right = std::max(wider.Left, wider.Right - landmarkReach.Left);
    if (sy > 0) wider.Top = std::min(wider.Bottom, wider.Top + landmarkReach.Bottom);
    if (sy < 0) wider.Bottom = std::max(wider.Top, wider.Bottom - landmarkReach.Top);
    if (!IsEmpty(wider)) inner = wider;
  }
  // Landmarks that leave: drawn before, no longer strictly inside; the rest stay, moved.
  // Turned symbols (triangles, arrows) round their corners from the absolute position: where an
  // offset is a half they need not move with the picture, so their boxes are composed again.
  std::vector<TRect> turned;
  auto turning = [](TLandMarkElement k) { return k == lmTriangle || k == lmArrowFrom || k == lmArrowTo; };
  constexpr std::size_t maxTurned = 24;  // beyond, the whole picture is cheaper
  std::vector<TScrollRecord::TDrawn> drawn;
  drawn.reserve(r.Drawn.size() + 64);
  for (const TScrollRecord::TDrawn& e : r.Drawn) {
    const TPoint pt{e.Pt.x + sx, e.Pt.y + sy};
    if (StrictlyInside(pt, all)) {
      drawn.push_back({e.Index, pt});
      if (e.Index >= 1 && e.Index <= landmarks.List.Count()) {
        const TSymbolProperties& sym = std::as_const(landmarks.List).Item(e.Index).SymbolProps;
        if (turning(sym.Kind)) {
          turned.push_back(TMapComposer::SymbolBox(pt, sym, ratio));
          if (turned.size() > maxTurned) return false;
        }
      }
    } else if (e.Index >= 1 && e.Index <= landmarks.List.Count()) {
      const TRect box = LandmarkBox(captions, std::as_const(landmarks.List).Item(e.Index), pt, ratio);
      KeepOut(inner, box, pt);
      KeepOut(narrow, box, pt);
    } else {
      return false;
    }
  }
  // The highlighted landmark comes or goes the same way.
  TPoint hiOld, hiNew;
  if (HighlightPoint(*this, r.View, hiOld) && HighlightPoint(*this, vt, hiNew)) {
    const TSymbolProperties& sym = std::as_const(landmarks.List).Item(landmarks.HighLM).SymbolProps;
    if (StrictlyInside(hiOld, all) != StrictlyInside(hiNew, all)) {
      KeepOut(inner, TMapComposer::SymbolBox(hiNew, sym, ratio), hiNew);
      KeepOut(narrow, TMapComposer::SymbolBox(hiNew, sym, ratio), hiNew);
    } else if (StrictlyInside(hiNew, all) && turning(sym.Kind))
      turned.push_back(TMapComposer::SymbolBox(hiNew, sym, ratio));
  }
  if (IsEmpty(inner)) inner = narrow;
  if (IsEmpty(inner)) return false;

  // The pixels move. Where AuxBmp is larger than the picture, the picture's place in it
  // (PictureOrigin) moves instead: new pixel (x, y) is old pixel (x − sx, y − sy), which is
  // already there. Only when that place would leave AuxBmp, or from the last picture when Paint
  // moved it out of AuxBmp (then the picture fills AuxBmp), are the pixels copied, once, in
  // rows taken in the order that reads each before it is written: to the middle of the room.
  TPoint& origin = images.PictureOrigin;
  QImage& img = aux.Image();
  auto* base = reinterpret_cast<std::uint32_t*>(img.bits());  // our own pixels (detached when shared)
  const std::ptrdiff_t ds = img.bytesPerLine() / 4;
  {
    const std::int32_t roomX = img.width() - w, roomY = img.height() - h;
    const TPoint from = last != nullptr ? TPoint{0, 0} : origin;
    TPoint to{from.x - sx, from.y - sy};
    if (last != nullptr || to.x < 0 || to.y < 0 || to.x > roomX || to.y > roomY) {
      to = TPoint{roomX / 2, roomY / 2};
      const std::uint32_t* src =
          last != nullptr ? reinterpret_cast<const std::uint32_t*>(last->constBits()) : base;
      const std::ptrdiff_t ss = last != nullptr ? last->bytesPerLine() / 4 : ds;
      const std::int32_t x0 = std::max(0, sx), x1 = std::min(w, w + sx);
      const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
      const std::int32_t y0 = std::max(0, sy), y1 = std::min(h, h + sy);
      const bool upwards = last == nullptr && to.y > from.y - sy;  // rows move down: last row first
      for (std::int32_t i = 0; i < y1 - y0; ++i) {
        const std::ptrdiff_t y = upwards ? y1 - 1 - i : y0 + i;
        std::memmove(base + (to.y + y) * ds + to.x + x0, src + (from.y + y - sy) * ss + from.x + x0 - sx,
                     bytes);
      }
    }
    origin = to;
    aux.Canvas().SurfaceChanged();
  }
  // The picture's place in AuxBmp, for the compositions of its regions.
  TBitmap placed;
  TBitmap* target = &aux;
  if (origin.x != 0 || origin.y != 0) {
    placed.Image() = QImage(reinterpret_cast<uchar*>(base + origin.y * ds + origin.x), w, h,
                            img.bytesPerLine(), img.format());
    placed.Canvas().SurfaceChanged();
    target = &placed;
  }

  // The ring around what the move keeps, composed; landmarks that come into the picture are
  // found there (their points lie in it) and their boxes kept out of the kept part too.
  std::uint64_t runs = 0;
  auto composeRegion = [&](const TRect& region) {
    TViewSpec part = whole;
    part.Thinning = thinning;
    part.Clip = region;
    Compose(*target, part);
    ++runs;
    r.ComposedPixels += static_cast<std::uint64_t>(region.Width() * region.Height());
  };
  std::unordered_set<std::int32_t> seen;
  std::vector<TScrollRecord::TDrawn> entering;
  const TRect phase1 = inner;
  for (const TRect& region : Around(all, phase1)) {
    composeRegion(region);
    for (const TLandmarkDraw& op : drawList)
      if (!StrictlyInside(op.Pt, old) && seen.insert(op.Index).second) entering.push_back({op.Index, op.Pt});
  }
  TRect kept = phase1;
  for (const TScrollRecord::TDrawn& e : entering) {
    const TRect box = LandmarkBox(captions, std::as_const(landmarks.List).Item(e.Index), e.Pt, ratio);
    KeepOut(kept, box, e.Pt);
    // The regions below look for landmarks within the reach of the last whole picture; one that
    // came in may reach further, and it is drawn there too.
    if (landmarkReach.Known()) landmarkReach.Extend(e.Pt, box);
  }
  if (!(kept == phase1))
    for (const TRect& region : Around(phase1, kept)) composeRegion(region);
  for (const TRect& box : turned) {
    const TRect part = Intersection(box, kept);
    if (!IsEmpty(part)) composeRegion(part);
  }
  drawn.insert(drawn.end(), entering.begin(), entering.end());

  r.Drawn = std::move(drawn);
  r.View = vt;
  r.Thinning = thinning;
  r.CountLo = countLo;
  r.CountHi = countHi;
  r.Valid = true;
  ++r.Scrolls;
  r.Compositions += runs;
  return true;
}

}  // namespace orv
