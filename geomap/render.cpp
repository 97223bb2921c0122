// TGeoMap composition: background or empty message, the map image through the scaled cache,
// the rendering hooks, the mouse trace and the frame.
#include "geomap/geomap.h"

#include <base/rounding.h>
#include <platform/gui/frame.h>

#include <algorithm>

namespace orv {

void TGeoMap::Paint() {
  if (FSuppressPaint) return;
  ConstructInternalMapImg();
  TCanvas& c = Canvas();
  c.SetCopyMode(cmSrcCopy);
  const TRect r{0, 0, Width(), Height()};
  c.CopyRect(r, AuxBmp.Canvas(), r);
}

void TGeoMap::ConstructInternalMapImg() {
  if (AuxBmp.Height() < Height()) AuxBmp.SetHeight(Height());
  if (AuxBmp.Width() < Width()) AuxBmp.SetWidth(Width());
  Compose(AuxBmp, ViewSpec{Width(), Height(), FTopLeft, FMagnify, true});
}

void TGeoMap::Compose(TBitmap& target, const ViewSpec& view) {
  TCanvas& c = target.Canvas();
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmCopy);
  const TRect all{0, 0, view.Width, view.Height};
  if (Designing() || FMapImgName.empty()) {
    c.Brush().SetColor(FColorBakGnd);
    c.Pen().SetColor(FColorBakGnd);
    c.FillRect(all);
    c.Font().SetColor(FFrameColor);
    c.TextOut(10, 10, FEmptyMsg);
  } else if (Visible()) {
    c.Brush().SetColor(FColorBakGnd);
    c.Pen().SetColor(FColorBakGnd);
    c.FillRect(all);
    DrawMapImage(target, view);
    if (OnBeforeRenderData) OnBeforeRenderData(this, c);
    // Graticule, UTM grid, calibration points, landmarks and the highlighted landmark are drawn
    // by the rendering pipeline, which builds on this composition.
    if (OnDataRendered) OnDataRendered(this, c);
  }
  DrawTrace(c, view);
  if (view.Frame)
    DrawFrame(c, FFrameStyle, TRect{0, 0, view.Width - 1, view.Height - 1}, FColWhiteLine, clSilver,
              FColGrayLine, FColBlackLine, clBlack);
}

void TGeoMap::DrawMapImage(TBitmap& target, const ViewSpec& view) {
  TCanvas& c = target.Canvas();
  const double m = view.Magnify;
  // The cache holds the whole image at the view's magnification, for small magnifications.
  if ((FCacheMag != m || FCacheAA != FAntiAlias) && m < FCacheMagLimit) {
    const std::int64_t cw = NRound64(GrafBmp.Width() * m), ch = NRound64(GrafBmp.Height() * m);
    FImgCache.SetSize(static_cast<std::int32_t>(std::min<std::int64_t>(cw, MaxBitmapEdge)),
                      static_cast<std::int32_t>(std::min<std::int64_t>(ch, MaxBitmapEdge)));
    FImgCache.Canvas().SetStretchMode(FAntiAlias ? smHalftone : smColorOnColor);
    FImgCache.Canvas().StretchDraw(TRect{0, 0, FImgCache.Width(), FImgCache.Height()}, GrafBmp);
    FCacheMag = m;
    FCacheAA = FAntiAlias;
  }
  const TRect dest{0, 0, view.Width, view.Height};
  if (FCacheMag == m && FCacheMag != 0) {
    const std::int32_t l = NRound(view.TopLeft.x * m), t = NRound(view.TopLeft.y * m);
    c.SetStretchMode(smColorOnColor);
    c.StretchDraw(
        dest, FImgCache,
        TRect{l, t,
              static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{l} + view.Width, INT32_MAX)),
              static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{t} + view.Height, INT32_MAX))});
  } else {
    const TRect src{view.TopLeft.x, view.TopLeft.y, NRound(view.TopLeft.x + view.Width / m),
                    NRound(view.TopLeft.y + view.Height / m)};
    c.SetStretchMode(FAntiAlias ? smHalftone : smColorOnColor);
    c.StretchDraw(dest, GrafBmp, src);
  }
}

void TGeoMap::DrawMouseTrace(std::int32_t, std::int32_t, TBitmap& bmp) {
  DrawTrace(bmp.Canvas(), ViewSpec{Width(), Height(), FTopLeft, FMagnify, false});
}

void TGeoMap::DrawTrace(TCanvas& c, const ViewSpec& view) {
  if (FNumMTrace < 2) return;
  auto toControl = [&](const TColoredPoint& p) {
    return TPoint{NRound((p.x - view.TopLeft.x) * view.Magnify),
                  NRound((p.y - view.TopLeft.y) * view.Magnify)};
  };
  const TPenMode keepMode = c.Pen().Mode();
  for (std::int32_t i = 1; i < FNumMTrace; ++i) {
    const TColoredPoint& a = FMTrace[static_cast<std::size_t>(i - 1)];
    if (a.Flags & 1u) continue;  // a's stroke ends at a
    const TColoredPoint& b = FMTrace[static_cast<std::size_t>(i)];
    c.Pen().SetColor(a.Color);
    c.Pen().SetMode((a.Flags & 2u) ? pmNot : pmCopy);
    const TPoint pa = toControl(a), pb = toControl(b);
    c.MoveTo(pa.x, pa.y);
    c.LineTo(pb.x, pb.y);
  }
  c.Pen().SetMode(keepMode);
}

}  // namespace orv
