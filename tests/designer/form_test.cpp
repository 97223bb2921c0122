// Tests of forms that use the widgets: a form compiled by uic (as host programs build theirs),
// and a form text loaded by QUiLoader through the plugin and through a host's own factory.
#include "designerfiles.h"
#include "qtapp.h"
#include "tempdir.h"
#include "ui_mapform.h"

#include <designer/widgets.h>
#include <platform/gui/color.h>

#include <gtest/gtest.h>

#include <QBuffer>
#ifdef ORV_TEST_WITH_UITOOLS
#include <QUiLoader>
#endif

#include <memory>

namespace orv {
namespace {

using test::EnsureApp;

TEST(UicForm, SetsTheControls) {
  // A QApplication must exist before any widget is built, so each test calls EnsureApp before its
  // first widget.
  EnsureApp();
  QWidget host;
  Ui::MapForm ui;
  ui.setupUi(&host);
  // The expected values are the ones the uic-compiled form sets; the control's name follows the
  // widget's object name, which setupUi sets to "geoMap".
  const TGeoMap& m = *ui.geoMap->geoMap();
  EXPECT_EQ(m.Name(), "geoMap");
  EXPECT_EQ(m.ColorBackGnd(), RGBColor(10, 20, 30));
  EXPECT_EQ(m.EmptyMsg(), "No map yet");
  EXPECT_EQ(m.ShowGraticule(), sgPointsAndLines);
  EXPECT_EQ(m.GratLineDist(), 0.5);
  EXPECT_EQ(m.UTMGridDist(), 5000);
  EXPECT_TRUE(m.AntiAlias());
  EXPECT_EQ(m.Magnification(), 1.25);
  EXPECT_EQ(m.MouseAction(), maZoomBox);
  const TGeoAtlas& a = *ui.geoAtlas->atlas();
  // The atlas keeps its frame style in the map it currently shows, so it is read through
  // CurrentMap().
  EXPECT_EQ(a.CurrentMap()->FrameStyle(), fstLowered);
  EXPECT_FALSE(a.CmdPanelVisible());
  EXPECT_EQ(a.MapOutlineColor(), clRed);
  EXPECT_EQ(a.MinResDiff(), 25.0);
}

// A form with both widgets and the files they show.
class LoadedForm : public test::TempDirTest {
 protected:
  // Both calibrations map an 80 × 60 image. Europe spans latitudes 60 to 35 and longitudes -10 to
  // 30, and the Alps span 48 to 44 and 5 to 12, so each image pixel covers 0.5° of Europe or 0.1°
  // of the Alps across.
  void SetUp() override {
    EnsureApp();
    test::WriteMapImage(PathOf("europe.bmp"), 80, 60, QColor(200, 200, 0));
    test::WriteCalibration(PathOf("europe.xml"), "europe.bmp", "Europe", 60, -10, 35, 30, 80, 60, 50000);
    test::WriteMapImage(PathOf("alps.bmp"), 80, 60, QColor(0, 160, 0));
    test::WriteCalibration(PathOf("alps.xml"), "alps.bmp", "Alps", 48, 5, 44, 12, 80, 60, 5000);
  }
  // The path goes into XML text, so characters such as & or < in a temporary folder name are
  // escaped to keep the form well-formed.
  QString Q(const std::string& name) const { return QString::fromStdString(PathOf(name)).toHtmlEscaped(); }

