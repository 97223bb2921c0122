// The georeferencer's self-test: points clicked on a generated scan, a wrong one dragged into place,
// the files written and read back; checked against the scan's known layout.
#include "selftest.h"

#include "georefwindow.h"
#include "pointdialog.h"

#include <geomap/calib/calibfile.h>
#include <geomap/calib/georef.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace georef {

namespace {

// The scan: a generated map of 46..48 N, 10..13 E on 900 x 700 pixels whose inner rectangle
// (30, 30)..(870, 670) maps the rectangle linearly, so every pixel's true position is known.
constexpr double kLatLow = 46, kLatHigh = 48, kLongLow = 10, kLongHigh = 13;
// With these values the inner rectangle is 840 x 640 pixels for 3 x 2 degrees.
constexpr int kWidth = 900, kHeight = 700, kMargin = 30;
// Rows run north to south: row 30 gives 48, row 670 gives 46, and row 350 gives 48 - 320*2/640 =
// 47.
double LatitudeOfRow(int y) {
  return kLatHigh - (y - kMargin) * (kLatHigh - kLatLow) / (kHeight - 2 * kMargin);
}
// Column 450 gives 10 + 420*3/840 = 11.5, so pixel (450, 350) is 47 N 11.5 E.
double LongitudeOfColumn(int x) {
  return kLongLow + (x - kMargin) * (kLongHigh - kLongLow) / (kWidth - 2 * kMargin);
}
// 840 / 3 = 280 pixels per degree of longitude, so a 0.05 degree error is 14 pixels.
constexpr double kPixelsPerDegreeLong = (kWidth - 2 * kMargin) / (kLongHigh - kLongLow);  // 280

// Counts every check and prints each failure without stopping, so one run reports all failures.
class TChecks {
 public:
  void operator()(bool Ok, const std::string& What) {
    ++FCount;
    if (Ok) return;
    ++FFailed;
    std::fprintf(stderr, "georeferencer self-test FAILED: %s\n", What.c_str());
  }
  int Failed() const { return FFailed; }
  int Count() const { return FCount; }

