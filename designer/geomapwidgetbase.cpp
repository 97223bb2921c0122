// TGeoMapWidgetBase: embedding a control in a QWidget, reporting errors, and the map's display
// settings as Qt properties.
#include "designer/geomapwidgetbase.h"

#include <geomap/geomap.h>
#include <platform/gui/color.h>

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QVBoxLayout>

namespace orv {

// The Qt enumerations carry the library's values, so that a cast is the whole conversion (the
// live georeferencing mode is a constant of the map, not a member of TMouseActMode).
static_assert(static_cast<int>(TGeoMapWidgetBase::maLiveGeoref) == static_cast<int>(::orv::maLiveGeoref));

namespace {

// Category of the warnings that reportError writes when nothing receives errorOccurred.
Q_LOGGING_CATEGORY(lcWidgets, "orvgeo.designer")

constexpr bool IsGraticule(int v) noexcept { return v >= sgNone && v <= sgPointsAndUTMGrid; }
// Range checks over the enumerators' values: setFrameStyle accepts any int from fstNone to
// fstEmbossed and refuses anything else; IsGraticule does the same for setShowGraticule.
constexpr bool IsFrameStyle(int v) noexcept { return v >= fstNone && v <= fstEmbossed; }

}  // namespace

// Zero margins and spacing let the control's widget, added later by attach, cover the whole
// widget. Renaming the widget renames the control, but only while one is attached.
TGeoMapWidgetBase::TGeoMapWidgetBase(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    if (FControl != nullptr) guarded([&] { FControl->SetName(name.toStdString()); });
  });
}

TGeoMapWidgetBase::~TGeoMapWidgetBase() = default;

// The size hint is read before the widget is reparented and laid out, so it keeps the control's
// size at creation. Focus given to this widget passes to the control's widget. A name set before
// attach is copied here, because the objectNameChanged handler only sees later renames.
void TGeoMapWidgetBase::attach(TCustomControl* control, TGeoMap* map) {
  FControl = control;
  FMap = map;
  FSizeHint = QSize(control->Width(), control->Height());
  QWidget* w = control->Widget();
  w->setParent(this);
  layout()->addWidget(w);
  control->SetVisible(true);
  setFocusProxy(w);
  if (!objectName().isEmpty()) guarded([&] { control->SetName(objectName().toStdString()); });
}

// Only forgets the pointers; the derived destructor frees the control afterwards. setDesignMode
// and the name handler test FControl, so they then do nothing.
void TGeoMapWidgetBase::detach() noexcept {
  FControl = nullptr;
  FMap = nullptr;
}

void TGeoMapWidgetBase::setDesignMode(bool value) {
  // FDesignMode is recorded even before attach; the controls only take it when one is attached.
  FDesignMode = value;
  if (FControl == nullptr) return;
  FControl->SetDesigning(value);
  // A map loaded by a file property shows in design mode too; the placeholder stands for none.
  FMap->SetDesigning(value && (FShowingError || FMap->MapImgFile().empty()));
  guarded([&] {
    // For the atlas widget the control and the map differ, so both are painted; for the map widget
    // they are the same object, and it is painted once.
    if (FControl != FMap) FControl->Paint();
    FMap->Paint();
  });
}

// lastError is set before the signal, so a receiver reading lastError sees this message. The meta
// method is looked up once for the class. The warning goes to the log only when no receiver is
// connected, and the signal is emitted either way.
void TGeoMapWidgetBase::reportError(const QString& message) {
  FLastError = message;
  static const QMetaMethod signal = QMetaMethod::fromSignal(&TGeoMapWidgetBase::errorOccurred);
  if (!isSignalConnected(signal))
    qCWarning(lcWidgets, "%s: %s", metaObject()->className(), qUtf8Printable(message));
  Q_EMIT errorOccurred(message);
}

// ColorToPixel gives the pixel value, and QColor::fromRgb makes it opaque whatever the high byte
// holds.
QColor TGeoMapWidgetBase::toQColor(TColor c) noexcept { return QColor::fromRgb(ColorToPixel(c)); }

bool TGeoMapWidgetBase::fromQColor(const QColor& c, TColor& out) noexcept {
  // An invalid QColor leaves out unchanged and returns false, so setColor reports it and calls no
  // setter.
  if (!c.isValid()) return false;
  out = PixelToColor(c.rgb());
  return true;
}

// ---- Properties ----------------------------------------------------------------------------------

