// Tests of the map and atlas widgets linked directly: properties reach the controls (read back
// from the controls' own API), errors are reported instead of thrown, files load at run time and
// are only recorded in design mode, and the widgets own their controls.
#include "designerfiles.h"
#include "pictures.h"
#include "qtapp.h"
#include "tempdir.h"

#include <designer/widgets.h>
#include <platform/gui/color.h>

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace orv {
namespace {

using test::EnsureApp;

// Colour of the pixel (x, y) of the widget as shown on screen.
TColor PixelOf(QWidget& w, int x, int y) { return PixelToColor(w.grab().toImage().pixel(x, y)); }

// A numeric (or colour, flag, enumeration) property and what the control reports after it was set.
struct PropertyCase {
  const char* Name;
  QVariant Value;
  std::function<double(const TGeoMap&)> Read;  // from the control's own API
  double Expected;
};

const std::vector<PropertyCase>& DisplayCases() {
  static const std::vector<PropertyCase> cases = {
      {"backgroundColor", QColor(10, 20, 30), [](const TGeoMap& m) { return double(m.ColorBackGnd()); },
       double(RGBColor(10, 20, 30))},
      {"graticuleColor", QColor(255, 0, 0), [](const TGeoMap& m) { return double(m.ColorGraticule()); },
       double(clRed)},
      {"calibPointColor", QColor(0, 0, 255), [](const TGeoMap& m) { return double(m.ColorCalibPoints()); },
       double(clBlue)},
      {"emptyMessageColor", QColor(1, 2, 3), [](const TGeoMap& m) { return double(m.ColorFrame()); },
       double(RGBColor(1, 2, 3))},
      {"mouseTraceColor", QColor(200, 100, 50, 7),
       [](const TGeoMap& m) { return double(m.MouseTraceColor()); },
       double(RGBColor(200, 100, 50))},  // alpha dropped
      {"frameStyle", int(TGeoMapWidgetBase::fstRaised),
       [](const TGeoMap& m) { return double(m.FrameStyle()); }, double(fstRaised)},
      {"showGraticule", int(TGeoMapWidgetBase::sgPointsAndLines),
       [](const TGeoMap& m) { return double(m.ShowGraticule()); }, double(sgPointsAndLines)},
      {"showGraticule", QStringLiteral("sgUTMGrid"),
       [](const TGeoMap& m) { return double(m.ShowGraticule()); },
       double(sgUTMGrid)},  // by the enumerator's name, as forms give it
      {"graticuleSpacing", 2.5, [](const TGeoMap& m) { return m.GratLineDist(); }, 2.5},
      {"graticuleSpacing", 75.0, [](const TGeoMap& m) { return m.GratLineDist(); }, 60},  // clamped
      {"utmGridSpacing", 20000000, [](const TGeoMap& m) { return double(m.UTMGridDist()); }, 10000000},
      {"antiAlias", true, [](const TGeoMap& m) { return double(m.AntiAlias()); }, 1},
      {"magnification", 1.5, [](const TGeoMap& m) { return m.Magnification(); }, 1.5},
      {"mouseAction", int(TGeoMapWidgetBase::maZoomBox),
       [](const TGeoMap& m) { return double(m.MouseAction()); }, double(maZoomBox)},
      {"mouseAction", int(TGeoMapWidgetBase::maLiveGeoref),
       [](const TGeoMap& m) { return double(m.MouseAction()); }, double(maLiveGeoref)},
      {"allowPan", true, [](const TGeoMap& m) { return double(m.MouseAction()); }, double(maPan)},
      {"confinePanToMapImage", true, [](const TGeoMap& m) { return double(m.ConfinePanToMapImage()); }, 1},
      {"wheelZoom", false, [](const TGeoMap& m) { return double(m.WheelZoom()); }, 0},
      {"modeCursor", false, [](const TGeoMap& m) { return double(m.ModeCursor()); }, 0},
      {"mouseTraceInvert", true, [](const TGeoMap& m) { return double(m.MouseTraceInvert()); }, 1},
      {"landmarkDisplayThreshold", 5000,
       [](const TGeoMap& m) { return double(m.LMRandomDisplayThreshold()); }, 5000},
      {"landmarkDisplayThreshold", 1000,
       [](const TGeoMap& m) { return double(m.LMRandomDisplayThreshold()); },
       20000},  // the control takes only values above 1000
      {"stableThinning", false, [](const TGeoMap& m) { return double(m.StableThinning()); }, 0},
      {"captionsAvoidOverlap", true, [](const TGeoMap& m) { return double(m.CaptionsAvoidOverlap()); }, 1},
      {"showResiduals", true, [](const TGeoMap& m) { return double(m.ShowResiduals()); }, 1},
      {"residualScale", 4.0, [](const TGeoMap& m) { return m.ResidualScale(); }, 4},
  };
  return cases;
}

// Both widgets show a map; the display properties apply to it.
std::unique_ptr<TGeoMapWidgetBase> MakeWidget(bool atlas) {
  if (atlas) return std::make_unique<TGeoAtlasWidget>();
  return std::make_unique<TGeoMapWidget>();
}

class DisplayProperties : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { EnsureApp(); }
};

TEST_P(DisplayProperties, ReachTheMapControl) {
  for (const PropertyCase& c : DisplayCases()) {
    SCOPED_TRACE(c.Name + (" = " + c.Value.toString().toStdString()));
    auto w = MakeWidget(GetParam());
    QSignalSpy errors(w.get(), &TGeoMapWidgetBase::errorOccurred);
    EXPECT_TRUE(w->setProperty(c.Name, c.Value));
    EXPECT_EQ(c.Read(*w->geoMap()), c.Expected);
    EXPECT_EQ(errors.count(), 0);
  }
}

TEST_P(DisplayProperties, ReadTheMapControl) {
  auto w = MakeWidget(GetParam());
  TGeoMap& m = *w->geoMap();
  m.SetColorBackGnd(RGBColor(9, 8, 7));
  m.SetShowGraticule(sgLines);
  m.SetMagnification(0.75);
  m.SetEmptyMsg("Keine Karte – leer");
  EXPECT_EQ(w->property("backgroundColor").value<QColor>(), QColor(9, 8, 7));
  EXPECT_EQ(w->property("showGraticule").toInt(), int(sgLines));
  EXPECT_EQ(w->property("magnification").toDouble(), 0.75);
  EXPECT_EQ(w->property("emptyMessage").toString(), QStringLiteral("Keine Karte – leer"));

  ASSERT_TRUE(w->setProperty("emptyMessage", QStringLiteral("Ø – ß")));
  EXPECT_EQ(m.EmptyMsg(), "Ø – ß");  // UTF-8 in the control
}

// A setter whose value the control refuses reports the error and leaves the control as it was.
TEST_P(DisplayProperties, RefusedValuesAreReportedNotThrown) {
  struct ErrorCase {
    const char* Name;
    QVariant Value;
    const char* Message;  // part of the reported message
  };
  const ErrorCase cases[] = {
      {"magnification", 3.0, "Magnification factor too high"},
      {"magnification", std::numeric_limits<double>::quiet_NaN(), "Magnification factor too low"},
      {"backgroundColor", QColor(), "backgroundColor: invalid colour"},
      {"showGraticule", 17, "showGraticule: 17 is no graticule mode"},
      {"frameStyle", -1, "frameStyle: -1 is no frame style"},
      {"mouseAction", 4, "mouseAction: 4 is no mouse action"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto w = MakeWidget(GetParam());
    const TGeoMap& m = *w->geoMap();
    const double mag = m.Magnification();
    const TColor bg = m.ColorBackGnd();
    const TShowGrat grat = m.ShowGraticule();
    const TFrameStyle frame = m.FrameStyle();
    const TMouseActMode action = m.MouseAction();
    QSignalSpy errors(w.get(), &TGeoMapWidgetBase::errorOccurred);
    w->setProperty(c.Name, c.Value);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().contains(QLatin1String(c.Message)))
        << errors.at(0).at(0).toString().toStdString();
    EXPECT_EQ(w->lastError(), errors.at(0).at(0).toString());
    EXPECT_EQ(m.Magnification(), mag);
    EXPECT_EQ(m.ColorBackGnd(), bg);
    EXPECT_EQ(m.ShowGraticule(), grat);
    EXPECT_EQ(m.FrameStyle(), frame);
    EXPECT_EQ(m.MouseAction(), action);
  }
}

TEST_P(DisplayProperties, BackgroundIsDrawnInTheWidget) {
  auto w = MakeWidget(GetParam());
  w->resize(300, 260);
  w->show();
  w->setProperty("backgroundColor", QColor(0, 128, 255));
  w->setProperty("emptyMessage", QString());
  // Below the atlas's panel, inside the frame.
  EXPECT_EQ(PixelOf(*w, 150, 200), RGBColor(0, 128, 255));
  // The map fills the widget (below the atlas's 33-pixel panel).
  EXPECT_EQ(w->geoMap()->Width(), 300);
  EXPECT_EQ(w->geoMap()->Height(), GetParam() ? 260 - 33 : 260);
}

INSTANTIATE_TEST_SUITE_P(MapAndAtlas, DisplayProperties, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Atlas" : "Map";
                         });

