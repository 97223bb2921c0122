// orvgeo-atlas: the demo application, an atlas of real maps from Debian's marble-qt-data.
#include "atlasmaps.h"
#include "atlaswindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orv;
using namespace orv::demo;
using Clock = std::chrono::steady_clock;

// Exit status 2 is for bad usage and 3 for missing map images, as the help text states; main's
// catch returns 1 for any other error.
constexpr int kExitUsage = 2;
constexpr int kExitNoMarble = 3;

// Printed as it stands by -h or --help, which exit with status 0 as soon as they are met, so
// arguments after them are never checked.
constexpr const char* kHelp = R"(Usage: orvgeo-atlas [options]

An atlas of real maps: the Blue Marble world image and colour relief maps of Europe, Asia,
South America and the whole world made from the SRTM height tiles of Debian's marble-qt-data,
with the capital of every country of the library's country table as a landmark and a graticule.
Zoom in and out switches maps: the zoom button of the panel (then a left click on the map zooms
in, any other button out), the mouse wheel beyond
magnification 2 or below 0.5, or Ctrl++ and Ctrl+- at the centre of the view; the drop-down list
picks a map directly. The status bar shows the position under the mouse in decimal degrees,
degrees-minutes-seconds and UTM (UPS near the poles), and the map on display.

On the first start the SRTM maps are made into the user data folder as colour relief with
hillshading (GeoTIFFs, from marble's grey height tiles): six maps of 675 x 675 pixels and the
world relief of 21600 x 10800 pixels (tiled, with overviews; about 40 MB), which takes some
seconds; progress shows on the console and, with a display, in a dialog. A file that is there
already and is complete is kept, an interrupted or damaged one is made again. Then the calibration
files of the maps (equirectangular, fitted to the corners of each image) are written there; a file
that is there already, names its image and places it where the map lies is kept, any other is
named on the error output and written anew.

Without a display (QT_QPA_PLATFORM=offscreen, or neither DISPLAY nor WAYLAND_DISPLAY set) the
program shows no window: it renders a fixed tour (the world, zoom into Europe and the Alps, back
out, then the Himalaya and the Andes, then the world relief whole and at magnification 1 over the
Alps and the Himalaya) to PNG files and prints where they are.

Options:
  --out DIR          write the tour to DIR (created when missing); implies --tour.
                     Default: a new folder orvgeo-atlas-tour-<date>-<time> in the current folder.
  --tour             render the tour to PNG files even when a display is present.
  --size WxH         window size in pixels (default 1024x720; at least 400x300).
  --data DIR         folder of the calibration files (default: the user data folder,
                     $XDG_DATA_HOME/orvgeo-atlas or ~/.local/share/orvgeo-atlas).
  --marble DIR       marble's Earth maps folder (default /usr/share/marble/data/maps/earth).
  --screenshot FILE  with a window: once it is shown, save a screenshot of it to FILE (PNG)
                     and quit.
  -h, --help         show this text.

Exit status: 0 success, 1 error, 2 bad usage, 3 marble-qt-data missing.
)";

// Empty Out, Data and Screenshot mean the option was not given; the other defaults give a 1024×720
// window and the default marble folder.
struct TOptions {
  std::string Out;
  bool Tour = false;
  int Width = 1024;
  int Height = 720;
  std::string Data;
  std::string Marble{DefaultMarbleDir};
  std::string Screenshot;
};

// Never returns: writes the message and a help hint to stderr, then ends the process with
// kExitUsage, so callers need no path after the call.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "orvgeo-atlas: " << message << "\nTry 'orvgeo-atlas --help'.\n";
  std::exit(kExitUsage);
}

