// The browser's main window: a database's items in a list and over a map; towns become landmarks
// of the map control, outlines are drawn in its rendering hooks.
#include "browserwindow.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <numbers>

namespace browser {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A box that locates its item: finite, not inverted (an outline without points has LatLow >
// LatHigh).
bool HasBox(const TBrowserItem& it) {
  return std::isfinite(it.LatLow) && std::isfinite(it.LatHigh) && std::isfinite(it.LongLow) &&
         std::isfinite(it.LongHigh) && it.LatLow <= it.LatHigh && it.LongLow <= it.LongHigh;
}

bool IsWater(orv::TgdbItem k) { return k == orv::gitLake || k == orv::gitRiver; }

// A round graticule spacing that gives at most about eight lines over Span degrees.
double NiceSpacing(double Span) {
  for (double s : {0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
    if (Span / s <= 8) return s;
  return 45.0;
}

// How far a press may move and still count as a click rather than a pan, control pixels.
constexpr int kClickSlop = 3;
// How close to a town a click must be to select it, control pixels.
constexpr int kPickRadius = 12;

}  // namespace

TBrowserWindow::TBrowserWindow() {
  setWindowTitle("OrvGeo database browser");
  FMap = std::make_unique<orv::TGeoMap>(nullptr);
  FMap->SetName("Map");
  FMap->SetEmptyMsg("File > Open database...");
  FMap->SetSuppressPaint(true);
  FMap->SetAntiAlias(true);
  FMap->SetConfinePanToMapImage(true);
  FMap->SetHighLightProperties(0x0000FF, HighlightColor, false);  // red on yellow
  FMap->SetSuppressPaint(false);

  // The rendering hooks draw what is not a landmark: the outlines before the landmarks (lines
  // under the town symbols), a selected outline after them, on top of everything but the
  // highlighted landmark.
  FMap->OnBeforeRenderData = [this](orv::TComponent*, orv::TCanvas& Canvas) {
    DrawOutlines(Canvas, false);
    DrawSelectionRing(Canvas);
  };
  FMap->OnDataRendered = [this](orv::TComponent*, orv::TCanvas& Canvas) { DrawOutlines(Canvas, true); };

  // A click (a press released where it began: a drag pans) selects the town under the mouse.
  auto press = std::make_shared<orv::TPoint>();
  FMap->OnMouseDown = [press](orv::TComponent*, orv::TMouseButton, orv::TShiftState, std::int32_t X,
                              std::int32_t Y) {
    *press = orv::TPoint{X, Y};
  };
  FMap->OnMouseUp = [this, press](orv::TComponent*, orv::TMouseButton Button, orv::TShiftState,
                                  std::int32_t X, std::int32_t Y) {
    if (Button != orv::mbLeft || std::abs(X - press->x) > kClickSlop || std::abs(Y - press->y) > kClickSlop)
      return;
    const orv::TPoint p = FMap->ControlToMapImage(orv::TPoint{X, Y});
    bool v1 = false, v2 = false;
    const double lat = FMap->CalcLatitude(p, v1), lon = FMap->CalcLongitude(p, v2);
    if (v1 && v2) SelectNearestTown(lat, lon);
  };

  FList = new QTreeWidget(this);
  FList->setColumnCount(3);
  FList->setHeaderLabels({"Name", "Kind", "Position"});
  FList->setRootIsDecorated(false);
  FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FList->setMinimumWidth(330);
  connect(FList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Current) {
    if (!FSyncing) SelectItem(Current != nullptr ? FList->indexOfTopLevelItem(Current) : -1);
  });
  auto* splitter = new QSplitter(this);
  splitter->addWidget(FList);
  splitter->addWidget(FMap->Widget());
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);

  FInfo = new QLabel("No database", this);
  statusBar()->addWidget(FInfo, 1);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("Open &database...", QKeySequence::Open, [this] {
    const QString f =
        QFileDialog::getOpenFileName(this, "Open a database", {}, "OrvGeo databases (*.orvgds)");
    if (!f.isEmpty()) OpenDatabase(f);
  });
  file->addAction("Open &map...", [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Show the items over a map", {},
                                                   "Calibration files (*.xml);;All files (*)");
    if (!f.isEmpty()) OpenMap(f);
  });
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);
  QMenu* view = menuBar()->addMenu("&View");
  view->addAction("&Fit to window", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { FMap->ZoomFitPage(); });
}

TBrowserWindow::~TBrowserWindow() = default;

