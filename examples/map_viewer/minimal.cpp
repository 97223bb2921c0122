// The smallest host of the map control: a window showing a calibrated map with its graticule.
#include <geomap/geomap.h>

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // first: controls need it
  QMainWindow window;
  orv::TGeoMap map(nullptr);              // no owner: main owns it, and it goes before the window
  window.setCentralWidget(map.Widget());  // shown by the window, still owned by the control
  try {
    if (argc < 2)
      map.CreateEmptyMapInMemory(46, 10, 48, 13, 0.5, 0.5, 900, 700, true);  // a generated map
    else if (!map.LoadCalDataFromXML(argv[1], ""))  // a calibration file and the image it names
      throw std::runtime_error(std::string("no calibration in ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  map.SetShowGraticule(orv::sgLines);
  window.resize(900, 700);
  window.show();
  return app.exec();
}
