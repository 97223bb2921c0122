// The georeferencer's main window: calibration points on a scanned map through OrvGeo's map
// control, its live georeferencing mode, and the calibration, QGIS and OziExplorer files.
#include "georefwindow.h"

#include "pointdialog.h"

#include <geomap/calib/calibfile.h>
#include <geomap/calib/georef.h>
#include <platform/core/textfile.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <utility>

namespace georef {

namespace {

// QString::fromStdString reads the bytes as UTF-8 and toStdString writes UTF-8, so names pass
// between Qt and the library unchanged.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The models that fit calibration points given in degrees, as the model box offers them.
constexpr std::array<std::pair<orv::TCalibModel, const char*>, 4> kModels = {{
    {orv::cmEquiRect, "Affine (polynomial 1)"},
    {orv::cmBiquadraticPn, "Polynomial 2"},
    {orv::cmMillerCylindrical, "Miller cylindrical"},
    {orv::cmConicConformal, "Conic conformal"},
}};

// Uses the box's own name for the four models it offers; any other model, as loaded from a file,
// falls back to the library's name array, indexed by the model's value.
QString ModelName(orv::TCalibModel m) {
  for (const auto& [model, name] : kModels)
    if (model == m) return name;
  return Q(std::string(orv::CalibModelNames[m]));
}

// Judges by the last extension only, case-insensitively: "scan.JPG" and "old.map.bmp" pass,
// "scan.png" and "scan" fail.
bool IsMapImage(const QString& File) {
  const QString ext = QFileInfo(File).suffix().toLower();
  return ext == "jpg" || ext == "jpeg" || ext == "bmp";
}

}  // namespace

// The map's settings are made with painting suppressed and released at the end; the callbacks are
// set before the widgets that depend on them are built.
TGeorefWindow::TGeorefWindow() {
  setWindowTitle("OrvGeo georeferencer");
  FMap = std::make_unique<orv::TGeoMap>(nullptr);
  FMap->SetName("Map");
  FMap->SetEmptyMsg("File > Open image... to calibrate a scanned map");
  FMap->SetSuppressPaint(true);
  FMap->SetAntiAlias(true);
  FMap->SetShowResiduals(true);  // residual arrows in every mode, not only while dragging
  FMap->SetShowGraticule(orv::sgLines);
  FMap->SetColorGraticule(0x0080FF);  // 0x00BBGGRR: orange, to tell the fit from the scan's own lines
  FMap->SetCalibModel(orv::cmEquiRect);
  FMap->SetSuppressPaint(false);

  // Adding and removing act on the release of the left button, at the control position given.
  FMap->OnMouseUp = [this](orv::TComponent*, orv::TMouseButton Button, orv::TShiftState, std::int32_t X,
                           std::int32_t Y) {
    // Only the left button counts, and only once an image is loaded; before that, clicks add and
    // remove nothing.
    if (Button != orv::mbLeft || FMap->MapImgFile().empty()) return;
    if (FMode == emAdd) {
      // Click positions come in control pixels, while calibration points are kept in map image
      // pixels, so the point is converted before it is stored.
      const orv::TPoint p = FMap->ControlToMapImage(orv::TPoint{X, Y});
      double lat = 0, lon = 0;
      // An empty AskCoordinates, or one that answers false because the dialog was cancelled, adds
      // no point.
      if (AskCoordinates && AskCoordinates(p.x, p.y, lat, lon)) AddPoint(p.x, p.y, lat, lon);
    } else if (FMode == emRemove) {
      // Removal picks by control position, unlike adding, since PickCalibPoint takes control
      // pixels.
      RemovePointAt(X, Y);
    }
  };
  // Live georeferencing: the control refits at every move of a dragged point; the table and the
  // RMSE follow, and once more when the point is released.
  FMap->OnMouseMove = [this](orv::TComponent*, orv::TShiftState, std::int32_t, std::int32_t) {
    // Refreshes the table only when LiveGeorefIndex is non-zero, so ordinary moves over the map
    // leave the table alone.
    if (FMap->LiveGeorefIndex() != 0) PointsChanged();
  };
  FMap->OnCalibPointMoved = [this](orv::TComponent*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t) { PointsChanged(); };
  // Errors the control reports while handling input go through Report like the window's own
  // errors.
  FMap->OnInputError = [this](orv::TComponent*, const std::exception& E) { Report("Error", Q(E.what())); };

  AskCoordinates = [this](int X, int Y, double& Latitude, double& Longitude) {
    // The dialog receives the image pixel of the click, and on acceptance its latitude and
    // longitude become the new point's degrees.
    TPointDialog dialog(this, X, Y);
    if (dialog.exec() != QDialog::Accepted) return false;
    Latitude = dialog.Latitude();
    Longitude = dialog.Longitude();
    return true;
  };

  // The map beside the point table; the splitter takes the control's widget as a child.
  FTable = new QTableWidget(0, 5, this);
  // These five columns match the five cells that PointsChanged fills for each row.
  FTable->setHorizontalHeaderLabels({"Latitude", "Longitude", "X", "Y", "Residual"});
  FTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table only shows points: points are added, moved and removed on the map, and PointsChanged
  // rewrites every cell.
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->setMinimumWidth(400);
  // Table rows count from 0 and calibration points from 1, so row 0 centres point 1; a row whose
  // point cannot be found centres nothing.
  connect(FTable, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) {
    orv::TPoint p;
    if (FMap->GetCalibPointPos(Row + 1, p)) FMap->BringMapPixelToCenter(p);
  });
  auto* splitter = new QSplitter(this);
  splitter->addWidget(FMap->Widget());
  splitter->addWidget(FTable);
  splitter->setStretchFactor(0, 1);
  setCentralWidget(splitter);