 private:
  int FCount = 0, FFailed = 0;
};

// A mouse event on the map control's widget at map-image pixel (X, Y), as the user makes it.
void Mouse(orv::TGeoMap& Map, QEvent::Type Type, int X, int Y, Qt::MouseButtons Held) {
  // Map-image pixels are turned into control positions through the control's current view, so the
  // events land where a user's would.
  const orv::TPoint c = Map.MapImageToControl(orv::TPoint{X, Y});
  const QPointF local(c.x, c.y);
  // A move carries no button of its own; the held buttons go in Held, so a drag is seen with the
  // left button down.
  const Qt::MouseButton button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(Type, local, Map.Widget()->mapToGlobal(local), button, Held, Qt::NoModifier);
  // sendEvent delivers the event at once, so its effects can be checked as soon as it returns.
  QCoreApplication::sendEvent(Map.Widget(), &e);
}

// The release passes no held buttons, as a real release does.
void Click(orv::TGeoMap& Map, int X, int Y) {
  Mouse(Map, QEvent::MouseButtonPress, X, Y, Qt::LeftButton);
  Mouse(Map, QEvent::MouseButtonRelease, X, Y, Qt::NoButton);
}

// Paints a few features on the generated scan (a 16-colour BMP: colours of the standard palette,
// 0x00BBGGRR): a lake and a road.
void DrawFeatures(orv::TComponent*, orv::TCanvas& Canvas, double, double, double, double, std::int32_t,
                  std::int32_t) {
  // Three lines offset by one row each make the road three pixels thick; all coordinates fall
  // inside the 900 x 700 scan.
  Canvas.Pen().SetStyle(orv::psSolid);
  Canvas.Pen().SetColor(0x800000);  // navy
  Canvas.Brush().SetStyle(orv::bsSolid);
  Canvas.Brush().SetColor(0xFFFF00);  // aqua
  Canvas.Ellipse(520, 230, 640, 300);
  Canvas.Pen().SetColor(0x0000FF);  // red
  for (int d = 0; d < 3; ++d) {
    Canvas.MoveTo(60, 640 + d);
    Canvas.LineTo(300, 420 + d);
    Canvas.LineTo(840, 380 + d);
  }
}

void CheckParser(TChecks& check) {
  struct Row {
    const char* text;
    bool latitude;
    bool ok;
    double value;
  };
  const Row rows[] = {
      {"47.5", true, true, 47.5},
      {"-11,25", false, true, -11.25},
      {"47 30 00 N", true, true, 47.5},
      {"47°30'15\"", true, true, 47.504166666666666},
      {"S 33 52.5", true, true, -33.875},
      {"11:30 W", false, true, -11.5},
      {"180", false, true, 180},
      {"90.0001", true, false, 0},
      {"47 60", true, false, 0},
      {"47.5 30", true, false, 0},
      {"-47 N", true, false, 0},
      {"47 E", true, false, 0},
      {"nan", false, false, 0},
      {"1e2", false, false, 0},
      {"", true, false, 0},
      {"47 30 10 5", true, false, 0},
  };
  for (const Row& r : rows) {
    // The value is preset to -999 so that a refused text can be shown to leave Value unchanged.
    double v = -999;
    const bool ok = ParseDegrees(QString::fromUtf8(r.text), r.latitude, v);
    // Each row passes when the success matches, an accepted value lies within 1e-12, and a refused
    // one leaves -999.
    check(ok == r.ok && (!ok || std::abs(v - r.value) < 1e-12) && (ok || v == -999),
          std::string("ParseDegrees(\"") + r.text + "\") gives " + std::to_string(v));
  }
  TPointDialog dialog(nullptr, 10, 20);
  // The OK button is reached through the dialog's button box, since the dialog does not expose it.
  QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  check(!ok->isEnabled(), "the dialog's OK waits for both fields");
  dialog.LatitudeEdit()->setText("47 30 N");
  dialog.LongitudeEdit()->setText("11°15' E");
  // Exact comparison is safe here: 47 + 30/60 and 11 + 15/60 are exactly representable.
  check(ok->isEnabled() && dialog.Latitude() == 47.5 && dialog.Longitude() == 11.25,
        "the dialog reads 47 30 N 11°15' E");
  // Making one field invalid must disable OK again, not only keep it disabled at the start.
  dialog.LatitudeEdit()->setText("95");
  check(!ok->isEnabled(), "the dialog refuses latitude 95");
}

// Points are compared in order: pixel positions exactly, coordinates within Tolerance.
bool SamePoints(const orv::TCalibData& A, const orv::TCalibData& B, double Tolerance) {
  if (A.NumCalQuads != B.NumCalQuads) return false;
  for (int i = 0; i < A.NumCalQuads; ++i) {
    const orv::TCalQuad &a = A.CalQuads[static_cast<std::size_t>(i)],
                        &b = B.CalQuads[static_cast<std::size_t>(i)];
    if (a.MapX != b.MapX || a.MapY != b.MapY || std::abs(a.Latitude - b.Latitude) > Tolerance ||
        std::abs(a.Longitude - b.Longitude) > Tolerance)
      return false;
  }
  return true;
}

}  // namespace