bool TBrowserWindow::OpenDatabase(const QString& BaseName) {
  QString base = BaseName;
  if (base.endsWith(".orvgds", Qt::CaseInsensitive)) base.chop(7);
  // SetDBName creates the files that are missing: check first that there is a database.
  if (!QFileInfo(base + ".orvgds").isFile()) return Report(BaseName, "is no database (no .orvgds file)");

  // Read everything into new objects; the window changes only when all of it worked.
  auto db = std::make_unique<orv::TGeoDB>(nullptr);
  std::vector<TBrowserItem> items;
  try {
    db->SetDBName(S(base));
    for (std::int32_t e = 1; e <= db->NumEntries(); ++e) {
      const orv::TgdbData d = db->Data(e);
      TBrowserItem it;
      it.Entry = e;
      it.Name = d.Name.Str();
      it.Kind = d.ItemKind;
      it.LatLow = d.LatLow;
      it.LatHigh = d.LatHigh;
      it.LongLow = d.LongLow;
      it.LongHigh = d.LongHigh;
      it.Closed = d.Closed || d.ItemKind == orv::gitLake;
      // A damaged block reads as false: the item is listed without its outline.
      if (orv::IsOutlineKind(d.ItemKind)) db->RetrievePolygon(e, it.Outline);
      items.push_back(std::move(it));
    }
  } catch (const std::exception& e) {
    return Report(BaseName, Q(e.what()));
  }
  FDB = std::move(db);
  FItems = std::move(items);
  FSelected = -1;
  GenerateMap();
  ShowItemsOnMap();
  FillList();
  FInfo->setText(QString("%1: %2 items%3")
                     .arg(QFileInfo(base).fileName())
                     .arg(FDB->NumEntries())
                     .arg(FDB->Description().empty() ? QString() : " - " + Q(FDB->Description())));
  setWindowTitle(QFileInfo(base).fileName() + " - OrvGeo database browser");
  return true;
}

bool TBrowserWindow::OpenMap(const QString& CalibFile) {
  try {
    if (!FMap->LoadCalDataFromXML(S(CalibFile), ""))
      return Report(CalibFile, "cannot be opened or holds no calibration");
  } catch (const std::exception& e) {
    return Report(CalibFile, Q(e.what()));
  }
  // The landmarks and outlines are geographic: the new calibration places them.
  FMap->SetShowGraticule(orv::sgLines);
  FMap->ZoomFitPage();
  return true;
}

void TBrowserWindow::GenerateMap() {
  // The box around all items, with a margin; the whole world for a database without located items.
  double latLow = 90, latHigh = -90, longLow = 180, longHigh = -180;
  for (const TBrowserItem& it : FItems) {
    if (!HasBox(it)) continue;
    latLow = std::min(latLow, it.LatLow);
    latHigh = std::max(latHigh, it.LatHigh);
    longLow = std::min(longLow, it.LongLow);
    longHigh = std::max(longHigh, it.LongHigh);
  }
  if (latLow > latHigh) {
    latLow = -80, latHigh = 80, longLow = -180, longHigh = 180;
  } else {
    const double mLat = std::max(0.1 * (latHigh - latLow), 0.2),
                 mLong = std::max(0.1 * (longHigh - longLow), 0.2);
    latLow = std::max(latLow - mLat, -89.0), latHigh = std::min(latHigh + mLat, 89.0);
    longLow = std::max(longLow - mLong, -180.0), longHigh = std::min(longHigh + mLong, 180.0);
  }
  // The map takes the shape of the view, so that it fills it: the shorter side of the box grows.
  // Kilometres per degree of longitude shrink with the cosine of the latitude.
  const double shrink = std::cos((latLow + latHigh) / 2 * std::numbers::pi / 180);
  const double view = FMap->Width() > 0 && FMap->Height() > 0 ? double(FMap->Height()) / FMap->Width() : 0.75;
  if ((latHigh - latLow) / ((longHigh - longLow) * shrink) < view) {
    const double grow = ((longHigh - longLow) * shrink * view - (latHigh - latLow)) / 2;
    latLow = std::max(latLow - grow, -89.0), latHigh = std::min(latHigh + grow, 89.0);
  } else {
    const double grow = ((latHigh - latLow) / view / shrink - (longHigh - longLow)) / 2;
    longLow = std::max(longLow - grow, -180.0), longHigh = std::min(longHigh + grow, 180.0);
  }
  // 1200 pixels across, the height keeping both axes at the same scale.
  const double aspect = (latHigh - latLow) / ((longHigh - longLow) * shrink);
  const int width = 1200, height = std::clamp(static_cast<int>(std::lround(width * aspect)), 300, 2400);
  const double spacing = NiceSpacing(std::max(latHigh - latLow, longHigh - longLow));
  FMap->SetSuppressPaint(true);
  FMap->CreateEmptyMapInMemory(latLow, longLow, latHigh, longHigh, spacing, spacing, width, height, true);
  FMap->SetShowGraticule(orv::sgNone);  // the generated map carries its own labelled graticule
  FMap->ZoomFitPage();
  FMap->SetSuppressPaint(false);
}

