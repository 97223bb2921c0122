// The composer's overlays: the graticule, UTM grid and calibration points, the landmarks with their
// captions (thinned when too many lie in view, captions kept apart on request), the highlight.
#include "geomap/composer_p.h"

#include "geomap/geomap_p.h"
#include "geomap/symbols.h"

#include <geomap/core/landmarkindex_p.h>

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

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

// A geographic box [latLo, latHi] × [lonLo, lonHi] (longitudes to be matched modulo 360°) that
// holds every landmark of latitude within ±90° whose pixel lands in the picture's area (picture
// pixels, Right and Bottom exclusive);
// false where none is given with confidence, and the caller visits every landmark.
//
// Only for the models whose conversion to pixels is one to one over the whole range of
// coordinates: equirectangular (affine in latitude and longitude) and Miller (monotonic in each
// separately; latitudes beyond ±90° come back periodically, which the caller handles). The
// fitted models are not: the biquadratic's polynomials fold (a place across the world can land
// in the picture), the transverse Mercator series and the conic's tangent do the same far from
// their centre, so under them every landmark is visited.
//
// A drawn landmark's map pixel (rounded) lies within a pixel of the map-image rectangle the
// picture shows, so its unrounded position lies in that rectangle widened by two pixels. The
// rectangle is sampled (SampledGeoBox) at most every 64 picture pixels (16 across a narrow area), outline and
// interior, and each sample converted to degrees; the box is the samples' box widened by the largest
// difference between neighbouring samples (a whole sampling step). The backward conversion is a fit of its
// own, so each sample must come back within a quarter step when converted forward, else the two disagree too
// much to trust the box. No box either when a sample cannot be converted (off the Earth), near a pole (the
// box reaches ±90°) or across a longitude jump.
bool TMapComposer::PictureGeoBox(const TCalibrationEngine& calib, const TViewSpec& spec, const TRect& area,
                                 double& latLo, double& latHi, double& lonLo, double& lonHi) {
  // A narrow area (a strip a pan exposes) is sampled every 16 picture pixels across, so that the
  // box is widened by that much rather than by a quarter of the strip's length; where the two
  // conversions disagree too much for so fine a step, at the usual 64.
  const std::int32_t w = area.Right - area.Left, h = area.Bottom - area.Top;
  const int fineX = w <= 256 ? 16 : 64, fineY = h <= 256 ? 16 : 64;
  if ((fineX != 64 || fineY != 64) &&
      SampledGeoBox(calib, spec, area, fineX, fineY, latLo, latHi, lonLo, lonHi))
    return true;
  return SampledGeoBox(calib, spec, area, 64, 64, latLo, latHi, lonLo, lonHi);
}