int RunSelfTest(const QString& PngFile) {
  TChecks check;
  CheckParser(check);

  // The temporary folder and every file written in it are removed when tmp goes out of scope.
  QTemporaryDir tmp;
  // The comma expression prints the message and returns 1.
  if (!tmp.isValid()) return std::fprintf(stderr, "georeferencer self-test: no temporary folder\n"), 1;
  const auto path = [&tmp](const char* name) { return tmp.filePath(name); };
  try {
    orv::TGeoMap generator(nullptr);
    // truth.bmp, which the copies below rely on, is expected beside truth.xml.
    generator.CreateAndLoadEmptyMap(path("truth.xml").toStdString(), kLatLow, kLongLow, kLatHigh, kLongHigh,
                                    0.5, 0.5, kWidth, kHeight, DrawFeatures);
  } catch (const std::exception& e) {
    return std::fprintf(stderr, "georeferencer self-test: cannot generate the scan: %s\n", e.what()), 1;
  }
  // The scan without its calibration, and a copy for the imports.
  check(QFile::copy(path("truth.bmp"), path("scan.bmp")) && QFile::copy(path("truth.bmp"), path("copy.bmp")),
        "copies the scan");
  {
    // A valid header followed by a row of non-numbers, for the failing-import check further down.
    QFile junk(path("junk.points"));
    check(
        junk.open(QIODevice::WriteOnly) && junk.write("mapX,mapY,sourceX,sourceY,enable\nnot,a,point\n") > 0,
        "writes a broken points file");
  }

  TGeorefWindow window;
  // Quiet mode sends errors to stderr instead of modal boxes, which would block the run.
  window.SetQuiet(true);
  window.resize(1300, 850);
  window.show();
  orv::TGeoMap& map = window.Map();
  // There is no scan.xml beside scan.bmp, so the scan opens without points.
  check(window.OpenImage(path("scan.bmp")), "opens the scan: " + window.LastError().toStdString());
  // cmEquiRect is the model the status bar names "Affine", as the fit-text check below expects.
  check(map.NumCalibPoints() == 0 && map.CalibModel() == orv::cmEquiRect,
        "the scan starts without points, affine");

  // Points added by clicking: the "dialog" answers with the true position of the pixel clicked,
  // except for the fifth point, whose longitude is 0.05 degrees (14 pixels) too far east.
  int asked = 0;
  // The callback stands in for the dialog. Its fifth answer is shifted 0.05 degrees east, 14
  // pixels, to plant one wrong point.
  window.AskCoordinates = [&asked](int X, int Y, double& Latitude, double& Longitude) {
    ++asked;
    Latitude = LatitudeOfRow(Y);
    Longitude = LongitudeOfColumn(X) + (asked == 5 ? 0.05 : 0.0);
    return true;
  };
  window.SetMode(emAdd);
  // Four corners of a rectangle and its centre, which is 47 N 11.5 E.
  const int clicks[][2] = {{170, 190}, {730, 190}, {170, 510}, {730, 510}, {450, 350}};
  for (const auto& c : clicks) Click(map, c[0], c[1]);
  check(asked == 5 && map.NumCalibPoints() == 5, "five clicks give five points");
  check(window.PointTable()->rowCount() == 5, "the table lists five points");
  // The 14-pixel error, spread over the fit, must lift the RMSE above 2 pixels.
  const double rmseWrong = map.GeorefResiduals().RMSE;
  check(rmseWrong > 2, "the wrong point shows in the RMSE: " + window.FitText().toStdString());
  check(window.FitText().contains("5 points, Affine") && window.FitText().contains("RMSE"),
        "the status bar shows the fit: " + window.FitText().toStdString());

  // Live georeferencing: drag the wrong point 14 pixels east, to where its coordinates lie.
  orv::TPoint wrong;
  // Points are numbered from 1 here (index 5 is the fifth point), while the table row of the same
  // point is 4.
  check(map.GetCalibPointPos(5, wrong), "the fifth point has a position");
  // The target is 14 pixels east: lround(0.05 * 280).
  const int target = wrong.x + static_cast<int>(std::lround(0.05 * kPixelsPerDegreeLong));
  window.SetMode(emMove);
  Mouse(map, QEvent::MouseButtonPress, wrong.x, wrong.y, Qt::LeftButton);
  check(map.LiveGeorefIndex() == 5, "the press picks the fifth point");
  const QString before = window.FitText();
  // A 5-pixel move before release must already change the fit text, which shows the fit is redone
  // live during the drag.
  Mouse(map, QEvent::MouseMove, wrong.x + 5, wrong.y, Qt::LeftButton);
  check(window.FitText() != before, "the RMSE follows the drag: " + window.FitText().toStdString());
  // Pending paints are handled before the grab, so the PNG shows the residual arrows mid-drag.
  QCoreApplication::processEvents();
  check(window.grab().save(PngFile, "PNG"),
        "writes " + PngFile.toStdString());  // mid-drag: arrows and marker
  Mouse(map, QEvent::MouseMove, target, wrong.y, Qt::LeftButton);
  Mouse(map, QEvent::MouseButtonRelease, target, wrong.y, Qt::NoButton);
  orv::TPoint moved;
  map.GetCalibPointPos(5, moved);
  // One pixel of slack allows for rounding between image and control positions.
  check(std::abs(moved.x - target) <= 1 && std::abs(moved.y - wrong.y) <= 1,
        "the point stays where it was dropped");
  // After the drag the RMSE must be below one pixel and below a third of the wrong fit's.
  check(map.GeorefResiduals().RMSE < 1.0 && map.GeorefResiduals().RMSE < rmseWrong / 3,
        "the fit is good after the drag: " + window.FitText().toStdString());
  // Column 2 of row 4 must show the fifth point's new x.
  check(window.PointTable()->item(4, 2)->text() == QString::number(moved.x),
        "the table shows the new position");

  // A sixth point, removed again by clicking on it.
  window.SetMode(emAdd);
  // This click asks the callback a sixth time. The remove click at the same pixel must fall within
  // the pick radius.
  Click(map, 310, 590);
  check(map.NumCalibPoints() == 6, "a sixth point");
  window.SetMode(emRemove);
  Click(map, 310, 590);
  check(map.NumCalibPoints() == 5 && asked == 6, "a click in the remove mode takes it away");
  bool valid = false;
  // The fitted model must place the centre pixel within 0.005 degrees of its true 47 N 11.5 E.
  const double lat = map.CalcLatitude(450, 350, valid);
  const double lon = map.CalcLongitude(450, 350, valid);
  check(valid && std::abs(lat - 47.0) < 0.005 && std::abs(lon - 11.5) < 0.005, "the fit places 47 N 11.5 E");

  // The files, read back by the library's readers.
  const orv::TCalibData points = map.CalibData();
  check(window.SaveCalibration(path("scan_cal.xml")),
        "saves the calibration: " + window.LastError().toStdString());
  check(window.ExportQGISPoints(path("scan.points")),
        "exports QGIS points: " + window.LastError().toStdString());
  check(window.ExportOziMap(path("scan.map")),
        "exports an OziExplorer map: " + window.LastError().toStdString());
  check(window.ExportGeoTIFF(path("scan.tif")), "exports a GeoTIFF: " + window.LastError().toStdString());
  orv::TCalibData read;
  orv::TCalibModel model = orv::cmUndefined;
  // The file must name the image relative to its own folder, so only "scan.bmp" is stored.
  check(orv::ParseCalibData(path("scan_cal.xml").toStdString(), "", read, model) &&
            model == orv::cmEquiRect && read.MapFName == "scan.bmp" && SamePoints(read, points, 1e-5),
        "the calibration file holds the points and names scan.bmp beside it");
  // Reset before each read, so points left from the previous reader cannot satisfy the next check.
  read = {};
  check(orv::ImportQGISPoints(path("scan.points").toStdString(), read) && SamePoints(read, points, 1e-7),
        "the QGIS file holds the points");
  read = {};
  model = orv::cmUndefined;
  check(orv::ImportOziMap(path("scan.map").toStdString(), read, model) && model == orv::cmEquiRect &&
            SamePoints(read, points, 1e-5),
        "the OziExplorer file holds the points");
  // An unwritable path must fail and leave no partial ".part" file behind.
  check(!window.SaveCalibration(path("missing/folder/x.xml")) &&
            !QFile::exists(path("missing/folder/x.xml.part")),
        "a calibration file that cannot be written is an error");

  // And back into windows: the calibration file, QGIS points on a copy, the OziExplorer file alone.
  TGeorefWindow second;
  second.SetQuiet(true);
  second.resize(1000, 700);
  // The second window is never shown; opening files and editing points work on it all the same.
  check(second.OpenCalibration(path("scan_cal.xml")) && SamePoints(second.Map().CalibData(), points, 1e-5),
        "the calibration file opens with its scan: " + second.LastError().toStdString());
  // Opening copy.bmp replaces the loaded calibration. There is no copy.xml beside it, so it starts
  // empty.
  check(second.OpenImage(path("copy.bmp")) && second.Map().NumCalibPoints() == 0,
        "a fresh copy has no points");
  check(second.ImportQGISPoints(path("scan.points")) && SamePoints(second.Map().CalibData(), points, 1e-7),
        "QGIS points import onto it: " + second.LastError().toStdString());
  // The failed import must keep the five points it would have replaced.
  check(!second.ImportQGISPoints(path("junk.points")) && second.Map().NumCalibPoints() == 5,
        "a broken points file is an error and keeps the points");
  // The GeoTIFF opened as a georeferenced raster places the point as the fit does (within a pixel).
  orv::TGeoMap tiff(nullptr);
  // Stays false when loading throws or any condition fails.
  bool placed = false;
  try {
    tiff.LoadGeoRaster(path("scan.tif").toStdString());
    std::int32_t x = 0, y = 0;
    // The inverse lookup of the fitted centre must land within a pixel of (450, 350).
    placed = tiff.MapImgWidth() == map.MapImgWidth() && tiff.CalcPixelCoords(lat, lon, x, y) &&
             std::abs(x - 450) <= 1 && std::abs(y - 350) <= 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  check(placed, "the GeoTIFF places 47 N 11.5 E where the fit does");
  check(!window.ExportGeoTIFF(path("missing/folder/x.tif")), "a GeoTIFF that cannot be written is an error");

  TGeorefWindow third;
  third.SetQuiet(true);
  // With no image open, the import opens the scan.bmp that the .map file names, beside it in the
  // temporary folder.
  check(third.ImportOziMap(path("scan.map")) && third.Map().MapImgWidth() == kWidth &&
            SamePoints(third.Map().CalibData(), points, 1e-5),
        "the OziExplorer file opens its image: " + third.LastError().toStdString());
  // x = 910 lies past the 900-pixel width, so the point is refused.
  check(!third.AddPoint(kWidth + 10, 5, 47, 11), "a point outside the image is refused");

  std::printf("georeferencer self-test: %d of %d checks passed, picture in %s\n",
              check.Count() - check.Failed(), check.Count(), PngFile.toLocal8Bit().constData());
  // Any failed check gives exit status 1.
  return check.Failed() == 0 ? 0 : 1;
}

}  // namespace georef
