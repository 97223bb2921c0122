// TBrowserWindow: the items of a geographic database (orv::TGeoDB) in a list and over a map
// (orv::TGeoMap): towns as landmarks, outlines drawn in the map's rendering hooks.
#pragma once

#include <geodb/geodb.h>
#include <geomap/geomap.h>

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;

namespace browser {

/// One database item as the browser keeps it.
struct TBrowserItem {
  std::int32_t Entry = 0;  ///< entry number in the database (from 1)
  std::string Name;        ///< UTF-8
  orv::TgdbItem Kind = orv::gitUndefined;
  double LatLow = 0, LatHigh = 0, LongLow = 0, LongHigh = 0;  ///< bounding box, degrees
  orv::TgdbPolygon Outline;                                   ///< outline items: their points
  bool Closed = false;                                        ///< a closed outline
  std::int32_t Landmark = 0;                                  ///< towns: their landmark (from 1)
};

/// The browser's main window: the list of the database's items on the left, the map on the
/// right. Selecting an item (in the list, or by clicking it on the map) highlights it and centres
/// it. The map is generated to cover the database's items, or loaded from a calibration file.
class TBrowserWindow : public QMainWindow {
 public:
  /// Builds the window without a database. A QApplication must exist.
  TBrowserWindow();
  ~TBrowserWindow() override;

  /// Opens the database at BaseName (the summary file's name, with or without ".orvgds"), reads
  /// its items, generates a map that covers them and fills the list. A name without a database
  /// is an error (it would create an empty one). False, with the error reported and the window
  /// as it was, on errors.
  bool OpenDatabase(const QString& BaseName);
  /// Shows the items over the map of a calibration file (which names its image) instead of the
  /// generated map.
  bool OpenMap(const QString& CalibFile);
  /// Selects item Row (from 0, as listed): highlights and centres it; -1 selects nothing.
  void SelectItem(int Row);
  /// The item selected, -1 when none.
  int SelectedItem() const noexcept { return FSelected; }
  /// The items as listed.
  const std::vector<TBrowserItem>& Items() const noexcept { return FItems; }
  /// The item list.
  QTreeWidget* ItemList() const noexcept { return FList; }

  /// Colour of rivers, lakes and other water lines (0x00BBGGRR).
  static constexpr orv::TColor WaterColor = 0xC06000;
  /// Colour of a selected outline.
  static constexpr orv::TColor SelectionColor = 0x00C0FF;
  /// Fill colour of a highlighted town's symbol.
  static constexpr orv::TColor HighlightColor = 0x00FFFF;

  /// The last error reported, empty when none.
  const QString& LastError() const noexcept { return FLastError; }
  /// Reports errors on stderr and in the status bar instead of message boxes.
  void SetQuiet(bool value) noexcept { FQuiet = value; }
  /// The map control.
  orv::TGeoMap& Map() noexcept { return *FMap; }

 private:
  void FillList();
  void ShowItemsOnMap();
  void GenerateMap();
  // The outlines not selected (Selection false), or the selected one.
  void DrawOutlines(orv::TCanvas& Canvas, bool Selection);
  void DrawSelectionRing(orv::TCanvas& Canvas);
  void SelectNearestTown(double Latitude, double Longitude);
  bool Report(const QString& What, const QString& Why);

  std::unique_ptr<orv::TGeoMap> FMap;  // the control, destroyed before the window's widgets
  std::unique_ptr<orv::TGeoDB> FDB;    // the open database, closed with the window
  std::vector<TBrowserItem> FItems;
  QTreeWidget* FList = nullptr;
  QLabel* FInfo = nullptr;
  int FSelected = -1;
  bool FSyncing = false;  // the list's selection is being set from code
  QString FLastError;
  bool FQuiet = false;
};

}  // namespace browser
