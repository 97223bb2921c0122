// The Qt Designer plugin (not installed): one collection offering the map and the atlas widgets.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <memory>
#include <vector>

namespace orv {

/// What Qt Designer shows of one widget class and how it creates one.
struct TWidgetDescription {
  const char* ClassName;                ///< the C++ class, with its namespace
  const char* ObjectName;               ///< default object name of a new widget on a form
  const char* ToolTip;                  ///< tool tip in the widget box
  const char* WhatsThis;                ///< longer description
  const char* IncludeFile;              ///< header that uic includes for the class
  int Width, Height;                    ///< initial size on a form
  const char* PropertySpecs;            ///< the <propertyspecifications> elements of the class
  QWidget* (*Create)(QWidget* parent);  ///< makes a widget of the class
  bool Atlas;                           ///< draws the atlas icon instead of the map icon
};

/// One widget class of the collection.
class TGeoWidgetPlugin final : public QDesignerCustomWidgetInterface {
 public:
  /// A plugin for the widget described.
  explicit TGeoWidgetPlugin(const TWidgetDescription& description) : FD(description) {}

  /// The class name, with its namespace ("orv::TGeoMapWidget").
  QString name() const override;
  /// "OrvGeo".
  QString group() const override;
  /// Short description.
  QString toolTip() const override;
  /// Longer description.
  QString whatsThis() const override;
  /// Header to include in generated code ("designer/geomapwidget.h").
  QString includeFile() const override;
  /// A small picture of a map (made on first use).
  QIcon icon() const override;
  /// False: forms do not place widgets inside the map or the atlas.
  bool isContainer() const override { return false; }
  /// A new widget of the class. When Qt Designer initialised the plugin (a form editor exists),
  /// the widget is in design mode. Null when the widget cannot be created.
  QWidget* createWidget(QWidget* parent) override;
  /// Whether initialize ran.
  bool isInitialized() const override { return FInitialized; }
  /// Called by Qt Designer with its form editor; later widgets are created in design mode.
  void initialize(QDesignerFormEditorInterface* core) override;
  /// The widget's default form snippet: class, object name, initial size, property editors.
  QString domXml() const override;

 private:
  TWidgetDescription FD;
  bool FInitialized = false;
  bool FDesigner = false;
  mutable QIcon FIcon;
};

/// The plugin that Qt Designer and QUiLoader load: TGeoMapWidget and TGeoAtlasWidget.
class TGeoWidgetCollection final : public QObject, public QDesignerCustomWidgetCollectionInterface {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
  Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

 public:
  /// Creates the two widget plugins.
  explicit TGeoWidgetCollection(QObject* parent = nullptr);
  /// Frees them.
  ~TGeoWidgetCollection() override;
  /// The map widget, then the atlas widget.
  QList<QDesignerCustomWidgetInterface*> customWidgets() const override;

 private:
  std::vector<std::unique_ptr<TGeoWidgetPlugin>> FPlugins;
};

}  // namespace orv
