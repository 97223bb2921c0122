// map_viewer: shows a JPEG or BMP map with its calibration, or any georeferenced raster GDAL reads,
// in OrvGeo's map control, with a graticule, zooming and the latitude and longitude under the mouse.
#include "selftest.h"
#include "viewerwindow.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUsage = R"(Usage: map_viewer [CALIBRATION.xml | RASTER]
       map_viewer IMAGE.jpg|IMAGE.bmp [CALIBRATION.xml]
       map_viewer --selftest OUT.png [LARGE-RASTER]

Shows a map image with its calibration: a calibration file loads the image it names; a JPEG or
BMP image comes with the calibration given, or the .xml file of the same name beside it, or its
world file. Any other file is opened as a georeferenced raster through GDAL (GeoTIFF, PNG or JPEG
with a world file, JPEG 2000, VRT ...). Drag to pan, the wheel or Ctrl++ / Ctrl+- zoom, Ctrl+0
fits the map into the window, Ctrl+G toggles the graticule. The status bar shows the latitude and
longitude under the mouse. A file that cannot be opened is reported on stderr, exit status 1.

--selftest OUT.png  runs the viewer on generated maps without a display (the GDAL tools
                    gdal_translate, gdalwarp, gdaladdo, gdaltransform and gdallocationinfo make and
                    check the rasters), checks it and writes the window to OUT.png; exit status 0
                    when every check passed. With LARGE-RASTER, a raster above the map control's
                    image limit, it also checks that its tiles are drawn at full resolution.
)";

}  // namespace

int main(int argc, char** argv) {
  const bool selfTest = (argc == 3 || argc == 4) && std::strcmp(argv[1], "--selftest") == 0;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!selfTest && (argc > 3 || (argc > 1 && argv[1][0] == '-'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (selfTest) setenv("QT_QPA_PLATFORM", "offscreen", 1);  // no window on the screen

  // The QApplication comes first: the map control refuses to be created without it.
  QApplication app(argc, argv);
  if (selfTest)
    return viewer::RunSelfTest(QString::fromLocal8Bit(argv[2]),
                               argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());

  viewer::TViewerWindow window;
  window.resize(1000, 750);
  window.show();  // the window lays out the control now, so that a map opened next fits
  const QStringList args = app.arguments().mid(1);
  if (!args.isEmpty()) {
    // Errors go to stderr, not into a message box: the program ends with status 1 when the file
    // given cannot be shown (and an image without calibration is shown without asking for one).
    window.SetQuiet(true);
    const bool opened = args.size() == 1 ? window.Open(args[0]) : window.OpenCalibration(args[1], args[0]);
    if (!opened) return 1;
    window.SetQuiet(false);
  }
  return app.exec();
}
