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
/// properties. Each file property passes to the map at once (loading the file), at run time and
/// in design mode alike, so that Qt Designer and its preview show the map; in design mode the
/// property reads back the name as given. A file that cannot be loaded is reported (errorOccurred)
/// and its error shown after the empty message (see TGeoMapWidgetBase). The landmark file is only
/// recorded in design mode.
///
/// Forms compile with it by including <designer/geomapwidget.h> and linking OrvGeo::designer_widgets.
class TGeoMapWidget : public TGeoMapWidgetBase {
  Q_OBJECT
  /// The map image file (TGeoMap::MapImgFile). A name that does not exist empties the map, as
  /// the control does, and is reported; errors of reading (an unreadable image, too many pixels)
  /// are reported and leave it as it was.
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
  /// TGeoMap::SetMapImgName (design mode: the name is also recorded); an error it raises is
  /// reported (errorOccurred) and shown, with the map as it was; a name that does not exist is
  /// reported and shown, and empties the map.
  void setMapImageFile(const QString& value);
  /// See the property calibrationFile: in design mode the name recorded, else
  /// TGeoMap::CalibDataFile (which keeps the previous name when a missing file was assigned).
  QString calibrationFile() const;
  /// TGeoMap::SetCalibDataFile (design mode: the name is also recorded); a missing file empties
  /// the map image and is reported and shown; an error it raises is reported and shown, with the
  /// map and its calibration as they were.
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
