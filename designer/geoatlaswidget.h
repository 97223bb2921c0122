// TGeoAtlasWidget: the atlas control TGeoAtlas as a QWidget for Qt forms, with its settings, its
// registered maps and the display settings of its inner map as Qt properties.
#pragma once

#include <designer/geomapwidgetbase.h>
#include <geoatlas/geoatlas.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace orv {

/// A QWidget that creates, owns and shows one TGeoAtlas (atlas()); destroying the widget destroys
/// the atlas. The display settings of TGeoMapWidgetBase apply to the atlas's inner map
/// (geoMap() is TGeoAtlas::CurrentMap). The registered maps are a property (maps), and so is the
/// map shown (currentMap); at run time they pass to the atlas at once (reading the calibration
/// files), in design mode they are only recorded.
///
/// Forms compile with it by including <designer/geoatlaswidget.h> and linking
/// OrvGeo::designer_widgets.
class TGeoAtlasWidget : public TGeoMapWidgetBase {
  Q_OBJECT
  /// The command panel is shown (TGeoAtlas::CmdPanelVisible).
  Q_PROPERTY(bool commandPanelVisible READ commandPanelVisible WRITE setCommandPanelVisible)
  /// Colour of the outlines of the other registered maps (TGeoAtlas::MapOutlineColor).
  Q_PROPERTY(QColor mapOutlineColor READ mapOutlineColor WRITE setMapOutlineColor)
  /// The outlines of the other registered maps are drawn (TGeoAtlas::MapOutlineVisible).
  Q_PROPERTY(bool mapOutlineVisible READ mapOutlineVisible WRITE setMapOutlineVisible)
  /// Percentage by which a map must be more detailed to be zoomed in to (TGeoAtlas::MinResDiff).
  Q_PROPERTY(double minResolutionDifference READ minResolutionDifference WRITE setMinResolutionDifference)
  /// The calibration files of the registered maps, in their order (TGeoAtlas::Maps).
  Q_PROPERTY(QStringList maps READ maps WRITE setMaps)
  /// Position (1..) of the registered map shown, 0 for none (TGeoAtlas::CurrentMapIndex).
  /// Declared after maps, so that a form registers its maps before it chooses one.
  Q_PROPERTY(int currentMap READ currentMap WRITE setCurrentMap)

 public:
  /// Creates the widget with a new atlas (480 × 320 preferred size, no maps registered).
  explicit TGeoAtlasWidget(QWidget* parent = nullptr);
  /// Destroys the atlas (with its inner map), then the widget.
  ~TGeoAtlasWidget() override;

  /// The atlas control.
  TGeoAtlas* atlas() const noexcept { return FAtlas.get(); }

  /// See the property commandPanelVisible.
  bool commandPanelVisible() const;
  /// Shows or hides the command panel.
  void setCommandPanelVisible(bool value);
  /// See the property mapOutlineColor.
  QColor mapOutlineColor() const;
  /// Stores and repaints the inner map; an invalid colour is an error.
  void setMapOutlineColor(const QColor& value);
  /// See the property mapOutlineVisible.
  bool mapOutlineVisible() const;
  /// Stores and repaints the inner map.
  void setMapOutlineVisible(bool value);
  /// See the property minResolutionDifference.
  double minResolutionDifference() const;
  /// Stores; NaN is ignored, a negative value counts as 0.
  void setMinResolutionDifference(double value);

  /// See the property maps: in design mode the names recorded, else the file names of the
  /// registered maps 1..NumRegMaps.
  QStringList maps() const;
  /// Design mode: records the names. Run time: unregisters the maps not named in value, then
  /// registers each name in order (a map registered already is refreshed and keeps its
  /// position; new ones follow). Every file that cannot be registered is reported (one message
  /// naming each with its reason); the others are registered all the same.
  void setMaps(const QStringList& value);
  /// See the property currentMap: in design mode the position recorded, else
  /// TGeoAtlas::CurrentMapIndex.
  int currentMap() const;
  /// Design mode: records the position. Run time: 0 does nothing; another value shows that map
  /// (TGeoAtlas::SelectMap). A position outside 1..NumRegMaps, a load that fails and a load that
  /// raises are reported, with the map on display as it was.
  void setCurrentMap(int value);

 private:
  std::unique_ptr<TGeoAtlas> FAtlas;
  QStringList FMaps;    // recorded in design mode
  int FCurrentMap = 0;  // recorded in design mode
};

}  // namespace orv