void TBrowserWindow::ShowItemsOnMap() {
  orv::TGeoMap& map = *FMap;
  map.SetSuppressPaint(true);
  map.RemoveAllLandMarks();
  // Each AddLandMark takes everything but the position from LandMarkDefault.
  orv::TLandMark lm = map.LandMarkDefault();
  lm.SymbolProps = {orv::lmCircle, 4, 0x0000C0, 0xFFFFFF, false, 0, 0};  // dark red on white
  lm.Caption.Size = 8;
  lm.Caption.FontName = "Sans Serif";
  lm.Caption.FGColor = 0x000000;
  lm.Caption.BGColor = 0xFFFFFF;
  lm.Caption.Transparent = false;
  lm.Caption.dx = 0;
  lm.Caption.dy = 7;
  lm.Caption.HAlignment = orv::taCenter;
  lm.Caption.VAlignment = orv::vaTop;
  const orv::TLandMark previous = map.LandMarkDefault();
  for (TBrowserItem& it : FItems) {
    it.Landmark = 0;
    if (it.Kind != orv::gitTown || !HasBox(it)) continue;
    lm.Caption.Text.Assign(it.Name);
    lm.Identifier.Assign(std::to_string(it.Entry));  // leads back from a landmark to its item
    map.SetLandMarkDefault(lm);
    map.AddLandMark(it.LatLow, it.LongLow, 0);
    it.Landmark = map.NumLandMarks();
  }
  map.SetLandMarkDefault(previous);
  map.SetHighLightLandMark(0);
  map.SetSuppressPaint(false);
}

void TBrowserWindow::FillList() {
  FSyncing = true;
  FList->clear();
  for (const TBrowserItem& it : FItems) {
    QString where;
    if (it.Kind == orv::gitTown && HasBox(it))
      where = Q(orv::GeoLatitude(it.LatLow, orv::dfDegMin, 1) + "  " +
                orv::GeoLongitude(it.LongLow, orv::dfDegMin, 1));
    else if (orv::IsOutlineKind(it.Kind))
      where = QString("%1 points").arg(it.Outline.size());
    FList->addTopLevelItem(new QTreeWidgetItem({Q(it.Name), orv::GDB_ITEMNAMES[it.Kind], where}));
  }
  FSyncing = false;
}

void TBrowserWindow::SelectItem(int Row) {
  orv::TGeoMap& map = *FMap;
  FSelected = Row >= 0 && Row < static_cast<int>(FItems.size()) ? Row : -1;
  FSyncing = true;
  FList->setCurrentItem(FSelected >= 0 ? FList->topLevelItem(FSelected) : nullptr);
  FSyncing = false;
  map.SetSuppressPaint(true);
  map.SetHighLightLandMark(FSelected >= 0 ? FItems[static_cast<std::size_t>(FSelected)].Landmark : 0);
  if (FSelected >= 0 && HasBox(FItems[static_cast<std::size_t>(FSelected)])) {
    const TBrowserItem& it = FItems[static_cast<std::size_t>(FSelected)];
    if (map.Magnification() < 1) map.SetMagnification(1);  // from the fitted overview, zoom in
    map.BringLocationToCenter((it.LatLow + it.LatHigh) / 2, (it.LongLow + it.LongHigh) / 2);
  }
  map.SetSuppressPaint(false);  // one repaint: the highlight, the view and the selected outline
  if (FSelected >= 0) statusBar()->showMessage(Q(FItems[static_cast<std::size_t>(FSelected)].Name));
}

void TBrowserWindow::SelectNearestTown(double Latitude, double Longitude) {
  orv::TGeoMap& map = *FMap;
  const std::int32_t lmIndex = map.FindLandMark(Latitude, Longitude, -1);  // -1: every class
  if (lmIndex == 0) return;
  // FindLandMark measures in degrees: check that the town is close on the screen too.
  const orv::TLandMark lm = map.GetLandMarkData(lmIndex);
  std::int32_t tx = 0, ty = 0, cx = 0, cy = 0;
  if (!map.CalcPixelCoords(lm.Latitude, lm.Longitude, tx, ty) ||
      !map.CalcPixelCoords(Latitude, Longitude, cx, cy))
    return;
  const orv::TPoint t = map.MapImageToControl(orv::TPoint{tx, ty}),
                    c = map.MapImageToControl(orv::TPoint{cx, cy});
  if (std::hypot(t.x - c.x, t.y - c.y) > kPickRadius) return;
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Landmark == lmIndex) SelectItem(static_cast<int>(i));
}

