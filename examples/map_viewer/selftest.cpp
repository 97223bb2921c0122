// The viewer's self-test: a generated map opened through the window's commands, checked against the
// layout the generator documents, then the window saved as a PNG file.
#include "selftest.h"

#include "viewerwindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>

namespace viewer {

namespace {

// The generated map: 46..48 N, 10..13 E on 900 x 700 pixels. CreateAndLoadEmptyMap leaves a margin
// of 30 pixels, so the inner rectangle (30, 30)..(870, 670) maps the rectangle linearly: this
// gives the expected position of every pixel without the library's calibration.
constexpr double kLatLow = 46, kLatHigh = 48, kLongLow = 10, kLongHigh = 13;
constexpr int kWidth = 900, kHeight = 700, kMargin = 30;
double LatitudeOfRow(int y) {
  return kLatHigh - (y - kMargin) * (kLatHigh - kLatLow) / (kHeight - 2 * kMargin);
}
double LongitudeOfColumn(int x) {
  return kLongLow + (x - kMargin) * (kLongHigh - kLongLow) / (kWidth - 2 * kMargin);
}

class TChecks {
 public:
  void operator()(bool Ok, const std::string& What) {
    ++FCount;
    if (Ok) return;
    ++FFailed;
    std::fprintf(stderr, "map_viewer self-test FAILED: %s\n", What.c_str());
  }
  int Failed() const { return FFailed; }
  int Count() const { return FCount; }

 private:
  int FCount = 0, FFailed = 0;
};

// Moves the mouse, as the user would, over map-image pixel (X, Y).
void MoveMouseToPixel(orv::TGeoMap& Map, int X, int Y) {
  const orv::TPoint c = Map.MapImageToControl(orv::TPoint{X, Y});
  const QPointF local(c.x, c.y);
  QMouseEvent move(QEvent::MouseMove, local, Map.Widget()->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(Map.Widget(), &move);
}

// The two decimal numbers at the start of the position text, or NaN.
void ParsePosition(const QString& Text, double& Lat, double& Long) {
  static const QRegularExpression re(R"(^(-?\d+\.\d+), (-?\d+\.\d+))");
  const QRegularExpressionMatch m = re.match(Text);
  Lat = m.hasMatch() ? m.captured(1).toDouble() : NAN;
  Long = m.hasMatch() ? m.captured(2).toDouble() : NAN;
}

// Pixels of exactly this colour in the picture.
int CountColour(const QImage& Picture, QRgb Colour) {
  const QImage img = Picture.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) n += (row[x] | 0xFF000000u) == (Colour | 0xFF000000u);
  }
  return n;
}

}  // namespace

