// TGeoMap calibration methods: editing, fits, conversions and calibration files, delegated to the engine.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <platform/core/streams.h>
#include <platform/core/textfile.h>

namespace orv {

// ---- Editing: each refits in the engine and repaints once ------------------------------------------

bool TGeoMap::AddCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                            std::int32_t PixPosY) {
  d->CheckThread();
  const bool stored = d->calib.AddCalibPoint(GratLineKind, LineValue, PixPosX, PixPosY, d->view.MapImgWidth,
                                             d->view.MapImgHeight);
  d->Changed();
  return stored;
}

bool TGeoMap::AddCalibPoint(double Latit, double Longit, std::int32_t PixPosX, std::int32_t PixPosY) {
  d->CheckThread();
  const bool stored =
      d->calib.AddCalibPoint(Latit, Longit, PixPosX, PixPosY, d->view.MapImgWidth, d->view.MapImgHeight);
  d->Changed();
  return stored;
}

bool TGeoMap::AddCalibPoint(double Northing, double Easting, std::int32_t Zone, THemisphere Hemisphere,
                            std::int32_t PixPosX, std::int32_t PixPosY) {
  d->CheckThread();
  const bool stored = d->calib.AddCalibPoint(Northing, Easting, Zone, Hemisphere, PixPosX, PixPosY,
                                             d->view.MapImgWidth, d->view.MapImgHeight);
  d->Changed();
  return stored;
}

bool TGeoMap::RemoveCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                               std::int32_t PixPosY) {
  d->CheckThread();
  const bool removed = d->calib.RemoveCalibPoint(GratLineKind, LineValue, PixPosX, PixPosY,
                                                 d->view.MapImgWidth, d->view.MapImgHeight);
  d->Changed();
  return removed;
}

bool TGeoMap::RemoveCalibPoint(std::int32_t PixPosX, std::int32_t PixPosY) {
  d->CheckThread();
  const bool removed = d->calib.RemoveCalibPoint(PixPosX, PixPosY, d->view.MapImgWidth, d->view.MapImgHeight);
  d->Changed();
  return removed;
}

void TGeoMap::RestoreLastDeletedCalPoint() {
  d->CheckThread();
  // The engine restores only the copy that belongs to the current model; without one nothing
  // changes and there is nothing to repaint.
  const TCalibModel model = d->calib.CalibModel();
  const bool pending = model == cmParabolicIp ? d->calib.RestoreParaIpOK()
                                              : (model != cmUndefined && d->calib.RestoreBiQuadOK());
  d->calib.RestoreLastDeletedCalPoint(d->view.MapImgWidth, d->view.MapImgHeight);
  if (pending) d->Changed();
}

void TGeoMap::ClearCalibData() {
  d->CheckThread();
  d->calib.ClearCalibData();
  d->Changed();
}

void TGeoMap::Clear() {
  d->CheckThread();
  // One repaint for the whole reset: a picture of the half-cleared state would never be seen.
  d->calib.Clear();
  d->trace.Count = 0;
  d->view.MapImgName.clear();
  d->view.MapImgWidth = 0;
  d->view.MapImgHeight = 0;
  d->Changed();
}

void TGeoMap::RecalcCalibration() {
  d->CheckThread();
  d->calib.RecalcCalibration(d->view.MapImgWidth, d->view.MapImgHeight);
  d->Changed();
}

// ---- Fits and their quality (no repaint) -------------------------------------------------------------

void TGeoMap::CalcBiquadraticCalibration() { d->calib.CalcBiquadraticCalibration(); }
void TGeoMap::CalcEquiRectCalibration() { d->calib.CalcEquiRectCalibration(); }
void TGeoMap::CalcMillerCylCalibration() { d->calib.CalcMillerCylCalibration(); }
void TGeoMap::CalcConicCalibration() {
  d->calib.CalcConicCalibration(d->view.MapImgWidth, d->view.MapImgHeight);
}
void TGeoMap::CalibQuality(double& QualX, double& QualY) const { d->calib.CalibQuality(QualX, QualY); }
TCalibResiduals TGeoMap::CalibResiduals() const { return d->calib.CalibResiduals(); }

// ---- Conversions (no repaint) ------------------------------------------------------------------------

double TGeoMap::CalcLatitude(std::int32_t x, std::int32_t y, bool& valid) const {
  return d->calib.CalcLatitude(x, y, valid);
}
double TGeoMap::CalcLatitude(TPoint APoint, bool& valid) const {
  return d->calib.CalcLatitude(APoint, valid);
}
double TGeoMap::CalcLongitude(std::int32_t x, std::int32_t y, bool& valid) const {
  return d->calib.CalcLongitude(x, y, valid);
}
double TGeoMap::CalcLongitude(TPoint APoint, bool& valid) const {
  return d->calib.CalcLongitude(APoint, valid);
}