bool TMapComposer::SampledGeoBox(const TCalibrationEngine& calib, const TViewSpec& spec, const TRect& area,
                                 int stepX, int stepY, double& latLo, double& latHi, double& lonLo,
                                 double& lonHi) {
  const double mag = spec.View.Magnify;
  if (calib.CalibModel() != cmEquiRect && calib.CalibModel() != cmMillerCylindrical) return false;
  const std::int32_t w = area.Right - area.Left, h = area.Bottom - area.Top;
  if (!(mag > 0) || !std::isfinite(mag) || w <= 0 || h <= 0) return false;
  const double x0 = spec.View.TopLeft.x + area.Left / mag - 2.0,
               x1 = spec.View.TopLeft.x + area.Right / mag + 2.0;
  const double y0 = spec.View.TopLeft.y + area.Top / mag - 2.0,
               y1 = spec.View.TopLeft.y + area.Bottom / mag + 2.0;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  const int nx = std::clamp((w + stepX - 1) / stepX, 2, 256),
            ny = std::clamp((h + stepY - 1) / stepY, 2, 256);
  const double sx = (x1 - x0) / nx, sy = (y1 - y0) / ny, tol = 0.25 * std::min(sx, sy);
  std::vector<double> lat(static_cast<std::size_t>((nx + 1) * (ny + 1))), lon(lat.size());
  latLo = lonLo = std::numeric_limits<double>::infinity();
  latHi = lonHi = -latLo;
  double dLat = 0, dLon = 0;
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double x = x0 + sx * i, y = y0 + sy * j;
      const auto k = static_cast<std::size_t>(j * (nx + 1) + i);
      double fx = 0, fy = 0;
      if (!calib.CalcGeoCoords(x, y, lat[k], lon[k]) || !calib.CalcPixelCoordsF(lat[k], lon[k], fx, fy) ||
          !(std::fabs(fx - x) <= tol && std::fabs(fy - y) <= tol))
        return false;
      latLo = std::min(latLo, lat[k]), latHi = std::max(latHi, lat[k]);
      lonLo = std::min(lonLo, lon[k]), lonHi = std::max(lonHi, lon[k]);
      for (const std::size_t n : {k - 1, k - static_cast<std::size_t>(nx + 1)}) {
        if ((n == k - 1 && i == 0) || (n != k - 1 && j == 0)) continue;
        dLat = std::max(dLat, std::fabs(lat[k] - lat[n]));
        dLon = std::max(dLon, std::fabs(lon[k] - lon[n]));
      }
    }
  }
  if (!(dLon < 90)) return false;
  const double e =
      1e-9 * (1 + std::max({std::fabs(latLo), std::fabs(latHi), std::fabs(lonLo), std::fabs(lonHi)}));
  latLo -= dLat + e, latHi += dLat + e, lonLo -= dLon + e, lonHi += dLon + e;
  // A box around the whole world asks for every longitude (the index moves longitudes by whole
  // turns). A large box costs no more than the whole pass: a thinned paint reads only the sample.
  if (lonHi - lonLo >= 360) lonLo = -180, lonHi = 180;
  return latLo > -90 && latHi < 90;
}

double TMapComposer::ThinningProbability(const TViewSpec& spec, std::int64_t* visibleCount) const {
  const TGeoMapLandmarks& landmarks = FScene.Landmarks;
  const TCalibrationEngine& calib = FScene.Calib;
  const TLandMarkList& list = landmarks.List;
  const std::int32_t limit = landmarks.RandSampleLimit;
  if (visibleCount != nullptr) *visibleCount = -1;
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
  // The index counts exactly the same landmarks where it can (a convex, well-shaped quad);
  // elsewhere every landmark is tested.
  if (FFullPass || !valid || !list.CountInQuad(geo, landmarks.ClassVisible, count)) {
    count = 0;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      const TLandMark& lm = list.Item(i);
      if (!landmarks.ClassVisible[lm.ClassFlag]) continue;
      if (valid) {
        count += PositionInMap(lm.Latitude, lm.Longitude, geo) ? 1 : 0;
      } else {
        // A corner off the Earth (a zoomed-out world map): count the landmarks whose pixel lies
        // in the picture instead, so that thinning still bounds the work.
        TPoint pt;
        count += LandmarkPoint(calib, vt, lm, pt) && StrictlyInside(pt, spec) ? 1 : 0;
      }
    }
  }
  if (visibleCount != nullptr) *visibleCount = valid ? count : -1;
  if (count <= limit) return 1.0;
  if (landmarks.StableThinning) return StableFraction(limit, count);
  return static_cast<double>(limit) / static_cast<double>(count);
}

double TMapComposer::StableThinningFor(std::int64_t count) const noexcept {
  const std::int32_t limit = FScene.Landmarks.RandSampleLimit;
  return count <= limit ? 1.0 : StableFraction(limit, count);
}

double TMapComposer::SampleKey(const TLandMark& lm) noexcept {
  return static_cast<double>(LandMarkSampleHash(lm) >> 11) * 0x1.0p-53;
}

double TMapComposer::StableFraction(std::int32_t limit, std::int64_t count) noexcept {
  if (limit <= 0) return 0;  // the random fraction is 0 too: nothing is drawn
  const double ratio = static_cast<double>(limit) / static_cast<double>(count);
  if (!(ratio < 1)) return 1;
  // The smallest k with 2^(−k/8) ≤ ratio: first from the logarithm, then corrected for its rounding.
  auto step = [](std::int64_t k) { return std::exp2(-static_cast<double>(k) / 8); };
  std::int64_t k = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(-8 * std::log2(ratio))));
  while (step(k) > ratio) ++k;
  while (k > 0 && step(k - 1) <= ratio) --k;
  return step(k);
}

