// TGeoMap properties: the getters, and the setters with their clamping and repaint rules.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/errors.h>

#include <algorithm>
#include <cmath>

namespace orv {

// ---- Getters ---------------------------------------------------------------------------------------

const TCornerArray& TGeoMap::Corners() const noexcept { return d->calib.CalibData().Corners; }
double TGeoMap::Resolution() const noexcept { return d->calib.CalibData().Resolution; }
// Mirrors MouseAction instead of keeping its own flag, so this is true only in the maPan mode and
// reads false in every other mode, including ones set through SetMouseAction directly.
bool TGeoMap::AllowPan() const noexcept { return d->mouse.MouseAction == maPan; }
bool TGeoMap::AntiAlias() const noexcept { return d->settings.AntiAlias; }
TCalibModel TGeoMap::CalibModel() const noexcept { return d->calib.CalibModel(); }
double TGeoMap::CacheMagLimit() const noexcept { return d->settings.CacheMagLimit; }
TColor TGeoMap::ColorBackGnd() const noexcept { return d->settings.ColorBakGnd; }
TColor TGeoMap::ColorGraticule() const noexcept { return d->settings.ColorGratLine; }
TColor TGeoMap::ColorCalibPoints() const noexcept { return d->settings.ColorGratPoints; }
TColor TGeoMap::ColorFrame() const noexcept { return d->settings.FrameColor; }
bool TGeoMap::ConfinePanToMapImage() const noexcept { return d->view.ConfinePan; }
const std::string& TGeoMap::EmptyMsg() const noexcept { return d->settings.EmptyMsg; }
TFrameStyle TGeoMap::FrameStyle() const noexcept { return d->settings.FrameStyle; }
double TGeoMap::GratLineDist() const noexcept { return d->settings.GratLineDist; }
std::int32_t TGeoMap::UTMGridDist() const noexcept { return d->settings.UTMGridDist; }
std::int32_t TGeoMap::UTMZone() const noexcept { return d->calib.UTMZone(); }
THemisphere TGeoMap::UTMHemisphere() const noexcept { return d->calib.UTMHemisphere(); }
TMouseActMode TGeoMap::MouseAction() const noexcept { return d->mouse.MouseAction; }
TColor TGeoMap::MouseTraceColor() const noexcept { return d->trace.Color; }
bool TGeoMap::MouseTraceInvert() const noexcept { return d->trace.Invert; }
TShowGrat TGeoMap::ShowGraticule() const noexcept { return d->settings.ShowGrat; }
const TCalibData& TGeoMap::CalibData() const noexcept { return d->calib.CalibData(); }
const TCalibrationEngine& TGeoMap::Calibration() const noexcept { return d->calib; }
const std::string& TGeoMap::CalibDataFile() const noexcept { return d->view.CalDatName; }
const std::string& TGeoMap::Caption() const noexcept { return d->calib.CalibData().Caption; }
std::int32_t TGeoMap::HighLightLandMark() const noexcept { return d->landmarks.HighLM; }
const TLandMark& TGeoMap::LandMarkDefault() const noexcept { return d->landmarks.Default; }
std::int32_t TGeoMap::LastClickPosX() const noexcept { return d->mouse.LastMClickPosX; }
std::int32_t TGeoMap::LastClickPosY() const noexcept { return d->mouse.LastMClickPosY; }
std::int32_t TGeoMap::LastMousePosX() const noexcept { return d->mouse.LastMMousePosX; }
std::int32_t TGeoMap::LastMousePosY() const noexcept { return d->mouse.LastMMousePosY; }
std::int32_t TGeoMap::LMRandomDisplayThreshold() const noexcept { return d->landmarks.RandSampleLimit; }
bool TGeoMap::StableThinning() const noexcept { return d->landmarks.StableThinning; }
bool TGeoMap::CaptionsAvoidOverlap() const noexcept { return d->landmarks.CaptionsAvoidOverlap; }
double TGeoMap::Magnification() const noexcept { return d->view.Magnify; }
const std::string& TGeoMap::MapImgFile() const noexcept { return d->view.MapImgName; }
std::int32_t TGeoMap::MapImgWidth() const noexcept { return d->view.MapImgWidth; }
std::int32_t TGeoMap::MapImgHeight() const noexcept { return d->view.MapImgHeight; }
// Count is the number of landmarks actually held, while LandMarkCapacity below reports the list's
// capacity, which can be larger.
std::int32_t TGeoMap::NumLandMarks() const noexcept { return d->landmarks.List.Count(); }
std::int32_t TGeoMap::LandMarkCapacity() const noexcept { return d->landmarks.List.Capacity(); }
std::int32_t TGeoMap::NumMTracePoints() const noexcept { return d->trace.Count; }
bool TGeoMap::SuppressPaint() const noexcept { return d->settings.SuppressPaint; }
TPoint TGeoMap::TopLeft() const noexcept { return d->view.TopLeft; }
TZoomState TGeoMap::ZoomState() const noexcept { return d->mouse.ZoomState; }
bool TGeoMap::LMClassVisible(std::uint8_t ClassFlag) const noexcept {
  return d->landmarks.ClassVisible[ClassFlag];
}
double TGeoMap::CacheMag() const noexcept { return d->images.CacheMag; }

// Maps the last click's pixel position through the calibration engine and returns 0.0 when the
// engine flags the result invalid, so an invalid result reads the same as a true 0° latitude.
double TGeoMap::LastClickLatitude() const {
  bool valid = false;
  const double v = d->calib.CalcLatitude(d->mouse.LastMClickPosX, d->mouse.LastMClickPosY, valid);
  return valid ? v : 0.0;
}

// Same rule as LastClickLatitude: an invalid calibration result comes back as 0.0 rather than an
// error.
double TGeoMap::LastClickLongitude() const {
  bool valid = false;
  const double v = d->calib.CalcLongitude(d->mouse.LastMClickPosX, d->mouse.LastMClickPosY, valid);
  return valid ? v : 0.0;
}

// Tests the position against the calibration's corner array, so the answer follows the current
// calibration data, not the image size.
bool TGeoMap::IsPositionWithinMap(double Latit, double Longit) const {
  return PositionInMap(Latit, Longit, d->calib.CalibData().Corners);
}

// ---- Setters without a repaint -----------------------------------------------------------------------

void TGeoMap::SetUTMZone(std::int32_t value) noexcept { d->calib.SetUTMZone(value); }
void TGeoMap::SetUTMHemisphere(THemisphere value) noexcept { d->calib.SetUTMHemisphere(value); }
void TGeoMap::SetMouseTraceColor(TColor value) noexcept { d->trace.Color = value; }
void TGeoMap::SetMouseTraceInvert(bool value) noexcept { d->trace.Invert = value; }
void TGeoMap::SetCalibData(const TCalibData& value) { d->calib.SetCalibData(value); }
void TGeoMap::SetCaption(const std::string& value) { d->calib.SetCaption(value); }
void TGeoMap::SetLandMarkDefault(const TLandMark& value) { d->landmarks.Default = value; }

// Passing false sets maNone whatever the current mode is, so it also leaves maLiveGeoref or any
// other mode, not just maPan.
void TGeoMap::SetAllowPan(bool value) { SetMouseAction(value ? maPan : maNone); }

void TGeoMap::SetMouseAction(TMouseActMode value) {
  d->CheckThread();
  const TMouseActMode old = d->mouse.MouseAction;
  d->mouse.MouseAction = value;
  // Only entering or leaving maLiveGeoref needs a repaint: maPan to maNone compares false == false
  // and returns with just the field changed, while maPan to maLiveGeoref compares false != true
  // and goes on.
  if ((old == maLiveGeoref) == (value == maLiveGeoref)) return;
  // The live georeferencing overlay appears or goes at once; a drag of a point does not outlive
  // the mode (the point goes back, as on Esc), CancelGeorefDrag repaints then.
  if (value != maLiveGeoref && d->CancelGeorefDrag()) return;
  // Reached when entering live georeferencing, or when leaving it with no drag to cancel; after a
  // cancelled drag, CancelGeorefDrag has already repainted, so this would be a second repaint.
  d->Changed();
}

void TGeoMap::SetConfinePanToMapImage(bool value) {
  d->view.ConfinePan = value;
  // Turning confinement on moves the view into bounds at once; turning it off leaves TopLeft where
  // it is.
  if (value) PanMapToFillWindow();
}

// ---- Setters that repaint ----------------------------------------------------------------------------

void TGeoMap::SetAntiAlias(bool value) {
  d->CheckThread();
  d->settings.AntiAlias = value;
  d->Changed();
}

void TGeoMap::SetCalibModel(TCalibModel value) {
  d->CheckThread();
  // Changing the model is a calibration edit: refit, then repaint once.
  d->calib.SetCalibModel(value, d->view.MapImgWidth, d->view.MapImgHeight);
  d->Changed();
}

void TGeoMap::SetCacheMagLimit(double value) {
  d->CheckThread();
  if (std::isnan(value)) return;
  // Out-of-range values are clamped, not rejected: 0.9 is stored as 0.6667 and −1 as 0, while NaN
  // leaves the old limit in place.
  d->settings.CacheMagLimit = std::clamp(value, 0.0, 2.0 / 3.0);
  // Repaints only while Magnify is below 2/3: at Magnify 0.5 a new limit repaints, at 1.0 it is
  // only stored.
  if (d->view.Magnify < 2.0 / 3.0) d->Changed();
}

void TGeoMap::SetColorBackGnd(TColor value) {
  d->CheckThread();
  d->settings.ColorBakGnd = value;
  // Like the other colour setters, this repaints even when the value is unchanged, unlike
  // FrameStyle and ShowGraticule, which return early on an equal value.
  d->Changed();
}

void TGeoMap::SetColorGraticule(TColor value) {
  d->CheckThread();
  d->settings.ColorGratLine = value;
  d->Changed();
}

void TGeoMap::SetColorCalibPoints(TColor value) {
  d->CheckThread();
  d->settings.ColorGratPoints = value;
  d->Changed();
}

void TGeoMap::SetColorFrame(TColor value) {
  d->CheckThread();
  d->settings.FrameColor = value;
  d->Changed();
}

void TGeoMap::SetEmptyMsg(const std::string& value) {
  d->CheckThread();
  d->settings.EmptyMsg = value;
  d->Changed();
}

void TGeoMap::SetFrameStyle(TFrameStyle value) {
  d->CheckThread();
  if (value == d->settings.FrameStyle) return;
  d->settings.FrameStyle = value;
  d->Changed();
}

void TGeoMap::SetGratLineDist(double value) {
  d->CheckThread();
  if (std::isnan(value)) return;
  // NaN is ignored; anything else is clamped, so 90 becomes 60 and −5 becomes 0, and the repaint
  // runs even when the clamp gives back the stored value.
  d->settings.GratLineDist = std::clamp(value, 0.0, 60.0);
  d->Changed();
}

void TGeoMap::SetUTMGridDist(std::int32_t value) {
  d->CheckThread();
  // A negative distance becomes 0 and anything above 10,000,000 is capped there.
  d->settings.UTMGridDist = std::clamp(value, 0, 10000000);
  d->Changed();
}

void TGeoMap::SetShowGraticule(TShowGrat value) {
  d->CheckThread();
  if (value == d->settings.ShowGrat) return;
  d->settings.ShowGrat = value;
  d->Changed();
}

void TGeoMap::SetHighLightLandMark(std::int32_t value) {
  d->CheckThread();
  // The accepted range is 0 through NumLandMarks inclusive; anything else falls back to 0, so with
  // 5 landmarks both 6 and −1 become 0 and then repaint only if 0 differs from the current value.
  if (value < 0 || value > NumLandMarks()) value = 0;
  if (value == d->landmarks.HighLM) return;
  d->landmarks.HighLM = value;
  d->Changed();
}

void TGeoMap::SetHighLightProperties(TColor ColorFG, TColor ColorBG, bool Transparent) {
  d->CheckThread();
  d->landmarks.HighLMColFG = ColorFG;
  d->landmarks.HighLMColBG = ColorBG;
  d->landmarks.HighLMTrans = Transparent;
  // All three highlight properties are stored together and repainted once, whether or not any of
  // them changed.
  d->Changed();
}

void TGeoMap::SetLMRandomDisplayThreshold(std::int32_t value) {
  d->CheckThread();
  // Values of 1000 or less are dropped silently, not clamped: 500 keeps the old threshold and
  // causes no repaint.
  if (value <= 1000 || value == d->landmarks.RandSampleLimit) return;
  d->landmarks.RandSampleLimit = value;
  d->Changed();
}

void TGeoMap::SetStableThinning(bool value) {
  d->CheckThread();
  if (value == d->landmarks.StableThinning) return;
  d->landmarks.StableThinning = value;
  d->Changed();
}

void TGeoMap::SetCaptionsAvoidOverlap(bool value) {
  d->CheckThread();
  if (value == d->landmarks.CaptionsAvoidOverlap) return;
  d->landmarks.CaptionsAvoidOverlap = value;
  d->Changed();
}

void TGeoMap::SetMagnification(double value) {
  d->CheckThread();
  // The range is 0.5 to 2.0 inclusive; on a throw nothing is stored, and a valid value is not
  // checked against the cache limits.
  if (!(value >= 0.5)) throw EORVError("Magnification factor too low");  // NaN too
  if (value > 2.0) throw EORVError("Magnification factor too high");
  d->view.Magnify = value;
  d->Changed();
}

void TGeoMap::SetSuppressPaint(bool value) {
  // No CheckThread here, and an equal value returns before any paint.
  if (value == d->settings.SuppressPaint) return;
  d->settings.SuppressPaint = value;
  // Clearing suppression paints at once through Paint rather than Changed; setting it only stores
  // the flag.
  if (!value) Paint();
}

void TGeoMap::SetTopLeft(TPoint value) {
  d->CheckThread();
  d->view.TopLeft = value;
  // TopLeft is stored without clamping here; ViewMoved, not Changed, handles the moved view.
  d->ViewMoved();
}

void TGeoMap::SetLMClassVisible(std::uint8_t ClassFlag, bool value) {
  d->CheckThread();
  // ClassFlag indexes ClassVisible as given, and the repaint runs even when the visibility is
  // unchanged.
  d->landmarks.ClassVisible[ClassFlag] = value;
  d->Changed();
}

}  // namespace orv