// Walks argv once, from left to right, so a repeated option keeps its last value; both "--opt
// value" and "--opt=value" are accepted.
TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    // Only arguments that start with "--" are split, at the first '=': "--size=800x600" becomes
    // arg "--size" with the inline value "800x600".
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    // Returns the inline value if there is one; otherwise it takes the next argument and advances
    // i so the loop skips it. An option that needs a value but comes last is a usage error.
    const auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      std::cout << kHelp;
      std::exit(0);
    } else if (arg == "--out") {
      o.Out = value();
      // --out implies the tour, so the check after the loop also rules out --screenshot with it.
      o.Tour = true;
      if (o.Out.empty()) UsageError("--out needs a folder");
    } else if (arg == "--tour") {
      o.Tour = true;
    } else if (arg == "--size") {
      const std::string v = value();
      int w = 0, h = 0;
      char x = 0, extra = 0;
      // sscanf must fill exactly three fields: "800x600" gives w=800, x='x', h=600 and returns 3,
      // while "800x600px" also fills extra and returns 4, so trailing text is rejected.
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 400 ||
          h < 300 || w > 8192 || h > 8192)
        UsageError("--size wants WIDTHxHEIGHT between 400x300 and 8192x8192, not \"" + v + "\"");
      o.Width = w;
      o.Height = h;
    } else if (arg == "--data") {
      o.Data = value();
      if (o.Data.empty()) UsageError("--data needs a folder");
    } else if (arg == "--marble") {
      o.Marble = value();
      if (o.Marble.empty()) UsageError("--marble needs a folder");
    } else if (arg == "--screenshot") {
      o.Screenshot = value();
      if (o.Screenshot.empty()) UsageError("--screenshot needs a file name");
    } else {
      UsageError("unknown option \"" + arg + "\"");
    }
  }
  // Checked after all arguments, so it holds whatever order --tour, --out and --screenshot come
  // in.
  if (o.Tour && !o.Screenshot.empty()) UsageError("--screenshot needs a window; it cannot go with the tour");
  return o;
}

// True when Qt is forced to the offscreen or minimal platform, or when no platform is set and
// neither DISPLAY nor WAYLAND_DISPLAY is set; any other platform the user sets counts as a
// display.
bool HeadlessEnvironment() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return true;
  if (!platform.isEmpty()) return false;  // the user chose a platform
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Uses the string's explicit length, so the conversion does not rely on a terminating zero.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Asks QImageReader only for the size, so no pixels are decoded; returns false when the file gives
// no valid size. PrepareCalibrationFiles uses it to fit each calibration to its image.
bool ReadImageSize(const std::string& FileName, int& Width, int& Height) {
  QImageReader reader(QString::fromStdString(FileName));
  const QSize s = reader.size();
  if (!s.isValid()) return false;
  Width = s.width();
  Height = s.height();
  return true;
}

// Makes the relief maps that are missing or damaged in the data folder (see PrepareReliefFiles),
// showing progress: in a dialog when there is a window, as lines on the console in any case.
void PrepareReliefMaps(const std::string& Marble, const std::string& DataDir, bool Window) {
  // Created on the first progress call with a window, so no dialog appears while nothing is being
  // made.
  std::unique_ptr<QProgressDialog> dialog;
  std::string current;
  // Set back to -1 for each new map, a value no tenth takes, so each map's 0% line prints.
  int lastTenth = -1;
  const TReliefMapProgress progress = [&](const TDemoMap& m, double done) {
    if (m.Id != current) {
      current = std::string(m.Id);
      lastTenth = -1;
    }
    // done runs from 0 to 1: done = 0.37 gives tenth 3 and prints "30%", and nothing more prints
    // until done reaches 0.4.
    const int tenth = static_cast<int>(done * 10);
    if (tenth != lastTenth) {
      lastTenth = tenth;
      std::printf("making relief %s: %d%%\n", current.c_str(), tenth * 10);
      std::fflush(stdout);
    }
    if (Window) {
      if (!dialog) {
        dialog = std::make_unique<QProgressDialog>();
        dialog->setWindowTitle("OrvGeo atlas");
        // With no cancel button, auto close or auto reset, one dialog stays up across all maps and
        // the user cannot stop the work; the range 0..1000 follows done in thousandths.
        dialog->setCancelButton(nullptr);
        dialog->setRange(0, 1000);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->show();
      }
      dialog->setLabelText(
          QString("First start: making the colour relief map\n%1").arg(Q(std::string(m.Caption))));
      dialog->setValue(static_cast<int>(done * 1000));
      // Lets Qt repaint the dialog while the work runs inside this callback.
      QApplication::processEvents();
    }
  };
  std::vector<std::string> written, replaced;
  const Clock::time_point start = Clock::now();
  // Calls progress while it works and fills written and replaced with the names of the files it
  // made.
  PrepareReliefFiles(Marble, DataDir, progress, written, replaced);
  for (const std::string& f : replaced)
    std::fprintf(stderr, "orvgeo-atlas: replaced the relief map %s\n", f.c_str());
  for (const std::string& f : written) {
    std::error_code ec;
    // A size that cannot be read prints as 0.0 MB and is not treated as an error.
    const auto size = std::filesystem::file_size(std::filesystem::u8path(f), ec);
    std::printf("wrote relief %s (%.1f MB)\n", f.c_str(), ec ? 0.0 : static_cast<double>(size) / 1e6);
  }
  if (!written.empty()) std::printf("relief maps made in %lld ms\n", MsSince(start));
  std::fflush(stdout);
}