bool TMapComposer::Keep(const TLandMark& lm, double p) const {
  if (!FScene.Landmarks.StableThinning) return FChance(p);
  return p >= 1 || SampleKey(lm) < p;
}

TRect TMapComposer::CaptionBox(TPoint origin, const TTextImage& text, std::int32_t direction) {
  const std::int64_t w = text.TextWidth(), h = text.TextHeight();
  const std::int32_t dir = ((direction % 360) + 360) % 360;
  if (dir == 0) return {origin.x, origin.y, Saturate(origin.x + w), Saturate(origin.y + h)};
  // The text's own axes: along it (cos, −sin), down it (sin, cos) in picture coordinates.
  const double t = dir * 3.141592653589793 / 180.0, cs = std::cos(t), sn = std::sin(t);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& [u, v] : {std::pair<double, double>{static_cast<double>(w), 0.0},
                             {0.0, static_cast<double>(h)},
                             {static_cast<double>(w), static_cast<double>(h)}}) {
    const double x = u * cs + v * sn, y = -u * sn + v * cs;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  // Whole pixels around it; cos 90° is not exactly 0, so a hair beyond a pixel does not count.
  constexpr double hair = 1e-9;
  return {Saturate(origin.x + static_cast<std::int64_t>(std::floor(x0 + hair))),
          Saturate(origin.y + static_cast<std::int64_t>(std::floor(y0 + hair))),
          Saturate(origin.x + static_cast<std::int64_t>(std::ceil(x1 - hair))),
          Saturate(origin.y + static_cast<std::int64_t>(std::ceil(y1 - hair)))};
}

TRect TMapComposer::CaptionInkBox(TPoint origin, const TTextImage& text, std::int32_t direction) {
  const TRect b = CaptionBox(origin, text, direction);
  // The margin of a turned text reaches up to √2 times as far along the picture's axes.
  const std::int64_t g = static_cast<std::int64_t>(std::ceil((2.0 + text.TextHeight() / 2.0) * 1.5)) + 2;
  return {Saturate(b.Left - g), Saturate(b.Top - g), Saturate(std::int64_t{b.Right} + g),
          Saturate(std::int64_t{b.Bottom} + g)};
}

TRect TMapComposer::SymbolBox(TPoint pt, const TSymbolProperties& s, double ratio) {
  if (s.Kind == lmUserDef) return {pt.x, pt.y, pt.x, pt.y};
  // Sizes beyond the picture are cut: the box only has to cover what can be seen.
  constexpr std::int64_t cap = 1 << 20;
  const std::int64_t size = std::min<std::int64_t>(std::abs(std::int64_t{RatioPixels(s.Size, ratio)}), cap);
  const bool known = s.Kind <= lmCross;
  std::int64_t r = known ? size + 1 : 10;  // one pixel of halo; an unknown kind is a fixed plus
  std::int64_t x0 = pt.x - r, y0 = pt.y - r, x1 = pt.x + r + 1, y1 = pt.y + r + 1;
  if (s.Kind == lmArrowFrom || s.Kind == lmArrowTo) {
    // The shaft from the point to its other end, and the head (sides of length S) around either.
    const double len = std::min<double>(std::abs(static_cast<double>(RatioPixels(s.Length, ratio))), cap);
    const double t = s.Direction * 3.141592653589793 / 180.0;
    const std::int64_t ex = pt.x + NRound64(len * std::sin(t)), ey = pt.y - NRound64(len * std::cos(t));
    x0 = std::min(x0, ex - r);
    y0 = std::min(y0, ey - r);
    x1 = std::max(x1, ex + r + 1);
    y1 = std::max(y1, ey + r + 1);
  }
  return {Saturate(x0), Saturate(y0), Saturate(x1), Saturate(y1)};
}

