// The viewer's self-test: a generated map opened through the window's commands, checked against the
// layout the generator documents; georeferenced rasters made by the GDAL tools, checked against
// gdaltransform; then the window saved as a PNG file.
#include "selftest.h"

#include "viewerwindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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

// Pixels of nearly this colour (each component within Tolerance) in the picture.
int CountColour(const QImage& Picture, QRgb Colour, int Tolerance = 0) {
  const QImage img = Picture.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      n += std::abs(qRed(row[x]) - qRed(Colour)) <= Tolerance &&
           std::abs(qGreen(row[x]) - qGreen(Colour)) <= Tolerance &&
           std::abs(qBlue(row[x]) - qBlue(Colour)) <= Tolerance;
  }
  return n;
}

// ---- Georeferenced rasters -------------------------------------------------------------------

// Runs a program (a GDAL tool, or this viewer) with Input on its standard input until it ends;
// its exit code, standard output and standard error. Raises std::runtime_error naming the program
// when it cannot be started (not installed) or does not end within a minute (hung).
struct TToolRun {
  int ExitCode = -1;
  QString Out, Err;
};
TToolRun RunProgram(const QString& Program, const QStringList& Args, const QByteArray& Input = {},
                    const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(Env);
  p.start(Program, Args);
  if (!p.waitForStarted())
    throw std::runtime_error("cannot run " + Program.toStdString() + " (" + p.errorString().toStdString() +
                             "); the GDAL tools come with Debian's package gdal-bin");
  if (!Input.isEmpty()) p.write(Input);
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    throw std::runtime_error(Program.toStdString() + " did not finish within a minute");
  }
  TToolRun r;
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.Err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// A GDAL tool that must succeed; its standard output. Raises std::runtime_error otherwise.
QString Gdal(const QString& Tool, const QStringList& Args, const QByteArray& Input = {}) {
  const TToolRun r = RunProgram(Tool, Args, Input);
  if (r.ExitCode != 0)
    throw std::runtime_error(Tool.toStdString() + " " + Args.join(' ').toStdString() + " failed (" +
                             std::to_string(r.ExitCode) + "): " + r.Err.toStdString());
  return r.Out;
}

// gdaltransform on File between its pixels and WGS 84 longitude and latitude: pixel (x, y) to
// (lon, lat), or with Inverse (lon, lat) to pixel (x, y). Raises when GDAL does not answer each.
std::vector<std::array<double, 2>> GdalTransform(const QString& File,
                                                 const std::vector<std::array<double, 2>>& In, bool Inverse) {
  QByteArray input;
  for (const auto& p : In)
    input += QByteArray::number(p[0], 'g', 17) + ' ' + QByteArray::number(p[1], 'g', 17) + '\n';
  QStringList args;
  if (Inverse) args << "-i";
  args << "-t_srs"
       << "EPSG:4326"
       << "-output_xy" << File;
  const QStringList lines = Gdal("gdaltransform", args, input).split('\n', Qt::SkipEmptyParts);
  std::vector<std::array<double, 2>> out;
  for (const QString& line : lines) {
    const QStringList v = line.simplified().split(' ');
    bool okA = false, okB = false;
    if (v.size() == 2) out.push_back({v[0].toDouble(&okA), v[1].toDouble(&okB)});
    if (!okA || !okB) throw std::runtime_error("gdaltransform answered \"" + line.toStdString() + "\"");
  }
  if (out.size() != In.size()) throw std::runtime_error("gdaltransform answered not every position");
  return out;
}

// The size of a raster as gdalinfo reports it.
QSize GdalSize(const QString& File) {
  const QJsonArray size =
      QJsonDocument::fromJson(Gdal("gdalinfo", {"-json", File}).toUtf8())["size"].toArray();
  return {size.at(0).toInt(), size.at(1).toInt()};
}

