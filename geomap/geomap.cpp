// TGeoMap: creation, copying (Assign, AssignTo), the name hook, the random generator, unit counter.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/errors.h>

#include <chrono>
#include <new>
#include <typeinfo>
#include <utility>

namespace orv {

// ---- Private state ------------------------------------------------------------------------------

TGeoMapPrivate::TGeoMapPrivate(TGeoMap* owner) : q(owner), random(SystemSeed()) {
  trace.Points.resize(MaxMouseTracePoints);
  images.CacheAA = settings.AntiAlias;
  images.Tiles.Arrived = [this] { TilesArrived(); };
}

void TGeoMapPrivate::Fail(const std::string& message) const {
  throw EORVGeoMapError(ComponentMessage(q->Name(), message));
}

void TGeoMapPrivate::CheckThread() const {
  if (!q->OnOwnThread())
    Fail(
        "called from a thread other than the control's (a map control may only be used on the thread of "
        "the QApplication)");
}

void TGeoMapPrivate::Changed() {
  CheckThread();
  ++sceneVersion;
  q->Invalidate();
}

void TGeoMapPrivate::UpdatePicture() {
  CheckThread();
  q->PaintIfMarked();
  PictureAtCorner();
}

std::uint64_t TGeoMapPrivate::SystemSeed() noexcept {
  try {
    std::random_device rd;
    return (std::uint64_t{rd()} << 32) ^ rd();
  } catch (...) {
    // No entropy source: the clock still gives every run its own choice.
    return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  }
}

bool TGeoMapPrivate::RandomChance(double p) noexcept {
  // Always one draw, also for p ≥ 1, so that the sequence does not depend on p.
  const double u = static_cast<double>(random() >> 11) * 0x1.0p-53;  // uniform in [0, 1)
  return u < p;                                                      // false for NaN
}

// ---- Creation ------------------------------------------------------------------------------------

TGeoMap::TGeoMap(TComponent* AOwner) try : TCustomControl(AOwner), d(std::make_unique<TGeoMapPrivate>(this)) {
  ClearZoomHistory();
  SetBounds(Left(), Top(), 500, 400);
} catch (const std::bad_alloc&) {
  throw EORVGeoMapError(ComponentMessage("", "insufficient memory"));
}

TGeoMap::~TGeoMap() = default;

void TGeoMap::NameChanged() {
  TCustomControl::NameChanged();
  d->calib.SetComponentName(Name());
}

void TGeoMap::SetRandomSeed(std::uint64_t Seed) { d->random.seed(Seed); }

// ---- Copying -------------------------------------------------------------------------------------

namespace {

// TBitmap::Assign fails only when the copy cannot be allocated; it reports that as EORVError.
void CopyBitmap(TBitmap& dest, const TBitmap& source) {
  try {
    dest.Assign(source);
  } catch (const EORVError&) {
    throw std::bad_alloc();
  }
}

// How a message names a component of another type.
std::string OtherComponent(const TComponent& c) {
  return c.Name().empty() ? std::string("an object of another type")
                          : "the component \"" + c.Name() + "\" of another type";
}

}  // namespace

void TGeoMap::Assign(const TComponent& Source) {
  const auto* src = dynamic_cast<const TGeoMap*>(&Source);
  if (src == nullptr) throw EORVError("Cannot assign " + OtherComponent(Source) + " to a TGeoMap");
  if (src == this) return;
  const TGeoMapPrivate& s = *src->d;
  ++d->sceneVersion;  // the picture is the source's: the next one is composed whole
  try {
    // Everything that allocates is copied aside first, so that a failure leaves this control as
    // it was. The mouse trace, the random generator and the events stay the control's own.
    TBitmap aux, cache, graf;
    src->d->PictureAtCorner();  // the source's picture where readers expect it
    CopyBitmap(aux, s.images.AuxBmp);
    CopyBitmap(cache, s.images.ImgCache);
    CopyBitmap(graf, s.images.GrafBmp);
    TGeoMapLandmarks landmarks;
    landmarks.List.SetCapacityLimit(d->landmarks.List.CapacityLimit());  // the limit stays this control's
    landmarks.List.AssignFrom(s.landmarks.List);
    static_cast<TGeoMapLandmarkSettings&>(landmarks) = s.landmarks;
    TCalibrationEngine calib = s.calib;
    calib.SetComponentName(Name());
    TGeoMapSettings settings = s.settings;
    TGeoMapView view = s.view;
    TGeoMapMouse mouse = s.mouse;
    // A modal box query belongs to the control whose MouseBox waits for it: this control keeps its
    // own query's state (taking Source's would leave a running query waiting for ever, or start one
    // that nothing waits for).
    mouse.MouseBoxState = d->mouse.MouseBoxState;
    mouse.MouseBoxX1 = d->mouse.MouseBoxX1;
    mouse.MouseBoxY1 = d->mouse.MouseBoxY1;
    mouse.MouseBoxX2 = d->mouse.MouseBoxX2;
    mouse.MouseBoxY2 = d->mouse.MouseBoxY2;

    std::string tileFile = s.images.Tiles.FileName;
    std::vector<TRasterLevelSize> tileLevels = s.images.Tiles.Levels;

    // Commit: swaps and moves only, none of which can fail.
    d->images.AuxBmp.Swap(aux);
    d->images.PictureOrigin = TPoint{0, 0};
    d->images.ImgCache.Swap(cache);
    d->images.GrafBmp.Swap(graf);
    d->images.CacheMag = s.images.CacheMag;
    d->images.CacheAA = s.images.CacheAA;
    // The tile cache's bound is copied, never the tiles: a tiled Source leaves this control
    // showing its preview with its own decoders, started when a picture needs them.
    d->images.Tiles.Reset();
    d->images.Tiles.CacheBytes = s.images.Tiles.CacheBytes;
    if (s.images.Tiles.Raster) {
      d->images.Tiles.Raster = s.images.Tiles.Raster;
      d->images.Tiles.FileName = std::move(tileFile);
      d->images.Tiles.Levels = std::move(tileLevels);
      d->images.Tiles.PreviewLevel = s.images.Tiles.PreviewLevel;
      d->images.Tiles.PreviewWidth = s.images.Tiles.PreviewWidth;
      d->images.Tiles.PreviewHeight = s.images.Tiles.PreviewHeight;
    }
    d->landmarks = std::move(landmarks);
    d->calib = std::move(calib);
    d->settings = std::move(settings);
    d->view = std::move(view);
    d->mouse = mouse;
    d->georef.ShowResiduals = s.georef.ShowResiduals;
    d->georef.ResidualScale = s.georef.ResidualScale;
    if (d->georef.Index != 0) {
      // The engine saved at the start of this control's drag belongs to the calibration just
      // replaced: restoring it later would undo the assignment.
      d->georef.Index = 0;
      d->georef.Saved.reset();
      d->georef.Cancelled = true;
    }
  } catch (const std::bad_alloc&) {
    d->Fail("insufficient memory");
  }
}

void TGeoMap::AssignTo(TComponent& Dest) const {
  auto* dst = dynamic_cast<TGeoMap*>(&Dest);
  if (dst != nullptr && (typeid(Dest) == typeid(TGeoMap) || typeid(Dest) == typeid(*this))) {
    dst->Assign(*this);
    return;
  }
  throw EORVError("Cannot assign a TGeoMap to " + OtherComponent(Dest));
}

// ---- Unit start-up and shutdown ---------------------------------------------------------------------

namespace {
int gUnitCounter = 0;
}  // namespace

void GeoMapUnitStartup() noexcept { --gUnitCounter; }
void GeoMapUnitShutdown() noexcept { ++gUnitCounter; }
int GeoMapUnitCounter() noexcept { return gUnitCounter; }

}  // namespace orv