// Boxes in a grid of square cells over the picture, so that asking whether a box overlaps any of
// thousands costs a look at the few boxes near it. Boxes beyond the picture are kept in the cells
// of its border (cell indices are clamped), so every overlap is found wherever it lies.
class TBoxGrid {
 public:
  TBoxGrid(std::int32_t width, std::int32_t height)
      : FCols(std::max<std::int32_t>(1, (width + Cell - 1) / Cell)),
        FRows(std::max<std::int32_t>(1, (height + Cell - 1) / Cell)),
        FCells(static_cast<std::size_t>(FCols) * static_cast<std::size_t>(FRows)) {}

  // Adds box b, owned by `owner` (−1: none).
  void Insert(const TRect& b, std::int32_t owner) {
    if (Empty(b)) return;
    const auto id = static_cast<std::int32_t>(FBoxes.size());
    FBoxes.push_back({b, owner});
    ForCells(b, [&](std::vector<std::int32_t>& cell) {
      cell.push_back(id);
      return false;
    });
  }
  // Whether b overlaps a box not owned by `skip`.
  bool Overlaps(const TRect& b, std::int32_t skip) {
    if (Empty(b)) return false;
    return ForCells(b, [&](std::vector<std::int32_t>& cell) {
      for (const std::int32_t id : cell) {
        const TEntry& e = FBoxes[static_cast<std::size_t>(id)];
        if (e.Owner != skip || skip < 0)
          if (e.Box.Left < b.Right && b.Left < e.Box.Right && e.Box.Top < b.Bottom && b.Top < e.Box.Bottom)
            return true;
      }
      return false;
    });
  }

 private:
  static constexpr std::int32_t Cell = 32;
  struct TEntry {
    TRect Box;
    std::int32_t Owner;
  };
  static bool Empty(const TRect& b) noexcept { return b.Left >= b.Right || b.Top >= b.Bottom; }
  std::int32_t Col(std::int32_t x) const noexcept {
    return std::clamp<std::int32_t>(x / Cell - (x < 0), 0, FCols - 1);
  }
  std::int32_t Row(std::int32_t y) const noexcept {
    return std::clamp<std::int32_t>(y / Cell - (y < 0), 0, FRows - 1);
  }
  // Calls f on each cell b touches until it returns true.
  template <typename F>
  bool ForCells(const TRect& b, F f) {
    const std::int32_t c0 = Col(b.Left), c1 = Col(b.Right - 1), r0 = Row(b.Top), r1 = Row(b.Bottom - 1);
    for (std::int32_t r = r0; r <= r1; ++r)
      for (std::int32_t c = c0; c <= c1; ++c)
        if (f(FCells[static_cast<std::size_t>(r) * static_cast<std::size_t>(FCols) +
                     static_cast<std::size_t>(c)]))
          return true;
    return false;
  }
  std::int32_t FCols, FRows;
  std::vector<std::vector<std::int32_t>> FCells;
  std::vector<TEntry> FBoxes;
};

