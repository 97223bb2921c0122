// TGeoMapWidgetBase: the display settings of a map control as Qt properties, shared by the widgets
// that put the map and the atlas on Qt forms (Qt Designer, uic, QUiLoader).
#pragma once

#include <base/types.h>
#include <geomap/core/gridlines.h>

#include <QColor>
#include <QString>
#include <QWidget>

#include <exception>
#include <utility>

namespace orv {

class TCustomControl;
class TGeoMap;

/// A QWidget that holds one of the library's controls (it owns the control and lays its widget
/// over its whole area) and offers the display settings of the map control it shows as Qt
/// properties, so that Qt Designer edits them and forms set them. Every property reads from and
/// writes to the map control itself (geoMap()); the control's own rules apply (clamping,
/// repainting, values it ignores).
///
/// Qt cannot carry C++ exceptions through its property system, so a setter whose control call
/// raises an error keeps the control as the control leaves it on that error (unchanged for every
/// setter here), records the message (lastError) and emits errorOccurred; without a receiver of
/// errorOccurred the message also goes to Qt's warning log. Code that wants the exceptions calls
/// the control directly.
///
/// Design mode (setDesignMode, set by the Qt Designer plugin while a form is edited and in its
/// preview): the controls draw their placeholder (the background and the empty message) until a
/// file property of the map widget loads a map, which is then shown as at run time. The file
/// properties read back the names as given (also when they cannot be loaded), so that the form
/// keeps them.
///
/// A file property that cannot be loaded shows its error after the empty message
/// ("<message> - <error>") besides reporting it, until a file property loads again; the
/// emptyMessage property keeps the message as set.
///
/// The widget's objectName is the control's Name (error messages quote it).
class TGeoMapWidgetBase : public QWidget {
  Q_OBJECT
  /// Background colour (TGeoMap::ColorBackGnd).
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  /// Colour of the graticule and UTM grid lines (TGeoMap::ColorGraticule).
  Q_PROPERTY(QColor graticuleColor READ graticuleColor WRITE setGraticuleColor)
  /// Colour of the calibration point markers (TGeoMap::ColorCalibPoints).
  Q_PROPERTY(QColor calibPointColor READ calibPointColor WRITE setCalibPointColor)
  /// Colour of the text shown without a map (TGeoMap::ColorFrame).
  Q_PROPERTY(QColor emptyMessageColor READ emptyMessageColor WRITE setEmptyMessageColor)
  /// Text shown without a map (TGeoMap::EmptyMsg).
  Q_PROPERTY(QString emptyMessage READ emptyMessage WRITE setEmptyMessage)
  /// Frame around the picture (TGeoMap::FrameStyle).
  Q_PROPERTY(FrameStyle frameStyle READ frameStyle WRITE setFrameStyle)
  /// What is drawn over the map image (TGeoMap::ShowGraticule).
  Q_PROPERTY(Graticule showGraticule READ showGraticule WRITE setShowGraticule)
  /// Graticule line distance in degrees, 0 automatic; clamped to 0..60 (TGeoMap::GratLineDist).
  Q_PROPERTY(double graticuleSpacing READ graticuleSpacing WRITE setGraticuleSpacing)
  /// UTM grid distance in metres, 0 automatic; clamped to 0..10,000,000 (TGeoMap::UTMGridDist).
  Q_PROPERTY(int utmGridSpacing READ utmGridSpacing WRITE setUtmGridSpacing)
  /// Smooth scaling of the map image (TGeoMap::AntiAlias).
  Q_PROPERTY(bool antiAlias READ antiAlias WRITE setAntiAlias)
  /// Control pixels per map-image pixel, 0.5..2 (TGeoMap::Magnification).
  Q_PROPERTY(double magnification READ magnification WRITE setMagnification)
  /// What the left mouse button does (TGeoMap::MouseAction).
  Q_PROPERTY(MouseAction mouseAction READ mouseAction WRITE setMouseAction)
  /// Mouse action panning (true) or none (false); another view of mouseAction, hence not stored.
  Q_PROPERTY(bool allowPan READ allowPan WRITE setAllowPan DESIGNABLE false STORED false)
  /// Panning keeps the view inside the map image (TGeoMap::ConfinePanToMapImage).
  Q_PROPERTY(bool confinePanToMapImage READ confinePanToMapImage WRITE setConfinePanToMapImage)
  /// The wheel zooms (TGeoMap::WheelZoom).
  Q_PROPERTY(bool wheelZoom READ wheelZoom WRITE setWheelZoom)
  /// The cursor shows the mouse mode (TGeoMap::ModeCursor).
  Q_PROPERTY(bool modeCursor READ modeCursor WRITE setModeCursor)
  /// Colour of new mouse-trace points (TGeoMap::MouseTraceColor).
  Q_PROPERTY(QColor mouseTraceColor READ mouseTraceColor WRITE setMouseTraceColor)
  /// New mouse-trace segments are drawn inverting (TGeoMap::MouseTraceInvert).
  Q_PROPERTY(bool mouseTraceInvert READ mouseTraceInvert WRITE setMouseTraceInvert)
  /// Most landmarks in view drawn before random thinning; only values above 1000 are taken
  /// (TGeoMap::LMRandomDisplayThreshold).
  Q_PROPERTY(int landmarkDisplayThreshold READ landmarkDisplayThreshold WRITE setLandmarkDisplayThreshold)
  /// Thinning keeps the same sample of landmarks from paint to paint (TGeoMap::StableThinning).
  Q_PROPERTY(bool stableThinning READ stableThinning WRITE setStableThinning)
  /// Captions are placed apart or left out instead of overlapping (TGeoMap::CaptionsAvoidOverlap).
  Q_PROPERTY(bool captionsAvoidOverlap READ captionsAvoidOverlap WRITE setCaptionsAvoidOverlap)
  /// Most pixels a map image may have; larger images are refused with an error
  /// (TGeoMap::MaxMapImagePixels). Declared before the file properties, so that a form sets it
  /// before it names the files.
  Q_PROPERTY(qlonglong maxMapImagePixels READ maxMapImagePixels WRITE setMaxMapImagePixels)
  /// Residual arrows of the calibration points shown in every mouse mode (TGeoMap::ShowResiduals).
  Q_PROPERTY(bool showResiduals READ showResiduals WRITE setShowResiduals)
  /// Length of a residual arrow per pixel of error; finite positive values only
  /// (TGeoMap::ResidualScale).
  Q_PROPERTY(double residualScale READ residualScale WRITE setResidualScale)

