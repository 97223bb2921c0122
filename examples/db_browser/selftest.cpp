// The browser's self-test: the sample database opened, listed, drawn, selected from the list and by
// clicks on the map; errors; then the window saved as a PNG file.
#include "selftest.h"

#include "browserwindow.h"
#include "sampledb.h"

#include <geodb/geodb.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <string>

namespace browser {

namespace {

// Counts every check it is given and prints only the failed ones on stderr, so the summary at the
// end can report passed as Count minus Failed.
class TChecks {
 public:
  // Ok is the check's result and What its description; a passing check only raises the count.
  void operator()(bool Ok, const std::string& What) {
    ++FCount;
    if (Ok) return;
    ++FFailed;
    std::fprintf(stderr, "db_browser self-test FAILED: %s\n", What.c_str());
  }
  int Failed() const { return FFailed; }
  int Count() const { return FCount; }

 private:
  int FCount = 0, FFailed = 0;
};

// A colour of the library (0x00BBGGRR) as Qt's QRgb.
QRgb Rgb(orv::TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Pixels of exactly this colour in what the map control shows.
int CountColour(orv::TGeoMap& Map, orv::TColor Colour) {
  // The control's widget is grabbed as it is painted now and converted to RGB32, so each pixel
  // reads as one QRgb per column of a scan line.
  const QImage img = Map.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // OR-ing the alpha byte in makes the compare ignore alpha, since qRgb always sets it to 0xFF;
    // WaterColor 0xC06000, for example, is compared as red 0x00, green 0x60, blue 0xC0.
    for (int x = 0; x < img.width(); ++x) n += (row[x] | 0xFF000000u) == Rgb(Colour);
  }
  return n;
}

// Searches the browser's items by exact UTF-8 name and gives the row of the first match, -1 when
// no item has that name.
int RowOf(const TBrowserWindow& W, const char* Name) {
  const auto& items = W.Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].Name == Name) return static_cast<int>(i);
  return -1;
}

// Where the map control shows geographic position (Lat, Long), in control pixels.
orv::TPoint ControlPosition(orv::TGeoMap& Map, double Lat, double Long) {
  std::int32_t x = 0, y = 0;
  // The position goes to a map image pixel first, and then through the control's view into control
  // pixels.
  Map.CalcPixelCoords(Lat, Long, x, y);
  return Map.MapImageToControl(orv::TPoint{x, y});
}

