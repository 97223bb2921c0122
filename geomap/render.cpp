// TGeoMap composition: background or empty message, the map image through the scaled cache,
// the rendering hooks around the overlays (overlays.cpp), the mouse trace and the frame.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>
#include <platform/gui/frame.h>

#include <algorithm>
#include <cmath>

namespace orv {

double TGeoMap::PictureRatio(double ratio) noexcept {
  return std::isfinite(ratio) && ratio >= 1 ? std::min(ratio, MaxPictureRatio) : 1.0;
}

void TGeoMap::Paint() {
  d->CheckThread();
  if (d->settings.SuppressPaint) return;
  // The picture is composed in device pixels: sharp on a high-density screen, and at a ratio of 1
  // exactly the logical picture.
  SetSurfaceRatio(PictureRatio(DevicePixelRatio()));
  // Everything marked so far is composed now (the new ratio's mark included).
  ClearPaintMark();
  TBitmap& aux = d->images.AuxBmp;
  const std::int32_t w = d->SurfacePixels(Width()), h = d->SurfacePixels(Height());
  // When the picture is exactly the screen's size and composition paints every pixel, the screen
  // takes the picture's pixels instead of a copy (implicitly shared), and the next composition
  // goes into the spare buffer the screen has just let go: two buffers take turns, with no
  // frame-sized copy per paint. Either side detaches when something else draws on it.
  const bool share = aux.Width() == w && aux.Height() == h && w > 0 && h > 0 &&
                     (Designing() || d->view.MapImgName.empty() || Visible());
  if (!share) {
    d->images.Spare = QImage();  // the picture is copied: no second buffer is kept
  } else if (!aux.Image().isDetached()) {
    QImage& spare = d->images.Spare;
    if (spare.size() != aux.Image().size() || spare.format() != aux.Image().format())
      spare = QImage(aux.Image().size(), aux.Image().format());
    if (!spare.isNull()) {
      aux.Image().swap(spare);
      aux.Canvas().SurfaceChanged();
    }
  }
  ConstructInternalMapImg();
  TCanvas& c = CanvasAsIs();
  if (share && aux.Width() == w && aux.Height() == h && SurfaceAsIs().size() == aux.Image().size()) {
    SurfaceAsIs() = aux.Image();
    c.SurfaceChanged();
    aux.Canvas().SurfaceChanged();  // a later drawing on the picture detaches it from the screen
    // No drawing call told the screen: its update is scheduled here, as the copy's would be.
    if (c.OnChange) c.OnChange();
  } else {
    c.SetCopyMode(cmSrcCopy);
    const TRect r{0, 0, w, h};
    c.CopyRect(r, aux.Canvas(), r);
  }
  d->RedrawFeedback();  // a drag in progress keeps its inverted figure on the new picture
}

void TGeoMap::ConstructInternalMapImg() {
  TBitmap& aux = d->images.AuxBmp;
  const std::int32_t w = d->SurfacePixels(Width()), h = d->SurfacePixels(Height());
  if (aux.Height() < h) aux.SetHeight(h);
  if (aux.Width() < w) aux.SetWidth(w);
  // Map pixel TopLeft stays at the corner; SurfaceRatio picture pixels per control pixel.
  // Overlays are scaled by the same ratio so that they keep their logical size.
  d->Compose(aux, TViewSpec{w, h, d->view.TopLeft, d->view.Magnify * SurfaceRatio(), true, SurfaceRatio()});
}

const TBitmap& TGeoMap::AuxBitmap() const {
  d->UpdatePicture();
  return d->images.AuxBmp;
}

void TGeoMap::DrawMouseTrace(std::int32_t, std::int32_t, TBitmap& bmp) {
  d->DrawTrace(bmp.Canvas(), TViewSpec{Width(), Height(), d->view.TopLeft, d->view.Magnify, false});
}

std::int32_t RatioPixels(std::int32_t v, double r) noexcept {
  return r == 1 ? v : NRound(static_cast<double>(v) * r);
}

std::int32_t TGeoMapPrivate::SurfacePixels(std::int32_t logical) const noexcept {
  const double r = q->SurfaceRatio();
  return r == 1 ? logical : NRound(logical * r);
}

double TGeoMap::RenderRatio() const noexcept { return d->composing != nullptr ? d->composing->Ratio : 1.0; }

TViewTransform TGeoMap::RenderView() const noexcept {
  if (d->composing != nullptr) return TViewTransform{d->composing->TopLeft, d->composing->Magnify};
  return TViewTransform{d->view.TopLeft, d->view.Magnify};
}

void TGeoMapPrivate::Compose(TBitmap& target, const TViewSpec& spec) {
  // The hooks learn the picture's ratio and view through RenderRatio and RenderView; a nested
  // composition (a hook that copies a window) restores the outer one afterwards.
  struct TComposing {
    const TViewSpec*& slot;
    const TViewSpec* outer;
    ~TComposing() { slot = outer; }
  } composingScope{composing, composing};
  composing = &spec;
  const TGeoMapSettings& s = settings;
  TCanvas& c = target.Canvas();
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  const TRect all{0, 0, spec.Width, spec.Height};
  if (q->Designing() || view.MapImgName.empty()) {
    c.Brush().SetColor(s.ColorBakGnd);
    c.Pen().SetColor(s.ColorBakGnd);
    c.FillRect(all);
    c.Font().SetColor(s.FrameColor);
    // The message keeps its logical size and place on a high-density picture.
    const TFont font = c.Font();
    c.Font().SetSize(RatioPixels(font.Size(), spec.Ratio));
    c.TextOut(RatioPixels(10, spec.Ratio), RatioPixels(10, spec.Ratio), s.EmptyMsg);
    c.Font() = font;
  } else if (q->Visible()) {
    c.Brush().SetColor(s.ColorBakGnd);
    c.Pen().SetColor(s.ColorBakGnd);
    DrawMapImage(target, spec);
    if (q->OnBeforeRenderData) q->OnBeforeRenderData(q, c);
    DrawGrid(c, spec);
    DrawLandmarks(c, spec);
    if (q->OnDataRendered) q->OnDataRendered(q, c);
    DrawHighlight(c, spec);
    DrawLiveGeoref(c, spec);
  }
  DrawTrace(c, spec);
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

void TGeoMapPrivate::DrawMapImage(TBitmap& target, const TViewSpec& spec) {
  TCanvas& c = target.Canvas();
  TGeoMapImages& im = images;
  const bool aa = settings.AntiAlias;
  const double m = spec.Magnify;
  // The cache holds the whole image at the view's magnification, for small magnifications.
  // Only a positive, finite magnification makes a cache: a zero one would count as "no cache".
  const bool cacheable = m > 0 && std::isfinite(m) && m < settings.CacheMagLimit;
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
    const double l = NRound(spec.TopLeft.x * m), t = NRound(spec.TopLeft.y * m);
    cx0 = -l;
    cy0 = -t;
    cx1 = im.ImgCache.Width() - l;
    cy1 = im.ImgCache.Height() - t;
  } else {
    const double sw = NRound(spec.TopLeft.x + spec.Width / m) - static_cast<double>(spec.TopLeft.x);
    const double sh = NRound(spec.TopLeft.y + spec.Height / m) - static_cast<double>(spec.TopLeft.y);
    if (sw > 0 && sh > 0) {
      const double fx = spec.Width / sw, fy = spec.Height / sh;
      cx0 = -spec.TopLeft.x * fx;
      cy0 = -spec.TopLeft.y * fy;
      cx1 = (im.GrafBmp.Width() - static_cast<double>(spec.TopLeft.x)) * fx;
      cy1 = (im.GrafBmp.Height() - static_cast<double>(spec.TopLeft.y)) * fy;
    }
  }
  FillAround(c, dest, cx0, cy0, cx1, cy1, 2);
  if (fromCache) {
    const std::int32_t l = NRound(spec.TopLeft.x * m), t = NRound(spec.TopLeft.y * m);
    c.SetStretchMode(smColorOnColor);
    c.StretchDraw(
        dest, im.ImgCache,
        TRect{l, t,
              static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{l} + spec.Width, INT32_MAX)),
              static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{t} + spec.Height, INT32_MAX))});
  } else {
    const TRect src{spec.TopLeft.x, spec.TopLeft.y, NRound(spec.TopLeft.x + spec.Width / m),
                    NRound(spec.TopLeft.y + spec.Height / m)};
    c.SetStretchMode(aa ? smHalftone : smColorOnColor);
    c.StretchDraw(dest, im.GrafBmp, src);
  }
}

void TGeoMapPrivate::DrawTrace(TCanvas& c, const TViewSpec& spec) const {
  trace.Draw(c, TViewTransform{spec.TopLeft, spec.Magnify});
}

}  // namespace orv
