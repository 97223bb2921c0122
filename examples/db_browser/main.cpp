// db_browser: lists the items of an OrvGeo geographic database and shows them over a map; a
// click in the list (or on a town of the map) highlights the item and centres it.
#include "browserwindow.h"
#include "sampledb.h"
#include "selftest.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

constexpr const char* kUsage = R"(Usage: db_browser [DATABASE]
       db_browser --selftest OUT.png

Lists the items of a geographic database (DATABASE: the .orvgds file, or its name without the
extension) and draws them over a map generated to cover them: towns as landmarks, rivers, lakes
and other outlines as lines. Click an item in the list, or a town on the map, to highlight and
centre it. File > Open map... shows the items over a calibrated map instead. Without DATABASE a
sample database (the Austrian state capitals, the Danube, Lake Neusiedl) is created in a
temporary folder and removed at the end.

--selftest OUT.png  runs the browser on the sample database without a display, checks it and
                    writes the window to OUT.png; exit status 0 when every check passed.
)";

}  // namespace

int main(int argc, char** argv) {
  const bool selfTest = argc == 3 && std::strcmp(argv[1], "--selftest") == 0;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!selfTest && (argc > 2 || (argc > 1 && argv[1][0] == '-'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (selfTest) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);  // before any control
  if (selfTest) return browser::RunSelfTest(QString::fromLocal8Bit(argv[2]));

  QTemporaryDir sampleDir;  // declared before the window: the database closes before its folder goes
  QString database = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (database.isEmpty()) {
    database = sampleDir.filePath("sample");
    try {
      browser::CreateSampleDatabase(database.toStdString());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "db_browser: cannot create the sample database: %s\n", e.what());
      return 1;
    }
  }
  browser::TBrowserWindow window;
  window.resize(1200, 800);
  window.show();
  window.OpenDatabase(database);
  return app.exec();
}