 public:
  // The Qt enumerations have int as their fixed type, so that any number a form or
  // QObject::setProperty passes is a valid value that the setters can refuse.

  /// What is drawn over the map image: the values of TShowGrat.
  enum Graticule : int {
    sgNone = ::orv::sgNone,                          ///< nothing
    sgPoints = ::orv::sgPoints,                      ///< calibration points
    sgLines = ::orv::sgLines,                        ///< graticule lines
    sgPointsAndLines = ::orv::sgPointsAndLines,      ///< both
    sgUTMGrid = ::orv::sgUTMGrid,                    ///< the UTM grid (cmUTM only)
    sgPointsAndUTMGrid = ::orv::sgPointsAndUTMGrid,  ///< calibration points and the UTM grid
  };
  Q_ENUM(Graticule)

  /// What the left mouse button does: the values of TMouseActMode and maLiveGeoref.
  enum MouseAction : int {
    maNone = ::orv::maNone,              ///< no action
    maPan = ::orv::maPan,                ///< pan by dragging
    maPanHoriz = ::orv::maPanHoriz,      ///< pan horizontally only
    maPanVert = ::orv::maPanVert,        ///< pan vertically only
    maRubberBand = ::orv::maRubberBand,  ///< rubber-band line
    maZoomBox = ::orv::maZoomBox,        ///< zoom to a dragged box
    maZoomDrag = ::orv::maZoomDrag,      ///< zoom by dragging
    maSelectRect = ::orv::maSelectRect,  ///< select a rectangle
    maMouseTrace = ::orv::maMouseTrace,  ///< freehand trace
    maLiveGeoref = 32,                   ///< drag calibration points (live georeferencing)
  };
  Q_ENUM(MouseAction)

