// georeferencer: calibrates a scanned map: click a place, type its latitude and longitude; drag
// points while the fit and its residuals follow; save the calibration and QGIS/OziExplorer files, export a
// GeoTIFF.
#include "georefwindow.h"
#include "selftest.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUsage = R"(Usage: georeferencer [IMAGE.jpg|IMAGE.bmp|CALIBRATION.xml]
       georeferencer --selftest OUT.png

Calibrates a scanned map. Modes (toolbar): Add point (A): click a place of the map and type its
latitude and longitude; Move point (M): drag a point, the fit and the residual arrows follow;
Remove point (R): click a point; Pan (P). The model box chooses the fit. The File menu opens
images and calibration files, imports QGIS .points and OziExplorer .map files, saves the
calibration file and QGIS and OziExplorer files, and exports the map as a GeoTIFF.

--selftest OUT.png  runs the georeferencer on a generated map without a display, checks it and
                    writes the window to OUT.png; exit status 0 when every check passed.
)";

}  // namespace

int main(int argc, char** argv) {
  // The self-test form needs exactly one argument after "--selftest". A bare "--selftest" falls to
  // the refusal below because it starts with a dash.
  const bool selfTest = argc == 3 && std::strcmp(argv[1], "--selftest") == 0;
  // Help is checked before the argument count, so "--help" followed by anything still prints the
  // usage and exits with 0.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Any other call with two or more arguments, or with a single argument starting with a dash,
  // prints the usage on stderr and exits with 2.
  if (!selfTest && (argc > 2 || (argc > 1 && argv[1][0] == '-'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The variable must be set before QApplication is built, because the platform plugin is chosen
  // there; the offscreen one lets the self-test run without a display.
  if (selfTest) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);  // before any control
  // The self-test returns its own exit status and never enters the event loop.
  if (selfTest) return georef::RunSelfTest(QString::fromLocal8Bit(argv[2]));

  georef::TGeorefWindow window;
  window.resize(1200, 800);
  window.show();
  if (argc == 2) {
    const QString file = QString::fromLocal8Bit(argv[1]);
    // The suffix is compared without case, so "MAP.XML" opens as a calibration file. Every other
    // name goes to OpenImage. The results are ignored, so a failed open leaves the empty window
    // running.
    if (QFileInfo(file).suffix().compare("xml", Qt::CaseInsensitive) == 0)
      window.OpenCalibration(file);
    else
      window.OpenImage(file);
  }
  return app.exec();
}
