// The soak driver's frame: the controls, random numbers, Qt events, the expected errors and the
// checks run after every action (the actions themselves are in soak_actions.cpp).
#include "soak_driver.h"

#include "pictures.h"

#include <base/errors.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <limits>

namespace orv::soak {

void TSoakMap::Paint() {
  TGeoMap::Paint();
  if (SuppressPaint()) return;
  ++Paints;
  TraceAtPaint = NumMTracePoints();
  Stale = false;
}

namespace {

// A map image with structure at every scale: a colour ramp, a grid every 50 pixels and diagonals.
void DrawMapImage(TBitmap& b, int w, int h) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool grid = x % 50 == 0 || y % 50 == 0 || (x + y) % 173 == 0;
      b.SetPixel(x, y, grid ? RGBColor(40, 40, 40) : RGBColor(x * 255 / w, y * 255 / h, 160));
    }
}

}  // namespace

TSoakDriver::TSoakDriver(std::uint64_t seed) : FRandom(seed) {
  DrawMapImage(FMapA, 1200, 900);
  DrawMapImage(FMapB, 640, 480);
  FMap = std::make_unique<TSoakMap>(nullptr);
  FOther = std::make_unique<TSoakMap>(nullptr);
  FMap->SetName("SoakMap");
  FOther->SetName("Partner");
  FMap->SetRandomSeed(seed);
  FOther->SetRandomSeed(seed + 1);
  FWidget = FMap->Widget();
  FMap->SetBounds(0, 0, 500, 400);
  FMap->Show();
  FMap->SetMapBitmap(FMapA);
  Calibrate(cmEquiRect);

  // Handlers: the errors the input hooks raise, and the events, some of which change what the
  // screen shows or veto a change.
  FMap->OnInputError = [this](TComponent*, const std::exception& e) { Classify("input", e); };
  FMap->OnContinueRubberBand = [this](TComponent*, std::int32_t, std::int32_t) { FMap->Stale = true; };
  FMap->OnLandMarkAction = [this](TComponent*, bool& allowed, TLandMarkAction, const TLandMark&) {
    if (Chance(0.05)) allowed = false;
  };
  FMap->OnSelectRect = [](TComponent*, std::int32_t kind, double, double, double, double) {
    if (kind != 0 && kind != 1) throw std::logic_error("OnSelectRect with a kind other than 0 and 1");
  };
  FMap->OnDrawLandmark = [this](TComponent*, bool& handled, TCanvas& c, TPoint p, const TLandMark& lm) {
    // Positions far outside the picture come saturated to the 32-bit range: nothing to draw there.
    if (lm.SymbolProps.Kind == lmUserDef && p.x > -1000000 && p.x < 1000000 && p.y > -1000000 &&
        p.y < 1000000) {
      handled = true;
      c.Pen().SetColor(clRed);
      c.MoveTo(p.x - 3, p.y);
      c.LineTo(p.x + 4, p.y);
    }
  };
  FMap->OnCalibPointMoved = [this](TComponent*, std::int32_t index, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t) {
    if (index < 1 || index > FMap->NumCalibPoints()) Fail("OnCalibPointMoved with index out of range");
  };
  FPos = QPoint(250, 200);
}

TSoakDriver::~TSoakDriver() = default;

// ---- Random numbers -------------------------------------------------------------------------------

int TSoakDriver::Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }
double TSoakDriver::Real(double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(FRandom);
}
bool TSoakDriver::Chance(double p) { return std::bernoulli_distribution(p)(FRandom); }

double TSoakDriver::OddDouble() {
  static const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1e300,
                               -1e300,
                               3e9,
                               -3e9,
                               0.0};
  return Pick(odd);
}

// ---- Qt events ------------------------------------------------------------------------------------

void TSoakDriver::SendMouse(int type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const Qt::KeyboardModifiers mods = RandomModifiers();
  const TGeoMapMouse& mo = FMap->d()->mouse;
  FLog.Add(
      "  event %d at (%d, %d) button %d buttons %d mods 0x%x: mode %d, zoom box %d, selection %d, band %d, "
      "box query %d, ratio %g",
      type, p.x(), p.y(), static_cast<int>(button), static_cast<int>(buttons), static_cast<unsigned>(mods),
      static_cast<int>(mo.MouseAction), static_cast<int>(mo.ZoomState), mo.SelectRectOn ? 1 : 0,
      mo.RubberBandOn ? 1 : 0, static_cast<int>(mo.MouseBoxState), FMap->SurfaceRatio());
  QMouseEvent e(static_cast<QEvent::Type>(type), QPointF(p), FWidget->mapToGlobal(QPointF(p)), button,
                buttons, mods);
  QCoreApplication::sendEvent(FWidget, &e);
  ++FCounts.QtEvents;
}

