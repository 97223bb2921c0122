// The map control's composer: background or empty message, the map image through the scaled
// cache, the rendering hooks around the overlays (overlays.cpp, georefdraw.cpp), the mouse trace
// and the frame.
#include "geomap/composer_p.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>
#include <platform/gui/frame.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv {

std::int32_t RatioPixels(std::int32_t v, double r) noexcept {
  return r == 1 ? v : NRound(static_cast<double>(v) * r);
}

TMapComposer::TMapComposer(const TScene& scene, const TCaches& caches, const TComposerFlags& flags,
                           const TComposerHooks& hooks, TChance chance)
    : FScene(scene), FCaches(caches), FFlags(flags), FHooks(hooks), FChance(std::move(chance)) {}

void TMapComposer::Compose(TBitmap& target, const TViewSpec& spec) {
  const TGeoMapSettings& s = FScene.Settings;
  TCanvas& c = target.Canvas();
  // A region of the picture: every layer below draws through the canvas's clip, so the pixels
  // inside it are those of the whole picture and those outside stay as they are. The clip goes
  // with the composition (the previous one, if any, comes back).
  const bool region = spec.Clip.Left < spec.Clip.Right && spec.Clip.Top < spec.Clip.Bottom;
  const TCanvas::TClipScope clip(c, spec.Clip, region);
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  const TRect all{0, 0, spec.Width, spec.Height};
  if (FFlags.Designing || FScene.View.MapImgName.empty()) {
    c.Brush().SetColor(s.ColorBakGnd);
    c.Pen().SetColor(s.ColorBakGnd);
    c.FillRect(all);
    c.Font().SetColor(s.FrameColor);
    // The message keeps its logical size and place on a high-density picture.
    const TFont font = c.Font();
    c.Font().SetSize(RatioPixels(font.Size(), spec.Ratio));
    c.TextOut(RatioPixels(10, spec.Ratio), RatioPixels(10, spec.Ratio), s.EmptyMsg);
    c.Font() = font;
  } else if (FFlags.Visible) {
    c.Brush().SetColor(s.ColorBakGnd);
    c.Pen().SetColor(s.ColorBakGnd);
    DrawMapImage(target, spec);
    if (FHooks.BeforeRenderData && *FHooks.BeforeRenderData) (*FHooks.BeforeRenderData)(FHooks.Sender, c);
    DrawGrid(c, spec);
    DrawLandmarks(c, spec);
    if (FHooks.DataRendered && *FHooks.DataRendered) (*FHooks.DataRendered)(FHooks.Sender, c);
    DrawHighlight(c, spec);
    DrawLiveGeoref(c, spec);
  }
  FScene.Trace.Draw(c, spec.View);
  if (spec.Frame)
    DrawFrame(c, s.FrameStyle, TRect{0, 0, spec.Width - 1, spec.Height - 1}, s.ColWhiteLine, clSilver,
              s.ColGrayLine, s.ColBlackLine, clBlack);
}

namespace {

// Fills all of r with the brush except the part of (x0, y0)–(x1, y1) inside it, less `margin`
// pixels on each side of that part that lies inside r (an edge of the part beyond r needs none).
void FillAround(TCanvas& c, const TRect& r, double x0, double y0, double x1, double y1, double margin) {
  auto clampTo = [](double v, std::int32_t lo, std::int32_t hi) {
    return v != v ? lo : static_cast<std::int32_t>(std::clamp<double>(std::ceil(v), lo, hi));
  };
  if (x0 > r.Left) x0 += margin;
  if (y0 > r.Top) y0 += margin;
  if (x1 < r.Right) x1 -= margin;
  if (y1 < r.Bottom) y1 -= margin;
  const std::int32_t l = clampTo(x0, r.Left, r.Right), t = clampTo(y0, r.Top, r.Bottom);
  const std::int32_t rr = std::max(l, clampTo(std::floor(x1), r.Left, r.Right));
  const std::int32_t b = std::max(t, clampTo(std::floor(y1), r.Top, r.Bottom));
  if (l >= rr || t >= b) {
    c.FillRect(r);
    return;
  }
  c.FillRect(TRect{r.Left, r.Top, r.Right, t});
  c.FillRect(TRect{r.Left, b, r.Right, r.Bottom});
  c.FillRect(TRect{r.Left, t, l, b});
  c.FillRect(TRect{rr, t, r.Right, b});
}

}  // namespace