  // The fit summary takes the status bar's stretch, while Report's timed messages show over it.
  FFit = new QLabel(this);
  statusBar()->addWidget(FFit, 1);
  // The menus and the toolbar must exist before SetMode, which checks FModeActions, and before
  // PointsChanged, which uses FModelBox, FTable and FFit through UpdateFit.
  BuildMenus();
  BuildToolBar();
  SetMode(emAdd);
  PointsChanged();
}

// FMap goes here, before QMainWindow deletes the splitter that shows its widget.
TGeorefWindow::~TGeorefWindow() = default;

// Each File action asks for a name first; an empty name, from a cancelled dialog or from quiet
// mode, does nothing.
void TGeorefWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("Open &image...", QKeySequence::Open, [this] {
    const QString f = FileNameToOpen("Open a scanned map", "Map images (*.jpg *.jpeg *.bmp)");
    if (!f.isEmpty()) OpenImage(f);
  });
  file->addAction("Open &calibration...", [this] {
    const QString f = FileNameToOpen("Open a calibration file", "Calibration files (*.xml)");
    if (!f.isEmpty()) OpenCalibration(f);
  });
  file->addAction("Import &QGIS points...", [this] {
    const QString f = FileNameToOpen("Import QGIS points", "QGIS points (*.points)");
    if (!f.isEmpty()) ImportQGISPoints(f);
  });
  file->addAction("Import &OziExplorer map...", [this] {
    const QString f = FileNameToOpen("Import an OziExplorer map", "OziExplorer maps (*.map)");
    if (!f.isEmpty()) ImportOziMap(f);
  });
  file->addSeparator();
  file->addAction("&Save calibration...", QKeySequence::Save, [this] {
    const QString f = FileNameToSave("Save the calibration", "Calibration files (*.xml)");
    if (!f.isEmpty()) SaveCalibration(f);
  });
  file->addAction("Export QGIS &points...", [this] {
    const QString f = FileNameToSave("Export QGIS points", "QGIS points (*.points)");
    if (!f.isEmpty()) ExportQGISPoints(f);
  });
  file->addAction("Export OziExplorer &map...", [this] {
    const QString f = FileNameToSave("Export an OziExplorer map", "OziExplorer maps (*.map)");
    if (!f.isEmpty()) ExportOziMap(f);
  });
  file->addAction("Export &GeoTIFF...", [this] {
    const QString f = FileNameToSave("Export a GeoTIFF", "GeoTIFF images (*.tif *.tiff)");
    if (!f.isEmpty()) ExportGeoTIFF(f);
  });
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu("&View");
  view->addAction("&Fit to window", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { FMap->ZoomFitPage(); });
  // Starts checked to match the sgLines set in the constructor; unchecking hides the fitted
  // graticule.
  QAction* grat =
      view->addAction("&Graticule of the fit", QKeySequence(Qt::CTRL | Qt::Key_G),
                      [this](bool on) { FMap->SetShowGraticule(on ? orv::sgLines : orv::sgNone); });
  grat->setCheckable(true);
  grat->setChecked(true);
}

