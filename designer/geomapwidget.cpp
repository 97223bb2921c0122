// TGeoMapWidget: the map control in a QWidget and its file properties.
#include "designer/geomapwidget.h"

#include <geomap/geomap.h>

#include <QFileInfo>

namespace orv {

TGeoMapWidget::TGeoMapWidget(QWidget* parent)
    : TGeoMapWidgetBase(parent), FGeoMap(std::make_unique<TGeoMap>(nullptr)) {
  attach(FGeoMap.get(), FGeoMap.get());
}

TGeoMapWidget::~TGeoMapWidget() {
  detach();
  FGeoMap.reset();
}

QString TGeoMapWidget::mapImageFile() const {
  return designMode() ? FMapImageFile : QString::fromStdString(FGeoMap->MapImgFile());
}

namespace {

// Why a file named by a property cannot be used before it is read: empty when it exists (or no
// file is named).
QString MissingFile(const char* property, const QString& name) {
  if (name.isEmpty() || QFileInfo::exists(name)) return {};
  return QStringLiteral("%1: \"%2\" does not exist").arg(QLatin1String(property), name);
}

}  // namespace

void TGeoMapWidget::setMapImageFile(const QString& value) {
  if (designMode()) FMapImageFile = value;
  const QString missing = MissingFile("mapImageFile", value);
  if (!missing.isEmpty()) reportError(missing);
  // A name that does not exist empties the map, as the control does.
  const bool ok = guarded([&] { FGeoMap->SetMapImgName(value.toStdString()); });
  showFileError(!missing.isEmpty() ? missing : ok ? QString() : lastError());
}

QString TGeoMapWidget::calibrationFile() const {
  return designMode() ? FCalibrationFile : QString::fromStdString(FGeoMap->CalibDataFile());
}

void TGeoMapWidget::setCalibrationFile(const QString& value) {
  if (designMode()) FCalibrationFile = value;
  const QString missing = MissingFile("calibrationFile", value);
  if (!missing.isEmpty()) reportError(missing);
  const bool ok = guarded([&] { FGeoMap->SetCalibDataFile(value.toStdString()); });
  showFileError(!missing.isEmpty() ? missing : ok ? QString() : lastError());
}

QString TGeoMapWidget::landmarkFile() const { return FLandmarkFile; }

void TGeoMapWidget::setLandmarkFile(const QString& value) {
  if (designMode()) {
    FLandmarkFile = value;
    return;
  }
  if (value.isEmpty()) {
    if (guarded([&] { FGeoMap->RemoveAllLandMarks(); })) FLandmarkFile.clear();
    return;
  }
  bool read = false;
  if (!guarded([&] { read = FGeoMap->LoadLandMarks(value.toStdString(), ""); })) return;
  if (!read) {
    reportError(QStringLiteral("landmarkFile: \"%1\" cannot be opened or holds no landmark set").arg(value));
    return;
  }
  FLandmarkFile = value;
}

}  // namespace orv