// A press at From and a release at To on the map's widget, moving in between.
void Drag(orv::TGeoMap& Map, orv::TPoint From, orv::TPoint To) {
  // Each event carries the widget-local point plus its global position, and is delivered
  // synchronously with sendEvent, so the window has reacted by the time Drag returns.
  const auto send = [&Map](QEvent::Type type, orv::TPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
    const QPointF local(p.x, p.y);
    QMouseEvent e(type, local, Map.Widget()->mapToGlobal(local), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(Map.Widget(), &e);
  };
  send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
  // The move is sent only when the two points differ, so From equal to To makes a plain press and
  // release, a click.
  if (From.x != To.x || From.y != To.y) send(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

// Builds the test data, drives one browser window through the checks in order, and returns 0 only
// when no check failed; a missing temporary folder or failing test data ends it with 1 before any
// check runs.
int RunSelfTest(const QString& PngFile) {
  TChecks check;
  QTemporaryDir tmp;
  // The comma operator prints the message and then returns 1.
  if (!tmp.isValid()) return std::fprintf(stderr, "db_browser self-test: no temporary folder\n"), 1;
  const QString base = tmp.filePath("sample");
  try {
    CreateSampleDatabase(base.toStdString());
    orv::TGeoDB empty(nullptr);
    // SetDBName on a new name creates the database's files, so this leaves a valid database with
    // no items for the empty-database check below.
    empty.SetDBName(tmp.filePath("empty").toStdString());  // a database without items
    orv::TGeoMap generator(nullptr);                       // a calibrated map of the Alps for File > Open map
    // Writes alps.xml, a calibration over latitudes 45.5 to 49.5 and longitudes 9 to 18 with a
    // 1000 x 600 image, which the OpenMap checks later rely on through MapImgWidth 1000.
    generator.CreateAndLoadEmptyMap(tmp.filePath("alps.xml").toStdString(), 45.5, 9, 49.5, 18, 1, 1, 1000,
                                    600);
  } catch (const std::exception& e) {
    return std::fprintf(stderr, "db_browser self-test: cannot create the test data: %s\n", e.what()), 1;
  }

  TBrowserWindow window;
  // Quiet mode reports errors on stderr and in the status bar, so the error checks below run
  // without modal message boxes.
  window.SetQuiet(true);
  window.resize(1200, 800);
  window.show();
  orv::TGeoMap& map = window.Map();

  // Checks that the failed open sets LastError and leaves no nothing.orvgds behind.
  check(!window.OpenDatabase(tmp.filePath("nothing")) && !window.LastError().isEmpty() &&
            !QFile::exists(tmp.filePath("nothing.orvgds")),
        "a name without a database is an error and creates nothing");
  // The name here carries the .orvgds extension, while the last open at the end passes the bare
  // base name, so both spellings get opened.
  check(window.OpenDatabase(base + ".orvgds"), "opens the sample: " + window.LastError().toStdString());
  check(window.Items().size() == SampleItemCount && window.ItemList()->topLevelItemCount() == SampleItemCount,
        "lists every item");
  check(map.NumLandMarks() == SampleTownCount, "every town is a landmark");
  const int polten = RowOf(window, "St. P\xC3\xB6lten");
  check(polten >= 0 &&
            window.ItemList()->topLevelItem(polten)->text(0) == QString::fromUtf8("St. P\xC3\xB6lten"),
        "a name with an umlaut survives the database");
  const int danube = RowOf(window, "Danube");
  check(danube >= 0 && window.ItemList()->topLevelItem(danube)->text(1) == "River" &&
            window.Items()[static_cast<std::size_t>(danube)].Outline.size() == 12,
        "the Danube is a river of 12 points");
  for (const TBrowserItem& it : window.Items()) {
    if (it.Kind != orv::gitTown) continue;
    // A town's Landmark number picks its landmark; the town's point is stored as its bounding box,
    // so LatLow and LongLow give its position.
    const orv::TLandMark lm = map.GetLandMarkData(it.Landmark);
    check(std::abs(lm.Latitude - it.LatLow) < 1e-9 && std::abs(lm.Longitude - it.LongLow) < 1e-9 &&
              lm.Caption.Text.Str() == it.Name,
          "the landmark of " + it.Name + " is at the town");
  }
  // Counts pixels in the exact water colour; more than 100 means the river and the lake were both
  // drawn.
  check(CountColour(map, TBrowserWindow::WaterColor) > 100, "the river and the lake are drawn");

  // Selection from the list, as the user clicks a row.
  const int salzburg = RowOf(window, "Salzburg");
  // Setting the current item from code goes through the same list signal as a user's click on the
  // row.
  window.ItemList()->setCurrentItem(window.ItemList()->topLevelItem(salzburg));
  const TBrowserItem& sb = window.Items()[static_cast<std::size_t>(salzburg)];
  check(window.SelectedItem() == salzburg && map.HighLightLandMark() == sb.Landmark,
        "a row highlights its town");
  const orv::TPoint at = ControlPosition(map, sb.LatLow, sb.LongLow);
  // The town counts as centred when it lies within 2 pixels of the control's middle on both axes.
  check(map.Magnification() >= 1 && std::abs(at.x - map.Width() / 2) <= 2 &&
            std::abs(at.y - map.Height() / 2) <= 2,
        "the selected town is centred (at " + std::to_string(at.x) + "," + std::to_string(at.y) + " of " +
            std::to_string(map.Width()) + " x " + std::to_string(map.Height()) + ")");
  check(std::abs(double(map.MapImgHeight()) / map.MapImgWidth() - double(map.Height()) / map.Width()) < 0.01,
        "the generated map has the shape of the view");
  // After the highlight, more than 10 pixels should show the highlight fill colour.
  check(CountColour(map, TBrowserWindow::HighlightColor) > 10, "the highlight is drawn");
  window.ItemList()->setCurrentItem(window.ItemList()->topLevelItem(danube));
  // Selecting the river clears the landmark highlight (0) and draws its outline in the selection
  // colour, over more than 200 pixels.
  check(map.HighLightLandMark() == 0 && CountColour(map, TBrowserWindow::SelectionColor) > 200,
        "a river is selected as a wide line in its own colour");

  // Selection by clicking a town on the map; a drag pans instead, a click on nothing selects nothing.
  map.ZoomFitPage();
  const int innsbruck = RowOf(window, "Innsbruck");
  const TBrowserItem& ib = window.Items()[static_cast<std::size_t>(innsbruck)];
  const orv::TPoint town = ControlPosition(map, ib.LatLow, ib.LongLow);
  // A click two pixels right of the town and one below it, with the press and release at the same
  // point.
  Drag(map, orv::TPoint{town.x + 2, town.y + 1}, orv::TPoint{town.x + 2, town.y + 1});
  check(window.SelectedItem() == innsbruck, "a click on Innsbruck selects it");
  const int graz = RowOf(window, "Graz");
  // Selecting Innsbruck centred the view on it, so the view is fitted again before Graz's position
  // is taken, keeping Graz inside the control.
  map.ZoomFitPage();
  const orv::TPoint gz = ControlPosition(map, window.Items()[static_cast<std::size_t>(graz)].LatLow,
                                         window.Items()[static_cast<std::size_t>(graz)].LongLow);
  // A press on Graz and a release 40 pixels to the right pans the map, so the selection must stay
  // on Innsbruck.
  Drag(map, gz, orv::TPoint{gz.x + 40, gz.y});
  check(window.SelectedItem() == innsbruck, "a drag from Graz pans and selects nothing");
  // A click near the control's top left corner, where there is no town.
  Drag(map, orv::TPoint{5, 5}, orv::TPoint{5, 5});
  check(window.SelectedItem() == innsbruck, "a click far from the towns keeps the selection");

  // Another map under the same items; a database without items; errors keep the window.
  check(window.OpenMap(tmp.filePath("alps.xml")) && map.MapImgWidth() == 1000 &&
            map.NumLandMarks() == SampleTownCount,
        "the items over a calibrated map");
  // A missing calibration file fails and the map from alps.xml, 1000 pixels wide, stays loaded.
  check(!window.OpenMap(tmp.filePath("missing.xml")) && map.MapImgWidth() == 1000,
        "a missing map is an error");
  // An empty database still yields a map image (width above 0) but no items and no landmarks.
  check(window.OpenDatabase(tmp.filePath("empty")) && window.Items().empty() && map.NumLandMarks() == 0 &&
            map.MapImgWidth() > 0,
        "an empty database shows a world map");

  // The picture: the sample with Linz selected, on the Danube.
  window.OpenDatabase(base);
  // Linz lies on the Danube, so the saved picture shows a selected town beside a drawn river.
  window.SelectItem(RowOf(window, "Linz"));
  // Lets pending paint events run so that grab shows the selection.
  QCoreApplication::processEvents();
  // The grab covers the whole window, list and status bar included, not only the map.
  check(window.grab().save(PngFile, "PNG"), "writes " + PngFile.toStdString());

  std::printf("db_browser self-test: %d of %d checks passed, picture in %s\n", check.Count() - check.Failed(),
              check.Count(), PngFile.toLocal8Bit().constData());
  // The exit status sums up the run: 0 only when every check passed.
  return check.Failed() == 0 ? 0 : 1;
}

}  // namespace browser
