// TCalibrationEngine: construction, plain state, the refit step, clearing and model changes.
#include <geomap/calib/calibration.h>

#include <base/errors.h>

#include <algorithm>

namespace orv {

// Starts with a 5x1 graticule matrix and a single false fitted flag, the same shape ClearCalibData
// restores.
TCalibrationEngine::TCalibrationEngine() : FGratMat(5, 1), FGratFitted(1, false) {}

// Always throws, so each call ends the calling method.
void TCalibrationEngine::Fail(const std::string& message) const {
  throw EORVGeoMapError(ComponentMessage(FComponentName, message));
}

void TCalibrationEngine::SetCalibModel(TCalibModel model, int MapImgWidth, int MapImgHeight) {
  // A model value out of range becomes cmUndefined, then the whole calibration is refitted.
  FCalibModel = static_cast<int>(model) < CalibModelCount ? model : cmUndefined;
  RecalcCalibration(MapImgWidth, MapImgHeight);
}

// Copies the record and clamps each count into its table's bounds, so later loops over CalLines
// and CalQuads stay in range. Unknown line kinds become parallels and unknown ellipsoids WGS84. No
// refit follows.
void TCalibrationEngine::SetCalibData(const TCalibData& data) {
  FCalibData = data;
  FCalibData.NumCalLines = std::clamp(FCalibData.NumCalLines, 0, MaxCalLines);
  FCalibData.NumCalQuads = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  for (auto& line : FCalibData.CalLines) {
    line.NumPoints = std::clamp(line.NumPoints, 0, MaxCalLinePoints);
    if (static_cast<int>(line.LineType) > 1) line.LineType = gtlParallel;
  }
  if (static_cast<int>(FCalibData.Ellipsoid) >= GeoEllipsoidCount) FCalibData.Ellipsoid = gelWGS84;
}

void TCalibrationEngine::SetUTMZone(int zone) noexcept {
  // Zones outside 1..60 are ignored silently.
  if (zone >= 1 && zone <= 60) FCalibData.UTMZone = zone;
}

void TCalibrationEngine::FitModel(int MapImgWidth, int MapImgHeight) {
  // Only quad models other than cmUTM compute a longitude reference; all others reset it to zero.
  if (ModelUsesCalQuads(FCalibModel) && FCalibModel != cmUTM) {
    UpdateLongitudeReference();
  } else {
    FLongRef = 0;
    FLongShift = false;
    FLongUnwrap = false;
  }
  switch (FCalibModel) {
    case cmBiquadraticPn:
      CalcBiquadraticCalibration();
      break;
    case cmConicConformal:
      CalcConicCalibration(MapImgWidth, MapImgHeight);
      break;
    case cmMillerCylindrical:
      CalcMillerCylCalibration();
      break;
    case cmEquiRect:
    case cmUTM:
      CalcEquiRectCalibration();
      break;
    // cmParabolicIp and cmUndefined fit nothing in this switch.
    default:
      break;
  }
}

// The steps always run in this order. withGratMat is false where only quads changed.
void TCalibrationEngine::Refit(bool withGratMat, int MapImgWidth, int MapImgHeight) {
  if (withGratMat) RecalcGratMat();
  FitModel(MapImgWidth, MapImgHeight);
  CalcExtentsAndResolution(MapImgWidth, MapImgHeight);
}

void TCalibrationEngine::RecalcCalibration(int MapImgWidth, int MapImgHeight) {
  Refit(true, MapImgWidth, MapImgHeight);
}

void TCalibrationEngine::ClearCalibData() {
  ClearCalibRecord(FCalibData);
  FGratMat.Resize(5, 1);
  FGratMat.Fill(0.0);
  FGratFitted.assign(1, false);
  FEquRectSPPL.fill(0.0);
  FEquRectPLSP.fill(0.0);
  FCalParsPLSP.fill(0.0);
  FCalParsSPPL.fill(0.0);
  FLongRef = 0;
  FLongShift = false;
  FLongUnwrap = false;
}

// ClearCalibData leaves the model as set; Clear also resets it and empties the map name and
// caption.
void TCalibrationEngine::Clear() {
  ClearCalibData();
  FCalibModel = cmUndefined;
  FCalibData.MapFName.clear();
  FCalibData.Caption.clear();
}

}  // namespace orv