QColor TGeoMapWidgetBase::backgroundColor() const { return toQColor(FMap->ColorBackGnd()); }
// setColor converts and checks the QColor; the lambda only runs for a valid colour, inside
// guarded.
void TGeoMapWidgetBase::setBackgroundColor(const QColor& value) {
  setColor(value, "backgroundColor", [this](TColor c) { FMap->SetColorBackGnd(c); });
}
QColor TGeoMapWidgetBase::graticuleColor() const { return toQColor(FMap->ColorGraticule()); }
void TGeoMapWidgetBase::setGraticuleColor(const QColor& value) {
  setColor(value, "graticuleColor", [this](TColor c) { FMap->SetColorGraticule(c); });
}
QColor TGeoMapWidgetBase::calibPointColor() const { return toQColor(FMap->ColorCalibPoints()); }
void TGeoMapWidgetBase::setCalibPointColor(const QColor& value) {
  setColor(value, "calibPointColor", [this](TColor c) { FMap->SetColorCalibPoints(c); });
}
QColor TGeoMapWidgetBase::emptyMessageColor() const { return toQColor(FMap->ColorFrame()); }
void TGeoMapWidgetBase::setEmptyMessageColor(const QColor& value) {
  setColor(value, "emptyMessageColor", [this](TColor c) { FMap->SetColorFrame(c); });
}
QString TGeoMapWidgetBase::emptyMessage() const {
  // While a file error is shown, the map's EmptyMsg carries " - <error>", so the getter answers
  // with the message as set, kept in FEmptyMessage.
  return FShowingError ? FEmptyMessage : QString::fromStdString(FMap->EmptyMsg());
}
void TGeoMapWidgetBase::setEmptyMessage(const QString& value) {
  if (!FShowingError) {
    guarded([&] { FMap->SetEmptyMsg(value.toStdString()); });
    return;
  }
  // While an error is shown, the new message is kept and written with the error after it: "No map"
  // with error "x does not exist" shows "No map - x does not exist".
  FEmptyMessage = value;
  guarded([&] { FMap->SetEmptyMsg((value + QStringLiteral(" - ") + FShownError).toStdString()); });
}

void TGeoMapWidgetBase::showFileError(const QString& error) {
  // Without an attached map there is nowhere to show the error.
  if (FMap == nullptr) return;
  if (error.isEmpty()) {
    // An empty error changes something only when one was shown; it writes back the message saved
    // when that error appeared.
    if (FShowingError) {
      FShowingError = false;
      FShownError.clear();
      guarded([&] { FMap->SetEmptyMsg(FEmptyMessage.toStdString()); });
    }
  } else {
    // The message is saved from the map only on the first error. On later ones the map's text
    // already ends in the earlier error, and saving it again would stack suffixes such as "No map
    // - a - b".
    if (!FShowingError) FEmptyMessage = QString::fromStdString(FMap->EmptyMsg());
    FShowingError = true;
    FShownError = error;
    guarded([&] { FMap->SetEmptyMsg((FEmptyMessage + QStringLiteral(" - ") + error).toStdString()); });
  }
  if (FDesignMode) {
    // The map shows when it has one and no error is pending; the placeholder (with the error)
    // otherwise.
    const bool placeholder = FShowingError || FMap->MapImgFile().empty();
    // SetDesigning and the repaint happen only when the placeholder state changes; for example, a
    // successful load in design mode turns the placeholder into the map.
    if (FMap->Designing() != placeholder) {
      FMap->SetDesigning(placeholder);
      guarded([&] { FMap->Paint(); });
    }
  }
}

qlonglong TGeoMapWidgetBase::maxMapImagePixels() const { return FMap->MaxMapImagePixels(); }
void TGeoMapWidgetBase::setMaxMapImagePixels(qlonglong value) {
  guarded([&] { FMap->SetMaxMapImagePixels(value); });
}

TGeoMapWidgetBase::FrameStyle TGeoMapWidgetBase::frameStyle() const {
  return static_cast<FrameStyle>(FMap->FrameStyle());
}
void TGeoMapWidgetBase::setFrameStyle(FrameStyle value) {
  // Qt passes any int as a FrameStyle, so values outside the enumeration are refused here and the
  // map keeps its style.
  if (!IsFrameStyle(value)) {
    reportError(QStringLiteral("frameStyle: %1 is no frame style").arg(static_cast<int>(value)));
    return;
  }
  guarded([&] { FMap->SetFrameStyle(static_cast<TFrameStyle>(value)); });
}

TGeoMapWidgetBase::Graticule TGeoMapWidgetBase::showGraticule() const {
  return static_cast<Graticule>(FMap->ShowGraticule());
}
void TGeoMapWidgetBase::setShowGraticule(Graticule value) {
  if (!IsGraticule(value)) {
    reportError(QStringLiteral("showGraticule: %1 is no graticule mode").arg(static_cast<int>(value)));
    return;
  }
  guarded([&] { FMap->SetShowGraticule(static_cast<TShowGrat>(value)); });
}

