// TGeoAtlas: a map control with a command panel and a list of registered maps, switching to the
// map whose resolution fits when the user zooms.
#pragma once

#include <geoatlas/core/maplist.h>
#include <geomap/geomap.h>
#include <platform/gui/control.h>
#include <platform/gui/widgets.h>

#include <cstdint>
#include <string>

namespace orv {

/// Cursor number of the atlas's zoom cursor (the library's "CURGEOZOOM", hot spot (6, 6)).
inline constexpr TCursor crGeoZoom = 1000;
/// Cursor number of the library's hand cursor "CURGEOHAND" (hot spot (0, 0)), registered for the
/// host's use; the atlas itself does not set it.
inline constexpr TCursor crGeoHand = 1001;

/// An atlas: one TGeoMap (CurrentMap) below a command panel (CmdPanel, 33 pixels high) that holds
/// a pointer button, a zoom button and a drop-down list of the registered maps.
///
/// Maps are registered by their calibration files, which are read without loading the map
/// (ParseCalibData: caption, resolution, corners). Choosing a map in the list, or SelectMap,
/// loads its calibration file into the inner map (which loads the map image). With the zoom
/// button down, a left click on the map switches to the next more detailed registered map that
/// contains the clicked position (ZoomIn), any other button to the next less detailed one
/// (ZoomOut), and centres the clicked position. The outlines of the other registered maps are
/// drawn over the current one. The inner map's mouse and click events fire the atlas's own
/// OnMouseDown, OnMouseUp, OnMouseMove, OnClick and OnDblClick with the atlas as sender.
///
/// The zoom button puts the zoom cursor (crGeoZoom) on the atlas and on the inner map (whose
/// ModeCursor it turns off) and stops the map from panning; the pointer button puts the
/// hand-point cursor on the atlas, gives the map back its mode cursor and lets it pan. Each then
/// fires OnClick and its own event.
///
/// Positions of maps count from 1. The drop-down list's selection always shows the map on
/// display (none when the inner map shows no registered map). No operation raises errors of its
/// own; errors of the inner map's loading (a missing or unreadable map image, a malformed
/// calibration set) pass on to the caller with the atlas's state as it was.
class TGeoAtlas : public TCustomControl {
 public:
  /// Builds the atlas at (100, 50), 480 × 320: the panel, the pointer button (down) at (3, 3),
  /// the zoom button at (32, 3), both 26 × 26, flat, group 999, the drop-down list at (68, 5),
  /// 300 wide, and the inner map filling the rest, whose EmptyMsg is "TGeoAtlas: Empty". Loads
  /// the glyphs "POINTR" and "ZOOMIN" and registers the cursors "CURGEOZOOM" (crGeoZoom) and
  /// "CURGEOHAND" (crGeoHand) from the library's resources. No maps are registered; outlines are
  /// visible in blue (0xFF0000); MinResDiff is 10.
  explicit TGeoAtlas(TComponent* AOwner);
  /// Frees the inner map, the zoom button, the drop-down list and the panel with the pointer button.
  ~TGeoAtlas() override;

  // ---- Registered maps -----------------------------------------------------------------------

  /// Registers the map whose calibration file is MapFName, or refreshes its definition when the
  /// same file is registered already (see SameMapFile: on a case-sensitive file system such as
  /// Linux two letter cases are two files, hence two maps). The name is kept as given. The list
  /// is rebuilt and keeps showing the current map. The map is not shown. False, with nothing
  /// changed, when the file cannot be opened, holds no calibration set or a malformed one, or
  /// when 200 other maps are registered; RegisterMapChecked tells which. Never throws.
  bool RegisterMap(const std::string& MapFName) noexcept;
  /// RegisterMap with the detailed result; Reason receives a readable explanation of a refusal
  /// (the parser's message for a malformed set, the system's reason for a file that cannot be
  /// opened, the error's text for a file that cannot be read for any other reason, such as
  /// memory for an absurdly long line) and is emptied on success. Never throws.
  TRegisterMapResult RegisterMapChecked(const std::string& MapFName, std::string& Reason) noexcept;
  /// Removes registered map index (1..NumRegMaps; other values are ignored). The maps after it
  /// move down one position. When it was the map on display, the map that moves into its place
  /// is shown (SelectMap); when none follows, the inner map keeps its picture but no registered
  /// map counts as shown. Otherwise the inner map is repainted without the removed outline. A
  /// failing load of the following map passes its error on with no map counted as shown.
  void UnregisterMap(std::int32_t index);
  /// Shows registered map Index: loads its calibration file into the inner map
  /// (LoadCalDataFromXML with an empty DataID, which loads the map image) and selects its item
  /// in the drop-down list. Returns the load's result; false for an index outside
  /// 1..NumRegMaps. A load that returns false or raises leaves the map on display, the list
  /// selection and the current position as they were (the error passes on).
  bool SelectMap(std::int32_t Index);
  /// Switches to the least detailed of the registered maps that contain (CurrentLat,
  /// CurrentLong) and are more detailed than CurrentResolution by more than MinResDiff percent
  /// ((r − ρ) / r > MinResDiff / 100, ρ > 0), then centres the position. True when such a map
  /// was found and loaded; false for a resolution that is 0, negative or not finite (a map
  /// without calibration), when no map qualifies or the load returns false.
  bool ZoomIn(double CurrentLat, double CurrentLong, double CurrentResolution);
  /// Switches to the most detailed of the registered maps that contain the position and are less
  /// detailed than CurrentResolution (r < ρ), then centres the position. True when such a map was
  /// found and loaded.
  bool ZoomOut(double CurrentLat, double CurrentLong, double CurrentResolution);
  /// Copy of registered map ix (1..200; an empty definition beyond NumRegMaps); an empty
  /// definition (empty texts, resolution 0, corners (0, 0)) for any other ix.
  TMapDefinition GetMapDef(std::int32_t ix) const;
  /// Same as GetMapDef.
  TMapDefinition Maps(std::int32_t ix) const { return GetMapDef(ix); }
  /// Number of registered maps (0..200).
  std::int32_t NumRegMaps() const noexcept { return FRegMaps.Count(); }
  /// Position of the registered map on display (0: none).
  std::int32_t CurrentMapIndex() const noexcept { return FCurrentMapIdx; }