void TMapComposer::PlaceCaptions(TCanvas& c, const TViewSpec& spec, std::vector<TCaptionItem>& items,
                                 TBoxGrid& grid) {
  const std::int32_t high = FScene.Landmarks.HighLM;
  // The highlighted landmark's caption first, the others in list order.
  const auto hi =
      std::find_if(items.begin(), items.end(), [high](const TCaptionItem& it) { return it.Index == high; });
  if (hi != items.end()) std::rotate(items.begin(), hi, hi + 1);
  const std::int64_t gap = RatioPixels(2, spec.Ratio);
  for (TCaptionItem& it : items) {
    const TLMTextProperties& cap = *it.Caption;
    std::shared_ptr<const TTextImage> text = it.Text ? std::move(it.Text) : PrepareCaption(cap, spec.Ratio);
    const TPoint at = CaptionOrigin(it.Pt.x, it.Pt.y, cap, spec.Ratio, *text);
    const TRect box = CaptionBox(at, *text, cap.Direction);
    const std::int64_t bw = box.Width(), bh = box.Height();
    const TRect& s = it.Symbol;
    // Left and top edges of the box beside the symbol: right of it, left, above, below.
    const std::int64_t right = std::int64_t{s.Right} + gap, left = s.Left - gap - bw;
    const std::int64_t above = s.Top - gap - bh, below = std::int64_t{s.Bottom} + gap;
    const std::int64_t midX = it.Pt.x - bw / 2, midY = it.Pt.y - bh / 2;
    const std::int64_t tries[9][2] = {{box.Left, box.Top}, {right, midY},  {left, midY},
                                      {midX, above},       {midX, below},  {right, above},
                                      {left, above},       {right, below}, {left, below}};
    bool placed = false;
    std::int64_t px = box.Left, py = box.Top;
    for (std::size_t k = 0; k < 9 && !placed; ++k) {
      if (k > 0 && tries[k][0] == box.Left && tries[k][1] == box.Top) continue;  // the normal place again
      const TRect b{Saturate(tries[k][0]), Saturate(tries[k][1]), Saturate(tries[k][0] + bw),
                    Saturate(tries[k][1] + bh)};
      if (!grid.Overlaps(b, it.Index)) {
        placed = true;
        px = tries[k][0];
        py = tries[k][1];
      }
    }
    if (!placed && it.Index != high) continue;  // no free place: the symbol stands alone
    // The highlighted caption takes its own place when no other is free.
    const TRect b{Saturate(px), Saturate(py), Saturate(px + bw), Saturate(py + bh)};
    grid.Insert(b, -1);
    FPlaced.push_back({it.Index, b});
    const TPoint shifted{Saturate(at.x + (px - box.Left)), Saturate(at.y + (py - box.Top))};
    c.Brush().SetColor(cap.BGColor);
    if (cap.Transparent) c.Brush().SetStyle(bsClear);
    c.Font() = CaptionFont(cap, spec.Ratio);
    c.TextOut(shifted.x, shifted.y, *text);
  }
}

void TLandmarkReach::Extend(TPoint pt, const TRect& box) noexcept {
  auto widen = [](std::int32_t& side, std::int64_t distance) {
    side = static_cast<std::int32_t>(std::clamp<std::int64_t>(distance + 1, side, INT32_MAX));
  };
  widen(Left, std::int64_t{pt.x} - box.Left);
  widen(Right, std::int64_t{box.Right} - pt.x);
  widen(Top, std::int64_t{pt.y} - box.Top);
  widen(Bottom, std::int64_t{box.Bottom} - pt.y);
}

