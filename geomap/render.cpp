// TGeoMap painting: the picture composed in device pixels and shown on the screen (two buffers
// taking turns), and the inputs the composer (composer.cpp) gets for each picture.
#include "geomap/geomap.h"

#include "geomap/composer_p.h"
#include "geomap/geomap_p.h"

#include <base/rounding.h>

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
  d->Compose(aux, TViewSpec{w, h, d->view.Transform().Scaled(SurfaceRatio()), true, SurfaceRatio()});
}

const TBitmap& TGeoMap::AuxBitmap() const {
  d->UpdatePicture();
  return d->images.AuxBmp;
}

void TGeoMap::DrawMouseTrace(std::int32_t, std::int32_t, TBitmap& bmp) {
  d->trace.Draw(bmp.Canvas(), d->view.Transform());
}

std::int32_t TGeoMapPrivate::SurfacePixels(std::int32_t logical) const noexcept {
  const double r = q->SurfaceRatio();
  return r == 1 ? logical : NRound(logical * r);
}

double TGeoMap::RenderRatio() const noexcept { return d->composing != nullptr ? d->composing->Ratio : 1.0; }

TViewTransform TGeoMap::RenderView() const noexcept {
  return d->composing != nullptr ? d->composing->View : d->view.Transform();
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
  TMapComposer composer(TMapComposer::TScene{settings, view, landmarks, calib, trace, georef},
                        TMapComposer::TCaches{images, captions, symbols, drawList},
                        TComposerFlags{q->Designing(), q->Visible(), mouse.MouseAction == maLiveGeoref},
                        TComposerHooks{q, &q->OnBeforeRenderData, &q->OnDrawLandmark, &q->OnDataRendered},
                        [this](double p) { return RandomChance(p); });
  composer.Compose(target, spec);
}

}  // namespace orv