double TGeoMapWidgetBase::graticuleSpacing() const { return FMap->GratLineDist(); }
void TGeoMapWidgetBase::setGraticuleSpacing(double value) {
  guarded([&] { FMap->SetGratLineDist(value); });
}
int TGeoMapWidgetBase::utmGridSpacing() const { return FMap->UTMGridDist(); }
void TGeoMapWidgetBase::setUtmGridSpacing(int value) {
  guarded([&] { FMap->SetUTMGridDist(value); });
}
bool TGeoMapWidgetBase::stableThinning() const { return FMap->StableThinning(); }
void TGeoMapWidgetBase::setStableThinning(bool value) {
  guarded([&] { FMap->SetStableThinning(value); });
}
bool TGeoMapWidgetBase::captionsAvoidOverlap() const { return FMap->CaptionsAvoidOverlap(); }
void TGeoMapWidgetBase::setCaptionsAvoidOverlap(bool value) {
  guarded([&] { FMap->SetCaptionsAvoidOverlap(value); });
}
bool TGeoMapWidgetBase::antiAlias() const { return FMap->AntiAlias(); }
void TGeoMapWidgetBase::setAntiAlias(bool value) {
  guarded([&] { FMap->SetAntiAlias(value); });
}
double TGeoMapWidgetBase::magnification() const { return FMap->Magnification(); }
void TGeoMapWidgetBase::setMagnification(double value) {
  guarded([&] { FMap->SetMagnification(value); });
}

TGeoMapWidgetBase::MouseAction TGeoMapWidgetBase::mouseAction() const {
  return static_cast<MouseAction>(FMap->MouseAction());
}
void TGeoMapWidgetBase::setMouseAction(MouseAction value) {
  // Refused values are reported, and the map keeps its mode.
  if (!IsKnownMouseAction(value)) {
    reportError(QStringLiteral("mouseAction: %1 is no mouse action").arg(static_cast<int>(value)));
    return;
  }
  guarded([&] { FMap->SetMouseAction(static_cast<TMouseActMode>(value)); });
}
bool TGeoMapWidgetBase::allowPan() const { return FMap->AllowPan(); }
void TGeoMapWidgetBase::setAllowPan(bool value) {
  guarded([&] { FMap->SetAllowPan(value); });
}
bool TGeoMapWidgetBase::confinePanToMapImage() const { return FMap->ConfinePanToMapImage(); }
void TGeoMapWidgetBase::setConfinePanToMapImage(bool value) {
  guarded([&] { FMap->SetConfinePanToMapImage(value); });
}
bool TGeoMapWidgetBase::wheelZoom() const { return FMap->WheelZoom(); }
void TGeoMapWidgetBase::setWheelZoom(bool value) { FMap->SetWheelZoom(value); }
bool TGeoMapWidgetBase::modeCursor() const { return FMap->ModeCursor(); }
void TGeoMapWidgetBase::setModeCursor(bool value) {
  guarded([&] { FMap->SetModeCursor(value); });
}
QColor TGeoMapWidgetBase::mouseTraceColor() const { return toQColor(FMap->MouseTraceColor()); }
void TGeoMapWidgetBase::setMouseTraceColor(const QColor& value) {
  setColor(value, "mouseTraceColor", [this](TColor c) { FMap->SetMouseTraceColor(c); });
}
bool TGeoMapWidgetBase::mouseTraceInvert() const { return FMap->MouseTraceInvert(); }
void TGeoMapWidgetBase::setMouseTraceInvert(bool value) { FMap->SetMouseTraceInvert(value); }
int TGeoMapWidgetBase::landmarkDisplayThreshold() const { return FMap->LMRandomDisplayThreshold(); }
void TGeoMapWidgetBase::setLandmarkDisplayThreshold(int value) {
  guarded([&] { FMap->SetLMRandomDisplayThreshold(value); });
}
bool TGeoMapWidgetBase::showResiduals() const { return FMap->ShowResiduals(); }
void TGeoMapWidgetBase::setShowResiduals(bool value) {
  guarded([&] { FMap->SetShowResiduals(value); });
}
double TGeoMapWidgetBase::residualScale() const { return FMap->ResidualScale(); }
void TGeoMapWidgetBase::setResidualScale(double value) {
  guarded([&] { FMap->SetResidualScale(value); });
}

}  // namespace orv
