// TGeoMap calibration methods: editing, fits, conversions and calibration files, delegated to the engine.
#include "geomap/geomap.h"

#include <platform/core/streams.h>
#include <platform/core/textfile.h>

namespace orv {

void TGeoMap::SetName(const std::string& value) {
  TComponent::SetName(value);
  FCalib.SetComponentName(value);
}

// ---- Editing: each refits in the engine and repaints once ------------------------------------------

bool TGeoMap::AddCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                            std::int32_t PixPosY) {
  const bool stored =
      Engine().AddCalibPoint(GratLineKind, LineValue, PixPosX, PixPosY, FMapImgWidth, FMapImgHeight);
  Paint();
  return stored;
}

bool TGeoMap::AddCalibPoint(double Latit, double Longit, std::int32_t PixPosX, std::int32_t PixPosY) {
  const bool stored = Engine().AddCalibPoint(Latit, Longit, PixPosX, PixPosY, FMapImgWidth, FMapImgHeight);
  Paint();
  return stored;
}

bool TGeoMap::AddCalibPoint(double Northing, double Easting, std::int32_t Zone, THemisphere Hemisphere,
                            std::int32_t PixPosX, std::int32_t PixPosY) {
  const bool stored = Engine().AddCalibPoint(Northing, Easting, Zone, Hemisphere, PixPosX, PixPosY,
                                             FMapImgWidth, FMapImgHeight);
  Paint();
  return stored;
}

bool TGeoMap::RemoveCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                               std::int32_t PixPosY) {
  const bool removed =
      Engine().RemoveCalibPoint(GratLineKind, LineValue, PixPosX, PixPosY, FMapImgWidth, FMapImgHeight);
  Paint();
  return removed;
}

bool TGeoMap::RemoveCalibPoint(std::int32_t PixPosX, std::int32_t PixPosY) {
  const bool removed = Engine().RemoveCalibPoint(PixPosX, PixPosY, FMapImgWidth, FMapImgHeight);
  Paint();
  return removed;
}

void TGeoMap::RestoreLastDeletedCalPoint() {
  // The engine restores only the copy that belongs to the current model; without one nothing
  // changes and there is nothing to repaint.
  const TCalibModel model = FCalib.CalibModel();
  const bool pending =
      model == cmParabolicIp ? FCalib.RestoreParaIpOK() : (model != cmUndefined && FCalib.RestoreBiQuadOK());
  Engine().RestoreLastDeletedCalPoint(FMapImgWidth, FMapImgHeight);
  if (pending) Paint();
}

void TGeoMap::ClearCalibData() {
  Engine().ClearCalibData();
  Paint();
}

void TGeoMap::Clear() {
  // One repaint for the whole reset: a picture of the half-cleared state would never be seen.
  Engine().Clear();
  SetNumMTrace(0);
  FMapImgName.clear();
  FMapImgWidth = 0;
  FMapImgHeight = 0;
  Paint();
}

void TGeoMap::RecalcCalibration() {
  Engine().RecalcCalibration(FMapImgWidth, FMapImgHeight);
  Paint();
}

// ---- Fits and their quality (no repaint) -------------------------------------------------------------

void TGeoMap::CalcBiquadraticCalibration() { Engine().CalcBiquadraticCalibration(); }
void TGeoMap::CalcEquiRectCalibration() { Engine().CalcEquiRectCalibration(); }
void TGeoMap::CalcMillerCylCalibration() { Engine().CalcMillerCylCalibration(); }
void TGeoMap::CalcConicCalibration() { Engine().CalcConicCalibration(FMapImgWidth, FMapImgHeight); }
void TGeoMap::CalibQuality(double& QualX, double& QualY) const { FCalib.CalibQuality(QualX, QualY); }
TCalibResiduals TGeoMap::CalibResiduals() const { return FCalib.CalibResiduals(); }

// ---- Conversions (no repaint) ------------------------------------------------------------------------

double TGeoMap::CalcLatitude(std::int32_t x, std::int32_t y, bool& valid) const {
  return FCalib.CalcLatitude(x, y, valid);
}
double TGeoMap::CalcLatitude(TPoint APoint, bool& valid) const { return FCalib.CalcLatitude(APoint, valid); }
double TGeoMap::CalcLongitude(std::int32_t x, std::int32_t y, bool& valid) const {
  return FCalib.CalcLongitude(x, y, valid);
}
double TGeoMap::CalcLongitude(TPoint APoint, bool& valid) const {
  return FCalib.CalcLongitude(APoint, valid);
}

