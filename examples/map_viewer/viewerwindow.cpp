// The viewer's main window: how a host puts OrvGeo's map control into a Qt program, loads a map
// with its calibration or a georeferenced raster, and turns mouse positions into latitude and longitude.
#include "viewerwindow.h"

#include <base/angletext.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace viewer {

namespace {

// OrvGeo speaks UTF-8 std::string; Qt speaks QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// "47°16'08.8" N": the library's angle text with the hemisphere letter.
QString Dms(double Value, char Positive, char Negative) {
  return Q(orv::DegreeToStr(std::abs(Value), orv::dfDegMinSec, 1)) + ' ' + (Value < 0 ? Negative : Positive);
}

// The magnifications the control accepts (SetMagnification raises outside them).
constexpr double kMinMagnification = 0.5, kMaxMagnification = 2.0, kZoomStep = 1.25;

// The file dialog's choices, everything the viewer opens first; %1 is the rasters' patterns.
constexpr const char* kOpenFilter =
    "Maps and calibrations (*.xml %1);;Calibration files (*.xml);;Georeferenced rasters (%1);;All files (*)";
constexpr const char* kRasterPatterns =
    "*.tif *.tiff *.png *.jpg *.jpeg *.bmp *.jp2 *.j2k *.vrt *.gif *.img *.webp";

// True when GDAL will find georeferencing beside the image: a world file (GDAL's names for the
// extension "jpg": .jgw, .jpgw, and .wld, in either case) or an .aux.xml file that holds a
// geotransform or ground control points.
bool HasGeoreferenceBeside(const QFileInfo& Image) {
  const QString ext = Image.suffix();
  if (ext.isEmpty()) return false;
  const QString base = Image.dir().filePath(Image.completeBaseName()) + '.';
  const QString short3 = QString(ext.front()) + ext.back() + 'w';
  for (const QString& w : {short3, ext + 'w', QString("wld")})
    if (QFileInfo(base + w.toLower()).isFile() || QFileInfo(base + w.toUpper()).isFile()) return true;
  QFile aux(Image.filePath() + ".aux.xml");
  if (!aux.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = aux.readAll();
  return text.contains("<GeoTransform>") || text.contains("<GCPList");
}

}  // namespace

TViewerWindow::TViewerWindow() {
  setWindowTitle("OrvGeo map viewer");

  // 1. Create the control. Without an owner (nullptr) the window owns it through FMap. The
  //    QApplication exists already: main() creates it before this window.
  FMap = std::make_unique<orv::TGeoMap>(nullptr);
  FMap->SetName("Map");  // error messages start with "Component \"Map\": "
  FMap->SetEmptyMsg("File > Open... a calibration file or a georeferenced raster");

  // 2. Put its widget into the window. Qt lays it out and resizes it; the control follows.
  setCentralWidget(FMap->Widget());

  // 3. Settings: what is drawn over the image and how the mouse acts. Every setter repaints at
  //    once; SuppressPaint holds painting off while several change.
  FMap->SetSuppressPaint(true);
  FMap->SetAntiAlias(true);             // smooth scaling of the image
  FMap->SetColorGraticule(0x0000C0);    // colours are 0x00BBGGRR: dark red
  FMap->SetGratLineDist(0);             // graticule spacing chosen from the scale
  FMap->SetMouseAction(orv::maPan);     // drag to pan (the wheel zooms about the cursor)
  FMap->SetConfinePanToMapImage(true);  // the view stays on the map
  FMap->SetSuppressPaint(false);

  // 4. Events are std::function members: assign a lambda. The control has already stored the
  //    mouse position in map-image pixels when OnMouseMove fires.
  FMap->OnMouseMove = [this](orv::TComponent*, orv::TShiftState, std::int32_t, std::int32_t) {
    ShowPositionUnderMouse();
  };
  FMap->OnZoomPan = [this](orv::TComponent*) { UpdateMapText(); };  // wheel, keys, dragging
  // Fired before every map image is read: the host may name another file.
  FMap->OnMapImageRequest = [this](orv::TComponent*, std::string& FileName) {
    if (!FImageOverride.isEmpty()) FileName = S(FImageOverride);
  };
  // Errors raised while handling a mouse or key event cannot travel through Qt's event loop: they
  // arrive here (a magnification limit, for instance).
  FMap->OnInputError = [this](orv::TComponent*, const std::exception& E) {
    statusBar()->showMessage(Q(E.what()), 5000);
  };
  // A map larger than the control's image limit is drawn from tiles decoded in the background;
  // the control repaints by itself as they arrive. A tile that cannot be decoded (a damaged part
  // of the file) is drawn from coarser data and reported here, once.
  FMap->OnTileError = [this](orv::TComponent*, const std::string& Message) {
    statusBar()->showMessage(Q(Message), 10000);
    if (FQuiet) std::fprintf(stderr, "map_viewer: %s\n", Message.c_str());
  };

  FPosition = new QLabel("Open a map", this);
  FMapInfo = new QLabel(this);
  statusBar()->addWidget(FPosition, 1);
  statusBar()->addPermanentWidget(FMapInfo);
  BuildMenus();
}

// FMap goes here, before QMainWindow's destructor deletes the window's widgets.
TViewerWindow::~TViewerWindow() = default;

void TViewerWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Open...", QKeySequence::Open, [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Open calibration or georeferenced raster", {},
                                                   QString(kOpenFilter).arg(kRasterPatterns));
    if (!f.isEmpty()) Open(f);
  });
  file->addAction("Open map &image...", [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Open map image", {},
                                                   "Map images (*.jpg *.jpeg *.bmp);;All files (*)");
    if (!f.isEmpty()) OpenImage(f);
  });
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu("&View");
  view->addAction("Zoom &in", QKeySequence::ZoomIn, [this] { ZoomIn(); });
  view->addAction("Zoom &out", QKeySequence::ZoomOut, [this] { ZoomOut(); });
  view->addAction("&Fit to window", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomToFit(); });
  view->addSeparator();
  FGraticule = view->addAction("&Graticule", QKeySequence(Qt::CTRL | Qt::Key_G),
                               [this](bool on) { FMap->SetShowGraticule(on ? orv::sgLines : orv::sgNone); });
  FGraticule->setCheckable(true);
}

