// The composer's overlays: the graticule, UTM grid and calibration points, the landmarks with their
// captions (thinned at random when too many lie in view) and the highlighted landmark.
#include "geomap/composer_p.h"

#include "geomap/geomap_p.h"
#include "geomap/symbols.h"

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv {

namespace {

// The control point of a landmark; false when the calibration cannot place it (a NaN or
// infinite position, a pixel beyond 32 bits). The view arithmetic saturates, so a landmark far
// outside lands far outside the picture.
bool LandmarkPoint(const TCalibrationEngine& calib, const TViewTransform& vt, const TLandMark& lm,
                   TPoint& pt) {
  std::int32_t x = 0, y = 0;
  if (!calib.CalcPixelCoords(lm.Latitude, lm.Longitude, x, y)) return false;
  pt = vt.MapImageToControl(TPoint{x, y});
  return true;
}

// Strictly inside the picture: a landmark on the left or top edge is not drawn.
bool StrictlyInside(TPoint pt, const TViewSpec& spec) noexcept {
  return pt.x > 0 && pt.x < spec.Width && pt.y > 0 && pt.y < spec.Height;
}

std::int32_t Saturate(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void TMapComposer::DrawGrid(TCanvas& c, const TViewSpec& spec) {
  const TGeoMapSettings& s = FScene.Settings;
  if (s.ShowGrat == sgNone) return;
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  c.Pen().SetColor(s.ColorGratLine);
  const TGridLines g =
      ComputeGridLines(FScene.Calib, spec.View, spec.Width, spec.Height, FScene.View.MapImgWidth,
                       FScene.View.MapImgHeight, s.ShowGrat, s.GratLineDist, s.UTMGridDist);
  // Markers that precede polyline i (by MarkerPolylines) are drawn before it.
  std::size_t m = 0;
  for (std::size_t i = 0;; ++i) {
    for (; m < g.Markers.size() && g.MarkerPolylines[m] <= i; ++m)
      DrawCalibPointMarker(c, g.Markers[m].x, g.Markers[m].y, s.ColorGratPoints, spec.Ratio);
    if (i >= g.Polylines.size()) break;
    c.Pen().SetColor(s.ColorGratLine);
    c.Polyline(g.Polylines[i]);
  }
}

double TMapComposer::ThinningProbability(const TViewSpec& spec) const {
  const TGeoMapLandmarks& landmarks = FScene.Landmarks;
  const TCalibrationEngine& calib = FScene.Calib;
  const TLandMarkList& list = landmarks.List;
  const std::int32_t limit = landmarks.RandSampleLimit;
  if (limit >= list.Count()) return 1.0;
  const TViewTransform& vt = spec.View;
  // The geographic positions of the picture's corners, in the order of TCorners.
  const TPoint corners[4] = {{0, 0}, {0, spec.Height}, {spec.Width, spec.Height}, {spec.Width, 0}};
  TCornerArray geo{};
  bool valid = true;
  for (int k = 0; k < 4 && valid; ++k) {
    const TPoint p = vt.ControlToMapImage(corners[k]);
    bool vLat = false, vLong = false;
    geo[static_cast<std::size_t>(k)].Latit = calib.CalcLatitude(p, vLat);
    geo[static_cast<std::size_t>(k)].Longit = calib.CalcLongitude(p, vLong);
    valid = vLat && vLong;
  }
  std::int64_t count = 0;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TLandMark& lm = list.Item(i);
    if (!landmarks.ClassVisible[lm.ClassFlag]) continue;
    if (valid) {
      count += PositionInMap(lm.Latitude, lm.Longitude, geo) ? 1 : 0;
    } else {
      // A corner off the Earth (a zoomed-out world map): count the landmarks whose pixel lies in
      // the picture instead, so that thinning still bounds the work.
      TPoint pt;
      count += LandmarkPoint(calib, vt, lm, pt) && StrictlyInside(pt, spec) ? 1 : 0;
    }
  }
  return count > limit ? static_cast<double>(limit) / static_cast<double>(count) : 1.0;
}

void TMapComposer::DrawLandmarks(TCanvas& c, const TViewSpec& spec) {
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  c.Pen().SetColor(clLime);
  const double p = ThinningProbability(spec);
  const TGeoMapLandmarks& landmarks = FScene.Landmarks;
  const TCalibrationEngine& calib = FScene.Calib;
  const TViewTransform& vt = spec.View;
  const TLandMarkList& list = landmarks.List;
  const TDrawLandMarkEvent* hook = FHooks.DrawLandmark;
  if (hook == nullptr || !*hook) {
    // Nothing outside runs between the landmarks: their places first, then the drawing, which
    // asks for the pixels of the landmarks a few places ahead while it draws (thousands of small
    // symbols spread over a large picture wait mostly for memory). The same order, the same
    // random draws, the same pixels.
    std::vector<TLandmarkDraw>& ops = FCaches.DrawList;
    ops.clear();
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      const TLandMark& lm = list.Item(i);
      if (!landmarks.ClassVisible[lm.ClassFlag] || !FChance(p)) continue;
      TPoint pt;
      if (LandmarkPoint(calib, vt, lm, pt) && StrictlyInside(pt, spec))
        ops.push_back({pt, &lm, lm.SymbolProps, !lm.Caption.Text.Empty(), nullptr});
    }
    // The pixels of the landmark `ahead` places on are asked for; a captioned record's caption
    // twice as far (its place is needed for the pixels).
    constexpr std::size_t ahead = 4;
    const std::size_t n = ops.size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + 2 * ahead < n && ops[k + 2 * ahead].Caption)
        __builtin_prefetch(&ops[k + 2 * ahead].Lm->Caption);
      if (k + ahead < n) {
        // The symbol's pixels; the caption laid out (the cache sees the same texts in the same
        // order as without looking ahead), its pixels and those under it.
        TLandmarkDraw& next = ops[k + ahead];
        const std::int32_t r = std::clamp<std::int32_t>(RatioPixels(next.Symbol.Size, spec.Ratio), 0, 32) + 2;
        c.Prefetch(TRect{next.Pt.x - r, next.Pt.y - r, next.Pt.x + r + 1, next.Pt.y + r + 1});
        if (next.Caption) {
          const TLMTextProperties& cap = next.Lm->Caption;
          next.Text = PrepareCaption(cap, spec.Ratio);
          const TPoint at = CaptionOrigin(next.Pt.x, next.Pt.y, cap, spec.Ratio, *next.Text);
          c.Prefetch(at.x, at.y, *next.Text);
        }
      }
      TLandmarkDraw& op = ops[k];
      DrawSymbol(c, op.Pt, op.Symbol, spec.Ratio);
      if (op.Caption) DrawCaption(c, op.Pt.x, op.Pt.y, op.Lm->Caption, spec.Ratio, std::move(op.Text));
    }
    return;
  }
  // The count is read on every step: a host's OnDrawLandmark may add or remove landmarks.
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    if (!landmarks.ClassVisible[list.Item(i).ClassFlag] || !FChance(p)) continue;
    TPoint pt;
    if (!LandmarkPoint(calib, vt, list.Item(i), pt)) continue;
    bool handled = false;
    if (*hook) {
      // The handler gets a copy: it may change the list while it looks at the record.
      const TLandMark lm = list.Item(i);
      (*hook)(FHooks.Sender, handled, c, pt, lm);
      if (handled || !StrictlyInside(pt, spec)) continue;
      DrawLandmark(c, pt, lm, spec.Ratio);
    } else if (StrictlyInside(pt, spec)) {
      DrawLandmark(c, pt, list.Item(i), spec.Ratio);
    }
  }
}

