// TGeorefWindow: a georeferencer built on OrvGeo's map control: calibration points added by
// clicking, moved by dragging with live residuals, removed by clicking; files in and out.
#pragma once

#include <geomap/geomap.h>

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QTableWidget;

namespace georef {

/// What a left click or drag on the map does.
enum TEditMode : std::uint8_t {
  emPan,     ///< drag to pan
  emAdd,     ///< a click adds a calibration point (the coordinates are asked for)
  emMove,    ///< drag a calibration point: the fit and the residual arrows follow live
  emRemove,  ///< a click on a point removes it
};

/// The georeferencer's main window: the map control, a table of the calibration points with their
/// residuals, a toolbar with the edit modes and the model, and a status bar with the RMSE.
///
/// The residuals are computed (pixels of the map image) by the calibration engine for the model
/// chosen; the control draws each as an arrow 10 times its length and the RMSE legend.
/// Every operation returns false after reporting its error (see SetQuiet) and leaves the points
/// as they were.
class TGeorefWindow : public QMainWindow {
 public:
  /// Builds the window with an empty map control. A QApplication must exist.
  TGeorefWindow();
  ~TGeorefWindow() override;

  /// Opens a scanned map (JPEG or BMP). The calibration file beside it (same name, ".xml") is
  /// loaded when there is one; otherwise the map starts without points, with the model chosen.
  bool OpenImage(const QString& ImageFile);
  /// Opens a calibration file with the image it names, to go on editing it.
  bool OpenCalibration(const QString& CalibFile);
  /// Replaces the points with those of a QGIS ".points" file (an image must be open).
  bool ImportQGISPoints(const QString& PointsFile);
  /// Replaces the points and the model with those of an OziExplorer ".map" file; without an open
  /// image, the image the file names is opened (looked for beside the ".map" file too).
  bool ImportOziMap(const QString& MapFile);
  /// Writes the calibration file: the image named relative to the file's folder, so that the pair
  /// can move together. An existing file is replaced only once the new one is complete.
  bool SaveCalibration(const QString& CalibFile);
  /// Writes the points as a QGIS georeferencer ".points" file.
  bool ExportQGISPoints(const QString& PointsFile);
  /// Writes an OziExplorer ".map" file (the first 30 points).
  bool ExportOziMap(const QString& MapFile);
  /// Writes the map image as a GeoTIFF carrying the calibration (a geotransform for the
  /// equirectangular and UTM models, ground control points in WGS 84 for the others), for GIS
  /// programs (QGIS, GDAL). An existing file is replaced only once the new one is complete.
  bool ExportGeoTIFF(const QString& TiffFile);

  /// Adds a calibration point at map-image pixel (X, Y) with its coordinates (degrees).
  bool AddPoint(int X, int Y, double Latitude, double Longitude);
  /// Removes the point within the pick radius of control position (X, Y); false when none.
  bool RemovePointAt(int X, int Y);
  /// The edit mode (initially emAdd).
  TEditMode Mode() const noexcept { return FMode; }
  /// Sets the edit mode (and checks its toolbar button).
  void SetMode(TEditMode Mode);
  /// Sets the calibration model (one of the point models) and refits.
  void SetModel(orv::TCalibModel Model);

  /// Asks for the coordinates of a new point at map-image pixel (X, Y); false when the user
  /// cancels. Initially shows a TPointDialog; a test or a host may put its own source here.
  std::function<bool(int X, int Y, double& Latitude, double& Longitude)> AskCoordinates;

  /// The status bar's text about the fit ("4 points, Affine, RMSE 0.42 px ...").
  QString FitText() const;
  /// The point table.
  QTableWidget* PointTable() const noexcept { return FTable; }
  /// The last error reported, empty when none.
  const QString& LastError() const noexcept { return FLastError; }
  /// Reports errors on stderr and in the status bar instead of message boxes.
  void SetQuiet(bool value) noexcept { FQuiet = value; }
  /// The map control.
  orv::TGeoMap& Map() noexcept { return *FMap; }

 private:
  void BuildMenus();
  void BuildToolBar();
  void AfterLoad(const QString& Title);
  void PointsChanged();
  void UpdateFit();
  void SyncModelBox();
  bool CheckImage();
  bool Report(const QString& What, const QString& Why);
  QString FileNameToOpen(const QString& Title, const QString& Filter);
  QString FileNameToSave(const QString& Title, const QString& Filter);

  std::unique_ptr<orv::TGeoMap> FMap;
  QTableWidget* FTable = nullptr;
  QComboBox* FModelBox = nullptr;
  QAction* FModeActions[4] = {};
  QLabel* FFit = nullptr;
  TEditMode FMode = emAdd;
  QString FLastError;
  bool FQuiet = false;
};

}  // namespace georef