// Index i is cast to TEditMode and SetMode indexes FModeActions by the mode, so this array must
// list the modes in TEditMode's order.
void TGeorefWindow::BuildToolBar() {
  QToolBar* bar = addToolBar("Edit");
  // A QActionGroup is exclusive by default, so checking one mode unchecks the others.
  auto* group = new QActionGroup(this);
  const std::array<std::pair<const char*, Qt::Key>, 4> modes = {{
      {"&Pan", Qt::Key_P},
      {"&Add point", Qt::Key_A},
      {"&Move point", Qt::Key_M},
      {"&Remove point", Qt::Key_R},
  }};
  for (int i = 0; i < 4; ++i) {
    QAction* a = bar->addAction(modes[i].first, [this, i] { SetMode(static_cast<TEditMode>(i)); });
    a->setShortcut(QKeySequence(modes[i].second));
    a->setCheckable(true);
    group->addAction(a);
    FModeActions[i] = a;
  }
  bar->addSeparator();
  bar->addWidget(new QLabel(" Model: ", bar));
  FModelBox = new QComboBox(bar);
  // Each entry's data holds the model's value, which is what SyncModelBox searches for and what
  // the activated handler reads back.
  for (const auto& [model, name] : kModels) FModelBox->addItem(name, static_cast<int>(model));
  // QComboBox::activated fires on the user's choice only, so the setCurrentIndex in SyncModelBox
  // does not call SetModel again.
  connect(FModelBox, &QComboBox::activated, this,
          [this](int Index) { SetModel(static_cast<orv::TCalibModel>(FModelBox->itemData(Index).toInt())); });
  bar->addWidget(FModelBox);
}

// Pan and Move hand the mouse to the control; Add and Remove switch the control's mouse action off
// and leave the clicks to OnMouseUp.
void TGeorefWindow::SetMode(TEditMode Mode) {
  FMode = Mode;
  // Checking the action here keeps the toolbar in step when the mode is set from code, as the
  // constructor does.
  FModeActions[Mode]->setChecked(true);
  switch (Mode) {
    case emPan:
      FMap->SetMouseAction(orv::maPan);
      break;
    case emMove:
      FMap->SetMouseAction(orv::maLiveGeoref);  // the control drags the point under the press
      break;
    default:
      FMap->SetMouseAction(orv::maNone);  // clicks only: OnMouseUp does the rest
      break;
  }
  // The control shows its mouse mode's cursor; for clicks on points a cross suits better.
  const bool clicks = Mode == emAdd || Mode == emRemove;
  // Turning the mode cursor off for Add and Remove keeps the control from replacing the cross set
  // on the next line.
  FMap->SetModeCursor(!clicks);
  if (clicks) FMap->SetCursor(orv::crCross);
}

void TGeorefWindow::SetModel(orv::TCalibModel Model) {
  FMap->SetCalibModel(Model);  // refits and repaints
  SyncModelBox();
  PointsChanged();
}

// Refuses names without a JPEG or BMP extension and missing files. A calibration of the same base
// name beside the image wins: /maps/alps.v2.jpg opens /maps/alps.v2.xml when that file exists.
bool TGeorefWindow::OpenImage(const QString& ImageFile) {
  if (!IsMapImage(ImageFile)) return Report(ImageFile, "is not a JPEG or BMP file");
  if (!QFileInfo(ImageFile).isFile()) return Report(ImageFile, "does not exist");
  const QFileInfo info(ImageFile);
  const QString beside = info.dir().filePath(info.completeBaseName() + ".xml");
  if (QFileInfo(beside).isFile()) return OpenCalibration(beside);

  // The image alone: read first, so that a failure leaves the map and its points as they were.
  FMap->SetSuppressPaint(true);
  try {
    // SetMapImgName raises on an unreadable image; painting is switched back on before the report,
    // and the old map and points stay.
    FMap->SetMapImgName(S(ImageFile));
  } catch (const std::exception& e) {
    FMap->SetSuppressPaint(false);
    return Report(ImageFile, Q(e.what()));
  }
  FMap->SetCaption(S(info.completeBaseName()));
  // The old points are cleared only after the new image has loaded.
  FMap->ClearCalibData();
  // A model that takes no calibration points, or UTM, is replaced by the affine model, so points
  // can be clicked onto the new image.
  if (!orv::ModelUsesCalQuads(FMap->CalibModel()) || FMap->CalibModel() == orv::cmUTM)
    FMap->SetCalibModel(orv::cmEquiRect);
  AfterLoad(info.fileName());
  return true;
}