void TMapComposer::DrawLandmark(TCanvas& c, TPoint pt, const TLandMark& lm, double ratio) {
  DrawSymbol(c, pt, lm.SymbolProps, ratio);
  if (!lm.Caption.Text.Empty()) DrawCaption(c, pt.x, pt.y, lm.Caption, ratio);
}

void TMapComposer::DrawSymbol(TCanvas& c, TPoint pt, const TSymbolProperties& s, double ratio) {
  FCaches.Symbols.Draw(c, pt.x, pt.y, s.Kind, s.FGColor, s.BGColor, RatioPixels(s.Size, ratio), s.Direction,
                       RatioPixels(s.Length, ratio), s.Transparent);
}

TFont TMapComposer::CaptionFont(const TLMTextProperties& cap, double ratio) {
  TFont f;
  f.SetColor(cap.FGColor);
  f.SetSize(RatioPixels(std::clamp(cap.Size, MinCaptionPoints, MaxCaptionPoints), ratio));
  f.SetStyle(cap.FontStyles);
  f.SetName(cap.FontName);
  // Every caption sets its own rotation, 0 included, so a caption never inherits the previous
  // caption's direction.
  f.SetOrientation(((cap.Direction % 360) + 360) % 360 * 10);
  return f;
}

TPoint TMapComposer::CaptionOrigin(std::int32_t px, std::int32_t py, const TLMTextProperties& cap,
                                   double ratio, const TTextImage& text) {
  const std::int32_t dir = ((cap.Direction % 360) + 360) % 360;
  const std::int32_t w = text.TextWidth() / 2, h = text.TextHeight() / 2;
  const std::int32_t a = cap.HAlignment == taRightJustify ? 2 : cap.HAlignment == taCenter ? 1 : 0;
  const std::int32_t b = std::min<std::int32_t>(cap.VAlignment, 2);
  std::int64_t ox = 0, oy = 0;
  if (a != 0 || b != 0) {
    const double t = dir * 3.141592653589793 / 180.0;
    ox = NRound(-a * w * std::cos(t) - b * h * std::sin(t));
    oy = NRound(a * w * std::sin(t) - b * h * std::cos(t));
  }
  const std::int64_t dx = RatioPixels(cap.dx, ratio), dy = RatioPixels(cap.dy, ratio);
  return {Saturate(std::int64_t{px} + dx + ox), Saturate(std::int64_t{py} + dy + oy)};
}