bool TViewerWindow::Open(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toLower();
  if (ext == "xml") return OpenCalibration(FileName);
  if (ext == "jpg" || ext == "jpeg" || ext == "bmp") return OpenImage(FileName);
  return OpenGeoRaster(FileName);
}

bool TViewerWindow::OpenCalibration(const QString& CalibFile, const QString& ImageFile) {
  // LoadCalDataFromXML reads the calibration set (an empty DataID takes the first), then loads
  // the map image the file names (relative names from the calibration file's folder), fits the
  // model and repaints. It returns false for a file without a set and raises for a bad set or
  // image; either way the control stays as it was.
  FImageOverride = ImageFile;
  bool loaded = false;
  try {
    loaded = FMap->LoadCalDataFromXML(S(CalibFile), "");
    if (!loaded) ReportError(CalibFile, "cannot be opened or holds no calibration");
  } catch (const std::exception& e) {
    ReportError(CalibFile, Q(e.what()));
  }
  FImageOverride.clear();
  if (!loaded) return false;
  FMap->SetSuppressPaint(true);
  ShowOpenedMap(QFileInfo(CalibFile).fileName());
  return true;
}

bool TViewerWindow::OpenGeoRaster(const QString& RasterFile) {
  // LoadGeoRaster reads the raster through GDAL and takes its georeferencing as the calibration.
  // A raster within the control's image limit is read whole (the finest level that fits); a
  // larger one becomes a tiled map, shown at full resolution from tiles decoded in the background. It raises
  // for a missing file, a file that is not a raster and a raster without georeferencing; the control then
  // keeps its map.
  FMap->SetSuppressPaint(true);
  try {
    FMap->LoadGeoRaster(S(RasterFile));
  } catch (const std::exception& e) {
    FMap->SetSuppressPaint(false);
    ReportError(RasterFile, Q(e.what()));
    return false;
  }
  ShowOpenedMap(QFileInfo(RasterFile).fileName());
  return true;
}

// The common end of opening a calibrated map; painting is suppressed on entry.
void TViewerWindow::ShowOpenedMap(const QString& Title) {
  // Files that do not state the map's resolution: compute it (and the corners) from the model.
  if (FMap->Resolution() <= 0) FMap->CalcExtentsAndResolution();
  FMap->SetShowGraticule(orv::sgLines);
  FMap->ZoomFitPage();
  FMap->ClearZoomHistory();
  FMap->SetSuppressPaint(false);  // one repaint for all of it
  FGraticule->setChecked(true);
  statusBar()->clearMessage();
  setWindowTitle(Title + " - OrvGeo map viewer");
  FPosition->setText("Move the mouse over the map");
  UpdateMapText();
}