// A false result and an exception are both reported, and both leave the current map unchanged.
bool TGeorefWindow::OpenCalibration(const QString& CalibFile) {
  try {
    if (!FMap->LoadCalDataFromXML(S(CalibFile), ""))
      return Report(CalibFile, "cannot be opened or holds no calibration");
  } catch (const std::exception& e) {
    return Report(CalibFile, Q(e.what()));
  }
  // Suppressed here so the zoom in AfterLoad paints once, when AfterLoad switches painting back
  // on.
  FMap->SetSuppressPaint(true);
  AfterLoad(QFileInfo(CalibFile).fileName());
  return true;
}

// Expects painting to be suppressed by its caller and switches it back on once the view is fitted
// and its zoom history cleared, then brings the model box, the table, the status bar and the title
// up to date.
void TGeorefWindow::AfterLoad(const QString& Title) {
  FMap->ZoomFitPage();
  FMap->ClearZoomHistory();
  FMap->SetSuppressPaint(false);
  SyncModelBox();
  PointsChanged();
  statusBar()->clearMessage();
  setWindowTitle(Title + " - OrvGeo georeferencer");
}

// The import fills a copy, so a file that fails leaves the points as they were; only a successful
// import replaces the control's data and refits.
bool TGeorefWindow::ImportQGISPoints(const QString& PointsFile) {
  if (!CheckImage()) return false;
  orv::TCalibData data = FMap->CalibData();  // a copy: the import fills its points
  try {
    if (!orv::ImportQGISPoints(S(PointsFile), data)) return Report(PointsFile, "cannot be opened");
  } catch (const std::exception& e) {
    return Report(PointsFile, Q(e.what()));  // nothing imported, the points stay
  }
  FMap->SetSuppressPaint(true);
  FMap->SetCalibData(data);
  // Imported points need a model that uses them; other models are replaced by the affine one
  // before the refit.
  if (!orv::ModelUsesCalQuads(FMap->CalibModel())) FMap->SetCalibModel(orv::cmEquiRect);
  FMap->RecalcCalibration();
  FMap->SetSuppressPaint(false);
  SyncModelBox();
  PointsChanged();
  return true;
}

// The .map file's points and model go into copies first. With no image loaded, the image it names
// is opened too; otherwise the points go onto the image already open.
bool TGeorefWindow::ImportOziMap(const QString& MapFile) {
  orv::TCalibData data = FMap->CalibData();
  orv::TCalibModel model = FMap->CalibModel();
  try {
    if (!orv::ImportOziMap(S(MapFile), data, model)) return Report(MapFile, "cannot be opened");
  } catch (const std::exception& e) {
    return Report(MapFile, Q(e.what()));
  }
  FMap->SetSuppressPaint(true);
  if (FMap->MapImgFile().empty()) {
    // The image the file names: as written (relative to the .map file's folder), else a file of
    // that name beside the .map file (OziExplorer files often carry a Windows path).
    QString image = Q(orv::ResolveMapFileName(S(MapFile), data.MapFName));
    if (!QFileInfo(image).isFile())
      image = QFileInfo(MapFile).dir().filePath(QFileInfo(Q(data.MapFName).replace('\\', '/')).fileName());
    try {
      // Raising here shares the catch below, which switches painting back on and reports.
      if (!IsMapImage(image) || !QFileInfo(image).isFile())
        throw std::runtime_error("the image " + data.MapFName +
                                 " it names is not there: open the image first");
      FMap->SetMapImgName(S(image));
    } catch (const std::exception& e) {
      FMap->SetSuppressPaint(false);
      return Report(MapFile, Q(e.what()));
    }
    FMap->ZoomFitPage();
  }
  // The calibration keeps naming the image that is actually loaded, not the name the .map file
  // gave.
  data.MapFName = FMap->CalibData().MapFName;
  FMap->SetCalibData(data);
  FMap->SetCalibModel(model);
  FMap->RecalcCalibration();
  FMap->SetSuppressPaint(false);
  SyncModelBox();
  PointsChanged();
  return true;
}