// The name carries the local time to the second; if that folder exists, -2, -3 and so on are
// appended until the name is free. The path is returned absolute.
QString NewTourFolder() {
  const QString base = "orvgeo-atlas-tour-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
  QString name = base;
  for (int n = 2; QDir(name).exists(); ++n) name = base + "-" + QString::number(n);
  return QDir::current().absoluteFilePath(name);
}

// A map drawn from tiles decodes them in the background: a picture of the tour is taken once the
// tiles of the view are there. A map control without tiled drawing has nothing to wait for.
template <typename TMap>
void WaitForTiles(TMap& Map) {
  // The if constexpr branch is compiled only when the map type has WaitForTiles taking an int32. A
  // timeout only prints a warning, so the picture is still taken.
  if constexpr (requires { Map.WaitForTiles(std::int32_t{0}); }) {
    if (Map.MapIsTiled() && !Map.WaitForTiles(60000))
      std::fprintf(stderr, "orvgeo-atlas: tiles still missing\n");
  }
}

// One picture of the tour.
class TTour {
 public:
  // Keeps a reference to the window, which must therefore outlive the tour.
  TTour(TAtlasWindow& w, QString dir, Clock::time_point start)
      : FWin(w), FDir(std::move(dir)), FStart(start) {}

  // Points the mouse first so the status bar shows the position, processes the resulting events,
  // waits for tiles and then grabs. Every failure throws through Fail and ends the whole tour.
  void Picture(const char* name, double pointLat, double pointLong) {
    if (!FWin.PointAt(pointLat, pointLong)) Fail(std::string("cannot point at the position for ") + name);
    QApplication::processEvents();
    WaitForTiles(*FWin.Atlas().CurrentMap());
    const QImage img = FWin.Grab();
    const QString file = FDir + "/" + QString::fromUtf8(name) + ".png";
    if (img.isNull() || !img.save(file, "PNG")) Fail("cannot write " + file.toStdString());
    ++FCount;
    std::printf("%s  after %lld ms\n  map:      %s\n  position: %s\n", file.toUtf8().constData(),
                MsSince(FStart), FWin.MapStatus().c_str(), FWin.PositionStatus().c_str());
    std::fflush(stdout);
  }
  // Shows the map of DemoMaps with the identifier Id, fitted into the window, as the drop-down
  // list does.
  void Show(std::string_view Id) {
    // DemoMaps entry i is shown as registered map i + 1.
    for (std::size_t i = 0; i < DemoMaps.size(); ++i)
      if (DemoMaps[i].Id == Id) {
        if (!FWin.ShowMap(static_cast<int>(i) + 1)) Fail("cannot show the map " + std::string(Id));
        return;
      }
    Fail("no map " + std::string(Id));
  }
  void ZoomIn(double lat, double lon) {
    if (!FWin.ZoomInAt(lat, lon)) Fail("no more detailed map at the position");
  }
  void ZoomOut(double lat, double lon) {
    if (!FWin.ZoomOutAt(lat, lon)) Fail("no less detailed map at the position");
  }
  // Zooms in the way a user does: the zoom button, then a left click on the position.
  void ClickZoomIn(double lat, double lon) {
    TGeoAtlas& atlas = FWin.Atlas();
    TGeoMap& map = *atlas.CurrentMap();
    const std::int32_t before = atlas.CurrentMapIndex();
    std::int32_t x = 0, y = 0;
    // The position becomes image pixels and then control coordinates, which is what the mouse
    // events take.
    if (!map.CalcPixelCoords(lat, lon, x, y)) Fail("cannot place the position for the zoom click");
    const TPoint c = map.MapImageToControl(TPoint{x, y});
    // The zoom button turns the following left press and release at c into a zoom in; the pointer
    // button is clicked afterwards, and an unchanged map index counts as failure.
    atlas.ZoomButton()->Click();
    map.MouseDown(mbLeft, TShiftState{}, c.x, c.y);
    map.MouseUp(mbLeft, TShiftState{}, c.x, c.y);
    atlas.PointerButton()->Click();
    if (atlas.CurrentMapIndex() == before) Fail("the zoom click did not change the map");
  }
  int Count() const noexcept { return FCount; }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    // Appends the map status, so the message names the map that was on display; main catches the
    // exception and returns 1.
    throw std::runtime_error("tour: " + what + " (" + FWin.MapStatus() + ")");
  }
  TAtlasWindow& FWin;
  QString FDir;
  Clock::time_point FStart;
  int FCount = 0;
};