// The source of the test rasters: 400 x 300 pixels, a colour ramp with a red square of 16 x 16
// pixels at (100, 80).
constexpr int kSrcWidth = 400, kSrcHeight = 300;
const QRgb kMarker = qRgb(255, 0, 0);
QImage SourcePicture() {
  QImage img(kSrcWidth, kSrcHeight, QImage::Format_RGB32);
  for (int y = 0; y < kSrcHeight; ++y)
    for (int x = 0; x < kSrcWidth; ++x) img.setPixel(x, y, qRgb(40 + x / 3, 90 + y / 3, 200 - x / 4));
  QPainter(&img).fillRect(100, 80, 16, 16, kMarker);
  return img;
}

// The rasters the viewer opens, made by the GDAL tools in Folder.
struct TRasters {
  QString GeoTiff;  // UTM zone 32N (gdalwarp from WGS 84), 10..10.8 E, 47.4..48 N
  QString Png;   // WGS 84 by a world file (.pgw; the coordinate system in the .aux.xml), 7..7.8 E, 46..46.6 N
  QString Jpeg;  // the same with a .jgw, 12..12.8 E, 47..47.6 N
  QString Plain;  // a PNG without any georeferencing
  QString Bare;   // a JPEG with a world file but no coordinate system
};

// A copy of Source in Format with the coordinate system WGS 84 in an .aux.xml file (gdal_translate
// writes no placement there) and the placement in the world file WorldExt: the top-left corner
// at (West, North), pixels of 0.002 degrees. GDAL must then place the copy by the world file.
void MakeWorldFileRaster(const QString& Source, const QString& Format, const QString& File,
                         const QString& WorldExt, double West, double North) {
  Gdal("gdal_translate", {"-q", "-of", Format, "-a_srs", "EPSG:4326", Source, File});
  const QFileInfo info(File);
  QFile world(info.dir().filePath(info.completeBaseName() + '.' + WorldExt));
  // A world file places the centre of the top-left pixel.
  const QByteArray text = "0.002\n0\n0\n-0.002\n" + QByteArray::number(West + 0.001, 'f', 6) + '\n' +
                          QByteArray::number(North - 0.001, 'f', 6) + '\n';
  if (!world.open(QIODevice::WriteOnly | QIODevice::Text) || world.write(text) != text.size())
    throw std::runtime_error("cannot write " + world.fileName().toStdString());
  world.close();
  const auto corner = GdalTransform(File, {{0, 0}, {kSrcWidth, kSrcHeight}}, false);
  const double east = West + kSrcWidth * 0.002, south = North - kSrcHeight * 0.002;
  if (std::abs(corner[0][0] - West) > 1e-9 || std::abs(corner[0][1] - North) > 1e-9 ||
      std::abs(corner[1][0] - east) > 1e-9 || std::abs(corner[1][1] - south) > 1e-9)
    throw std::runtime_error("GDAL does not place " + File.toStdString() + " by its world file");
}
TRasters MakeRasters(const QTemporaryDir& Folder) {
  TRasters r{Folder.filePath("utm32.tif"), Folder.filePath("world.png"), Folder.filePath("world.jpg"),
             Folder.filePath("plain.png"), Folder.filePath("bare.jpg")};
  const QString source = Folder.filePath("source.png"), wgs84 = Folder.filePath("wgs84.tif");
  if (!SourcePicture().save(source, "PNG") || !SourcePicture().save(r.Plain, "PNG"))
    throw std::runtime_error("cannot write the source pictures");
  // A GeoTIFF in WGS 84 degrees, reprojected to UTM with 150 m pixels (nearest neighbour keeps
  // the colours).
  Gdal("gdal_translate",
       {"-q", "-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "10", "48", "10.8", "47.4", source, wgs84});
  Gdal("gdalwarp", {"-q", "-overwrite", "-t_srs", "EPSG:32632", "-tr", "150", "150", wgs84, r.GeoTiff});
  MakeWorldFileRaster(source, "PNG", r.Png, "pgw", 7, 46.6);
  MakeWorldFileRaster(source, "JPEG", r.Jpeg, "jgw", 12, 47.6);
  QFile bare(Folder.filePath("bare.jgw"));
  if (!SourcePicture().save(r.Bare, "JPEG") || !bare.open(QIODevice::WriteOnly) ||
      bare.write("0.002\n0\n0\n-0.002\n12.001\n47.599\n") <= 0)
    throw std::runtime_error("cannot write bare.jpg and its world file");
  return r;
}

// Opens Raster through the window's File > Open path and checks it against GDAL: its size, and
// for a spread of pixels that the latitude and longitude in the status bar lead back, through
// gdaltransform, to that pixel within half a pixel.
void CheckRaster(TViewerWindow& Window, TChecks& Check, const QString& Raster, const std::string& Name) {
  orv::TGeoMap& map = Window.Map();
  Check(Window.Open(Raster), "opens the " + Name + ": " + Window.LastError().toStdString());
  const QSize size = GdalSize(Raster);
  Check(QString::fromStdString(map.MapImgFile()) == Raster && map.MapImgWidth() == size.width() &&
            map.MapImgHeight() == size.height() && map.GeoRasterLevel() == 0,
        "the " + Name + " is on display at full size");
  Check(map.ShowGraticule() == orv::sgLines, "the graticule is on over the " + Name);
  // (Within 24 per component: the JPEG's colours are near. The graticule's dark red is farther.)
  Check(CountColour(Window.grab().toImage(), kMarker, 24) > 50,
        "the " + Name + "'s red square is in the window");
  const double fractions[][2] = {{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.15}, {0.2, 0.85}, {0.95, 0.95}};
  std::vector<std::array<double, 2>> pixels, lonlat;
  std::vector<QString> texts;
  for (const auto& f : fractions) {
    MoveMouseToPixel(map, static_cast<int>(f[0] * size.width()), static_cast<int>(f[1] * size.height()));
    double lat = NAN, lon = NAN;
    ParsePosition(Window.PositionText(), lat, lon);
    const std::string at = " of the " + Name + " at pixel " + std::to_string(map.LastMousePosX()) + "," +
                           std::to_string(map.LastMousePosY());
    Check(std::isfinite(lat) && std::isfinite(lon),
          "the status bar shows a position" + at + ": " + Window.PositionText().toStdString());
    if (!std::isfinite(lat) || !std::isfinite(lon)) return;
    pixels.push_back({double(map.LastMousePosX()), double(map.LastMousePosY())});
    lonlat.push_back({lon, lat});
    texts.push_back(Window.PositionText());
  }
  const auto back = GdalTransform(Raster, lonlat, true);
  for (std::size_t i = 0; i < back.size(); ++i) {
    const double dx = back[i][0] - pixels[i][0], dy = back[i][1] - pixels[i][1];
    Check(std::abs(dx) <= 0.5 && std::abs(dy) <= 0.5,
          "the status bar agrees with gdaltransform within half a pixel on the " + Name + " at pixel " +
              std::to_string(int(pixels[i][0])) + "," + std::to_string(int(pixels[i][1])) + ": " +
              texts[i].toStdString() + " is pixel " + std::to_string(back[i][0]) + "," +
              std::to_string(back[i][1]) + " for GDAL");
  }
}

// The rasters: the GeoTIFF and the PNG open at their places; a raster without georeferencing
// and a missing one are refused, clearly, and the map before stays; the command line says so
// too, with exit status 1.
void CheckRasters(TViewerWindow& Window, TChecks& Check, const QTemporaryDir& Folder) {
  TRasters r;
  try {
    r = MakeRasters(Folder);
  } catch (const std::exception& e) {
    Check(false, std::string("makes the test rasters with the GDAL tools: ") + e.what());
    return;
  }
  try {
    CheckRaster(Window, Check, r.GeoTiff, "GeoTIFF in UTM 32N");
    CheckRaster(Window, Check, r.Jpeg, "JPEG with a world file");
    CheckRaster(Window, Check, r.Png, "PNG with a world file");
  } catch (const std::exception& e) {
    Check(false, std::string("checks the rasters against GDAL: ") + e.what());
    return;
  }

  orv::TGeoMap& map = Window.Map();
  MoveMouseToPixel(map, 200, 150);
  const QString before = Window.PositionText();
  const QString title = Window.windowTitle();
  const QString missing = Folder.filePath("missing.tif");
  const struct {
    QString File;
    const char* Reason;  // a part of the message
  } refused[] = {{r.Plain, "has no georeferencing"},
                 {r.Bare, "has no coordinate reference system"},
                 {missing, "missing.tif"}};
  for (const auto& c : refused) {
    const std::string name = QFileInfo(c.File).fileName().toStdString();
    Check(!Window.Open(c.File), "refuses " + name);
    Check(Window.LastError().startsWith(c.File) && Window.LastError().contains(c.Reason),
          "says why it refuses " + name + ": " + Window.LastError().toStdString());
    MoveMouseToPixel(map, 200, 150);
    Check(QString::fromStdString(map.MapImgFile()) == r.Png && map.MapImgWidth() == kSrcWidth &&
              map.GeoRasterLevel() == 0 && Window.PositionText() == before && Window.windowTitle() == title,
          "after refusing " + name +
              " the PNG is still shown with its calibration: " + Window.PositionText().toStdString());
  }

  // The command line: the message on stderr and exit status 1, before any event loop.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  try {
    const TToolRun run = RunProgram(QCoreApplication::applicationFilePath(), {r.Plain}, {}, env);
    Check(run.ExitCode == 1 && run.Err.contains(r.Plain) && run.Err.contains("has no georeferencing"),
          "map_viewer plain.png ends with status 1 and the reason (status " + std::to_string(run.ExitCode) +
              "): " + run.Err.toStdString());
  } catch (const std::exception& e) {
    Check(false, std::string("runs map_viewer plain.png: ") + e.what());
  }

  // The picture: the GeoTIFF with the mouse at its centre.
  Check(Window.Open(r.GeoTiff), "opens the GeoTIFF again");
  MoveMouseToPixel(map, map.MapImgWidth() / 2, map.MapImgHeight() / 2);
}

// ---- A tiled map ------------------------------------------------------------------------------

// The source picture enlarged 10.75 times (nearest pixel, so the red square keeps sharp edges, at
// columns 1075..1246 and rows 860..1031) to 4300 x 3225 pixels, above the control's image limit:
// a tiled GeoTIFF (deflate, lossless) with overviews, in WGS 84 over 10..11 E, 47.25..48 N.
constexpr int kTiledScale100 = 1075, kTiledWidth = kSrcWidth * kTiledScale100 / 100,
              kTiledHeight = kSrcHeight * kTiledScale100 / 100;
constexpr int kTiledMarkerLeft = 1075, kTiledMarkerTop = 860;
QString MakeTiledRaster(const QTemporaryDir& Folder) {
  const QString source = Folder.filePath("tiled-source.png"), file = Folder.filePath("tiled.tif");
  if (!SourcePicture().save(source, "PNG")) throw std::runtime_error("cannot write the source picture");
  Gdal("gdal_translate", {"-q",
                          "-of",
                          "GTiff",
                          "-r",
                          "near",
                          "-outsize",
                          QString::number(kTiledWidth),
                          QString::number(kTiledHeight),
                          "-a_srs",
                          "EPSG:4326",
                          "-a_ullr",
                          "10",
                          "48",
                          "11",
                          "47.25",
                          "-co",
                          "TILED=YES",
                          "-co",
                          "COMPRESS=DEFLATE",
                          source,
                          file});
  Gdal("gdaladdo", {"-q", "-r", "average", file, "2", "4", "8", "16"});
  return file;
}

// Whether a picture being composed (inside OnDataRendered) shows the red square's left edge sharp
// at full size: the pixel of the square's first column red, the one of the column before it not
// (the coarser levels a picture is drawn from before the tiles arrive blend the two).
bool SharpEdge(const orv::TGeoMap& Map, const orv::TCanvas& Canvas) {
  const orv::TViewTransform view = Map.RenderView();
  auto red = [&](int x) {
    const orv::TPoint p = view.MapImageToControl({x, kTiledMarkerTop + 80});
    const orv::TColor c = Canvas.Pixel(p.x, p.y);  // 0x00BBGGRR
    return (c & 0xFF) >= 230 && ((c >> 8) & 0xFF) <= 25 && ((c >> 16) & 0xFF) <= 25;
  };
  return red(kTiledMarkerLeft) && !red(kTiledMarkerLeft - 1);
}

// Runs the event loop for Ms milliseconds.
void RunEventLoop(int Ms) {
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A raster above the image limit opens as a tiled map in the pixels of its full resolution; at
// full size the picture first comes from coarser data, then the control repaints by itself (no
// call of the viewer's) when the tiles arrive through the event loop and shows the red square
// sharp; the status bar places pixels as gdaltransform does.
void CheckTiledRaster(TViewerWindow& Window, TChecks& Check, const QTemporaryDir& Folder) {
  QString file;
  try {
    file = MakeTiledRaster(Folder);
  } catch (const std::exception& e) {
    Check(false, std::string("makes the tiled raster with the GDAL tools: ") + e.what());
    return;
  }
  orv::TGeoMap& map = Window.Map();
  Check(static_cast<std::int64_t>(kTiledWidth) * kTiledHeight > map.MaxMapImagePixels(),
        "the tiled raster is above the image limit");
  Check(Window.Open(file), "opens the tiled raster: " + Window.LastError().toStdString());
  Check(map.MapIsTiled() && map.MapImgWidth() == kTiledWidth && map.MapImgHeight() == kTiledHeight,
        "the raster is a tiled map of " + std::to_string(kTiledWidth) + " x " + std::to_string(kTiledHeight) +
            " pixels: " + std::to_string(map.MapImgWidth()) + " x " + std::to_string(map.MapImgHeight()));
  Check(Window.MapText().contains("tiled"),
        "the status bar says the map is tiled: " + Window.MapText().toStdString());

  // Every composition notes whether it shows the tiles; the viewer itself only runs its event loop.
  std::vector<bool> sharp;
  map.OnDataRendered = [&sharp, &map](orv::TComponent*, orv::TCanvas& Canvas) {
    sharp.push_back(SharpEdge(map, Canvas));
  };
  map.SetSuppressPaint(true);
  map.SetShowGraticule(orv::sgNone);  // no line over the square's edge
  map.SetMagnification(1);
  map.BringMapPixelToCenter({kTiledMarkerLeft, kTiledMarkerTop + 80});
  map.SetSuppressPaint(false);
  map.Paint();  // the first picture at full size: coarser data, the tiles asked for
  for (int i = 0; i < 100 && (sharp.empty() || !sharp.back()); ++i) RunEventLoop(100);  // at most 10 s
  map.OnDataRendered = nullptr;
  map.SetShowGraticule(orv::sgLines);
  Check(!sharp.empty() && !sharp.front(), "the first picture at full size comes from coarser data");
  Check(sharp.size() >= 2 && sharp.back(),
        "the control repaints by itself when the tiles arrive and shows the red square's edge sharp (" +
            std::to_string(sharp.size()) + " pictures)");

  try {
    const int px = kTiledMarkerLeft + 2000, py = kTiledMarkerTop + 1500;
    map.BringMapPixelToCenter({px, py});
    MoveMouseToPixel(map, px, py);
    double lat = NAN, lon = NAN;
    ParsePosition(Window.PositionText(), lat, lon);
    const auto back = GdalTransform(file, {{lon, lat}}, true);
    Check(
        std::abs(back[0][0] - map.LastMousePosX()) <= 0.5 &&
            std::abs(back[0][1] - map.LastMousePosY()) <= 0.5,
        "the status bar agrees with gdaltransform on the tiled map: " + Window.PositionText().toStdString());
  } catch (const std::exception& e) {
    Check(false, std::string("checks the tiled map against GDAL: ") + e.what());
  }
}

// A large raster named on the command line, at 52.8 % of its width and 24.2 % of its height (the
// Alps on a map of the whole world, where the raster must show detail): it opens as a tiled map
// at full resolution; at full size the first picture comes from coarser data, and the control
// repaints by itself as the tiles arrive until a grid of pixels around the centre shows the
// raster's own values (gdallocationinfo, within 2).
void CheckLargeRaster(TViewerWindow& Window, TChecks& Check, const QString& File) {
  orv::TGeoMap& map = Window.Map();
  const std::string name = QFileInfo(File).fileName().toStdString();
  QSize size;
  try {
    size = GdalSize(File);
  } catch (const std::exception& e) {
    Check(false, "reads the size of " + name + ": " + e.what());
    return;
  }
  Check(Window.Open(File), "opens " + name + ": " + Window.LastError().toStdString());
  Check(map.MapIsTiled() && map.MapImgWidth() == size.width() && map.MapImgHeight() == size.height(),
        name + " is a tiled map at full resolution");
  if (!map.MapIsTiled()) return;
  map.SetSuppressPaint(true);
  map.SetShowGraticule(orv::sgNone);
  map.SetMagnification(1);
  map.BringMapPixelToCenter(
      {static_cast<int>(size.width() * 0.528), static_cast<int>(size.height() * 0.242)});
  std::vector<orv::TPoint> at;  // map pixels
  QByteArray input;
  for (int j = -2; j <= 2; ++j)
    for (int i = -3; i <= 3; ++i) {
      at.push_back(map.ControlToMapImage({map.Width() / 2 + i * 97, map.Height() / 2 + j * 71}));
      input += QByteArray::number(at.back().x) + ' ' + QByteArray::number(at.back().y) + '\n';
    }
  std::vector<int> gdal;  // red, green, blue of each
  try {
    for (const QString& v :
         Gdal("gdallocationinfo", {"-valonly", File}, input).split('\n', Qt::SkipEmptyParts))
      gdal.push_back(v.toInt());
  } catch (const std::exception& e) {
    Check(false, std::string("reads the pixels of ") + name + " with gdallocationinfo: " + e.what());
  }
  if (gdal.size() != 3 * at.size()) {
    Check(false, "gdallocationinfo gives every pixel of " + name);
    map.SetSuppressPaint(false);
    return;
  }
  std::vector<bool> full;  // per picture composed: GDAL's values at every sampled pixel
  map.OnDataRendered = [&](orv::TComponent*, orv::TCanvas& Canvas) {
    const orv::TViewTransform view = map.RenderView();
    bool same = true;
    for (std::size_t k = 0; k < at.size() && same; ++k) {
      const orv::TPoint p = view.MapImageToControl(at[k]);
      const orv::TColor c = Canvas.Pixel(p.x, p.y);  // 0x00BBGGRR
      for (int band = 0; band < 3; ++band)
        same = same && std::abs(static_cast<int>((c >> (8 * band)) & 0xFF) - gdal[3 * k + band]) <= 2;
    }
    full.push_back(same);
  };
  map.SetSuppressPaint(false);
  map.Paint();
  for (int i = 0; i < 300 && (full.empty() || !full.back()); ++i) RunEventLoop(100);  // at most 30 s
  map.OnDataRendered = nullptr;
  map.SetShowGraticule(orv::sgLines);
  Check(!full.empty() && !full.front(),
        "the first picture of " + name + " at full size comes from coarser data");
  Check(full.size() >= 2 && full.back(), "the control repaints by itself as the tiles of " + name +
                                             " arrive and shows its pixels (" + std::to_string(full.size()) +
                                             " pictures)");
}

}  // namespace

int RunSelfTest(const QString& PngFile, const QString& LargeRaster) {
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

  // A tiled map; then georeferenced rasters, the last one opened the GeoTIFF: it is the picture.
  CheckTiledRaster(window, check, tmp);
  if (!LargeRaster.isEmpty()) CheckLargeRaster(window, check, LargeRaster);
  CheckRasters(window, check, tmp);
  QCoreApplication::processEvents();  // lets the status bar lay out its new texts
  check(window.grab().save(PngFile, "PNG"), "writes " + PngFile.toStdString());

  std::printf("map_viewer self-test: %d of %d checks passed, picture in %s\n", check.Count() - check.Failed(),
              check.Count(), PngFile.toLocal8Bit().constData());
  return check.Failed() == 0 ? 0 : 1;
}

}  // namespace viewer
