// TAtlasWindow: the demo's main window, a TGeoAtlas of the marble maps with the capitals and a status bar.
#pragma once

#include <geoatlas/geoatlas.h>

#include <QImage>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace orv::demo {

/// Graticule colour of the demo (0x00BBGGRR: yellow).
inline constexpr TColor DemoGraticuleColor = 0x00FFFF;
/// Colour of the capital symbols (red), drawn on a white disc.
inline constexpr TColor DemoCapitalColor = 0x0000FF;

/// The main window: the atlas fills it, a status bar below shows the position under the mouse
/// (degrees, degrees-minutes-seconds, UTM) and the map on display.
///
/// Zooming: the atlas's zoom button (then a left click zooms in, another button out), the wheel
/// (past magnification 2 it switches to the next more detailed map under the cursor, below 0.5 to
/// the next less detailed one) and Ctrl++ / Ctrl+- (at the view's centre). A switch by the wheel
/// keeps the position under the cursor at the same scale (SwitchKeepingPoint); every other switch
/// fits the new map into the window and centres the position zoomed at.
class TAtlasWindow {
 public:
  /// Builds the window of Width × Height pixels, registers the calibration files in this order
  /// (the first is shown), adds the capitals of the country table as landmarks and turns the
  /// graticule on. The map limit is raised to 16 megapixels so the world image loads. A
  /// calibration file that names a GeoTIFF (".tif", ".tiff": the relief maps) has its map opened
  /// with LoadGeoRaster, the raster's georeferencing as calibration, its finest level of at most
  /// 64 megapixels as the picture. Raises std::runtime_error naming the file when a calibration
  /// file cannot be registered, and passes on the errors of loading the first map.
  TAtlasWindow(const std::vector<std::string>& CalibFiles, int Width, int Height);
  ~TAtlasWindow();
  TAtlasWindow(const TAtlasWindow&) = delete;
  TAtlasWindow& operator=(const TAtlasWindow&) = delete;

  /// The Qt window.
  QMainWindow& Window() noexcept { return FWindow; }
  /// The atlas.
  TGeoAtlas& Atlas() noexcept { return *FAtlas; }

  /// Fits the map on display into the window again (after the window got its size).
  void Refit();
  /// Shows registered map Index fitted into the window; false when it cannot be loaded.
  bool ShowMap(int Index);
  /// Switches to the next more detailed map at the position (TGeoAtlas::ZoomIn with the current
  /// map's resolution), fits it and centres the position; false when there is none.
  bool ZoomInAt(double Latitude, double Longitude);
  /// The same towards the next less detailed map (TGeoAtlas::ZoomOut).
  bool ZoomOutAt(double Latitude, double Longitude);
  /// What the wheel does beyond the magnification limits: switches to the next more detailed map
  /// (In) or the next less detailed one at the position, at the magnification that shows the
  /// same ground distance per screen pixel (within 0.5..2), with the position kept under control
  /// point At of the map (the cursor); false when there is no such map.
  bool SwitchKeepingPoint(bool In, double Latitude, double Longitude, TPoint At);
  /// Sets the magnification (0.5..2) and centres the position, as the wheel and keys would.
  void MagnifyAt(double Magnification, double Latitude, double Longitude);
  /// Moves the mouse, as the user would, onto the position's pixel of the map on display, which
  /// updates the status bar; false when the position lies outside the map's view.
  bool PointAt(double Latitude, double Longitude);
  /// The position part of the status bar.
  std::string PositionStatus() const;
  /// The map part of the status bar.
  std::string MapStatus() const;
  /// The window as it looks now.
  QImage Grab();

 private:
  void AddCapitals();
  void UpdateCapitalClasses();
  // Gives the map on display its registered resolution where its own differs only by rounding.
  void AlignResolution();
  void FitAround(double Latitude, double Longitude);
  void UpdateGraticule();
  void MapSwitched(double Latitude, double Longitude);
  void UpdatePositionStatus();
  void UpdatePositionStatusAtCursor();
  void UpdateMapStatus();
  // The position at control point (X, Y) of the inner map; false when the calibration cannot say.
  bool PositionAt(std::int32_t X, std::int32_t Y, double& Latitude, double& Longitude) const;

  QMainWindow FWindow;
  QLabel* FPositionLabel = nullptr;
  QLabel* FMapLabel = nullptr;
  std::unique_ptr<TGeoAtlas> FAtlas;  // after FWindow: destroyed first, while the window stands
  std::int32_t FIndexAtPress = 0;
  double FPressLat = 0;
  double FPressLong = 0;
  bool FPressValid = false;
};

}  // namespace orv::demo