int RunSelfTest(const QString& PngFile) {
  TChecks check;
  QTemporaryDir tmp;
  if (!tmp.isValid()) {
    std::fprintf(stderr, "map_viewer self-test: no temporary folder\n");
    return 1;
  }
  const QString bmpCalib = tmp.filePath("alps.xml"), jpegCalib = tmp.filePath("alps_jpeg.xml");
  try {
    // The maps to open: a BMP with its calibration file, and the same map saved as a JPEG pair.
    orv::TGeoMap generator(nullptr);
    generator.CreateAndLoadEmptyMap(bmpCalib.toStdString(), kLatLow, kLongLow, kLatHigh, kLongHigh, 0.5, 0.5,
                                    kWidth, kHeight);
    generator.SaveMap(jpegCalib.toStdString(), "alps");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "map_viewer self-test: cannot generate the map: %s\n", e.what());
    return 1;
  }
  QFile::copy(tmp.filePath("alps.bmp"), tmp.filePath("plain.bmp"));  // an image without calibration
  {
    QFile junk(tmp.filePath("broken.jpg"));
    check(junk.open(QIODevice::WriteOnly) && junk.write("not a JPEG at all") > 0, "writes a broken JPEG");
  }

  TViewerWindow window;
  window.SetQuiet(true);
  window.resize(1000, 750);
  window.show();
  orv::TGeoMap& map = window.Map();

  // Opening through the calibration file (the command line's path).
  check(window.OpenCalibration(bmpCalib), "opens alps.xml: " + window.LastError().toStdString());
  check(map.MapImgWidth() == kWidth && map.MapImgHeight() == kHeight, "the BMP has 900 x 700 pixels");
  check(map.ShowGraticule() == orv::sgLines, "the graticule is on");
  check(kWidth * map.Magnification() <= map.Width() + 0.5 &&
            kHeight * map.Magnification() <= map.Height() + 0.5,
        "the map fits into the window");

  // The status bar under the mouse, at 47 N 11.5 E and at a few other pixels.
  const int probes[][2] = {{450, 350}, {30, 30}, {870, 670}, {123, 456}};
  for (const auto& p : probes) {
    MoveMouseToPixel(map, p[0], p[1]);
    const int x = map.LastMousePosX(), y = map.LastMousePosY();
    const std::string at = " at pixel " + std::to_string(p[0]) + "," + std::to_string(p[1]);
    check(std::abs(x - p[0]) <= 1 && std::abs(y - p[1]) <= 1, "the mouse lands on its pixel" + at);
    double lat = 0, lon = 0;
    ParsePosition(window.PositionText(), lat, lon);
    check(std::abs(lat - LatitudeOfRow(y)) < 1e-4 && std::abs(lon - LongitudeOfColumn(x)) < 1e-4,
          "the status bar shows the position" + at + ": " + window.PositionText().toStdString());
    check(window.PositionText().contains(" N") && window.PositionText().contains(" E"),
          "the status bar names the hemispheres" + at);
  }
  MoveMouseToPixel(map, 450, 350);
  check(window.PositionText().contains(QString::fromUtf8("47°00'00.0\" N")) &&
            window.PositionText().contains(QString::fromUtf8("11°30'00.0\" E")),
        "47 N 11.5 E in degrees, minutes and seconds: " + window.PositionText().toStdString());

  // Zooming keeps the centre and stops at the control's limits.
  const double fitted = map.Magnification();
  const orv::TPoint centre = map.ControlToMapImage(orv::TPoint{map.Width() / 2, map.Height() / 2});
  window.ZoomIn();
  check(std::abs(map.Magnification() - std::max(fitted * 1.25, 0.5)) < 1e-9, "zoom in magnifies by 1.25");
  const orv::TPoint after = map.ControlToMapImage(orv::TPoint{map.Width() / 2, map.Height() / 2});
  check(std::abs(after.x - centre.x) <= 2 && std::abs(after.y - centre.y) <= 2, "zoom in keeps the centre");
  for (int i = 0; i < 8; ++i) window.ZoomIn();
  check(map.Magnification() == 2.0, "zoom in stops at 2");
  for (int i = 0; i < 8; ++i) window.ZoomOut();
  check(map.Magnification() == 0.5, "zoom out stops at 0.5");
  window.ZoomToFit();
  check(map.Magnification() == fitted, "fit returns to the fitted view");

  // The graticule shows in the window in its colour (0x0000C0 is dark red).
  check(CountColour(window.grab().toImage(), qRgb(0xC0, 0, 0)) > 1000, "the graticule is drawn");

  // A JPEG with the calibration beside it; an image without one; errors leave the map alone.
  check(window.OpenImage(tmp.filePath("alps_jpeg.jpg")),
        "opens the JPEG: " + window.LastError().toStdString());
  check(QString::fromStdString(map.MapImgFile()).endsWith("alps_jpeg.jpg") && map.MapImgWidth() == kWidth,
        "the JPEG is on display");
  check(!window.OpenCalibration(tmp.filePath("missing.xml")) && !window.LastError().isEmpty(),
        "a missing calibration file is an error");
  check(!window.OpenImage(tmp.filePath("broken.jpg")), "a broken JPEG is an error");
  bool valid = false;
  map.CalcLatitude(450, 350, valid);
  check(valid && QString::fromStdString(map.MapImgFile()).endsWith("alps_jpeg.jpg"),
        "after the errors the JPEG and its calibration are still there");
  check(window.OpenImage(tmp.filePath("plain.bmp")), "opens an image without calibration");
  MoveMouseToPixel(map, 450, 350);
  check(window.PositionText().contains("not calibrated"), "without calibration the status bar says so");

  // The picture: the BMP map again with the mouse at 47 N 11.5 E.
  window.OpenCalibration(bmpCalib);
  MoveMouseToPixel(map, 450, 350);
  QCoreApplication::processEvents();  // lets the status bar lay out its new texts
  check(window.grab().save(PngFile, "PNG"), "writes " + PngFile.toStdString());

  std::printf("map_viewer self-test: %d of %d checks passed, picture in %s\n", check.Count() - check.Failed(),
              check.Count(), PngFile.toLocal8Bit().constData());
  return check.Failed() == 0 ? 0 : 1;
}

}  // namespace viewer