bool TGeorefWindow::SaveCalibration(const QString& CalibFile) {
  if (!CheckImage()) return false;
  FMap->CalcExtentsAndResolution();  // the corners and resolution of the fit go into the file
  orv::TCalibData data = FMap->CalibData();
  const QFileInfo target(CalibFile);
  // The image is stored relative to the calibration file's folder: for /a/b/cal.xml and
  // /a/img/x.jpg that is "../img/x.jpg".
  data.MapFName =
      S(target.absoluteDir().relativeFilePath(QFileInfo(Q(FMap->MapImgFile())).absoluteFilePath()));
  // Written aside, then renamed over the old file: a failure never leaves half a file.
  const QString part = CalibFile + ".part";
  // The file is written as CalibFile plus ".part" and renamed over CalibFile only after Close
  // succeeds.
  try {
    orv::TTextFile f;
    f.OpenWrite(S(part));
    orv::WriteRawCalDataToOpenXMLFile(f, true, S(target.completeBaseName()), data, FMap->CalibModel());
    f.Close();
    std::filesystem::rename(std::filesystem::path(S(part)), std::filesystem::path(S(CalibFile)));
  } catch (const std::exception& e) {
    // On any failure the partial file is deleted, so only the old calibration file, if any,
    // remains.
    QFile::remove(part);
    return Report(CalibFile, Q(e.what()));
  }
  statusBar()->showMessage("Saved " + CalibFile, 5000);
  return true;
}

bool TGeorefWindow::ExportQGISPoints(const QString& PointsFile) {
  if (!CheckImage()) return false;
  // Exporting needs at least one point; a model that uses none has none to write.
  if (FMap->CalibData().NumCalQuads == 0) return Report(PointsFile, "there are no points to export");
  try {
    orv::ExportQGISPoints(S(PointsFile), FMap->CalibData(), FMap->CalibModel());
  } catch (const std::exception& e) {
    return Report(PointsFile, Q(e.what()));
  }
  statusBar()->showMessage("Exported " + PointsFile, 5000);
  return true;
}

bool TGeorefWindow::ExportGeoTIFF(const QString& TiffFile) {
  if (!CheckImage()) return false;
  // The raster export asks for at least two calibration points.
  if (FMap->CalibData().NumCalQuads < 2) return Report(TiffFile, "the map needs calibration points first");
  try {
    FMap->ExportGeoRaster(S(TiffFile));
  } catch (const std::exception& e) {
    return Report(TiffFile, Q(e.what()));
  }
  statusBar()->showMessage("Exported " + TiffFile, 5000);
  return true;
}

bool TGeorefWindow::ExportOziMap(const QString& MapFile) {
  if (!CheckImage()) return false;
  orv::TCalibData data = FMap->CalibData();
  // Only the file name is written, with no folder, so the image is looked for beside the .map
  // file.
  data.MapFName = S(QFileInfo(Q(FMap->MapImgFile())).fileName());  // OziExplorer looks beside the .map
  try {
    // ExportOziMap returns how many points it wrote, which may be fewer than NumCalQuads; the
    // status message shows both numbers.
    const int written =
        orv::ExportOziMap(S(MapFile), data, FMap->CalibModel(), FMap->MapImgWidth(), FMap->MapImgHeight());
    statusBar()->showMessage(
        QString("Exported %1 (%2 of %3 points)").arg(MapFile).arg(written).arg(data.NumCalQuads), 5000);
  } catch (const std::exception& e) {
    return Report(MapFile, Q(e.what()));
  }
  return true;
}

// The position must lie within 0 to the image's width and height, both inclusive; beyond that the
// point is refused before the control sees it.
bool TGeorefWindow::AddPoint(int X, int Y, double Latitude, double Longitude) {
  if (!CheckImage()) return false;
  if (X < 0 || Y < 0 || X > FMap->MapImgWidth() || Y > FMap->MapImgHeight())
    return Report("New point", "outside the map image");
  try {
    // Refits the model and repaints; raises under a model that takes no points in degrees.
    if (!FMap->AddCalibPoint(Latitude, Longitude, X, Y))
      return Report("New point", "at most 200 points, with coordinates that are numbers");
  } catch (const std::exception& e) {
    return Report("New point", Q(e.what()));
  }
  PointsChanged();
  return true;
}

