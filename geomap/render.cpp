// TGeoMap composition: background or empty message, the map image through the scaled cache,
// the rendering hooks, the mouse trace and the frame.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>
#include <platform/gui/frame.h>

#include <algorithm>

namespace orv {

void TGeoMap::Paint() {
  if (d->settings.SuppressPaint) return;
  ConstructInternalMapImg();
  TCanvas& c = Canvas();
  c.SetCopyMode(cmSrcCopy);
  const TRect r{0, 0, Width(), Height()};
  c.CopyRect(r, d->images.AuxBmp.Canvas(), r);
}

void TGeoMap::ConstructInternalMapImg() {
  TBitmap& aux = d->images.AuxBmp;
  if (aux.Height() < Height()) aux.SetHeight(Height());
  if (aux.Width() < Width()) aux.SetWidth(Width());
  d->Compose(aux, TViewSpec{Width(), Height(), d->view.TopLeft, d->view.Magnify, true});
}

const TBitmap& TGeoMap::AuxBitmap() const noexcept { return d->images.AuxBmp; }

void TGeoMap::DrawMouseTrace(std::int32_t, std::int32_t, TBitmap& bmp) {
  d->DrawTrace(bmp.Canvas(), TViewSpec{Width(), Height(), d->view.TopLeft, d->view.Magnify, false});
}

void TGeoMapPrivate::Compose(TBitmap& target, const TViewSpec& spec) {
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
    c.TextOut(10, 10, s.EmptyMsg);
  } else if (q->Visible()) {
    c.Brush().SetColor(s.ColorBakGnd);
    c.Pen().SetColor(s.ColorBakGnd);
    c.FillRect(all);
    DrawMapImage(target, spec);
    if (q->OnBeforeRenderData) q->OnBeforeRenderData(q, c);
    // Graticule, UTM grid, calibration points, landmarks and the highlighted landmark are drawn
    // by the rendering pipeline, which builds on this composition.
    if (q->OnDataRendered) q->OnDataRendered(q, c);
    DrawLiveGeoref(c, spec);
  }
  DrawTrace(c, spec);
  if (spec.Frame)
    DrawFrame(c, s.FrameStyle, TRect{0, 0, spec.Width - 1, spec.Height - 1}, s.ColWhiteLine, clSilver,
              s.ColGrayLine, s.ColBlackLine, clBlack);
}

void TGeoMapPrivate::DrawMapImage(TBitmap& target, const TViewSpec& spec) {
  TCanvas& c = target.Canvas();
  TGeoMapImages& im = images;
  const bool aa = settings.AntiAlias;
  const double m = spec.Magnify;
  // The cache holds the whole image at the view's magnification, for small magnifications.
  if ((im.CacheMag != m || im.CacheAA != aa) && m < settings.CacheMagLimit) {
    const std::int64_t cw = NRound64(im.GrafBmp.Width() * m), ch = NRound64(im.GrafBmp.Height() * m);
    im.ImgCache.SetSize(static_cast<std::int32_t>(std::min<std::int64_t>(cw, MaxBitmapEdge)),
                        static_cast<std::int32_t>(std::min<std::int64_t>(ch, MaxBitmapEdge)));
    im.ImgCache.Canvas().SetStretchMode(aa ? smHalftone : smColorOnColor);
    im.ImgCache.Canvas().StretchDraw(TRect{0, 0, im.ImgCache.Width(), im.ImgCache.Height()}, im.GrafBmp);
    im.CacheMag = m;
    im.CacheAA = aa;
  }
  const TRect dest{0, 0, spec.Width, spec.Height};
  if (im.CacheMag == m && im.CacheMag != 0) {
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
  if (trace.Count < 2) return;
  auto toControl = [&](const TColoredPoint& p) {
    return TPoint{NRound((p.x - spec.TopLeft.x) * spec.Magnify),
                  NRound((p.y - spec.TopLeft.y) * spec.Magnify)};
  };
  const TPenMode keepMode = c.Pen().Mode();
  for (std::int32_t i = 1; i < trace.Count; ++i) {
    const TColoredPoint& a = trace.Points[static_cast<std::size_t>(i - 1)];
    if (a.Flags & 1u) continue;  // a's stroke ends at a
    const TColoredPoint& b = trace.Points[static_cast<std::size_t>(i)];
    c.Pen().SetColor(a.Color);
    c.Pen().SetMode((a.Flags & 2u) ? pmNot : pmCopy);
    const TPoint pa = toControl(a), pb = toControl(b);
    c.MoveTo(pa.x, pa.y);
    c.LineTo(pb.x, pb.y);
  }
  c.Pen().SetMode(keepMode);
}

}  // namespace orv