void TMapComposer::DrawMapImage(TBitmap& target, const TViewSpec& spec) {
  TCanvas& c = target.Canvas();
  TGeoMapImages& im = FCaches.Images;
  // A tiled map is drawn from tiles (tiledmap.cpp); the screen's picture is the one in AuxBmp.
  if (im.Tiles.Shows(FScene.View, im.GrafBmp)) {
    DrawTiledMapImage(target, spec, im, &target == &im.AuxBmp);
    return;
  }
  const bool aa = FScene.Settings.AntiAlias;
  const double m = spec.View.Magnify;
  const TPoint topLeft = spec.View.TopLeft;
  // The cache holds the whole image at the view's magnification, for small magnifications.
  // Only a positive, finite magnification makes a cache: a zero one would count as "no cache".
  const bool cacheable = m > 0 && std::isfinite(m) && m < FScene.Settings.CacheMagLimit;
  if ((im.CacheMag != m || im.CacheAA != aa) && cacheable) {
    const std::int64_t cw = NRound64(im.GrafBmp.Width() * m), ch = NRound64(im.GrafBmp.Height() * m);
    im.ImgCache.SetSize(static_cast<std::int32_t>(std::min<std::int64_t>(cw, MaxBitmapEdge)),
                        static_cast<std::int32_t>(std::min<std::int64_t>(ch, MaxBitmapEdge)));
    im.ImgCache.Canvas().SetStretchMode(aa ? smHalftone : smColorOnColor);
    im.ImgCache.Canvas().StretchDraw(TRect{0, 0, im.ImgCache.Width(), im.ImgCache.Height()}, im.GrafBmp);
    im.CacheMag = m;
    im.CacheAA = aa;
  }
  const TRect dest{0, 0, spec.Width, spec.Height};
  const bool fromCache = im.CacheMag == m && im.CacheMag > 0;
  // The background goes only where the image will not cover: the part of the destination that
  // shows source pixels, less two pixels on every side against rounding, is overwritten anyway.
  // (Filling everything first gives the same picture at the cost of one more pass over it.)
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  if (fromCache) {
    const double l = NRound(topLeft.x * m), t = NRound(topLeft.y * m);
    cx0 = -l;
    cy0 = -t;
    cx1 = im.ImgCache.Width() - l;
    cy1 = im.ImgCache.Height() - t;
  } else {
    const double sw = NRound(topLeft.x + spec.Width / m) - static_cast<double>(topLeft.x);
    const double sh = NRound(topLeft.y + spec.Height / m) - static_cast<double>(topLeft.y);
    if (sw > 0 && sh > 0) {
      const double fx = spec.Width / sw, fy = spec.Height / sh;
      cx0 = -topLeft.x * fx;
      cy0 = -topLeft.y * fy;
      cx1 = (im.GrafBmp.Width() - static_cast<double>(topLeft.x)) * fx;
      cy1 = (im.GrafBmp.Height() - static_cast<double>(topLeft.y)) * fy;
    }
  }
  FillAround(c, dest, cx0, cy0, cx1, cy1, 2);
  if (fromCache) {
    const std::int32_t l = NRound(topLeft.x * m), t = NRound(topLeft.y * m);
    c.SetStretchMode(smColorOnColor);
    c.StretchDraw(
        dest, im.ImgCache,
        TRect{l, t,
              static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{l} + spec.Width, INT32_MAX)),
              static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{t} + spec.Height, INT32_MAX))});
  } else {
    const TRect src{topLeft.x, topLeft.y, NRound(topLeft.x + spec.Width / m),
                    NRound(topLeft.y + spec.Height / m)};
    c.SetStretchMode(aa ? smHalftone : smColorOnColor);
    c.StretchDraw(dest, im.GrafBmp, src);
  }
}

}  // namespace orv