bool TViewerWindow::OpenImage(const QString& ImageFile) {
  const QFileInfo info(ImageFile);
  const QString ext = info.suffix().toLower();
  if (ext != "jpg" && ext != "jpeg" && ext != "bmp") {
    ReportError(ImageFile, "is not a JPEG or BMP file");
    return false;
  }
  if (!info.isFile()) {  // SetMapImgName would show an empty map for a missing file
    ReportError(ImageFile, "does not exist");
    return false;
  }
  // The calibration beside the image, as SaveMap writes the pair; else a world file for GDAL; else
  // ask the user.
  QString calib = info.dir().filePath(info.completeBaseName() + ".xml");
  if (!QFileInfo(calib).isFile() && HasGeoreferenceBeside(info)) return OpenGeoRaster(ImageFile);
  if (!QFileInfo(calib).isFile()) {
    calib.clear();
    if (!FQuiet)
      calib = QFileDialog::getOpenFileName(this, "Calibration of " + info.fileName() + " (cancel: none)",
                                           info.path(), "Calibration files (*.xml);;All files (*)");
  }
  if (!calib.isEmpty()) return OpenCalibration(calib, ImageFile);

  // No calibration: the image alone. It is read first: when reading fails the control keeps what
  // it showed, calibration included.
  FMap->SetSuppressPaint(true);
  try {
    FMap->SetMapImgName(S(ImageFile));
  } catch (const std::exception& e) {
    FMap->SetSuppressPaint(false);
    ReportError(ImageFile, Q(e.what()));
    return false;
  }
  FMap->SetCalibModel(orv::cmUndefined);
  FMap->ClearCalibData();
  FMap->SetShowGraticule(orv::sgNone);
  FMap->ZoomFitPage();
  FMap->SetSuppressPaint(false);
  FGraticule->setChecked(false);
  statusBar()->clearMessage();
  setWindowTitle(info.fileName() + " (not calibrated) - OrvGeo map viewer");
  UpdateMapText();
  return true;
}

void TViewerWindow::ZoomBy(double Factor) {
  orv::TGeoMap& map = *FMap;
  if (map.MapImgFile().empty()) return;
  const double now = map.Magnification();
  // A fitted view may lie outside the limits (a large map fits at 0.2): zooming in from there
  // goes to the lower limit, zooming out does nothing.
  const double next = std::clamp(now * Factor, kMinMagnification, kMaxMagnification);
  if (Factor > 1 ? next <= now : next >= now) return;
  // Keep the map pixel at the centre of the view where it is.
  const orv::TPoint centre = map.ControlToMapImage(orv::TPoint{map.Width() / 2, map.Height() / 2});
  map.SetSuppressPaint(true);
  map.SetMagnification(next);
  map.BringMapPixelToCenter(centre);
  map.SetSuppressPaint(false);
  UpdateMapText();
}

void TViewerWindow::ZoomIn() { ZoomBy(kZoomStep); }
void TViewerWindow::ZoomOut() { ZoomBy(1 / kZoomStep); }

void TViewerWindow::ZoomToFit() {
  FMap->ZoomFitPage();
  UpdateMapText();
}

void TViewerWindow::ShowPositionUnderMouse() {
  const orv::TGeoMap& map = *FMap;
  // LastMousePosX/Y: the map-image pixel under the mouse (pixels of the unscaled image, from its
  // top-left corner), stored by the control before OnMouseMove.
  const std::int32_t x = map.LastMousePosX(), y = map.LastMousePosY();
  if (map.MapImgFile().empty()) return;
  if (x < 0 || y < 0 || x > map.MapImgWidth() || y > map.MapImgHeight()) {
    FPosition->setText("outside the map");
    return;
  }
  // The calibration converts pixels to degrees (north and east positive).
  bool latValid = false, longValid = false;
  const double lat = map.CalcLatitude(x, y, latValid);
  const double lon = map.CalcLongitude(x, y, longValid);
  if (!latValid || !longValid) {
    FPosition->setText(QString("pixel %1, %2 (not calibrated)").arg(x).arg(y));
    return;
  }
  FPosition->setText(QString::asprintf("%.5f, %.5f   ", lat, lon) + Dms(lat, 'N', 'S') + "  " +
                     Dms(lon, 'E', 'W'));
}

void TViewerWindow::UpdateMapText() {
  const orv::TGeoMap& map = *FMap;
  if (map.MapImgFile().empty()) {
    FMapInfo->clear();
    return;
  }
  QString text = QString("%1 x %2 px").arg(map.MapImgWidth()).arg(map.MapImgHeight());
  // A tiled map counts the pixels of the full resolution; a raster shown from one of its
  // overviews says so, positions refer to the pixels shown.
  if (map.MapIsTiled())
    text += " (tiled)";
  else if (map.GeoRasterLevel() > 0)
    text += QString(" (overview %1)").arg(map.GeoRasterLevel());
  if (map.Resolution() > 0) text += QString::asprintf(", %.1f m/pixel", map.Resolution());
  text += QString::asprintf(", zoom %.2f", map.Magnification());
  FMapInfo->setText(text);
}

QString TViewerWindow::PositionText() const { return FPosition->text(); }
QString TViewerWindow::MapText() const { return FMapInfo->text(); }

void TViewerWindow::ReportError(const QString& What, const QString& Why) {
  FLastError = What + ": " + Why;
  statusBar()->showMessage(FLastError, 10000);
  if (FQuiet)
    std::fprintf(stderr, "map_viewer: %s\n", FLastError.toLocal8Bit().constData());
  else
    QMessageBox::warning(this, "Map viewer", FLastError);
}

}  // namespace viewer