bool TGeoMap::CalcPixelCoords(double Lat, double Long, std::int32_t& x, std::int32_t& y) const {
  return d->calib.CalcPixelCoords(Lat, Long, x, y);
}

bool TGeoMap::CalcPixelCoordsUTM(double Northing, double Easting, std::int32_t& x, std::int32_t& y) const {
  return d->calib.CalcPixelCoordsUTM(Northing, Easting, x, y);
}

std::int32_t TGeoMap::CalcUTMyFromNorthingX(double Northing, std::int32_t x) const {
  return d->calib.CalcUTMyFromNorthingX(Northing, x);
}
std::int32_t TGeoMap::CalcUTMyFromNorthingX(double Northing, std::int32_t x, bool& valid) const {
  return d->calib.CalcUTMyFromNorthingX(Northing, x, valid);
}
std::int32_t TGeoMap::CalcUTMxFromEastingY(double Easting, std::int32_t y) const {
  return d->calib.CalcUTMxFromEastingY(Easting, y);
}
std::int32_t TGeoMap::CalcUTMxFromEastingY(double Easting, std::int32_t y, bool& valid) const {
  return d->calib.CalcUTMxFromEastingY(Easting, y, valid);
}

bool TGeoMap::RecalcGratMat() { return d->calib.RecalcGratMat(); }
void TGeoMap::CalcExtentsAndResolution() {
  d->calib.CalcExtentsAndResolution(d->view.MapImgWidth, d->view.MapImgHeight);
}

// ---- Calibration files -------------------------------------------------------------------------------

TCalibrationEngine& TGeoMapPrivate::EngineForSave() {
  // The engine writes what it holds: corners, resolution and the map file name are the control's
  // to bring up to date.
  calib.CalcExtentsAndResolution(view.MapImgWidth, view.MapImgHeight);
  calib.SetMapFName(view.MapImgName);
  return calib;
}

void TGeoMap::WriteCalDataToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) {
  d->EngineForSave().WriteCalDataToOpenXMLFile(f, WithHeader, DataID);
}

void TGeoMap::SaveCalDataAsXML(const std::string& FileName, const std::string& DataID) {
  d->EngineForSave().SaveCalDataAsXML(FileName, DataID);
}

void TGeoMap::SaveCalDataAsXML(TStream& OutStream, const std::string& DataID) {
  d->EngineForSave().SaveCalDataAsXML(OutStream, DataID);
}

bool TGeoMapPrivate::ReadCalibration(
    const std::function<bool(TCalibrationEngine&, const TMapImageLoader&)>& read) {
  // The reader loads the map image before it fits the model; painting is held off meanwhile so
  // that the picture is composed once, from the fitted calibration. A reader that fails (a
  // malformed set, a map image that is missing or unreadable) leaves the calibration as it was:
  // the image loader changes the picture only when it succeeds, and the engine is restored here.
  CheckThread();
  TCalibrationEngine before = calib;
  const bool keepSuppress = settings.SuppressPaint;
  settings.SuppressPaint = true;
  const TMapImageLoader loader = [this](const std::string& mapFName, int& w, int& h) {
    LoadMapImage(mapFName, true);
    w = view.MapImgWidth;
    h = view.MapImgHeight;
  };
  bool result = false;
  try {
    result = read(calib, loader);
  } catch (...) {
    calib = std::move(before);
    settings.SuppressPaint = keepSuppress;
    throw;
  }
  settings.SuppressPaint = keepSuppress;
  Changed();
  return result;
}

bool TGeoMap::ReadCalDataFromOpenXMLFile(TTextFile& f, const std::string& DataID) {
  return d->ReadCalibration([&](TCalibrationEngine& e, const TMapImageLoader& loader) {
    return e.ReadCalDataFromOpenXMLFile(f, DataID, d->view.MapImgWidth, d->view.MapImgHeight, loader);
  });
}

bool TGeoMap::LoadCalDataFromXML(TMemoryStream& InStream, const std::string& DataID) {
  return d->ReadCalibration([&](TCalibrationEngine& e, const TMapImageLoader& loader) {
    return e.LoadCalDataFromXML(InStream, DataID, d->view.MapImgWidth, d->view.MapImgHeight, loader);
  });
}

}  // namespace orv