// ---- Ownership -------------------------------------------------------------------------------------

TEST(WidgetOwnership, DestroyingTheWidgetDestroysTheControl) {
  EnsureApp();
  for (bool atlas : {false, true}) {
    SCOPED_TRACE(atlas ? "atlas" : "map");
    auto parent = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(parent.get());
    TGeoMapWidgetBase* w = MakeWidget(atlas).release();
    layout->addWidget(w);
    parent->resize(400, 300);
    parent->show();
    QPointer<QWidget> mapSurface = w->geoMap()->Widget();
    ASSERT_FALSE(mapSurface.isNull());
    EXPECT_TRUE(w->isAncestorOf(mapSurface));
    parent.reset();  // Qt deletes the widget as a child; the control and its widgets go with it
    EXPECT_TRUE(mapSurface.isNull());
  }
}

TEST(WidgetOwnership, ObjectNameIsTheControlName) {
  EnsureApp();
  TGeoMapWidget w;
  w.setObjectName(QStringLiteral("geoMap1"));
  EXPECT_EQ(w.geoMap()->Name(), "geoMap1");
  TGeoAtlasWidget a;
  a.setObjectName(QStringLiteral("atlas1"));
  EXPECT_EQ(a.atlas()->Name(), "atlas1");
  EXPECT_EQ(a.geoMap(), a.atlas()->CurrentMap());
}

