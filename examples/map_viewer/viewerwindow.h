// TViewerWindow: a Qt main window around OrvGeo's map control that opens calibrated images and
// georeferenced rasters, with a File menu, zoom commands and the latitude and longitude under the mouse.
#pragma once

#include <geomap/geomap.h>

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QLabel;

namespace viewer {

/// The viewer's main window. The map control (orv::TGeoMap) fills the window; the status bar
/// shows the position under the mouse and the map on display.
///
/// The window owns the control through a std::unique_ptr member. C++ destroys members before the
/// base class, so the control (and its widget) goes before the QMainWindow that shows it: the
/// order every host gets for free with this pattern. (The other order is safe too: see
/// orv::TControl.)
class TViewerWindow : public QMainWindow {
 public:
  /// Builds the window with an empty map control. A QApplication must exist.
  TViewerWindow();
  ~TViewerWindow() override;

  /// Opens what a user names, by its kind: a calibration file (".xml") through OpenCalibration,
  /// a JPEG or BMP image through OpenImage, any other file as a georeferenced raster through
  /// OpenGeoRaster. False, with the error reported (see Quiet) and the map as it was, on errors.
  bool Open(const QString& FileName);
  /// Reads a calibration file and the map image it names, fits the map into the window and
  /// turns the graticule on. When ImageFile is not empty it is loaded instead of the image the
  /// calibration file names (a copy of the scan kept elsewhere, say). False, with the error
  /// reported (see Quiet) and the map as it was, when the file cannot be read.
  bool OpenCalibration(const QString& CalibFile, const QString& ImageFile = {});
  /// Opens a map image (JPEG or BMP). Its calibration is the file of the same name with the
  /// extension ".xml" (as TGeoMap::SaveMap writes them) when there is one; else, when a world
  /// file (.jgw, .jpgw, .bpw, .bmpw, .wld) or an .aux.xml file with georeferencing lies beside
  /// it, the image is opened as a georeferenced raster (OpenGeoRaster); otherwise the window asks
  /// for a calibration file, and without one the map is shown uncalibrated. False on errors.
  bool OpenImage(const QString& ImageFile);
  /// Opens any raster GDAL reads (GeoTIFF, PNG or JPEG with a world file, JPEG 2000, VRT ...)
  /// with its georeferencing as the calibration (TGeoMap::LoadGeoRaster), fits it into the window
  /// and turns the graticule on. False, with the error reported (see Quiet) and the map as it
  /// was, when the file is missing, is not a raster, or has no usable georeferencing.
  bool OpenGeoRaster(const QString& RasterFile);

  /// Magnifies the view by 1.25 about its centre, up to the control's limit of 2.
  void ZoomIn();
  /// Reduces the view by 1.25 about its centre, down to the control's limit of 0.5.
  void ZoomOut();
  /// Shows the whole map image in the window.
  void ZoomToFit();

  /// The position part of the status bar.
  QString PositionText() const;
  /// The map part of the status bar.
  QString MapText() const;
  /// The last error reported, empty when none.
  const QString& LastError() const noexcept { return FLastError; }
  /// Reports errors on stderr and in the status bar instead of message boxes, and never asks
  /// for files (for runs without a user, such as the self-test).
  void SetQuiet(bool value) noexcept { FQuiet = value; }

  /// The map control.
  orv::TGeoMap& Map() noexcept { return *FMap; }

 private:
  void BuildMenus();
  void ShowPositionUnderMouse();
  void UpdateMapText();
  void ZoomBy(double Factor);
  void ReportError(const QString& What, const QString& Why);
  void ShowOpenedMap(const QString& Title);

  std::unique_ptr<orv::TGeoMap> FMap;
  QLabel* FPosition = nullptr;  // owned by the status bar
  QLabel* FMapInfo = nullptr;
  QAction* FGraticule = nullptr;  // owned by the menu
  QString FImageOverride;         // the image to load instead of the calibration's own, if any
  QString FLastError;
  bool FQuiet = false;
};

}  // namespace viewer
