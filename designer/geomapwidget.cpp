// TGeoMapWidget: the map control in a QWidget and its file properties.
#include "designer/geomapwidget.h"

#include <geomap/geomap.h>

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

void TGeoMapWidget::setMapImageFile(const QString& value) {
  if (designMode()) {
    FMapImageFile = value;
    return;
  }
  guarded([&] { FGeoMap->SetMapImgName(value.toStdString()); });
}

QString TGeoMapWidget::calibrationFile() const {
  return designMode() ? FCalibrationFile : QString::fromStdString(FGeoMap->CalibDataFile());
}

void TGeoMapWidget::setCalibrationFile(const QString& value) {
  if (designMode()) {
    FCalibrationFile = value;
    return;
  }
  guarded([&] { FGeoMap->SetCalibDataFile(value.toStdString()); });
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