// ---- Files of the map widget -----------------------------------------------------------------------

class MapWidgetFiles : public test::TempDirTest {
 protected:
  void SetUp() override {
    EnsureApp();
    test::WriteMapImage(PathOf("alps.bmp"), 60, 40, QColor(0, 160, 0));
    test::WriteCalibration(PathOf("alps.xml"), "alps.bmp", "Alps", 47, 6, 45, 9, 60, 40, 4000);
    test::WriteCalibration(PathOf("gone.xml"), "gone.bmp", "Gone", 47, 6, 45, 9, 60, 40, 4000);
  }
  QString Q(const std::string& name) const { return QString::fromStdString(PathOf(name)); }
  const bool AppReady = (EnsureApp(), true);  // before the widget
  TGeoMapWidget W;
  QSignalSpy Errors{&W, &TGeoMapWidgetBase::errorOccurred};
};

TEST_F(MapWidgetFiles, CalibrationFileLoadsTheMapAndItsImage) {
  const QString cal = QString::fromStdString(PathOf("alps.xml"));
  ASSERT_TRUE(W.setProperty("calibrationFile", cal));
  EXPECT_EQ(Errors.count(), 0) << W.lastError().toStdString();
  EXPECT_EQ(W.geoMap()->CalibDataFile(), cal.toStdString());
  EXPECT_EQ(W.geoMap()->MapImgFile(), PathOf("alps.bmp"));
  EXPECT_EQ(W.geoMap()->MapImgWidth(), 60);
  EXPECT_EQ(W.geoMap()->CalibModel(), cmEquiRect);
  EXPECT_EQ(W.property("calibrationFile").toString(), cal);
  EXPECT_EQ(W.property("mapImageFile").toString(), QString::fromStdString(PathOf("alps.bmp")));
  W.resize(200, 150);
  W.show();
  W.grab().save(QString::fromStdString(::test::PicturePath("designer_map_widget.png")));
  EXPECT_EQ(PixelOf(W, 20, 20), RGBColor(0, 160, 0));  // the map image
}