void TBrowserWindow::DrawOutlines(orv::TCanvas& Canvas, bool Selection) {
  orv::TGeoMap& map = *FMap;
  // The hook draws on the picture, whose pixels are SurfaceRatio times finer than the control's
  // on a high-density screen: control positions are scaled by it.
  const double ratio = map.SurfaceRatio();
  const orv::TPen pen = Canvas.Pen();
  const orv::TBrush brush = Canvas.Brush();
  const auto draw = [&](const TBrowserItem& it, bool selected) {
    std::vector<orv::TPoint> pts;
    for (const orv::TSCoords& p : it.Outline) {
      std::int32_t x = 0, y = 0;
      if (!map.CalcPixelCoords(p.Latit, p.Longit, x, y)) continue;
      const orv::TPoint c = map.MapImageToControl(orv::TPoint{x, y});
      pts.push_back({static_cast<std::int32_t>(std::lround(c.x * ratio)),
                     static_cast<std::int32_t>(std::lround(c.y * ratio))});
    }
    if (pts.size() < 2) return;
    if (it.Closed && !selected) {
      Canvas.Pen().SetColor(IsWater(it.Kind) ? WaterColor : 0x606060);
      Canvas.Brush().SetStyle(orv::bsSolid);
      Canvas.Brush().SetColor(IsWater(it.Kind) ? 0xF0D8B0 : 0xE0E0E0);
      Canvas.Polygon(pts);
      return;
    }
    if (it.Closed) pts.push_back(pts.front());
    // Wider lines as copies shifted by a pixel: the canvas draws one-pixel lines.
    const int half = selected ? 2 : IsWater(it.Kind) ? 1 : 0;
    Canvas.Pen().SetColor(selected ? SelectionColor : IsWater(it.Kind) ? WaterColor : 0x606060);
    std::vector<orv::TPoint> shifted(pts.size());
    for (int dy = -half; dy <= half; ++dy)
      for (int dx = -half; dx <= half; ++dx) {
        std::transform(pts.begin(), pts.end(), shifted.begin(), [dx, dy](orv::TPoint p) {
          return orv::TPoint{p.x + dx, p.y + dy};
        });
        Canvas.Polyline(shifted);
      }
  };
  Canvas.Pen().SetStyle(orv::psSolid);
  Canvas.Pen().SetMode(orv::pmCopy);
  if (!Selection) {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (static_cast<int>(i) != FSelected) draw(FItems[i], false);
  } else if (FSelected >= 0) {
    draw(FItems[static_cast<std::size_t>(FSelected)], true);
  }
  Canvas.Pen() = pen;
  Canvas.Brush() = brush;
}

void TBrowserWindow::DrawSelectionRing(orv::TCanvas& Canvas) {
  orv::TGeoMap& map = *FMap;
  if (FSelected < 0) return;
  const TBrowserItem& it = FItems[static_cast<std::size_t>(FSelected)];
  std::int32_t x = 0, y = 0;
  if (it.Kind != orv::gitTown || !map.CalcPixelCoords(it.LatLow, it.LongLow, x, y)) return;
  const double ratio = map.SurfaceRatio();
  const orv::TPoint c = map.MapImageToControl(orv::TPoint{x, y});
  const auto cx = static_cast<std::int32_t>(std::lround(c.x * ratio));
  const auto cy = static_cast<std::int32_t>(std::lround(c.y * ratio));
  const auto r = static_cast<std::int32_t>(std::lround(12 * ratio));
  const orv::TPen pen = Canvas.Pen();
  const orv::TBrush brush = Canvas.Brush();
  Canvas.Pen().SetStyle(orv::psSolid);
  Canvas.Pen().SetMode(orv::pmCopy);
  Canvas.Pen().SetColor(SelectionColor);
  Canvas.Brush().SetStyle(orv::bsClear);
  for (int w = 0; w < 3; ++w) Canvas.Ellipse(cx - r - w, cy - r - w, cx + r + w + 1, cy + r + w + 1);
  Canvas.Pen() = pen;
  Canvas.Brush() = brush;
}

bool TBrowserWindow::Report(const QString& What, const QString& Why) {
  FLastError = What + ": " + Why;
  statusBar()->showMessage(FLastError, 10000);
  if (FQuiet)
    std::fprintf(stderr, "db_browser: %s\n", FLastError.toLocal8Bit().constData());
  else
    QMessageBox::warning(this, "Database browser", FLastError);
  return false;
}

}  // namespace browser