bool TGeoMap::CalcPixelCoords(double Lat, double Long, std::int32_t& x, std::int32_t& y) const {
  return FCalib.CalcPixelCoords(Lat, Long, x, y);
}

bool TGeoMap::CalcPixelCoordsUTM(double Northing, double Easting, std::int32_t& x, std::int32_t& y) const {
  return FCalib.CalcPixelCoordsUTM(Northing, Easting, x, y);
}

std::int32_t TGeoMap::CalcUTMyFromNorthingX(double Northing, std::int32_t x) const {
  return FCalib.CalcUTMyFromNorthingX(Northing, x);
}
std::int32_t TGeoMap::CalcUTMyFromNorthingX(double Northing, std::int32_t x, bool& valid) const {
  return FCalib.CalcUTMyFromNorthingX(Northing, x, valid);
}
std::int32_t TGeoMap::CalcUTMxFromEastingY(double Easting, std::int32_t y) const {
  return FCalib.CalcUTMxFromEastingY(Easting, y);
}
std::int32_t TGeoMap::CalcUTMxFromEastingY(double Easting, std::int32_t y, bool& valid) const {
  return FCalib.CalcUTMxFromEastingY(Easting, y, valid);
}

bool TGeoMap::RecalcGratMat() { return Engine().RecalcGratMat(); }
void TGeoMap::CalcExtentsAndResolution() { Engine().CalcExtentsAndResolution(FMapImgWidth, FMapImgHeight); }

// ---- Calibration files -------------------------------------------------------------------------------

TCalibrationEngine& TGeoMap::EngineForSave() {
  // The engine writes what it holds: corners, resolution and the map file name are the control's
  // to bring up to date.
  TCalibrationEngine& e = Engine();
  e.CalcExtentsAndResolution(FMapImgWidth, FMapImgHeight);
  e.SetMapFName(FMapImgName);
  return e;
}

void TGeoMap::WriteCalDataToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) {
  EngineForSave().WriteCalDataToOpenXMLFile(f, WithHeader, DataID);
}

void TGeoMap::SaveCalDataAsXML(const std::string& FileName, const std::string& DataID) {
  EngineForSave().SaveCalDataAsXML(FileName, DataID);
}

void TGeoMap::SaveCalDataAsXML(TStream& OutStream, const std::string& DataID) {
  EngineForSave().SaveCalDataAsXML(OutStream, DataID);
}

bool TGeoMap::ReadCalibration(const std::function<bool(TCalibrationEngine&, const TMapImageLoader&)>& read) {
  // The reader loads the map image before it fits the model; painting is held off meanwhile so
  // that the picture is composed once, from the fitted calibration.
  const bool keepSuppress = FSuppressPaint;
  FSuppressPaint = true;
  const TMapImageLoader loader = [this](const std::string& mapFName, int& w, int& h) {
    SetMapImgName(mapFName);
    w = FMapImgWidth;
    h = FMapImgHeight;
  };
  bool result = false;
  try {
    result = read(Engine(), loader);
  } catch (...) {
    FSuppressPaint = keepSuppress;
    Paint();  // what was read before the error replaced the old calibration
    throw;
  }
  FSuppressPaint = keepSuppress;
  Paint();
  return result;
}

bool TGeoMap::ReadCalDataFromOpenXMLFile(TTextFile& f, const std::string& DataID) {
  return ReadCalibration([&](TCalibrationEngine& e, const TMapImageLoader& loader) {
    return e.ReadCalDataFromOpenXMLFile(f, DataID, FMapImgWidth, FMapImgHeight, loader);
  });
}

bool TGeoMap::LoadCalDataFromXML(TMemoryStream& InStream, const std::string& DataID) {
  return ReadCalibration([&](TCalibrationEngine& e, const TMapImageLoader& loader) {
    return e.LoadCalDataFromXML(InStream, DataID, FMapImgWidth, FMapImgHeight, loader);
  });
}

}  // namespace orv
