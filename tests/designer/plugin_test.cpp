// Tests of the Qt Designer plugin loaded as Qt Designer and QUiLoader load it: the collection, the
// descriptions and form snippets of both widgets, widgets created at run time and in design mode.
// The plugin carries its own copy of the widget classes, so what its widgets do is checked through
// their Qt properties and the pictures they show.
#include "designerfiles.h"
#include "pictures.h"
#include "qtapp.h"
#include "tempdir.h"

#include <platform/gui/color.h>

#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QPointer>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#ifdef ORV_TEST_WITH_QTDESIGNER
#include <QtDesigner/QDesignerFormEditorInterface>
#endif

#include <filesystem>
#include <memory>
#include <string>

namespace orv {
namespace {

using test::EnsureApp;

TColor PixelOf(QWidget& w, int x, int y) { return PixelToColor(w.grab().toImage().pixel(x, y)); }

// What the plugin says of each widget.
struct WidgetRow {
  const char* Name;
  const char* Include;
  const char* ObjectName;
  int Width, Height;
};
const WidgetRow Rows[] = {
    {"orv::TGeoMapWidget", "designer/geomapwidget.h", "geoMap", 500, 400},
    {"orv::TGeoAtlasWidget", "designer/geoatlaswidget.h", "geoAtlas", 480, 320},
};

// The widget plugins of the collection in the plugin file at path, loaded with loader.
QList<QDesignerCustomWidgetInterface*> WidgetsOf(QPluginLoader& loader) {
  if (!loader.load()) {
    ADD_FAILURE() << loader.errorString().toStdString();
    return {};
  }
  auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
  if (collection == nullptr) {
    ADD_FAILURE() << "the plugin's instance is no widget collection";
    return {};
  }
  return collection->customWidgets();
}

// The attributes of the first element named element in xml; fails on malformed XML.
QXmlStreamAttributes FirstElement(const QString& xml, const QString& element, QString& root) {
  QXmlStreamReader r(xml);
  QXmlStreamAttributes found;
  bool have = false;
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    if (root.isEmpty()) root = r.name().toString();
    if (!have && r.name() == element) {
      found = r.attributes();
      have = true;
    }
  }
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << xml.toStdString();
  EXPECT_TRUE(have) << "no <" << element.toStdString() << ">";
  return found;
}

class DesignerPlugin : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  QString Q(const std::string& name) const { return QString::fromStdString(PathOf(name)); }
};

TEST_F(DesignerPlugin, DescribesBothWidgets) {
  QPluginLoader loader(QStringLiteral(ORV_DESIGNER_PLUGIN_FILE));
  EXPECT_EQ(loader.metaData().value(QStringLiteral("IID")).toString(),
            QStringLiteral(QDesignerCustomWidgetCollectionInterface_iid));
  const auto widgets = WidgetsOf(loader);
  ASSERT_EQ(widgets.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const WidgetRow& row = Rows[i];
    QDesignerCustomWidgetInterface* p = widgets[i];
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(p->name(), QLatin1String(row.Name));
    EXPECT_EQ(p->group(), QStringLiteral("OrvGeo"));
    EXPECT_EQ(p->includeFile(), QLatin1String(row.Include));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORV_SOURCE_DIR) / row.Include));
    EXPECT_FALSE(p->toolTip().isEmpty());
    EXPECT_FALSE(p->whatsThis().isEmpty());
    EXPECT_FALSE(p->isContainer());
    EXPECT_FALSE(p->icon().isNull());
    EXPECT_EQ(p->icon().availableSizes().value(0), QSize(32, 32));
    p->icon().pixmap(32, 32).save(
        QString::fromStdString(::test::PicturePath("designer_icon_" + std::to_string(i) + ".png")));

    QString root;
    const QXmlStreamAttributes widget = FirstElement(p->domXml(), QStringLiteral("widget"), root);
    EXPECT_EQ(root, QStringLiteral("ui"));
    EXPECT_EQ(widget.value(QStringLiteral("class")).toString(), p->name());
    EXPECT_EQ(widget.value(QStringLiteral("name")).toString(), QLatin1String(row.ObjectName));
    QString ignored;
    const QXmlStreamAttributes spec =
        FirstElement(p->domXml(), QStringLiteral("stringpropertyspecification"), ignored);
    EXPECT_EQ(spec.value(QStringLiteral("name")).toString(), QStringLiteral("emptyMessage"));
    EXPECT_TRUE(p->domXml().contains(
        QStringLiteral("<width>%1</width><height>%2</height>").arg(row.Width).arg(row.Height)));
  }
}