Qt::KeyboardModifiers TSoakDriver::RandomModifiers() {
  Qt::KeyboardModifiers m = Qt::NoModifier;
  if (Chance(0.2)) m |= Qt::ControlModifier;
  if (Chance(0.05)) m |= Qt::ShiftModifier;
  if (Chance(0.02)) m |= Qt::AltModifier;
  return m;
}

QPoint TSoakDriver::NextPosition() {
  const int w = FMap->Width(), h = FMap->Height();
  const int r = Uniform(0, 99);
  if (r < 70) {
    // The mouse mostly moves a little: drags, boxes and traces form.
    FPos += QPoint(Uniform(-25, 25), Uniform(-25, 25));
    FPos.setX(std::clamp(FPos.x(), -40, w + 40));
    FPos.setY(std::clamp(FPos.y(), -40, h + 40));
  } else if (r < 88) {
    FPos = QPoint(Uniform(0, std::max(w, 0)), Uniform(0, std::max(h, 0)));
  } else if (r < 95) {
    // Near a calibration point, so that live georeferencing picks it.
    TPoint p;
    const std::int32_t n = FMap->NumCalibPoints();
    if (n > 0 && FMap->GetCalibPointPos(Uniform(1, n), p)) {
      const TPoint c = FMap->MapImageToControl(p);
      FPos = QPoint(std::clamp(c.x, -100000, 100000) + Uniform(-6, 6),
                    std::clamp(c.y, -100000, 100000) + Uniform(-6, 6));
    }
  } else if (r < 99) {
    FPos = QPoint(Uniform(-600, w + 600), Uniform(-600, h + 600));
  } else {
    FPos = QPoint(Uniform(-1000000, 1000000), Uniform(-1000000, 1000000));
  }
  return FPos;
}

// ---- Errors -------------------------------------------------------------------------------------------

void TSoakDriver::Classify(const char* where, const std::exception& e) {
  // The errors the library documents for the calls the driver makes with random arguments.
  static const char* const expected[] = {
      "Magnification factor too",          // SetMagnification, box and drag zoom
      "does not support this version of",  // AddCalibPoint / RemoveCalibPoint under another model
      "UTM zone parameter changed",        // AddCalibPoint (UTM) with another zone
      "Cannot use map image, maximum of",  // ResizeMap beyond the pixel limit
      "invalid map resize factor",         // ResizeMap
      "exceeds an edge of",                // ResizeMap beyond an edge of 32767
      "leaves an empty map image",         // ResizeMap
  };
  const std::string msg = e.what();
  if (dynamic_cast<const EORVError*>(&e) != nullptr) {
    for (const char* x : expected)
      if (msg.find(x) != std::string::npos) {
        ++FCounts.Errors[x];
        return;
      }
  }
  Fail(std::string("unexpected error from ") + where + ": " + msg);
}

void TSoakDriver::Fail(const std::string& what) {
  if (!FFailure.empty()) return;
  FFailure = what;
  FLog.Add("FAILED: %s", what.c_str());
}

// ---- Checks ---------------------------------------------------------------------------------------------

void TSoakDriver::CheckInvariants() {
  const TSoakMap& m = *FMap;
  const TGeoMapMouse& mo = m.d()->mouse;
  if (!(std::isfinite(m.Magnification()) && m.Magnification() > 0))
    Fail("magnification not finite and positive");
  if (m.NumMTracePoints() < 0 || m.NumMTracePoints() > MaxMouseTracePoints) Fail("trace count out of range");
  if (m.HighLightLandMark() < 0 || m.HighLightLandMark() > m.NumLandMarks()) Fail("highlight out of range");
  if (m.LiveGeorefIndex() < 0 || m.LiveGeorefIndex() > m.NumCalibPoints())
    Fail("live georef index out of range");
  if (m.LandMarkCapacity() < m.NumLandMarks() || m.LandMarkCapacity() % 1000 != 0) Fail("landmark capacity");
  if (mo.ZoomState != zsIdle && mo.ZoomState != zsDragging) Fail("zoom state out of range");
  if (FBoxDepth == 0 && (mo.MouseBoxState != mbsIdle || mo.BoxQuery.Loop != nullptr))
    Fail("a modal box state outside MouseBox");
  if ((m.d()->georef.Index != 0) != (m.d()->georef.Saved != nullptr))
    Fail("live georef drag without its saved engine");
  if (FCounts.Actions % 16 == 0) CheckScreen();
}