TEST_F(MapWidgetFiles, MapImageFileLoadsTheImage) {
  ASSERT_TRUE(W.setProperty("mapImageFile", QString::fromStdString(PathOf("alps.bmp"))));
  EXPECT_EQ(Errors.count(), 0);
  EXPECT_EQ(W.geoMap()->MapImgFile(), PathOf("alps.bmp"));
  EXPECT_EQ(W.geoMap()->MapImgHeight(), 40);
}

TEST_F(MapWidgetFiles, CalibrationErrorsAreReportedAndChangeNothing) {
  W.setObjectName(QStringLiteral("geoMap7"));
  W.setProperty("calibrationFile", Q("alps.xml"));
  ASSERT_EQ(Errors.count(), 0);
  struct Case {
    const char* File;
    std::int64_t PixelLimit;
    const char* Message;  // start of the reported message
  };
  const Case cases[] = {
      {"gone.xml", TGeoMap::DefaultMaxMapImagePixels, ""},  // its image is missing
      {"alps.xml", 100, "Component \"geoMap7\": Cannot use map image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    W.geoMap()->SetMaxMapImagePixels(c.PixelLimit);
    const int before = Errors.count();
    W.setProperty("calibrationFile", Q(c.File));
    ASSERT_EQ(Errors.count(), before + 1);
    EXPECT_TRUE(W.lastError().startsWith(QLatin1String(c.Message))) << W.lastError().toStdString();
    EXPECT_EQ(W.geoMap()->CalibDataFile(), PathOf("alps.xml"));
    EXPECT_EQ(W.geoMap()->MapImgFile(), PathOf("alps.bmp"));
    EXPECT_EQ(W.geoMap()->MapImgWidth(), 60);
  }
  EXPECT_TRUE(Errors.at(0).at(0).toString().contains(QStringLiteral("gone.bmp")));
}

TEST_F(MapWidgetFiles, LandmarkFileReplacesTheLandmarks) {
  {
    TGeoMap source(nullptr);
    source.AddLandMark(46.0, 7.0, 0);
    source.AddLandMark(46.5, 8.0, 0);
    source.SaveLandmarks(PathOf("peaks.xml"), "peaks");
  }
  W.geoMap()->AddLandMark(1, 1, 0);
  const QString peaks = QString::fromStdString(PathOf("peaks.xml"));
  ASSERT_TRUE(W.setProperty("landmarkFile", peaks));
  EXPECT_EQ(Errors.count(), 0) << W.lastError().toStdString();
  EXPECT_EQ(W.geoMap()->NumLandMarks(), 2);
  EXPECT_EQ(W.geoMap()->LandMarkData(2).Latitude, 46.5);
  EXPECT_EQ(W.property("landmarkFile").toString(), peaks);

  // A file that cannot be read: reported, landmarks and name as they were.
  W.setProperty("landmarkFile", QString::fromStdString(PathOf("missing.xml")));
  ASSERT_EQ(Errors.count(), 1);
  EXPECT_TRUE(W.lastError().contains(QStringLiteral("missing.xml")));
  EXPECT_EQ(W.geoMap()->NumLandMarks(), 2);
  EXPECT_EQ(W.property("landmarkFile").toString(), peaks);

  // No file: no landmarks.
  W.setProperty("landmarkFile", QString());
  EXPECT_EQ(W.geoMap()->NumLandMarks(), 0);
  EXPECT_EQ(W.property("landmarkFile").toString(), QString());
}

// In design mode (Qt Designer and its preview) the files are loaded and the map shown; the
// properties read back the names as given; what cannot be loaded shows its error after the empty
// message and is reported.
TEST_F(MapWidgetFiles, DesignModeShowsTheMapAndTheErrors) {
  W.setDesignMode(true);
  EXPECT_TRUE(W.geoMap()->Designing());  // the placeholder, no map yet
  W.setProperty("emptyMessage", QStringLiteral("No map"));
  W.resize(200, 150);
  W.show();
  const QString cal = Q("alps.xml");
  W.setProperty("calibrationFile", cal);
  EXPECT_EQ(Errors.count(), 0) << W.lastError().toStdString();
  EXPECT_EQ(W.property("calibrationFile").toString(), cal);
  EXPECT_EQ(W.geoMap()->MapImgFile(), PathOf("alps.bmp"));
  EXPECT_FALSE(W.geoMap()->Designing());
  W.grab().save(QString::fromStdString(::test::PicturePath("designer_widget_design_map.png")));
  EXPECT_EQ(PixelOf(W, 20, 20), RGBColor(0, 160, 0));  // the map image, at design time

  // A name that does not exist (relative, as forms often hold): recorded, reported, shown.
  const QString relative = QStringLiteral("maps/not-here.xml");
  W.setProperty("calibrationFile", relative);
  ASSERT_EQ(Errors.count(), 1);
  EXPECT_TRUE(W.lastError().contains(relative)) << W.lastError().toStdString();
  EXPECT_EQ(W.property("calibrationFile").toString(), relative);
  EXPECT_EQ(W.shownError(), W.lastError());
  EXPECT_EQ(W.geoMap()->EmptyMsg(), ("No map - " + W.lastError()).toStdString());
  EXPECT_EQ(W.property("emptyMessage").toString(), QStringLiteral("No map"));  // the form keeps its text
  EXPECT_TRUE(W.geoMap()->Designing());
  W.setProperty("backgroundColor", QColor(250, 240, 0));
  W.grab().save(QString::fromStdString(::test::PicturePath("designer_widget_design_error.png")));
  EXPECT_EQ(PixelOf(W, 100, 100), RGBColor(250, 240, 0));  // the placeholder with the message

  // An image beyond the pixel limit: the reader's error, shown the same way.
  W.setProperty("maxMapImagePixels", 100);
  EXPECT_EQ(W.property("maxMapImagePixels").toLongLong(), 100);
  W.setProperty("mapImageFile", Q("alps.bmp"));
  ASSERT_EQ(Errors.count(), 2);
  EXPECT_TRUE(W.lastError().contains(QStringLiteral("Cannot use map image"))) << W.lastError().toStdString();
  EXPECT_EQ(W.property("mapImageFile").toString(), Q("alps.bmp"));
  EXPECT_NE(W.geoMap()->EmptyMsg().find("Cannot use map image"), std::string::npos);

  // Loading again clears the error and shows the map.
  W.setProperty("maxMapImagePixels", 10000);
  W.setProperty("mapImageFile", Q("alps.bmp"));
  EXPECT_EQ(Errors.count(), 2);
  EXPECT_EQ(W.shownError(), QString());
  EXPECT_EQ(W.geoMap()->EmptyMsg(), "No map");
  EXPECT_FALSE(W.geoMap()->Designing());
  EXPECT_EQ(PixelOf(W, 20, 20), RGBColor(0, 160, 0));

  // The landmark file is only recorded at design time.
  W.setProperty("landmarkFile", relative);
  EXPECT_EQ(W.property("landmarkFile").toString(), relative);
  EXPECT_EQ(Errors.count(), 2);
}

TEST_F(MapWidgetFiles, PixelLimitIsAProperty) {
  EXPECT_EQ(W.property("maxMapImagePixels").toLongLong(), TGeoMap::DefaultMaxMapImagePixels);
  ASSERT_TRUE(W.setProperty("maxMapImagePixels", 1000));
  EXPECT_EQ(W.geoMap()->MaxMapImagePixels(), 1000);
  // Refused values: reported, the limit as it was.
  for (const qlonglong bad : {qlonglong{0}, qlonglong{-5}}) {
    const int before = Errors.count();
    W.setProperty("maxMapImagePixels", bad);
    EXPECT_EQ(Errors.count(), before + 1) << bad;
    EXPECT_EQ(W.geoMap()->MaxMapImagePixels(), 1000);
  }
  // At run time too a refused image shows its error after the empty message.
  W.setProperty("maxMapImagePixels", 100);
  W.setProperty("calibrationFile", Q("alps.xml"));
  EXPECT_TRUE(W.lastError().contains(QStringLiteral("Cannot use map image")));
  EXPECT_NE(W.geoMap()->EmptyMsg().find("Cannot use map image"), std::string::npos);
  W.setProperty("maxMapImagePixels", 2400);  // 60 × 40
  W.setProperty("calibrationFile", Q("alps.xml"));
  EXPECT_EQ(W.geoMap()->MapImgWidth(), 60);
  EXPECT_EQ(W.shownError(), QString());
}

// ---- The atlas widget ------------------------------------------------------------------------------

class AtlasWidgetMaps : public test::TempDirTest {
 protected:
  void SetUp() override {
    EnsureApp();
    test::WriteMapImage(PathOf("europe.bmp"), 80, 60, QColor(200, 200, 0));
    test::WriteCalibration(PathOf("europe.xml"), "europe.bmp", "Europe", 60, -10, 35, 30, 80, 60, 50000);
    test::WriteMapImage(PathOf("alps.bmp"), 80, 60, QColor(0, 160, 0));
    test::WriteCalibration(PathOf("alps.xml"), "alps.bmp", "Alps", 48, 5, 44, 12, 80, 60, 5000);
  }
  QString Q(const std::string& name) const { return QString::fromStdString(PathOf(name)); }
  const bool AppReady = (EnsureApp(), true);  // before the widget
  TGeoAtlasWidget W;
  QSignalSpy Errors{&W, &TGeoMapWidgetBase::errorOccurred};
};

TEST_F(AtlasWidgetMaps, MapsAndCurrentMapReachTheAtlas) {
  const QStringList maps{Q("europe.xml"), Q("alps.xml")};
  ASSERT_TRUE(W.setProperty("maps", maps));
  ASSERT_TRUE(W.setProperty("currentMap", 2));
  EXPECT_EQ(Errors.count(), 0) << W.lastError().toStdString();
  TGeoAtlas& a = *W.atlas();
  ASSERT_EQ(a.NumRegMaps(), 2);
  EXPECT_EQ(a.GetMapDef(1).Caption, "Europe");
  EXPECT_EQ(a.GetMapDef(2).MapFName, PathOf("alps.xml"));
  EXPECT_EQ(a.CurrentMapIndex(), 2);
  EXPECT_EQ(a.CurrentMap()->MapImgFile(), PathOf("alps.bmp"));
  EXPECT_EQ(W.property("maps").toStringList(), maps);
  EXPECT_EQ(W.property("currentMap").toInt(), 2);
  W.resize(320, 240);
  W.show();
  W.grab().save(QString::fromStdString(::test::PicturePath("designer_atlas_widget.png")));
  EXPECT_EQ(PixelOf(W, 20, 60), RGBColor(0, 160, 0));  // the Alps below the panel

  // A new list: the map left out goes, the one kept stays where it is, the new one follows.
  test::WriteMapImage(PathOf("lake.bmp"), 40, 30, QColor(0, 0, 200));
  test::WriteCalibration(PathOf("lake.xml"), "lake.bmp", "Lake", 46.6, 6.1, 46.2, 6.9, 40, 30, 500);
  W.setProperty("maps", QStringList{Q("lake.xml"), Q("alps.xml")});
  EXPECT_EQ(Errors.count(), 0) << W.lastError().toStdString();
  EXPECT_EQ(W.property("maps").toStringList(), (QStringList{Q("alps.xml"), Q("lake.xml")}));
  EXPECT_EQ(a.GetMapDef(1).Caption, "Alps");
}

TEST_F(AtlasWidgetMaps, UnreadableMapsAndBadPositionsAreReported) {
  W.setProperty("maps", QStringList{Q("europe.xml"), Q("missing.xml"), Q("alps.xml")});
  ASSERT_EQ(Errors.count(), 1);
  EXPECT_TRUE(W.lastError().contains(QStringLiteral("missing.xml"))) << W.lastError().toStdString();
  EXPECT_EQ(W.atlas()->NumRegMaps(), 2);  // the others are registered

  W.setProperty("currentMap", 1);
  ASSERT_EQ(Errors.count(), 1);
  W.setProperty("currentMap", 3);
  ASSERT_EQ(Errors.count(), 2);
  EXPECT_TRUE(W.lastError().contains(QStringLiteral("currentMap: 3")));
  EXPECT_EQ(W.atlas()->CurrentMapIndex(), 1);

  // A registered map whose image has gone: the load fails, the map on display stays.
  ASSERT_TRUE(std::filesystem::remove(PathOf("alps.bmp")));
  W.setProperty("currentMap", 2);
  ASSERT_EQ(Errors.count(), 3);
  EXPECT_EQ(W.atlas()->CurrentMapIndex(), 1);
  EXPECT_EQ(W.atlas()->CurrentMap()->MapImgFile(), PathOf("europe.bmp"));
}

TEST_F(AtlasWidgetMaps, AtlasSettingsReachTheAtlas) {
  W.setProperty("commandPanelVisible", false);
  W.setProperty("mapOutlineColor", QColor(255, 0, 0));
  W.setProperty("mapOutlineVisible", false);
  W.setProperty("minResolutionDifference", 25.0);
  EXPECT_EQ(Errors.count(), 0);
  const TGeoAtlas& a = *W.atlas();
  EXPECT_FALSE(a.CmdPanelVisible());
  EXPECT_EQ(a.MapOutlineColor(), clRed);
  EXPECT_FALSE(a.MapOutlineVisible());
  EXPECT_EQ(a.MinResDiff(), 25.0);
  EXPECT_EQ(W.property("mapOutlineColor").value<QColor>(), QColor(255, 0, 0));
}

TEST_F(AtlasWidgetMaps, DesignModeRecordsMapsWithoutReading) {
  W.setDesignMode(true);
  EXPECT_TRUE(W.atlas()->Designing());
  EXPECT_TRUE(W.geoMap()->Designing());
  const QStringList maps{QStringLiteral("maps/europe.xml"), Q("alps.xml")};
  W.setProperty("maps", maps);
  W.setProperty("currentMap", 2);
  EXPECT_EQ(Errors.count(), 0);
  EXPECT_EQ(W.property("maps").toStringList(), maps);
  EXPECT_EQ(W.property("currentMap").toInt(), 2);
  EXPECT_EQ(W.atlas()->NumRegMaps(), 0);
}

}  // namespace
}  // namespace orv