// PickCalibPoint gives 0 when no point is near the click, which removes nothing and returns false.
bool TGeorefWindow::RemovePointAt(int X, int Y) {
  const std::int32_t index = FMap->PickCalibPoint(X, Y);  // within LiveGeorefPickRadius
  orv::TPoint p;
  if (index == 0 || !FMap->GetCalibPointPos(index, p)) return false;
  // Removing by the picked point's own stored position makes that point the nearest one, so
  // exactly the picked point goes.
  FMap->RemoveCalibPoint(p.x, p.y);  // the stored point nearest to its own position: itself
  PointsChanged();
  return true;
}

// Rebuilds the table from the control's calibration data: no rows under a model that takes no
// points; a row's residual shows "-" unless a valid residual carries that point's 1-based index.
void TGeorefWindow::PointsChanged() {
  const orv::TCalibData& cd = FMap->CalibData();
  const int n = orv::ModelUsesCalQuads(FMap->CalibModel()) ? cd.NumCalQuads : 0;
  const orv::TCalibResiduals res = FMap->GeorefResiduals();
  // setRowCount drops the rows of removed points and adds empty rows, whose items the loop
  // creates.
  FTable->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    const orv::TCalQuad& q = cd.CalQuads[static_cast<std::size_t>(i)];
    QString residual = "-";
    for (const orv::TCalibResidual& r : res.Points)
      if (r.Index == i + 1 && r.Valid) residual = QString::asprintf("%.2f px", r.Distance);
    const QString cells[5] = {QString::asprintf("%.6f", q.Latitude), QString::asprintf("%.6f", q.Longitude),
                              QString::number(q.MapX), QString::number(q.MapY), residual};
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = FTable->item(i, c);
      // Existing items are reused, and only missing ones are created and handed to the table.
      if (item == nullptr) FTable->setItem(i, c, item = new QTableWidgetItem);
      item->setText(cells[c]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  UpdateFit();
}

// Without an image the status bar asks for one, instead of a fit summary.
void TGeorefWindow::UpdateFit() {
  if (FMap->MapImgFile().empty()) {
    FFit->setText("Open a scanned map");
    return;
  }
  FFit->setText(FitText());
}

// Shows the point count, the model's name and, from 3 points on, the RMSE with its x and y parts;
// for example, with 1 point it reads "1 point, Polynomial 2 - click on the map to add points (3 or
// more)".
QString TGeorefWindow::FitText() const {
  const int n = FMap->NumCalibPoints();
  QString text = QString("%1 point%2, %3").arg(n).arg(n == 1 ? "" : "s").arg(ModelName(FMap->CalibModel()));
  const orv::TCalibResiduals res = FMap->GeorefResiduals();
  if (n >= 3)
    text += QString::asprintf(", RMSE %.2f px (x %.2f, y %.2f)", res.RMSE, res.RMSEX, res.RMSEY);
  else
    text += " - click on the map to add points (3 or more)";
  return text;
}

// findData gives -1 for a model the box does not offer, and index -1 leaves the box showing none.
void TGeorefWindow::SyncModelBox() {
  FModelBox->setCurrentIndex(FModelBox->findData(static_cast<int>(FMap->CalibModel())));
}

// Short-circuits: with an image loaded it returns true, otherwise it reports and returns Report's
// false.
bool TGeorefWindow::CheckImage() {
  return !FMap->MapImgFile().empty() || Report("No map", "open a scanned map first");
}

// Always returns false, so callers can write return Report(...) to fail.
bool TGeorefWindow::Report(const QString& What, const QString& Why) {
  FLastError = What + ": " + Why;
  statusBar()->showMessage(FLastError, 10000);
  if (FQuiet)
    std::fprintf(stderr, "georeferencer: %s\n", FLastError.toLocal8Bit().constData());
  else
    QMessageBox::warning(this, "Georeferencer", FLastError);
  return false;
}

QString TGeorefWindow::FileNameToOpen(const QString& Title, const QString& Filter) {
  // Quiet mode opens no dialog and returns an empty name, so the File actions do nothing; the open
  // dialog offers an "All files" filter as well.
  return FQuiet ? QString() : QFileDialog::getOpenFileName(this, Title, {}, Filter + ";;All files (*)");
}

QString TGeorefWindow::FileNameToSave(const QString& Title, const QString& Filter) {
  // Same as FileNameToOpen, without the "All files" filter.
  return FQuiet ? QString() : QFileDialog::getSaveFileName(this, Title, {}, Filter);
}

}  // namespace georef
