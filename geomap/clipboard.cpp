// TGeoMap export: the shown picture or the whole map to the clipboard, a map window into a bitmap.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>
#include <platform/gui/clipboard.h>

#include <cmath>

namespace orv {

void TGeoMap::CopyToClipboard() {
  d->UpdatePicture();
  const std::int32_t w = Width(), h = Height();
  TBitmap bmp(w, h);
  TCanvas& c = bmp.Canvas();
  c.SetCopyMode(cmSrcCopy);
  // Only what the last composition holds: d->images.AuxBmp may be smaller than the control after a resize
  // while painting was suppressed; the canvas copy clips to it. A picture composed in device pixels
  // (surface ratio above 1) is not what the clipboard gets: the logical picture is composed for it.
  TBitmap logical;
  TBitmap* picture = &d->images.AuxBmp;
  if (SurfaceRatio() != 1 && w > 0 && h > 0) {
    logical.SetSize(w, h);
    d->Compose(logical, TViewSpec{w, h, d->view.Transform(), true});
    picture = &logical;
  }
  const TRect inner{2, 2, w - 2, h - 2};
  c.CopyRect(inner, picture->Canvas(), inner);
  c.Pen().SetColor(clBlack);
  c.MoveTo(1, 1);
  c.LineTo(w - 2, 1);
  c.LineTo(w - 2, h - 2);
  c.LineTo(1, h - 2);
  c.LineTo(1, 1);
  ClipboardAssignBitmap(bmp);
}

void TGeoMap::CopyEntireMapToClipboard() {
  if (d->view.MapImgName.empty()) d->Fail("no map image to copy");
  if (MapIsTiled()) {
    // The whole of a tiled map is composed at the scale of its preview: one preview pixel per
    // picture pixel, the overlays placed by the map's own calibration.
    const TBitmap& preview = d->images.GrafBmp;
    const double scale = static_cast<double>(preview.Width()) / d->view.MapImgWidth;
    TBitmap bmp(preview.Width(), preview.Height());
    d->Compose(bmp, TViewSpec{preview.Width(), preview.Height(), TPoint{0, 0}, scale, false});
    ClipboardAssignBitmap(bmp);
    return;
  }
  const std::int64_t w = NRound64(d->view.MapImgWidth * d->view.Magnify),
                     h = NRound64(d->view.MapImgHeight * d->view.Magnify);
  if (w <= 0 || h <= 0 || w > MaxBitmapEdge || h > MaxBitmapEdge)
    d->Fail("map picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels cannot be copied");
  TBitmap bmp(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  d->Compose(bmp, TViewSpec{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), TPoint{0, 0},
                            d->view.Magnify, false});
  ClipboardAssignBitmap(bmp);
}

void TGeoMap::CopyToBMP(TBitmap& DestBmp, TPoint TopLeft, double MagFact, std::int32_t PosHoriz,
                        std::int32_t PosVert, std::int32_t Width, std::int32_t Height) {
  if (!std::isfinite(MagFact) || MagFact <= 0) d->Fail("invalid magnification " + std::to_string(MagFact));
  if (Width <= 0 || Height <= 0 || Width > MaxBitmapEdge || Height > MaxBitmapEdge)
    d->Fail("invalid picture size " + std::to_string(Width) + " x " + std::to_string(Height));
  TBitmap window(Width, Height);
  d->Compose(window, TViewSpec{Width, Height, TopLeft, MagFact, false});
  DestBmp.Canvas().Draw(PosHoriz, PosVert, window);
}

}  // namespace orv