  // %1 is the Alps calibration and %2 Europe's. The map widget shows the Alps, and the atlas lists
  // Europe then the Alps, with currentMap 2 picking the Alps. The enumerations are given both
  // qualified and bare.
  QByteArray FormText() const {
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>HostForm</class>
 <widget class="QWidget" name="HostForm">
  <property name="geometry"><rect><x>0</x><y>0</y><width>700</width><height>300</height></rect></property>
  <widget class="orv::TGeoMapWidget" name="geoMap">
   <property name="geometry"><rect><x>0</x><y>0</y><width>320</width><height>240</height></rect></property>
   <property name="backgroundColor"><color><red>10</red><green>20</green><blue>30</blue></color></property>
   <property name="showGraticule"><enum>orv::TGeoMapWidgetBase::sgLines</enum></property>
   <property name="mouseAction"><enum>maPan</enum></property>
   <property name="magnification"><double>0.5</double></property>
   <property name="calibrationFile"><string notr="true">%1</string></property>
  </widget>
  <widget class="orv::TGeoAtlasWidget" name="geoAtlas">
   <property name="geometry"><rect><x>330</x><y>0</y><width>320</width><height>240</height></rect></property>
   <property name="frameStyle"><enum>orv::TGeoMapWidgetBase::fstNone</enum></property>
   <property name="maps"><stringlist notr="true"><string>%2</string><string>%1</string></stringlist></property>
   <property name="currentMap"><number>2</number></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>orv::TGeoMapWidget</class><extends>QWidget</extends><header>designer/geomapwidget.h</header></customwidget>
  <customwidget><class>orv::TGeoAtlasWidget</class><extends>QWidget</extends><header>designer/geoatlaswidget.h</header></customwidget>
 </customwidgets>
</ui>
)")
        .arg(Q("alps.xml"), Q("europe.xml"))
        .toUtf8();
  }

#ifdef ORV_TEST_WITH_UITOOLS
  // Loads FormText with loader; null (and a failure) when the form does not load.
  std::unique_ptr<QWidget> Load(QUiLoader& loader) const {
    // QBuffer only points at the bytes, so text must stay alive until load returns.
    QByteArray text = FormText();
    QBuffer buffer(&text);
    // The form is loaded without a parent, so the caller owns it and the unique_ptr deletes it
    // with its children.
    std::unique_ptr<QWidget> form(loader.load(&buffer));
    EXPECT_TRUE(form) << loader.errorString().toStdString();
    // A form can load and still leave an error behind, so both conditions are checked.
    EXPECT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
    return form;
  }
#endif
};

// Through the plugin, as a host that loads forms at run time does (the plugin's own copy of the
// widget classes: checked through properties and the picture).
TEST_F(LoadedForm, ThroughThePlugin) {
#ifndef ORV_TEST_WITH_UITOOLS
  GTEST_SKIP()
      << "Qt6 UiTools (QUiLoader, Debian qt6-tools-dev) was not found when the tests were configured";
#else
  QUiLoader loader;
  // Only the build's plugin folder is searched, so the widgets come from this plugin and not from
  // an installed one.
  loader.clearPluginPaths();
  loader.addPluginPath(QStringLiteral(ORV_DESIGNER_PLUGIN_DIR));
  const QStringList available = loader.availableWidgets();
  EXPECT_TRUE(available.contains(QStringLiteral("orv::TGeoMapWidget")));
  EXPECT_TRUE(available.contains(QStringLiteral("orv::TGeoAtlasWidget")));
  auto form = Load(loader);
  ASSERT_TRUE(form);
  // Shown so that grab paints the widgets at the sizes the form gives them.
  form->show();
  // The plugin's widgets are its own copies of the classes, so findChild with the test's types
  // would find nothing; they are looked up as QWidget and checked by class name and Qt properties.
  auto* map = form->findChild<QWidget*>(QStringLiteral("geoMap"));
  auto* atlas = form->findChild<QWidget*>(QStringLiteral("geoAtlas"));
  ASSERT_TRUE(map != nullptr && atlas != nullptr);
  EXPECT_STREQ(map->metaObject()->className(), "orv::TGeoMapWidget");
  EXPECT_STREQ(atlas->metaObject()->className(), "orv::TGeoAtlasWidget");
  EXPECT_EQ(map->property("backgroundColor").value<QColor>(), QColor(10, 20, 30));
  EXPECT_EQ(map->property("showGraticule").toInt(), int(sgLines));
  EXPECT_EQ(map->property("mouseAction").toInt(), int(maPan));
  EXPECT_EQ(map->property("magnification").toDouble(), 0.5);
  // The calibration names its image relative to its own folder; the property reports the full
  // path.
  EXPECT_EQ(map->property("mapImageFile").toString(), QString::fromStdString(PathOf("alps.bmp")));
  EXPECT_EQ(atlas->property("frameStyle").toInt(), int(fstNone));
  EXPECT_EQ(atlas->property("maps").toStringList().size(), 2);
  EXPECT_EQ(atlas->property("currentMap").toInt(), 2);
  // Both show the Alps (green); the map at half size leaves the dark background beyond 40 × 30.
  EXPECT_EQ(PixelToColor(map->grab().toImage().pixel(20, 20)), RGBColor(0, 160, 0));
  // At magnification 0.5 the 80 × 60 Alps image covers only 40 × 30 pixels, so (100, 100) shows
  // the form's background colour.
  EXPECT_EQ(PixelToColor(map->grab().toImage().pixel(100, 100)), RGBColor(10, 20, 30));
  // y = 60 lies below the atlas's 33-pixel command panel, inside the Alps image.
  EXPECT_EQ(PixelToColor(atlas->grab().toImage().pixel(20, 60)), RGBColor(0, 160, 0));
#endif
}

#ifdef ORV_TEST_WITH_UITOOLS
// A host that creates the widgets itself (linking OrvGeo::designer_widgets, no plugin): the
// properties of the form reach the controls.
class HostLoader : public QUiLoader {
 public:
  // Only the two map classes are built from the linked library; every other class name goes to
  // QUiLoader's own factory.
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* w = nullptr;
    if (className == QLatin1String("orv::TGeoMapWidget"))
      w = new TGeoMapWidget(parent);
    else if (className == QLatin1String("orv::TGeoAtlasWidget"))
      w = new TGeoAtlasWidget(parent);
    else
      return QUiLoader::createWidget(className, parent, name);
    // The name is needed both for findChild and because the control takes its name from the object
    // name.
    w->setObjectName(name);
    return w;
  }
};
#endif

