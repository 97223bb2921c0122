// The Qt Designer plugin: descriptions, icons, form snippets and creation of the map and atlas
// widgets.
#include "designer/plugin_p.h"

#include "designer/geoatlaswidget.h"
#include "designer/geomapwidget.h"

#include <QPainter>
#include <QPixmap>

#include <exception>

namespace orv {

namespace {

// File names are single lines and not translated; the empty message is a translatable line.
constexpr const char* MapPropertySpecs = R"(
    <stringpropertyspecification name="emptyMessage" type="singleline"/>
    <stringpropertyspecification name="mapImageFile" notr="true" type="singleline"/>
    <stringpropertyspecification name="calibrationFile" notr="true" type="singleline"/>
    <stringpropertyspecification name="landmarkFile" notr="true" type="singleline"/>)";

// The atlas declares only the empty-message property, so the file-name editors of the map are not
// offered for it.
constexpr const char* AtlasPropertySpecs = R"(
    <stringpropertyspecification name="emptyMessage" type="singleline"/>)";

// Map first, then atlas: the collection builds its plugins in this order, and customWidgets()
// returns them in the same order. The lambdas capture nothing, so they convert to the plain Create
// function pointer.
const TWidgetDescription Descriptions[] = {
    {"orv::TGeoMapWidget", "geoMap", "OrvGeo map view",
     "Shows a calibrated raster map with graticule, UTM grid and landmarks; zoom and pan with the "
     "mouse (orv::TGeoMap).",
     "designer/geomapwidget.h", 500, 400, MapPropertySpecs,
     [](QWidget* parent) -> QWidget* { return new TGeoMapWidget(parent); }, false},
    {"orv::TGeoAtlasWidget", "geoAtlas", "OrvGeo atlas",
     "A map view with a command panel and a list of registered maps; zooming switches to the "
     "map whose resolution fits (orv::TGeoAtlas).",
     "designer/geoatlaswidget.h", 480, 320, AtlasPropertySpecs,
     [](QWidget* parent) -> QWidget* { return new TGeoAtlasWidget(parent); }, true},
};

// A 32 × 32 picture of a map sheet with a graticule; the atlas's has a command bar on top.
QIcon MakeIcon(bool atlas) {
  // The transparent fill keeps the pixels outside the drawn sheet clear in the widget box.
  QPixmap pix(32, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  // The atlas sheet starts at y 9, below a command bar that covers y 2 to 7. The map sheet starts
  // at y 3.
  const int top = atlas ? 9 : 3;
  if (atlas) {
    p.fillRect(2, 2, 28, 6, QColor(200, 200, 200));
    p.fillRect(4, 3, 4, 4, QColor(60, 60, 60));
    p.fillRect(10, 3, 18, 4, Qt::white);
  }
  // The sheet ends at row 29: 27 rows tall for the map and 21 rows tall for the atlas.
  p.fillRect(2, top, 28, 30 - top, QColor(170, 215, 160));
  p.fillRect(14, top + 4, 12, 10, QColor(120, 170, 230));
  p.setPen(QColor(90, 90, 90));
  // The vertical lines fall at x 9, 16 and 23. The horizontal lines start six pixels below the
  // top, at y 9, 16 and 23 for the map and at y 15, 22 and 29 for the atlas.
  for (int x = 9; x < 30; x += 7) p.drawLine(x, top, x, 29);
  for (int y = top + 6; y < 30; y += 7) p.drawLine(2, y, 29, y);
  p.setPen(Qt::black);
  p.drawRect(2, top, 27, 29 - top);
  return QIcon(pix);
}

}  // namespace

QString TGeoWidgetPlugin::name() const { return QString::fromLatin1(FD.ClassName); }
QString TGeoWidgetPlugin::group() const { return QStringLiteral("OrvGeo"); }
QString TGeoWidgetPlugin::toolTip() const { return QString::fromLatin1(FD.ToolTip); }
QString TGeoWidgetPlugin::whatsThis() const { return QString::fromLatin1(FD.WhatsThis); }
QString TGeoWidgetPlugin::includeFile() const { return QString::fromLatin1(FD.IncludeFile); }

QIcon TGeoWidgetPlugin::icon() const {
  // The icon is drawn only on the first call and is cached in the mutable FIcon. Later calls
  // return the same icon.
  if (FIcon.isNull()) FIcon = MakeIcon(FD.Atlas);
  return FIcon;
}

QWidget* TGeoWidgetPlugin::createWidget(QWidget* parent) {
  // Qt Designer has no way to take an exception: a widget that cannot be made is reported as null.
  try {
    QWidget* w = FD.Create(parent);
    // The cast holds only while every Create in Descriptions returns a TGeoMapWidgetBase-derived
    // widget. Design mode is set only after initialize() received a form editor.
    if (FDesigner) static_cast<TGeoMapWidgetBase*>(w)->setDesignMode(true);
    return w;
  } catch (const std::exception& e) {
    qWarning("%s: cannot create the widget: %s", FD.ClassName, e.what());
  }
  return nullptr;
}

void TGeoWidgetPlugin::initialize(QDesignerFormEditorInterface* core) {
  // QUiLoader may initialise without a form editor; only Qt Designer passes one.
  FInitialized = true;
  // A later call with a null core does not clear FDesigner.
  if (core != nullptr) FDesigner = true;
}

QString TGeoWidgetPlugin::domXml() const {
  // %1 fills both the widget class and the customwidget class. For the map, %3 and %4 become 500
  // and 400. %5 starts with a newline, so the property elements begin on their own line.
  return QStringLiteral(
             "<ui language=\"c++\">\n"
             " <widget class=\"%1\" name=\"%2\">\n"
             "  <property name=\"geometry\">\n"
             "   <rect><x>0</x><y>0</y><width>%3</width><height>%4</height></rect>\n"
             "  </property>\n"
             " </widget>\n"
             " <customwidgets>\n"
             "  <customwidget>\n"
             "   <class>%1</class>\n"
             "   <propertyspecifications>%5\n"
             "   </propertyspecifications>\n"
             "  </customwidget>\n"
             " </customwidgets>\n"
             "</ui>\n")
      .arg(QString::fromLatin1(FD.ClassName), QString::fromLatin1(FD.ObjectName), QString::number(FD.Width),
           QString::number(FD.Height), QString::fromLatin1(FD.PropertySpecs));
}

TGeoWidgetCollection::TGeoWidgetCollection(QObject* parent) : QObject(parent) {
  // Each plugin keeps its own copy of its description. The unique_ptrs own the plugins for as long
  // as the collection exists.
  for (const TWidgetDescription& d : Descriptions) FPlugins.push_back(std::make_unique<TGeoWidgetPlugin>(d));
}

TGeoWidgetCollection::~TGeoWidgetCollection() = default;

QList<QDesignerCustomWidgetInterface*> TGeoWidgetCollection::customWidgets() const {
  QList<QDesignerCustomWidgetInterface*> list;
  // The pointers are not owning. They stay valid only while this collection and its FPlugins
  // exist.
  for (const auto& p : FPlugins) list.append(p.get());
  return list;
}

}  // namespace orv