// When nothing is being dragged, the screen must show exactly the picture last composed: every
// inverted figure drawn during a drag has been erased by drawing it again.
void TSoakDriver::CheckScreen() {
  TSoakMap& m = *FMap;
  const TGeoMapMouse& mo = m.d()->mouse;
  if (m.Stale || m.SuppressPaint() || mo.ZoomState != zsIdle || mo.SelectRectOn || mo.RubberBandOn ||
      mo.MouseBoxState == mbsDragging || m.NumMTracePoints() != m.TraceAtPaint)
    return;
  const QImage& s = m.Surface();
  const QImage& a = m.AuxBitmap().Image();
  if (s.isNull()) return;
  ++FCounts.ScreenChecks;
  if (a.width() < s.width() || a.height() < s.height()) {
    Fail("the composed picture is smaller than the screen");
    return;
  }
  const int w = s.width(), h = s.height();
  for (int y = 0; y < h; ++y) {
    const auto* sp = reinterpret_cast<const std::uint32_t*>(s.constScanLine(y));
    const auto* ap = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if (((sp[x] ^ ap[x]) & 0xFFFFFFu) != 0) {
        s.save(QString::fromStdString(::test::PicturePath("soak_screen.png")));
        a.copy(0, 0, s.width(), s.height())
            .save(QString::fromStdString(::test::PicturePath("soak_picture.png")));
        Fail("the screen differs from the composed picture at (" + std::to_string(x) + ", " +
             std::to_string(y) + ") with no drag running: feedback left behind");
        return;
      }
  }
}

// ---- The canonical state -------------------------------------------------------------------------------

void TSoakDriver::Canonical() {
  TSoakMap& m = *FMap;
  FLog.Add("canonical state");
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
    if (FHeld & b) {
      FHeld &= ~Qt::MouseButtons(b);
      SendMouse(QEvent::MouseButtonRelease, FPos, b, FHeld);
    }
  Api("canonical", [&] {
    m.CancelMouseAction();
    m.SetSuppressPaint(false);
    m.Ratio = 1;
    m.SetBounds(0, 0, 500, 400);
    m.SetMouseAction(maPan);
    m.SetShowGraticule(sgNone);
    m.SetShowResiduals(false);
    m.RemoveAllLandMarks();
    m.SetLandMarkDefault(DefaultLandMark());
    m.SetMapBitmap(FMapA);  // the composed picture takes the map's size, the scaled cache is dropped
    Calibrate(cmEquiRect);
    m.ClearMouseTrace();
    m.SetCacheMagLimit(2.0 / 3.0);
    m.SetMagnification(0.6);  // the scaled cache is made at 0.6 by the paint below
    m.SetTopLeft({0, 0});
    m.ClearZoomHistory();
    m.d()->captions.Clear();  // bounded, but filled to whatever the run left
    m.d()->symbols.Clear();   // the same for the recorded landmark symbols
    m.Paint();
    m.Paint();  // the screen and the picture take turns in two buffers: both now exist
    FOther->Assign(m);
  });
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Qt's own caches, which fill and empty by their own rules: the clipboard holds the last
  // picture copied (its size is the control's at the time), the font cache the glyphs of the
  // caption sizes and angles drawn lately. Emptied, they cannot hide a leak nor fake one.
  QGuiApplication::clipboard()->clear();
  QFont::cleanup();
}

// ---- One step
// ------------------------------------------------------------------------------------------------

bool TSoakDriver::Step() {
  ++FCounts.Actions;
  FProgress.fetch_add(1, std::memory_order_relaxed);
  const int r = Uniform(0, 999);
  try {
    if (r < 560)
      MouseAction();
    else if (r < 610)
      WheelAction();
    else if (r < 660)
      KeyAction();
    else if (r < 800)
      PropertyAction();
    else if (r < 870)
      LandmarkAction();
    else if (r < 940)
      CalibrationAction();
    else if (r < 950)
      ResizeAction();
    else if (r < 990)
      PaintAction();
    else
      RareAction();
  } catch (const std::exception& e) {
    Classify("the driver", e);
  }
  CheckInvariants();
  return FFailure.empty();
}

}  // namespace orv::soak
