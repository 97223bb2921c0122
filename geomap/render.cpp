// TGeoMap painting: the picture composed in device pixels and shown on the screen (two buffers
// taking turns), and the inputs the composer (composer.cpp) gets for each picture.
#include "geomap/geomap.h"

#include "geomap/composer_p.h"
#include "geomap/core/gridlines.h"
#include "geomap/geomap_p.h"

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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
  // A picture larger than the screen (it keeps the map image's size) is shown through a window on
  // it instead (ShowPictureCorner). When this paint shows one again, the window the last paint
  // left is let go first, so that the picture's pixels are its own again and this composition
  // draws on them in place; a window that someone else holds a copy of keeps them, and the
  // composition then draws on a copy. Otherwise the screen keeps showing the last picture while
  // this one is composed (a hook may read it).
  const bool window = !share && d->CanShowPictureCorner(w, h);
  QImage& screen = SurfaceAsIs();
  if (window && d->images.ScreenIsWindow && screen.isDetached()) {
    screen = QImage();
    d->images.ScreenIsWindow = false;
  }
  // The last picture's pixels when the swap below takes them out of the picture (shared, not
  // copied): a pan moves them into the new one.
  QImage last;
  if (!share) {
    d->images.Spare = QImage();  // the picture is copied: no second buffer is kept
  } else if (!aux.Image().isDetached()) {
    QImage& spare = d->images.Spare;
    if (spare.size() != aux.Image().size() || spare.format() != aux.Image().format())
      spare = QImage(aux.Image().size(), aux.Image().format());
    if (!spare.isNull()) {
      last = aux.Image();
      aux.Image().swap(spare);
      aux.Canvas().SurfaceChanged();
    }
  }
  if (!d->ScrollPicture(last.isNull() ? nullptr : &last)) ConstructInternalMapImg();
  last = QImage();
  TCanvas& c = CanvasAsIs();
  if (share && aux.Width() == w && aux.Height() == h && SurfaceAsIs().size() == aux.Image().size()) {
    SurfaceAsIs() = aux.Image();
    d->images.ScreenIsWindow = false;
    c.SurfaceChanged();
    aux.Canvas().SurfaceChanged();  // a later drawing on the picture detaches it from the screen
    // No drawing call told the screen: its update is scheduled here, as the copy's would be.
    if (c.OnChange) c.OnChange();
  } else if (window && d->CanShowPictureCorner(w, h)) {
    d->ShowPictureCorner(screen, w, h);
    c.SurfaceChanged();
    aux.Canvas().SurfaceChanged();  // a later drawing on the picture detaches it from the screen
    if (c.OnChange) c.OnChange();
  } else {
    d->PictureAtCorner();
    if (screen.isNull()) screen = QImage(std::max(w, 0), std::max(h, 0), aux.Image().format());
    d->images.ScreenIsWindow = false;  // the copy below detaches a window from the picture
    c.SurfaceChanged();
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
  const TViewSpec spec{w, h, d->view.Transform().Scaled(SurfaceRatio()), true, SurfaceRatio()};
  d->images.PictureOrigin = TPoint{0, 0};  // a whole picture is composed at the corner
  d->Compose(aux, spec);
  d->RecordPicture(spec);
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

bool TGeoMapPrivate::CanShowPictureCorner(std::int32_t w, std::int32_t h) const {
  const QImage& img = images.AuxBmp.Image();
  const TPoint o = images.PictureOrigin;
  // Hooks may read the screen while the picture is composed: it then keeps its own pixels.
  return w > 0 && h > 0 && o.x >= 0 && o.y >= 0 && img.width() - o.x >= w && img.height() - o.y >= h &&
         !q->OnBeforeRenderData && !q->OnDrawLandmark && !q->OnDataRendered && !q->Designing() &&
         !view.MapImgName.empty() && q->Visible() &&
         (img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32 ||
          img.format() == QImage::Format_ARGB32_Premultiplied);
}

void TGeoMapPrivate::ShowPictureCorner(QImage& screen, std::int32_t w, std::int32_t h) {
  // A read-only image over the picture's top-left corner that holds a reference to the picture:
  // the pixels live as long as the screen shows them, a later drawing on the screen copies them
  // first (Qt detaches an image over read-only data), and a later composition while the screen
  // still shows them (outside Paint, or when someone keeps a copy of the screen) draws on a copy
  // of the picture, because the picture's pixels are shared.
  const QImage& img = images.AuxBmp.Image();
  auto* keep = new QImage(img);
  const TPoint o = images.PictureOrigin;
  screen = QImage(
      keep->constBits() + o.y * keep->bytesPerLine() + o.x * 4, w, h, keep->bytesPerLine(), keep->format(),
      [](void* info) { delete static_cast<QImage*>(info); }, keep);
  images.ScreenIsWindow = true;
}

void TGeoMapPrivate::PictureAtCorner() {
  TPoint& o = images.PictureOrigin;
  if (o.x == 0 && o.y == 0) return;
  QImage& img = images.AuxBmp.Image();
  const std::int32_t w = scroll.Width, h = scroll.Height;
  if (o.x < 0 || o.y < 0 || w <= 0 || h <= 0 || img.width() - o.x < w || img.height() - o.y < h) {
    o = TPoint{0, 0};  // AuxBmp was resized since: what it held is gone anyway
    return;
  }
  // Rows move up and left: taken from the top, each is read before it is written.
  auto* base = reinterpret_cast<std::uint32_t*>(img.bits());
  const std::ptrdiff_t ds = img.bytesPerLine() / 4;
  for (std::ptrdiff_t y = 0; y < h; ++y)
    std::memmove(base + y * ds, base + (o.y + y) * ds + o.x,
                 static_cast<std::size_t>(w) * sizeof(std::uint32_t));
  o = TPoint{0, 0};
  images.AuxBmp.Canvas().SurfaceChanged();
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
                        TMapComposer::TCaches{images, captions, symbols, drawList, &landmarkReach},
                        TComposerFlags{q->Designing(), q->Visible(), mouse.MouseAction == maLiveGeoref},
                        TComposerHooks{q, &q->OnBeforeRenderData, &q->OnDrawLandmark, &q->OnDataRendered},
                        [this](double p) { return RandomChance(p); });
  composer.Compose(target, spec);
}

}  // namespace orv