void TMapComposer::DrawLandmarks(TCanvas& c, const TViewSpec& spec) {
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  c.Pen().SetColor(clLime);
  FDrawn.clear();
  FPlaced.clear();
  FVisited = FScene.Landmarks.List.Count();
  const double p = std::isnan(spec.Thinning) ? ThinningProbability(spec) : spec.Thinning;
  const TGeoMapLandmarks& landmarks = FScene.Landmarks;
  const TCalibrationEngine& calib = FScene.Calib;
  const TViewTransform& vt = spec.View;
  const TLandMarkList& list = landmarks.List;
  const TDrawLandMarkEvent* hook = FHooks.DrawLandmark;
  const bool apart = landmarks.CaptionsAvoidOverlap;
  // Keeping captions apart: the highlighted landmark is always drawn, with its caption.
  const std::int32_t high = apart ? landmarks.HighLM : 0;
  if (hook == nullptr || !*hook) {
    // Nothing outside runs between the landmarks: their places first, then the drawing, which
    // asks for the pixels of the landmarks a few places ahead while it draws (thousands of small
    // symbols spread over a large picture wait mostly for memory). The same order, the same
    // random draws, the same pixels.
    std::vector<TLandmarkDraw>& ops = FCaches.DrawList;
    ops.clear();
    // A region of the picture (not while captions are kept apart: each caption's place depends
    // on every landmark in the picture): only the landmarks whose symbol or caption reaches into
    // it are drawn, and with a known reach only those whose point lies within it of the region
    // are looked at.
    const TRect& clip = spec.Clip;
    const bool region = !apart && clip.Left < clip.Right && clip.Top < clip.Bottom;
    TRect near{0, 0, spec.Width, spec.Height};
    if (region && FCaches.LandmarkReach != nullptr && FCaches.LandmarkReach->Known()) {
      // A point left of the region reaches into it with its boxes' right side, and so on.
      const TLandmarkReach& r = *FCaches.LandmarkReach;
      near = {Saturate(std::max<std::int64_t>(std::int64_t{clip.Left} - r.Right, 0)),
              Saturate(std::max<std::int64_t>(std::int64_t{clip.Top} - r.Bottom, 0)),
              Saturate(std::min<std::int64_t>(std::int64_t{clip.Right} + r.Left, spec.Width)),
              Saturate(std::min<std::int64_t>(std::int64_t{clip.Bottom} + r.Top, spec.Height))};
    }
    auto consider = [&](std::int32_t i) {
      const TLandMark& lm = list.Item(i);
      if (!landmarks.ClassVisible[lm.ClassFlag] || !(Keep(lm, p) || i == high)) return;
      TPoint pt;
      if (!LandmarkPoint(calib, vt, lm, pt) || !StrictlyInside(pt, spec)) return;
      if (region && !(pt.x >= near.Left && pt.x < near.Right && pt.y >= near.Top && pt.y < near.Bottom))
        return;
      ops.push_back({pt, &lm, lm.SymbolProps, !lm.Caption.Text.Empty(), nullptr, i});
    };
    // With the stable sample the index hands over the landmarks near the picture whose key lies
    // below p (in list order), a superset of those drawn; each takes exactly the tests of the
    // whole pass. The random draws must be asked for every landmark in list order: a whole pass.
    std::vector<std::int32_t> candidates;
    double latLo = 0, latHi = 0, lonLo = 0, lonHi = 0;
    bool indexed = landmarks.StableThinning && !FFullPass &&
                   PictureGeoBox(calib, spec, near, latLo, latHi, lonLo, lonHi);
    if (indexed) {
      const std::uint32_t bound =
          p >= 1 ? UINT32_MAX : static_cast<std::uint32_t>(std::floor(std::max(p, 0.0) * 0x1.0p32));
      indexed = list.SampleCandidates(latLo, latHi, lonLo, lonHi, bound, landmarks.ClassVisible, candidates,
                                      FVisited);
      // Miller's latitude term is periodic: latitudes far beyond ±90° (no place on the Earth, but
      // a finite number) can land in the picture. They are few; each is a candidate.
      if (indexed && calib.CalibModel() == cmMillerCylindrical) {
        const double inf = std::numeric_limits<double>::infinity();
        for (const auto& [lo, hi] : {std::pair<double, double>{-inf, -90.0}, {90.0, inf}})
          for (const std::int32_t i : list.InRect(lo, hi, -inf, inf)) candidates.push_back(i);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      }
    }
    if (indexed) {
      // The highlighted landmark is drawn whatever its key.
      if (high >= 1 && high <= list.Count() &&
          !std::binary_search(candidates.begin(), candidates.end(), high))
        candidates.insert(std::lower_bound(candidates.begin(), candidates.end(), high), high);
      // The candidates lie scattered over the list: each record is asked for a few ahead.
      constexpr std::size_t ahead = 8;
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (k + ahead < candidates.size()) {
          const char* rec = reinterpret_cast<const char*>(&list.Item(candidates[k + ahead]));
          for (std::size_t off = 0; off < sizeof(TLandMark); off += 64) __builtin_prefetch(rec + off);
        }
        consider(candidates[k]);
      }
    } else {
      FVisited = list.Count();
      for (std::int32_t i = 1; i <= list.Count(); ++i) consider(i);
    }
    if (region) {
      // Only the landmarks whose symbol or caption box (a pixel wider) meets the region.
      auto meets = [&clip](const TRect& b) {
        return b.Left - 1 < clip.Right && clip.Left < b.Right + 1 && b.Top - 1 < clip.Bottom &&
               clip.Top < b.Bottom + 1;
      };
      std::size_t kept = 0;
      for (TLandmarkDraw& op : ops) {
        bool in = meets(SymbolBox(op.Pt, op.Symbol, spec.Ratio));
        if (!in && op.Caption) {
          op.Text = PrepareCaption(op.Lm->Caption, spec.Ratio);
          const TPoint at = CaptionOrigin(op.Pt.x, op.Pt.y, op.Lm->Caption, spec.Ratio, *op.Text);
          in = meets(CaptionInkBox(at, *op.Text, op.Lm->Caption.Direction));
        }
        if (in) ops[kept++] = std::move(op);
      }
      ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(kept), ops.end());
    }
    FDrawn.reserve(ops.size());
    for (const TLandmarkDraw& op : ops) FDrawn.push_back(op.Index);
    // A composition of the whole picture measures the reach of what it draws for the regions.
    TLandmarkReach reach{1, 1, 1, 1};  // each box's test widens it by a pixel
    auto extend = [&reach](TPoint pt, const TRect& b) { reach.Extend(pt, b); };
    const bool measure = !region && FCaches.LandmarkReach != nullptr;
    if (apart) {
      // Every symbol first, so that no caption is placed over a symbol drawn after it.
      TBoxGrid grid(spec.Width, spec.Height);
      std::vector<TCaptionItem> items;
      for (const TLandmarkDraw& op : ops) {
        DrawSymbol(c, op.Pt, op.Symbol, spec.Ratio);
        const TRect box = SymbolBox(op.Pt, op.Symbol, spec.Ratio);
        grid.Insert(box, op.Index);
        if (op.Caption) items.push_back({op.Pt, op.Index, box, &op.Lm->Caption, nullptr});
      }
      PlaceCaptions(c, spec, items, grid);
      // Captions placed apart do not count: a region is composed whole while they are kept apart.
      if (FCaches.LandmarkReach != nullptr) *FCaches.LandmarkReach = TLandmarkReach{};
      return;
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
      if (measure) {
        extend(op.Pt, SymbolBox(op.Pt, op.Symbol, spec.Ratio));
        if (op.Caption) {
          if (!op.Text) op.Text = PrepareCaption(op.Lm->Caption, spec.Ratio);
          const TPoint at = CaptionOrigin(op.Pt.x, op.Pt.y, op.Lm->Caption, spec.Ratio, *op.Text);
          extend(op.Pt, CaptionInkBox(at, *op.Text, op.Lm->Caption.Direction));
        }
      }
      if (op.Caption) DrawCaption(c, op.Pt.x, op.Pt.y, op.Lm->Caption, spec.Ratio, std::move(op.Text));
    }
    if (measure) *FCaches.LandmarkReach = reach;
    return;
  }
  // The hook's pass measures no reach: a region is then composed from every landmark.
  if (FCaches.LandmarkReach != nullptr) *FCaches.LandmarkReach = TLandmarkReach{};
  // Keeping captions apart, the captions wait for every symbol; the hook may change the list, so
  // they are copies.
  std::deque<TLMTextProperties> captions;
  std::vector<TCaptionItem> items;
  std::unique_ptr<TBoxGrid> grid = apart ? std::make_unique<TBoxGrid>(spec.Width, spec.Height) : nullptr;
  // The count is read on every step: a host's OnDrawLandmark may add or remove landmarks.
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    if (!landmarks.ClassVisible[list.Item(i).ClassFlag] || !(Keep(list.Item(i), p) || i == high)) continue;
    TPoint pt;
    if (!LandmarkPoint(calib, vt, list.Item(i), pt)) continue;
    bool handled = false;
    // The handler gets a copy: it may change the list while it looks at the record.
    const TLandMark lm = list.Item(i);
    if (*hook) (*hook)(FHooks.Sender, handled, c, pt, lm);  // an earlier call may have cleared it
    if (handled || !StrictlyInside(pt, spec)) continue;
    FDrawn.push_back(i);
    if (!grid) {
      DrawLandmark(c, pt, lm, spec.Ratio);
      continue;
    }
    DrawSymbol(c, pt, lm.SymbolProps, spec.Ratio);
    const TRect box = SymbolBox(pt, lm.SymbolProps, spec.Ratio);
    grid->Insert(box, i);
    if (!lm.Caption.Text.Empty()) {
      captions.push_back(lm.Caption);
      items.push_back({pt, i, box, &captions.back(), nullptr});
    }
  }
  if (grid) PlaceCaptions(c, spec, items, *grid);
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
