// TGeoMapWidget: the map control TGeoMap as a QWidget for Qt forms, with its display settings and
// its files as Qt properties.
#pragma once

#include <designer/geomapwidgetbase.h>
#include <geomap/geomap.h>

#include <QString>

#include <memory>

namespace orv {

/// A QWidget that creates, owns and shows one TGeoMap (geoMap()); destroying the widget destroys
/// the map. Beside the display settings of TGeoMapWidgetBase it offers the files a map shows as
/// properties. At run time each file property passes to the map at once (loading the file); in
/// design mode it only records the name.
///
/// Forms compile with it by including <designer/geomapwidget.h> and linking OrvGeo::designer_widgets.
class TGeoMapWidget : public TGeoMapWidgetBase {
  Q_OBJECT
  /// The map image file (TGeoMap::MapImgFile). A name that does not exist empties the map, as
  /// the control does; errors of reading (an unreadable image, too many pixels) leave it as it was.
  Q_PROPERTY(QString mapImageFile READ mapImageFile WRITE setMapImageFile)
  /// The calibration file (TGeoMap::CalibDataFile), which names its own map image and loads it.
  /// Declared after mapImageFile, so that a form setting both ends with the calibration's image.
  Q_PROPERTY(QString calibrationFile READ calibrationFile WRITE setCalibrationFile)
  /// The landmark file whose first landmark set replaces the map's landmarks; an empty name
  /// removes every landmark.
  Q_PROPERTY(QString landmarkFile READ landmarkFile WRITE setLandmarkFile)

 public:
  /// Creates the widget with a new map (500 × 400 preferred size, no map image).
  explicit TGeoMapWidget(QWidget* parent = nullptr);
  /// Destroys the map, then the widget.
  ~TGeoMapWidget() override;

  /// See the property mapImageFile: in design mode the name recorded, else TGeoMap::MapImgFile.
  QString mapImageFile() const;
  /// Design mode: records the name. Run time: TGeoMap::SetMapImgName; an error it raises is
  /// reported (errorOccurred) with the map as it was.
  void setMapImageFile(const QString& value);
  /// See the property calibrationFile: in design mode the name recorded, else
  /// TGeoMap::CalibDataFile (which keeps the previous name when a missing file was assigned).
  QString calibrationFile() const;
  /// Design mode: records the name. Run time: TGeoMap::SetCalibDataFile (a missing file empties
  /// the map image); an error it raises is reported with the map and its calibration as they were.
  void setCalibrationFile(const QString& value);
  /// See the property landmarkFile: the name last read successfully (or recorded in design mode).
  QString landmarkFile() const;
  /// Design mode: records the name. Run time: an empty name removes every landmark; otherwise
  /// TGeoMap::LoadLandMarks with the file's first set. A file that cannot be opened or holds no
  /// landmark set, and a damaged set, are reported, with the landmarks and landmarkFile as they were.
  void setLandmarkFile(const QString& value);

 private:
  std::unique_ptr<TGeoMap> FGeoMap;
  QString FMapImageFile;     // recorded in design mode
  QString FCalibrationFile;  // recorded in design mode
  QString FLandmarkFile;
};

}  // namespace orv
