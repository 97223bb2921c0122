// TGeoMap: creation, copying, the property setters with their clamping and repaint rules, zoom history.
#include "geomap/geomap.h"

#include <base/errors.h>
#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

namespace orv {

TGeoMap::TGeoMap(TComponent* AOwner) try : TCustomControl(AOwner) {
  FLMClassVisible.fill(true);
  FDefaultLM = DefaultLandMark();
  FMTrace.resize(MaxMouseTracePoints);
  FCacheAA = FAntiAlias;
  FCalib.SetComponentName(Name());
  ClearZoomHistory();
  SetBounds(Left(), Top(), 500, 400);
} catch (const std::bad_alloc&) {
  throw EORVGeoMapError(ComponentMessage("", "insufficient memory"));
}

TGeoMap::~TGeoMap() = default;

void TGeoMap::Fail(const std::string& message) const {
  throw EORVGeoMapError(ComponentMessage(Name(), message));
}

TCalibrationEngine& TGeoMap::Engine() {
  if (FCalib.ComponentName() != Name()) FCalib.SetComponentName(Name());
  return FCalib;
}

// ---- Copying -------------------------------------------------------------------------------------

void TGeoMap::Assign(const TComponent& Source) {
  const auto* src = dynamic_cast<const TGeoMap*>(&Source);
  if (src == nullptr)
    throw EORVError("Cannot assign a " + std::string(typeid(Source).name()) + " to a TGeoMap");
  if (src == this) return;
  // Everything that allocates is prepared first, so that a failure leaves this control unchanged.
  TLandMarkList landmarks;
  TBitmap aux, cache, graf;
  TCalibrationEngine calib;
  std::vector<TColoredPoint> keepTrace;
  try {
    landmarks.AssignFrom(src->FLandMarks);
    aux.Assign(src->AuxBmp);
    cache.Assign(src->FImgCache);
    graf.Assign(src->GrafBmp);
    calib = src->FCalib;
  } catch (const std::bad_alloc&) {
    Fail("insufficient memory");
  } catch (const EORVError&) {
    Fail("insufficient memory");
  }
  // Commit: nothing below allocates except the texts, whose copies are small.
  const std::string emptyMsg = src->FEmptyMsg, mapImgName = src->FMapImgName, calDatName = src->FCalDatName;
  AuxBmp.Swap(aux);
  FImgCache.Swap(cache);
  FCacheMag = src->FCacheMag;
  FCacheAA = src->FCacheAA;
  FCacheMagLimit = src->FCacheMagLimit;
  std::swap(FLandMarks, landmarks);
  FDefaultLM = src->FDefaultLM;
  FColorBakGnd = src->FColorBakGnd;
  FFrameStyle = src->FFrameStyle;
  FFrameColor = src->FFrameColor;
  FColorGratLine = src->FColorGratLine;
  FColorGratPoints = src->FColorGratPoints;
  FColBlackLine = src->FColBlackLine;
  FColGrayLine = src->FColGrayLine;
  FColWhiteLine = src->FColWhiteLine;
  FEmptyMsg = emptyMsg;
  FLButtonWasDown = src->FLButtonWasDown;
  FLMClassVisible = src->FLMClassVisible;
  FLMRandSampleLimit = src->FLMRandSampleLimit;
  FMapImgName = mapImgName;
  FMapImgWidth = src->FMapImgWidth;
  FMapImgHeight = src->FMapImgHeight;
  FMagnify = src->FMagnify;
  FZoomState = src->FZoomState;
  FMouseBoxState = src->FMouseBoxState;
  FMouseBoxX1 = src->FMouseBoxX1;
  FMouseBoxX2 = src->FMouseBoxX2;
  FMouseBoxY1 = src->FMouseBoxY1;
  FMouseBoxY2 = src->FMouseBoxY2;
  FWindOldCornerX = src->FWindOldCornerX;
  FWindOldCornerY = src->FWindOldCornerY;
  FWindAnchorX = src->FWindAnchorX;
  FWindAnchorY = src->FWindAnchorY;
  FShowGrat = src->FShowGrat;
  FTopLeft = src->FTopLeft;
  // Model, restore copies, calibration data, FGratMat and the fitted parameters live in the engine.
  std::swap(FCalib, calib);
  FCalib.SetComponentName(Name());
  FSuppressPaint = src->FSuppressPaint;
  FConfinePan = src->FConfinePan;
  FMouseAction = src->FMouseAction;
  FRubberBandOn = src->FRubberBandOn;
  FSelectRectOn = src->FSelectRectOn;
  FRubberBAnchorX = src->FRubberBAnchorX;
  FRubberBAnchorY = src->FRubberBAnchorY;
  FRubberBandOldX = src->FRubberBandOldX;
  FRubberBandOldY = src->FRubberBandOldY;
  FAntiAlias = src->FAntiAlias;
  FGratLineDist = src->FGratLineDist;
  FUTMGridDist = src->FUTMGridDist;
  FHighLM = src->FHighLM;
  FHighLMColFG = src->FHighLMColFG;
  FHighLMColBG = src->FHighLMColBG;
  FHighLMTrans = src->FHighLMTrans;
  FTopLeftXAnchor = src->FTopLeftXAnchor;
  FTopLeftYAnchor = src->FTopLeftYAnchor;
  FZoomStack = src->FZoomStack;
  FZStackPoi = src->FZStackPoi;
  FCalDatName = calDatName;
  MouseAnchorX = src->MouseAnchorX;
  MouseAnchorY = src->MouseAnchorY;
  FLastMClickPosX = src->FLastMClickPosX;
  FLastMClickPosY = src->FLastMClickPosY;
  FLastMMousePosX = src->FLastMMousePosX;
  FLastMMousePosY = src->FLastMMousePosY;
  GrafBmp.Swap(graf);
}

void TGeoMap::AssignTo(TComponent& Dest) const {
  auto* dst = dynamic_cast<TGeoMap*>(&Dest);
  if (dst != nullptr && (typeid(Dest) == typeid(TGeoMap) || typeid(Dest) == typeid(*this))) {
    dst->Assign(*this);
    return;
  }
  throw EORVError("Cannot assign a TGeoMap to a " + std::string(typeid(Dest).name()));
}

// ---- Setters ---------------------------------------------------------------------------------------

void TGeoMap::SetAntiAlias(bool value) {
  FAntiAlias = value;
  Paint();
}

void TGeoMap::SetCalibModel(TCalibModel value) {
  // Changing the model is a calibration edit: refit, then repaint once.
  Engine().SetCalibModel(value, FMapImgWidth, FMapImgHeight);
  Paint();
}

void TGeoMap::SetCacheMagLimit(double value) {
  if (std::isnan(value)) return;
  FCacheMagLimit = std::clamp(value, 0.0, 2.0 / 3.0);
  if (FMagnify < 2.0 / 3.0) Paint();
}

void TGeoMap::SetColorBackGnd(TColor value) {
  FColorBakGnd = value;
  Paint();
}
void TGeoMap::SetColorGraticule(TColor value) {
  FColorGratLine = value;
  Paint();
}
void TGeoMap::SetColorCalibPoints(TColor value) {
  FColorGratPoints = value;
  Paint();
}
void TGeoMap::SetColorFrame(TColor value) {
  FFrameColor = value;
  Paint();
}

void TGeoMap::SetConfinePanToMapImage(bool value) {
  FConfinePan = value;
  if (value) PanMapToFillWindow();
}

void TGeoMap::SetEmptyMsg(const std::string& value) {
  FEmptyMsg = value;
  Paint();
}

void TGeoMap::SetFrameStyle(TFrameStyle value) {
  if (value == FFrameStyle) return;
  FFrameStyle = value;
  Paint();
}

void TGeoMap::SetGratLineDist(double value) {
  if (std::isnan(value)) return;
  FGratLineDist = std::clamp(value, 0.0, 60.0);
  Paint();
}

void TGeoMap::SetUTMGridDist(std::int32_t value) {
  FUTMGridDist = std::clamp(value, 0, 10000000);
  Paint();
}

void TGeoMap::SetShowGraticule(TShowGrat value) {
  if (value == FShowGrat) return;
  FShowGrat = value;
  Paint();
}

void TGeoMap::SetHighLightLandMark(std::int32_t value) {
  if (value < 0 || value > NumLandMarks()) value = 0;
  if (value == FHighLM) return;
  FHighLM = value;
  Paint();
}

void TGeoMap::SetHighLightProperties(TColor ColorFG, TColor ColorBG, bool Transparent) {
  FHighLMColFG = ColorFG;
  FHighLMColBG = ColorBG;
  FHighLMTrans = Transparent;
  Paint();
}

void TGeoMap::SetLMRandomDisplayThreshold(std::int32_t value) {
  if (value <= 1000 || value == FLMRandSampleLimit) return;
  FLMRandSampleLimit = value;
  Paint();
}

void TGeoMap::SetMagnification(double value) {
  if (!(value >= 0.5)) throw EORVError("Magnification factor too low");  // NaN too
  if (value > 2.0) throw EORVError("Magnification factor too high");
  FMagnify = value;
  Paint();
}

void TGeoMap::SetSuppressPaint(bool value) {
  if (value == FSuppressPaint) return;
  FSuppressPaint = value;
  if (!value) Paint();
}

void TGeoMap::SetTopLeft(TPoint value) {
  FTopLeft = value;
  Paint();
}

void TGeoMap::SetLMClassVisible(std::uint8_t ClassFlag, bool value) {
  FLMClassVisible[ClassFlag] = value;
  Paint();
}

void TGeoMap::SetNumMTrace(std::int32_t n) noexcept { FNumMTrace = std::clamp(n, 0, MaxMouseTracePoints); }

// ---- Reading ---------------------------------------------------------------------------------------

bool TGeoMap::IsPositionWithinMap(double Latit, double Longit) const {
  return PositionInMap(Latit, Longit, FCalib.CalibData().Corners);
}

double TGeoMap::LastClickLatitude() const {
  bool valid = false;
  const double v = FCalib.CalcLatitude(FLastMClickPosX, FLastMClickPosY, valid);
  return valid ? v : 0.0;
}

double TGeoMap::LastClickLongitude() const {
  bool valid = false;
  const double v = FCalib.CalcLongitude(FLastMClickPosX, FLastMClickPosY, valid);
  return valid ? v : 0.0;
}

TLandMark TGeoMap::LandMarkData(std::int32_t ix) const {
  if (ix < 1 || ix > FLandMarks.Count()) return TLandMark{};
  return FLandMarks.Item(ix);
}

TColoredPoint TGeoMap::MouseTrace(std::int32_t idx) const {
  if (idx < 1 || idx > FNumMTrace) return TColoredPoint{};
  TColoredPoint p = FMTrace[static_cast<std::size_t>(idx - 1)];
  double lat = 0, lon = 0;
  if (FCalib.CalcGeoCoords(p.x, p.y, lat, lon)) {
    p.x = lon;
    p.y = lat;
  }
  return p;
}

// ---- View ------------------------------------------------------------------------------------------

TPoint TGeoMap::ControlToMapImage(TPoint APoint) const noexcept {
  return {NRound(APoint.x / FMagnify) + FTopLeft.x, NRound(APoint.y / FMagnify) + FTopLeft.y};
}

TPoint TGeoMap::MapImageToControl(TPoint APoint) const noexcept {
  return {NRound((static_cast<double>(APoint.x) - FTopLeft.x) * FMagnify),
          NRound((static_cast<double>(APoint.y) - FTopLeft.y) * FMagnify)};
}

void TGeoMap::PanMapToFillWindow() {
  const double a = FMapImgWidth - Width() / FMagnify;
  const double b = FMapImgHeight - Height() / FMagnify;
  if (FTopLeft.x > a) FTopLeft.x = NRound(a);
  if (FTopLeft.y > b) FTopLeft.y = NRound(b);
  FTopLeft.x = std::max(FTopLeft.x, 0);
  FTopLeft.y = std::max(FTopLeft.y, 0);
}

void TGeoMap::ZoomStateOnStack() {
  FZoomStack[static_cast<std::size_t>(FZStackPoi - 1)] = {FTopLeft.x, FTopLeft.y, FMagnify};
  ++FZStackPoi;
  if (FZStackPoi > ZoomStackSize) FZStackPoi = 1;
}

TgmZoomStackEntry TGeoMap::GetZoomStackEntry(std::int32_t StackIx) const {
  if (StackIx < -(ZoomStackSize - 1) || StackIx > 0) return TgmZoomStackEntry{};
  const int pos = (((FZStackPoi + StackIx - 2) % ZoomStackSize) + ZoomStackSize) % ZoomStackSize;  // 0-based
  return FZoomStack[static_cast<std::size_t>(pos)];
}

void TGeoMap::ZoomHistory(std::int32_t Index) {
  if (Index < -(ZoomStackSize - 1) || Index > 0) return;
  const TgmZoomStackEntry e = GetZoomStackEntry(Index);
  if (e.Left == 0 && e.Top == 0 && e.MagF == 0) return;
  FTopLeft = {e.Left, e.Top};
  FMagnify = e.MagF;
  Paint();
}

void TGeoMap::ClearZoomHistory() {
  FZoomStack.fill(TgmZoomStackEntry{});
  FZStackPoi = 1;
  ZoomStateOnStack();
}

void TGeoMap::DoZoomPanEvent() {
  if (OnZoomPan) OnZoomPan(this);
}

void TGeoMap::DoSelectRectEvent(std::int32_t Kind, double X1, double Y1, double X2, double Y2) {
  if (OnSelectRect) OnSelectRect(this, Kind, X1, Y1, X2, Y2);
}

// ---- Map image -------------------------------------------------------------------------------------

void TGeoMap::CheckPixelLimit(std::int64_t w, std::int64_t h) const {
  if (w * h > MaxMapImagePixels)
    Fail("Cannot use map image, maximum of " + std::to_string(MaxMapImagePixels) +
         " pixels exceeded (size of map is " + std::to_string(w) + " x " + std::to_string(h) + ")");
}

void TGeoMap::SetMapBitmap(const TBitmap& value) {
  FCacheMag = 0;
  CheckPixelLimit(value.Width(), value.Height());
  TBitmap copy;
  copy.Assign(value);
  AuxBmp.SetSize(copy.Width(), copy.Height());
  GrafBmp.Swap(copy);
  FMapImgName = "$unknown$";
  FMapImgWidth = GrafBmp.Width();
  FMapImgHeight = GrafBmp.Height();
  FTopLeft = {0, 0};
  Paint();
}

void TGeoMap::ResizeMap(double Magnification) {
  if (!std::isfinite(Magnification) || Magnification <= 0)
    Fail("invalid map resize factor " + std::to_string(Magnification));
  const std::int64_t w = GrafBmp.Width(), h = GrafBmp.Height();
  const std::int64_t nw = NRound64(static_cast<double>(w) * Magnification);
  const std::int64_t nh = NRound64(static_cast<double>(h) * Magnification);
  if ((w > 0 && nw <= 0) || (h > 0 && nh <= 0))
    Fail("map resize factor " + std::to_string(Magnification) + " leaves an empty map image");
  CheckPixelLimit(nw, nh);
  if (nw > MaxBitmapEdge || nh > MaxBitmapEdge)
    Fail("map image of " + std::to_string(nw) + " x " + std::to_string(nh) + " pixels exceeds an edge of " +
         std::to_string(MaxBitmapEdge));
  // Scaled calibration positions, prepared before anything changes.
  TCalibData data = FCalib.CalibData();
  for (int i = 0; i < data.NumCalLines; ++i) {
    TCalibLine& line = data.CalLines[static_cast<std::size_t>(i)];
    for (int k = 0; k < line.NumPoints; ++k) {
      TPoint& p = line.CalPoints[static_cast<std::size_t>(k)];
      p = {NRound(Magnification * p.x), NRound(Magnification * p.y)};
    }
  }
  for (int i = 0; i < data.NumCalQuads; ++i) {
    TCalQuad& q = data.CalQuads[static_cast<std::size_t>(i)];
    q.MapX = NRound(Magnification * q.MapX);
    q.MapY = NRound(Magnification * q.MapY);
  }
  TBitmap scaled(static_cast<std::int32_t>(nw), static_cast<std::int32_t>(nh));
  scaled.SetPixelFormat(GrafBmp.PixelFormat());
  scaled.Canvas().SetStretchMode(FAntiAlias ? smHalftone : smColorOnColor);
  scaled.Canvas().StretchDraw(TRect{0, 0, static_cast<std::int32_t>(nw), static_cast<std::int32_t>(nh)},
                              GrafBmp);
  AuxBmp.SetSize(static_cast<std::int32_t>(nw), static_cast<std::int32_t>(nh));
  FCacheMag = 0;
  GrafBmp.Swap(scaled);
  Engine().SetCalibData(data);
  Engine().RecalcCalibration(GrafBmp.Width(), GrafBmp.Height());
  FMapImgWidth = GrafBmp.Width();
  FMapImgHeight = GrafBmp.Height();
  FTopLeft = {0, 0};
  Paint();
}

void TGeoMap::ResizeMap(std::int32_t LongerEdgeLength) {
  if (FMapImgName.empty()) return;
  const std::int32_t e = FMapImgWidth < FMapImgHeight ? FMapImgHeight : FMapImgWidth;
  if (e <= 0) return;
  ResizeMap(static_cast<double>(LongerEdgeLength) / e);
}

// ---- Unit start-up and shutdown ---------------------------------------------------------------------

namespace {
int gUnitCounter = 0;
}  // namespace

void GeoMapUnitStartup() noexcept { --gUnitCounter; }
void GeoMapUnitShutdown() noexcept { ++gUnitCounter; }
int GeoMapUnitCounter() noexcept { return gUnitCounter; }

}  // namespace orv