// Each step starts from the map the step before left, so the order matters: for example, the two
// ZoomOut calls after the Alps go back to the world before the zoom into Asia.
void RunTour(TAtlasWindow& w, const QString& dir, Clock::time_point start) {
  TTour t(w, dir, start);
  constexpr double parisLat = 48.8566, parisLong = 2.3522;
  t.Picture("01-world", parisLat, parisLong);
  t.ClickZoomIn(parisLat, parisLong);
  t.Picture("02-europe-arctic", parisLat, parisLong);
  t.ZoomIn(parisLat, parisLong);
  t.Picture("03-central-europe", parisLat, parisLong);
  // MagnifyAt changes the magnification and centre without switching maps; Picture then points at
  // Bern, which fills the status line.
  w.MagnifyAt(2.0, 46.8, 8.2);           // the Alps at the highest magnification
  t.Picture("04-alps", 46.948, 7.4474);  // Bern
  t.ZoomOut(parisLat, parisLong);
  t.ZoomOut(parisLat, parisLong);
  t.Picture("05-world-again", parisLat, parisLong);
  constexpr double kathmanduLat = 27.7017, kathmanduLong = 85.3206;
  t.ZoomIn(kathmanduLat, kathmanduLong);
  t.ZoomIn(kathmanduLat, kathmanduLong);
  t.Picture("06-himalaya", kathmanduLat, kathmanduLong);
  t.ZoomOut(kathmanduLat, kathmanduLong);
  t.ZoomOut(kathmanduLat, kathmanduLong);
  constexpr double laPazLat = -16.5, laPazLong = -68.15;
  t.ZoomIn(laPazLat, laPazLong);
  t.ZoomIn(laPazLat, laPazLong);
  t.Picture("07-central-andes", laPazLat, laPazLong);
  // The world relief of 233 megapixels: the whole world, then the Alps and the Himalaya at
  // magnification 1.
  t.Show("world-relief");
  t.Picture("08-world-relief", parisLat, parisLong);
  // Magnification 1 on the world relief, centred so the Alps and then the Himalaya fill the view.
  w.MagnifyAt(1.0, 46.5, 9.5);
  t.Picture("09-alps-relief", 46.948, 7.4474);  // Bern
  w.MagnifyAt(1.0, 29.0, 86.5);
  t.Picture("10-himalaya-relief", kathmanduLat, kathmanduLong);
  std::printf("%d pictures in %s\n", t.Count(), dir.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  const TOptions opt = ParseOptions(argc, argv);
  const bool headless = HeadlessEnvironment();
  // Setting offscreen before QApplication is constructed lets Qt start without a display.
  if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (headless && !opt.Screenshot.empty()) UsageError("--screenshot needs a display");
  // Without a display the tour is the only mode.
  const bool tour = opt.Tour || headless;

  // Checked before Qt starts, so missing images end the program with status 3 before the data
  // folder is touched.
  const std::vector<std::string> missing = MissingImages(opt.Marble);
  if (!missing.empty()) {
    std::cerr << "orvgeo-atlas: the map images of Debian's package " << MarblePackage
              << " are missing; install it with\n  apt-get install " << MarblePackage << "\nMissing:";
    for (const std::string& f : missing) std::cerr << "\n  " << f;
    std::cerr << '\n';
    return kExitNoMarble;
  }

  QApplication::setApplicationName("orvgeo-atlas");
  QApplication::setOrganizationName("");
  QApplication app(argc, argv);
  try {
    // --data takes precedence over Qt's writable application data location; an empty result
    // becomes an error with status 1.
    const std::string dataDir =
        !opt.Data.empty() ? opt.Data
                          : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    if (dataDir.empty()) throw std::runtime_error("no user data folder; give one with --data");
    // Relief maps are made before the calibration files, because each calibration is fitted to its
    // image's size as ReadImageSize reports it.
    PrepareReliefMaps(opt.Marble, dataDir, !tour);
    std::vector<std::string> written, replaced;
    const std::vector<std::string> calib =
        PrepareCalibrationFiles(opt.Marble, dataDir, ReadImageSize, written, replaced);
    for (const std::string& f : replaced)
      std::fprintf(stderr, "orvgeo-atlas: replaced the calibration %s\n", f.c_str());
    for (const std::string& f : written) std::printf("wrote calibration %s\n", f.c_str());

    // Throws when a calibration file cannot be registered or the first map fails to load; the
    // catch below reports it.
    TAtlasWindow win(calib, opt.Width, opt.Height);
    if (tour) {
      const QString dir =
          opt.Out.empty() ? NewTourFolder() : QDir(QString::fromStdString(opt.Out)).absolutePath();
      if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create the folder " + dir.toStdString());
      // The tour window is shown but kept off the screen so it gets its size; Refit then fits the
      // first map to that size before any picture.
      win.Window().setAttribute(Qt::WA_DontShowOnScreen);
      win.Window().show();
      QApplication::processEvents();
      win.Refit();
      RunTour(win, dir, start);
      // Returns without entering the event loop.
      return 0;
    }

    win.Window().show();
    QApplication::processEvents();
    win.Refit();
    std::printf("window shown after %lld ms\n", MsSince(start));
    std::fflush(stdout);
    if (!opt.Screenshot.empty()) {
      // Once the window system has shown and painted the window, take what the screen shows.
      QTimer::singleShot(1000, &win.Window(), [&win, &opt, start] {
        QScreen* screen = win.Window().screen();
        // Without a screen the pixmap stays null and the error path is taken.
        const QPixmap shot = screen != nullptr ? screen->grabWindow(win.Window().winId()) : QPixmap();
        if (shot.isNull() || !shot.save(QString::fromStdString(opt.Screenshot), "PNG")) {
          std::fprintf(stderr, "orvgeo-atlas: cannot save the screenshot %s\n", opt.Screenshot.c_str());
          // exit(1) makes exec return 1, which becomes the exit status; quit makes it return 0.
          QApplication::exit(1);
          return;
        }
        std::printf("screenshot %s after %lld ms\n", opt.Screenshot.c_str(), MsSince(start));
        QApplication::quit();
      });
    }
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::cerr << "orvgeo-atlas: " << e.what() << '\n';
    return 1;
  }
}