std::shared_ptr<const TTextImage> TMapComposer::PrepareCaption(const TLMTextProperties& cap, double ratio) {
  return FCaches.Captions.Prepare(CaptionFont(cap, ratio), cap.Transparent ? bsClear : bsSolid, cap.BGColor,
                                  cap.Text.Str());
}

void TMapComposer::DrawCaption(TCanvas& c, std::int32_t px, std::int32_t py, const TLMTextProperties& cap,
                               double ratio, std::shared_ptr<const TTextImage> prepared) {
  c.Brush().SetColor(cap.BGColor);
  if (cap.Transparent) c.Brush().SetStyle(bsClear);
  c.Font() = CaptionFont(cap, ratio);
  const std::shared_ptr<const TTextImage> text = prepared ? std::move(prepared) : PrepareCaption(cap, ratio);
  const TPoint at = CaptionOrigin(px, py, cap, ratio, *text);
  c.TextOut(at.x, at.y, *text);
}

void TMapComposer::DrawHighlight(TCanvas& c, const TViewSpec& spec) {
  const TGeoMapLandmarks& landmarks = FScene.Landmarks;
  const TLandMarkList& list = landmarks.List;
  const std::int32_t ix = landmarks.HighLM;
  if (ix <= 0 || ix > list.Count()) return;
  const TLandMark lm = list.Item(ix);
  if (!landmarks.ClassVisible[lm.ClassFlag]) return;
  TPoint pt;
  if (!LandmarkPoint(FScene.Calib, spec.View, lm, pt)) return;
  bool handled = false;
  if (FHooks.DrawLandmark && *FHooks.DrawLandmark) (*FHooks.DrawLandmark)(FHooks.Sender, handled, c, pt, lm);
  if (handled || !StrictlyInside(pt, spec)) return;
  const TSymbolProperties& s = lm.SymbolProps;
  FCaches.Symbols.Draw(c, pt.x, pt.y, s.Kind, landmarks.HighLMColFG, landmarks.HighLMColBG,
                       RatioPixels(s.Size, spec.Ratio), s.Direction, RatioPixels(s.Length, spec.Ratio),
                       landmarks.HighLMTrans);
}

}  // namespace orv