  // ---- Parts ---------------------------------------------------------------------------------

  /// The inner map control.
  TGeoMap* CurrentMap() const noexcept { return FGeoMap; }
  /// The command panel across the top.
  TPanel* CmdPanel() const noexcept { return FCPanel; }
  /// The pointer button.
  TSpeedButton* PointerButton() const noexcept { return FSBPoint; }
  /// The zoom button.
  TSpeedButton* ZoomButton() const noexcept { return FSBZoom; }
  /// The drop-down list of the registered maps (item i is map i + 1).
  TComboBox* MapSelector() const noexcept { return FCboxMaps; }

  // ---- Properties ----------------------------------------------------------------------------

  /// Whether the command panel is shown (initially true).
  bool CmdPanelVisible() const noexcept;
  /// Shows or hides the command panel; the inner map takes the freed space.
  void SetCmdPanelVisible(bool value);
  /// Colour of the outlines of the other maps (initially 0xFF0000, blue).
  TColor MapOutlineColor() const noexcept { return FMapOLColor; }
  /// Stores and repaints the inner map.
  void SetMapOutlineColor(TColor value);
  /// Whether the outlines of the other registered maps are drawn (initially true).
  bool MapOutlineVisible() const noexcept { return FMapOLVisible; }
  /// Stores and repaints the inner map.
  void SetMapOutlineVisible(bool value);
  /// Percentage by which a map must be more detailed to be zoomed in to (initially 10).
  double MinResDiff() const noexcept { return FMinResDiff; }
  /// Stores; NaN is ignored and a negative value counts as 0 (a negative margin would let ZoomIn
  /// pick a less detailed map).
  void SetMinResDiff(double value) noexcept;

  // ---- Events --------------------------------------------------------------------------------

  /// The zoom button was clicked (after the cursor and OnClick).
  TNotifyEvent OnZoomButClick;
  /// The pointer button was clicked (after the cursor and OnClick).
  TNotifyEvent OnPointerButClick;
  /// The user chose a map in the drop-down list (after it was loaded).
  TNotifyEvent OnCBoxMapsChange;

 private:
  // Loads map ix into the inner map; restores the current position when the load fails.
  bool LoadMap(std::int32_t ix);
  // Rebuilds the drop-down list and selects the map on display.
  void RebuildSelector();
  // The step both buttons run: cursor, panning, then OnClick.
  void ButtonStep();
  // Draws the outlines of the other maps on the inner map's composed picture.
  void DrawOutlines(TCanvas& Canvas);
  // The user chose an item of the drop-down list.
  void SelectorChanged();
  // The inner map's mouse press: forwards it, then zooms when the zoom button is down.
  void InnerMouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  // Repaints the inner map when it shows a map.
  void RefreshMap();

  TGeoMap* FGeoMap = nullptr;
  TPanel* FCPanel = nullptr;
  TSpeedButton* FSBPoint = nullptr;
  TSpeedButton* FSBZoom = nullptr;
  TComboBox* FCboxMaps = nullptr;
  TColor FMapOLColor = 0xFF0000;
  bool FMapOLVisible = true;
  double FMinResDiff = 10.0;
  TMapList FRegMaps;
  std::int32_t FCurrentMapIdx = 0;
};

}  // namespace orv