  /// Style of the frame: the values of TFrameStyle.
  enum FrameStyle : int {
    fstNone = ::orv::fstNone,          ///< no frame
    fstSimple = ::orv::fstSimple,      ///< a single line
    fstLowered = ::orv::fstLowered,    ///< sunken 3-D border
    fstRaised = ::orv::fstRaised,      ///< raised 3-D border
    fstEngraved = ::orv::fstEngraved,  ///< etched groove
    fstEmbossed = ::orv::fstEmbossed,  ///< raised ridge
  };
  Q_ENUM(FrameStyle)

  /// Frees nothing itself: the derived widget owns and frees its control.
  ~TGeoMapWidgetBase() override;

  /// The map control whose settings the properties show (the atlas's inner map for the atlas).
  TGeoMap* geoMap() const noexcept { return FMap; }

  /// True while the widget sits on a form being edited in Qt Designer.
  bool designMode() const noexcept { return FDesignMode; }
  /// Enters or leaves design mode: the controls draw their placeholder while it holds. Leaving it
  /// does not read the files recorded meanwhile (assign the file properties again for that).
  void setDesignMode(bool value);

  /// Message of the last error a setter met (empty when none did since construction).
  QString lastError() const { return FLastError; }

  /// The control's colour (0x00BBGGRR) as an opaque QColor.
  static QColor toQColor(TColor c) noexcept;
  /// The QColor as the control's colour; alpha is dropped. An invalid colour gives false.
  static bool fromQColor(const QColor& c, TColor& out) noexcept;

  /// Preferred size: the control's size at creation.
  QSize sizeHint() const override { return FSizeHint; }

  /// See the property backgroundColor.
  QColor backgroundColor() const;
  /// Stores and repaints; an invalid colour is an error.
  void setBackgroundColor(const QColor& value);
  /// See the property graticuleColor.
  QColor graticuleColor() const;
  /// Stores and repaints; an invalid colour is an error.
  void setGraticuleColor(const QColor& value);
  /// See the property calibPointColor.
  QColor calibPointColor() const;
  /// Stores and repaints; an invalid colour is an error.
  void setCalibPointColor(const QColor& value);
  /// See the property emptyMessageColor.
  QColor emptyMessageColor() const;
  /// Stores and repaints; an invalid colour is an error.
  void setEmptyMessageColor(const QColor& value);
  /// See the property emptyMessage.
  QString emptyMessage() const;
  /// Stores and repaints.
  void setEmptyMessage(const QString& value);
  /// See the property frameStyle.
  FrameStyle frameStyle() const;
  /// Stores and repaints when different; a value outside the enumeration is an error.
  void setFrameStyle(FrameStyle value);
  /// See the property showGraticule.
  Graticule showGraticule() const;
  /// Stores and repaints when different; a value outside the enumeration is an error.
  void setShowGraticule(Graticule value);
  /// See the property graticuleSpacing.
  double graticuleSpacing() const;
  /// Clamped to 0..60 and stored (NaN ignored); repaints.
  void setGraticuleSpacing(double value);
  /// See the property utmGridSpacing.
  int utmGridSpacing() const;
  /// Clamped to 0..10,000,000 and stored; repaints.
  void setUtmGridSpacing(int value);
  /// See the property stableThinning.
  bool stableThinning() const;
  /// See the property stableThinning.
  void setStableThinning(bool value);
  /// See the property captionsAvoidOverlap.
  bool captionsAvoidOverlap() const;
  /// See the property captionsAvoidOverlap.
  void setCaptionsAvoidOverlap(bool value);
  /// See the property antiAlias.
  bool antiAlias() const;
  /// Stores and repaints.
  void setAntiAlias(bool value);
  /// See the property magnification.
  double magnification() const;
  /// Stores a magnification of 0.5..2 and repaints; other values (and NaN) are errors.
  void setMagnification(double value);
  /// See the property mouseAction.
  MouseAction mouseAction() const;
  /// Stores; a value outside the enumeration is an error.
  void setMouseAction(MouseAction value);
  /// See the property allowPan.
  bool allowPan() const;
  /// true: mouse action panning; false: no action.
  void setAllowPan(bool value);
  /// See the property confinePanToMapImage.
  bool confinePanToMapImage() const;
  /// Stores; true confines the view at once.
  void setConfinePanToMapImage(bool value);
  /// See the property wheelZoom.
  bool wheelZoom() const;
  /// Stores.
  void setWheelZoom(bool value);
  /// See the property modeCursor.
  bool modeCursor() const;
  /// Stores; true shows the mode's cursor at once.
  void setModeCursor(bool value);
  /// See the property mouseTraceColor.
  QColor mouseTraceColor() const;
  /// Stores; an invalid colour is an error.
  void setMouseTraceColor(const QColor& value);
  /// See the property mouseTraceInvert.
  bool mouseTraceInvert() const;
  /// Stores.
  void setMouseTraceInvert(bool value);
  /// See the property landmarkDisplayThreshold.
  int landmarkDisplayThreshold() const;
  /// Stores a value above 1000 and repaints when different; the control ignores other values.
  void setLandmarkDisplayThreshold(int value);
  /// See the property showResiduals.
  bool showResiduals() const;
  /// Stores; repaints when the value changes.
  void setShowResiduals(bool value);
  /// See the property maxMapImagePixels.
  qlonglong maxMapImagePixels() const;
  /// Stores (values above TGeoMap::MaxMapImagePixelsCeiling are lowered to it); a value below 1 is
  /// an error. Maps already loaded stay.
  void setMaxMapImagePixels(qlonglong value);
  /// The error shown after the empty message (empty when none).
  QString shownError() const { return FShowingError ? FShownError : QString(); }
  /// See the property residualScale.
  double residualScale() const;
  /// Stores a finite positive value and repaints; the control ignores other values.
  void setResidualScale(double value);