TEST_F(LoadedForm, ThroughTheHostsFactory) {
#ifndef ORV_TEST_WITH_UITOOLS
  GTEST_SKIP()
      << "Qt6 UiTools (QUiLoader, Debian qt6-tools-dev) was not found when the tests were configured";
#else
  HostLoader loader;
  // No plugin paths remain, so only createWidget above can create the two classes.
  loader.clearPluginPaths();
  auto form = Load(loader);
  ASSERT_TRUE(form);
  // Here the classes are the test's own, so findChild works with the concrete types.
  auto* map = form->findChild<TGeoMapWidget*>(QStringLiteral("geoMap"));
  auto* atlas = form->findChild<TGeoAtlasWidget*>(QStringLiteral("geoAtlas"));
  ASSERT_TRUE(map != nullptr && atlas != nullptr);
  const TGeoMap& m = *map->geoMap();
  EXPECT_EQ(m.ColorBackGnd(), RGBColor(10, 20, 30));
  EXPECT_EQ(m.ShowGraticule(), sgLines);
  EXPECT_EQ(m.MouseAction(), maPan);
  EXPECT_EQ(m.Magnification(), 0.5);
  EXPECT_EQ(m.CalibDataFile(), PathOf("alps.xml"));
  EXPECT_EQ(m.MapImgFile(), PathOf("alps.bmp"));
  const TGeoAtlas& a = *atlas->atlas();
  EXPECT_EQ(a.CurrentMap()->FrameStyle(), fstNone);
  // ASSERT stops the test before GetMapDef would index a map that was never registered.
  ASSERT_EQ(a.NumRegMaps(), 2);
  EXPECT_EQ(a.GetMapDef(1).Caption, "Europe");
  // Map positions count from 1, so 2 is the Alps, the second entry of the list.
  EXPECT_EQ(a.CurrentMapIndex(), 2);
  EXPECT_EQ(a.CurrentMap()->MapImgFile(), PathOf("alps.bmp"));
#endif
}

}  // namespace
}  // namespace orv