// Widgets that QUiLoader (no form editor) creates work at run time: files are read at once.
TEST_F(DesignerPlugin, CreatesWorkingWidgets) {
  test::WriteMapImage(PathOf("alps.bmp"), 80, 60, QColor(0, 160, 0));
  test::WriteCalibration(PathOf("alps.xml"), "alps.bmp", "Alps", 48, 5, 44, 12, 80, 60, 5000);
  QPluginLoader loader(QStringLiteral(ORV_DESIGNER_PLUGIN_FILE));
  const auto widgets = WidgetsOf(loader);
  ASSERT_EQ(widgets.size(), 2);
  for (QDesignerCustomWidgetInterface* p : widgets) {
    SCOPED_TRACE(p->name().toStdString());
    auto parent = std::make_unique<QWidget>();
    QPointer<QWidget> w = p->createWidget(parent.get());
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->parentWidget(), parent.get());
    EXPECT_EQ(QLatin1String(w->metaObject()->className()), p->name());
    EXPECT_TRUE(w->inherits("orv::TGeoMapWidgetBase"));
    EXPECT_EQ(w->sizeHint(), p->name().contains(QStringLiteral("Atlas")) ? QSize(480, 320) : QSize(500, 400));
    w->resize(200, 160);
    parent->show();

    ASSERT_TRUE(w->setProperty("backgroundColor", QColor(0, 128, 255)));
    EXPECT_EQ(w->property("backgroundColor").value<QColor>(), QColor(0, 128, 255));
    EXPECT_EQ(PixelOf(*w, 100, 120), RGBColor(0, 128, 255));
    w->setProperty("magnification", 3.0);  // refused by the map: reported, not thrown
    EXPECT_EQ(w->property("magnification").toDouble(), 1.0);

    if (w->inherits("orv::TGeoAtlasWidget")) {
      w->setProperty("maps", QStringList{Q("alps.xml")});
      w->setProperty("currentMap", 1);
      EXPECT_EQ(w->property("currentMap").toInt(), 1);
    } else {
      w->setProperty("calibrationFile", Q("alps.xml"));
      EXPECT_EQ(w->property("mapImageFile").toString(), Q("alps.bmp"));
    }
    EXPECT_EQ(PixelOf(*w, 20, 50), RGBColor(0, 160, 0));  // the 80 × 60 map image is shown
    parent.reset();
    EXPECT_TRUE(w.isNull());
  }
}

// Qt Designer initialises the plugin with its form editor: from then on widgets are created in
// design mode (in the editor and in its preview). The atlas draws its placeholder and records its
// maps; the map widget loads its calibration file and shows the map, and reads back the names as
// the form gives them. A copy of the plugin file gives a plugin instance of this test's own (a
// loaded plugin's instance is shared per file).
TEST_F(DesignerPlugin, DesignerInitialisationGivesDesignModeWidgets) {
#ifndef ORV_TEST_WITH_QTDESIGNER
  GTEST_SKIP() << "Qt6 Designer (QDesignerFormEditorInterface, Debian qt6-tools-dev) was not found when the "
                  "tests were configured";
#else
  test::WriteMapImage(PathOf("alps.bmp"), 80, 60, QColor(0, 160, 0));
  test::WriteCalibration(PathOf("alps.xml"), "alps.bmp", "Alps", 48, 5, 44, 12, 80, 60, 5000);
  std::filesystem::copy_file(ORV_DESIGNER_PLUGIN_FILE, PathOf("liborvgeo_designer_copy.so"));
  QPluginLoader loader(Q("liborvgeo_designer_copy.so"));
  const auto widgets = WidgetsOf(loader);
  ASSERT_EQ(widgets.size(), 2);
  QDesignerFormEditorInterface core;
  for (QDesignerCustomWidgetInterface* p : widgets) {
    SCOPED_TRACE(p->name().toStdString());
    EXPECT_FALSE(p->isInitialized());
    p->initialize(&core);
    EXPECT_TRUE(p->isInitialized());
    std::unique_ptr<QWidget> w(p->createWidget(nullptr));
    ASSERT_TRUE(w);
    w->resize(200, 160);
    w->show();
    w->setProperty("backgroundColor", QColor(250, 240, 0));
    if (w->inherits("orv::TGeoAtlasWidget")) {
      w->setProperty("maps", QStringList{Q("alps.xml")});
      w->setProperty("currentMap", 1);
      EXPECT_EQ(w->property("maps").toStringList(), QStringList{Q("alps.xml")});
      EXPECT_EQ(w->property("currentMap").toInt(), 1);
    } else {
      w->setProperty("calibrationFile", Q("alps.xml"));
      EXPECT_EQ(w->property("calibrationFile").toString(), Q("alps.xml"));
      EXPECT_EQ(w->property("mapImageFile").toString(), QString());  // the form names no image
      EXPECT_EQ(PixelOf(*w, 20, 20), RGBColor(0, 160, 0));           // the map image is shown
    }
    EXPECT_EQ(PixelOf(*w, 100, 120), RGBColor(250, 240, 0));  // the background
    w->grab().save(QString::fromStdString(
        ::test::PicturePath(std::string("designer_design_mode_") +
                            (w->inherits("orv::TGeoAtlasWidget") ? "atlas" : "map") + ".png")));
  }
#endif
}

}  // namespace
}  // namespace orv