 Q_SIGNALS:
  /// A setter met an error; message is the error's text. The control is as the setter left it.
  void errorOccurred(const QString& message);

 protected:
  /// An empty widget; the derived constructor creates its control and calls attach.
  explicit TGeoMapWidgetBase(QWidget* parent);
  /// Lays control's widget over the whole widget, makes it the focus proxy, names the control
  /// after the widget and remembers map as the control whose settings the properties show.
  void attach(TCustomControl* control, TGeoMap* map);
  /// Forgets the controls (the derived destructor calls it before freeing them).
  void detach() noexcept;
  /// The control attached (the map or the atlas).
  TCustomControl* control() const noexcept { return FControl; }
  /// Records message as lastError and emits errorOccurred (or warns when nobody listens).
  void reportError(const QString& message);
  /// Runs f; an exception it raises is reported (reportError) instead of passing on. True when f
  /// returned normally.
  template <class F>
  bool guarded(F&& f) {
    try {
      std::forward<F>(f)();
      return true;
    } catch (const std::exception& e) {
      reportError(QString::fromUtf8(e.what()));
    } catch (...) {
      reportError(QStringLiteral("unknown error"));
    }
    return false;
  }
  /// Shows error after the empty message of the map (an empty error restores the message alone);
  /// in design mode the map shows its placeholder while an error is shown or no map is loaded,
  /// the map otherwise.
  void showFileError(const QString& error);
  /// Runs set(c) with the control's colour of value, or reports an invalid colour.
  template <class F>
  void setColor(const QColor& value, const char* property, F&& set) {
    TColor c = 0;
    if (!fromQColor(value, c)) {
      reportError(QStringLiteral("%1: invalid colour").arg(QLatin1String(property)));
      return;
    }
    guarded([&] { set(c); });
  }

 private:
  TCustomControl* FControl = nullptr;
  TGeoMap* FMap = nullptr;
  bool FDesignMode = false;
  QString FLastError;
  bool FShowingError = false;
  QString FShownError;
  QString FEmptyMessage;  // the message as set while an error is shown after it
  QSize FSizeHint;
};

}  // namespace orv
