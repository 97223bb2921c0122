// The soak driver's actions: mouse, wheel and key events, property changes, landmark and
// calibration edits, resizes, modal box queries, paints, and the rare heavy operations.
#include "soak_driver.h"

#include <base/errors.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <limits>

namespace orv::soak {

namespace {

// The geography of the soak maps: latitude 50 − y / 100, longitude 10 + x / 100 (map pixels);
// UTM zone 32 north with northing 5,500,000 − 100 y and easting 500,000 + 100 x.
double LatOf(double y) { return 50.0 - y / 100.0; }
// For example, map pixel x = 300 gives longitude 13.0 and LatOf(200) gives latitude 48.0. By the
// same formulas, the meridians 10.5, 13.0, 17.5 and 20.0 used in AddRandomCalibPoint are
// LongOf(50), LongOf(300), LongOf(750) and LongOf(1000).
double LongOf(double x) { return 10.0 + x / 100.0; }

// Every mode the control acts on (those with inverted feedback twice as often) and two ordinals it
// ignores.
const TMouseActMode kModes[] = {maNone,
                                maPan,
                                maPanHoriz,
                                maPanVert,
                                maRubberBand,
                                maZoomBox,
                                maZoomDrag,
                                maSelectRect,
                                maMouseTrace,
                                maLiveGeoref,
                                maLiveGeoref,
                                maZoomBox,
                                maRubberBand,
                                maSelectRect,
                                maMouseTrace,
                                static_cast<TMouseActMode>(4),
                                static_cast<TMouseActMode>(200)};

// Used both for landmark captions and for the empty-map message. The list covers an empty string,
// a single letter, a long text, non-ASCII text and text outside Windows-1252.
const char* const kCaptions[] = {"",           "Vienna", "Linz", "a much longer caption of a landmark",
                                 "Zürich 12°", "X",      "~~~",  "Ǆ unicode outside 1252 ✓"};

}  // namespace

// ---- Mouse, wheel, keys ----------------------------------------------------------------------------------

void TSoakDriver::MouseAction() {
  // Values below 55 move the mouse, 55 to 74 press, 75 to 94 release, and the rest send a double
  // click.
  const int r = Uniform(0, 99);
  if (r < 55) {
    const QPoint p = NextPosition();
    // The entry is logged before the event is sent, so the log already names the event when its
    // handling goes wrong.
    FLog.Add("move (%d, %d) buttons %d", p.x(), p.y(), static_cast<int>(FHeld));
    // The move carries the held buttons, so a move made while a button is down reaches the widget
    // as a drag.
    SendMouse(QEvent::MouseMove, p, Qt::NoButton, FHeld);
  } else if (r < 75) {
    // The left button fills three of the five entries, which weights presses towards it.
    static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::LeftButton, Qt::RightButton,
                                              Qt::MiddleButton};
    const Qt::MouseButton b = Pick(buttons);
    // A button already down is pressed again only now and then (events can get lost).
    if ((FHeld & b) && !Chance(0.03)) return;
    const QPoint p = Chance(0.7) ? FPos : NextPosition();
    // The button is added before sending because Qt reports a press with the pressed button
    // already in its buttons.
    FHeld |= b;
    FLog.Add("press %d at (%d, %d)", static_cast<int>(b), p.x(), p.y());
    SendMouse(QEvent::MouseButtonPress, p, b, FHeld);
  } else if (r < 95) {
    // A held button is released in a fixed order: left first, then right, then middle. When
    // nothing is held, a left release is sent only rarely.
    Qt::MouseButton b = Qt::LeftButton;
    if (FHeld & Qt::LeftButton)
      b = Qt::LeftButton;
    else if (FHeld & Qt::RightButton)
      b = Qt::RightButton;
    else if (FHeld & Qt::MiddleButton)
      b = Qt::MiddleButton;
    else if (!Chance(0.05))
      return;  // a release without a press, now and then
    const QPoint p = Chance(0.6) ? FPos : NextPosition();
    // The button is cleared before sending because Qt reports a release without the released
    // button in its buttons.
    FHeld &= ~Qt::MouseButtons(b);
    FLog.Add("release %d at (%d, %d)", static_cast<int>(b), p.x(), p.y());
    SendMouse(QEvent::MouseButtonRelease, p, b, FHeld);
  } else {
    // A double click as Qt delivers it: press, release, double click, release.
    const Qt::MouseButton b = Chance(0.8) ? Qt::LeftButton : Qt::RightButton;
    const QPoint p = NextPosition();
    FLog.Add("double click %d at (%d, %d)", static_cast<int>(b), p.x(), p.y());
    // FHeld is left alone during the four events. Each event computes its own buttons value from
    // FHeld with the button added or removed.
    SendMouse(QEvent::MouseButtonPress, p, b, FHeld | b);
    SendMouse(QEvent::MouseButtonRelease, p, b, FHeld & ~Qt::MouseButtons(b));
    SendMouse(QEvent::MouseButtonDblClick, p, b, FHeld | b);
    SendMouse(QEvent::MouseButtonRelease, p, b, FHeld & ~Qt::MouseButtons(b));
    // Whether or not the button was held before, it is up after the sequence, matching the final
    // release.
    FHeld &= ~Qt::MouseButtons(b);
  }
}

void TSoakDriver::WheelAction() {
  // The deltas cover whole notches of 120, partial steps of 15, a zero delta and very large jumps
  // in both directions.
  static const int deltas[] = {120, -120, 120, -120, 240, -360, 15, -15, 0, 1200, -2400};
  const int delta = Pick(deltas);
  const QPoint p = Chance(0.8) ? FPos : NextPosition();
  FLog.Add("wheel %d at (%d, %d)", delta, p.x(), p.y());
  // The arguments are the position, its global mapping, an empty pixel delta, the vertical angle
  // delta, the held buttons, random modifiers, no scroll phase and no inversion.
  QWheelEvent e(QPointF(p), FWidget->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), FHeld,
                RandomModifiers(), Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(FWidget, &e);
  ++FCounts.QtEvents;
}

void TSoakDriver::KeyAction() {
  // Escape and Plus each appear twice, so they are picked more often than the other keys.
  static const int keys[] = {Qt::Key_Escape, Qt::Key_Left,     Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                             Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Plus,  Qt::Key_Minus,  Qt::Key_Equal,
                             Qt::Key_A,      Qt::Key_Space,    Qt::Key_F1,    Qt::Key_Escape, Qt::Key_Plus};
  const int key = Pick(keys);
  const Qt::KeyboardModifiers mods = RandomModifiers();
  FLog.Add("key 0x%x mods 0x%x", key, static_cast<unsigned>(mods));
  // Press and release are delivered synchronously through sendEvent, one after the other, so the
  // widget never sees a key left down.
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(FWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QCoreApplication::sendEvent(FWidget, &release);
  FCounts.QtEvents += 2;
}

// ---- Properties -------------------------------------------------------------------------------------------

void TSoakDriver::PropertyAction() {
  TSoakMap& m = *FMap;
  // Cases 0 to 32 are listed; 33 falls to the default, which only reads values back. Setters with
  // two cases are chosen twice as often.
  const int which = Uniform(0, 33);
  FLog.Add("property %d", which);
  Api("property", [&] {
    switch (which) {
      case 0:
      case 1: {
        // Usually a magnification between 0.45 and 2.05, otherwise whatever OddDouble yields.
        const double v = Chance(0.9) ? Real(0.45, 2.05) : OddDouble();
        FLog.Add("SetMagnification(%g)", v);
        m.SetMagnification(v);
        break;
      }
      case 2: {
        // Usually a top-left near the map. Otherwise x lies from INT32_MIN to −1,000,000 and y
        // from 1,000,000 to INT32_MAX, near the 32-bit limits.
        const TPoint p = Chance(0.9) ? TPoint{Uniform(-300, 1300), Uniform(-300, 1000)}
                                     : TPoint{Uniform(std::numeric_limits<std::int32_t>::min(), -1000000),
                                              Uniform(1000000, std::numeric_limits<std::int32_t>::max())};
        FLog.Add("SetTopLeft(%d, %d)", p.x, p.y);
        m.SetTopLeft(p);
        break;
      }
      case 3:
      case 4: {
        const TMouseActMode mode = Pick(kModes);
        FLog.Add("SetMouseAction(%d)", static_cast<int>(mode));
        m.SetMouseAction(mode);
        break;
      }
      case 5:
        // Enum values 6 to 255 lie beyond the listed range and are sent on purpose, rarely.
        m.SetShowGraticule(static_cast<TShowGrat>(Chance(0.95) ? Uniform(0, 5) : Uniform(6, 255)));
        break;
      case 6: {
        // Zero appears twice and −1 once, so graticule distances of zero and below are tried
        // often.
        static const double dists[] = {0, 0, 0.05, 0.1, 0.5, 1, 2, 5, 60, 100, -1};
        m.SetGratLineDist(Chance(0.95) ? Pick(dists) : OddDouble());
        break;
      }
      case 7: {
        // Includes zero, a negative distance and a grid of ten million.
        static const std::int32_t dists[] = {0, 0, 1, 500, 1000, 10000, 100000, 10000000, -5};
        m.SetUTMGridDist(Pick(dists));
        break;
      }
      case 8:
        m.SetAllowPan(Chance(0.5));
        break;
      case 9:
        m.SetMouseTraceColor(static_cast<TColor>(Uniform(0, 0xFFFFFF)));
        m.SetMouseTraceInvert(Chance(0.5));
        break;
      case 10:
        if (Chance(0.3)) m.ClearMouseTrace();
        break;
      case 11:
        // The index runs from −2 to two beyond the landmark count, so both ends fall outside the
        // list.
        m.SetHighLightLandMark(Uniform(-2, m.NumLandMarks() + 2));
        break;
      case 12:
        m.SetHighLightProperties(static_cast<TColor>(Uniform(0, 0xFFFFFF)),
                                 static_cast<TColor>(Uniform(0, 0xFFFFFF)), Chance(0.5));
        break;
      case 13:
        m.SetAntiAlias(Chance(0.5));
        break;
      case 14:
        m.SetCacheMagLimit(Chance(0.9) ? Real(-0.5, 1.5) : OddDouble());
        break;
      case 15:
        m.SetConfinePanToMapImage(Chance(0.7));
        break;
      case 16:
        if (Chance(0.3)) m.ZoomFitPage();
        break;
      case 17:
        // Negative and positive steps, reaching well past any stack depth the soak builds up.
        m.ZoomHistory(Uniform(-17, 2));
        break;
      case 18:
        if (Chance(0.5))
          m.ZoomStateOnStack();
        else if (Chance(0.2))
          m.ClearZoomHistory();
        break;
      case 19:
        m.BringMapPixelToCenter({Uniform(-500, 1700), Uniform(-500, 1400)});
        break;
      case 20: {
        double lat = 0, lon = 0;
        RandomLatLong(lat, lon);
        m.BringLocationToCenter(lat, lon);
        break;
      }
      case 21: {
        const TColor c = static_cast<TColor>(Uniform(0, 0xFFFFFF));
        switch (Uniform(0, 3)) {
          case 0:
            m.SetColorBackGnd(c);
            break;
          case 1:
            m.SetColorGraticule(c);
            break;
          case 2:
            m.SetColorCalibPoints(c);
            break;
          default:
            m.SetColorFrame(c);
            break;
        }
        break;
      }
      case 22:
        m.SetFrameStyle(static_cast<TFrameStyle>(Chance(0.95) ? Uniform(0, 5) : Uniform(6, 255)));
        break;
      case 23:
        m.SetEmptyMsg(Pick(kCaptions));
        break;
      case 24:
        // Painting held off for a short while, as a host does around many changes.
        m.SetSuppressPaint(m.SuppressPaint() ? Chance(0.2) : Chance(0.3));
        break;
      case 25:
        m.SetShowResiduals(Chance(0.5));
        break;
      case 26:
        m.SetResidualScale(Chance(0.9) ? Real(0.5, 50) : OddDouble());
        break;
      case 27:
        m.SetWheelZoom(Chance(0.9));
        break;
      case 28:
        m.SetModeCursor(Chance(0.8));
        break;
      case 29:
        FLog.Add("CancelMouseAction");
        m.CancelMouseAction();
        break;
      case 30:
        m.PanMapToFillWindow();
        break;
      case 31:
        m.SetLMClassVisible(static_cast<std::uint8_t>(Uniform(0, 7)), Chance(0.7));
        break;
      case 32:
        m.SetLMRandomDisplayThreshold(Uniform(900, 30000));
        break;
      default:
        // The index may reach one past the point count, and the results are discarded: only the
        // reads themselves are exercised.
        if (m.NumMTracePoints() > 0) (void)m.MouseTrace(Uniform(0, m.NumMTracePoints() + 1));
        (void)m.LastClickLatitude();
        (void)m.GetZoomStackEntry(Uniform(-17, 2));
        break;
    }
  });
}

// ---- Landmarks
// ----------------------------------------------------------------------------------------------

void TSoakDriver::RandomLatLong(double& lat, double& lon) {
  // Values below 85 stay around the map, 85 to 96 cover the world and slightly beyond the poles
  // and the date line, and the rest use odd values.
  const int r = Uniform(0, 99);
  if (r < 85) {
    // Map pixels −100 to 1000 (x up to 1300) give latitudes 51.0 down to 40.0 and longitudes 9.0
    // to 23.0.
    lat = LatOf(Real(-100, 1000));
    lon = LongOf(Real(-100, 1300));
  } else if (r < 97) {
    lat = Real(-95, 95);
    lon = Real(-200, 200);
  } else {
    lat = OddDouble();
    lon = Chance(0.5) ? OddDouble() : 12.0;
  }
}

TLandMark TSoakDriver::RandomLandmark() {
  // Starting from the default landmark keeps the fields not set here, such as Altitude, Identifier
  // and Time, at their defaults.
  TLandMark lm = DefaultLandMark();
  RandomLatLong(lm.Latitude, lm.Longitude);
  lm.ClassFlag = static_cast<std::uint8_t>(Uniform(0, 7));
  lm.Tag = Uniform(0, 1000);
  // Symbol kinds 10 to 255 lie outside the listed ones and are used rarely.
  lm.SymbolProps.Kind = static_cast<TLandMarkElement>(Chance(0.97) ? Uniform(0, 9) : Uniform(10, 255));
  static const std::int32_t oddSizes[] = {-5, 1000, 100000}, oddLengths[] = {-10, 100000},
                            oddPoints[] = {0, -3, 500, 5000};
  // The odd sizes are negative, large and huge. They are drawn alongside the usual range of 0 to
  // 30.
  lm.SymbolProps.Size = Chance(0.95) ? Uniform(0, 30) : Pick(oddSizes);
  lm.SymbolProps.FGColor = static_cast<TColor>(Uniform(0, 0xFFFFFF));
  lm.SymbolProps.BGColor = static_cast<TColor>(Uniform(0, 0xFFFFFF));
  lm.SymbolProps.Transparent = Chance(0.5);
  lm.SymbolProps.Direction = Uniform(-720, 720);
  lm.SymbolProps.Length = Chance(0.95) ? Uniform(0, 80) : Pick(oddLengths);
  // Only some landmarks get a random caption; the rest keep the default caption.
  if (Chance(0.3)) {
    lm.Caption.Text = Pick(kCaptions);
    lm.Caption.Size = Chance(0.95) ? Uniform(4, 30) : Pick(oddPoints);
    lm.Caption.Direction = Chance(0.7) ? 0 : Uniform(-400, 400);
    lm.Caption.Transparent = Chance(0.5);
    lm.Caption.HAlignment = static_cast<TAlignment>(Uniform(0, 2));
    lm.Caption.dx = Uniform(-20, 20);
    lm.Caption.dy = Uniform(-20, 20);
  }
  return lm;
}

void TSoakDriver::LandmarkAction() {
  TSoakMap& m = *FMap;
  const int n = m.NumLandMarks();
  // The list stays below about 1200 landmarks: paints stay quick, and thinning (above the
  // threshold, at least 1001) is reached now and then.
  const int which = n > 1200 ? 6 : Uniform(0, 12);
  FLog.Add("landmark %d (count %d)", which, n);
  Api("landmarks", [&] {
    const TLandMark lm = RandomLandmark();
    switch (which) {
      case 0:
      case 1:
      case 2:
        // The full overload, passing every symbol property of the random landmark.
        m.AddLandMark(lm.Latitude, lm.Longitude, lm.Altitude, lm.SymbolProps.Kind, lm.ClassFlag,
                      lm.Identifier, lm.Time, lm.Tag, lm.SymbolProps.FGColor, lm.SymbolProps.BGColor,
                      lm.SymbolProps.Size, lm.SymbolProps.Transparent, lm.SymbolProps.Direction,
                      lm.SymbolProps.Length);
        break;
      case 3:
        m.AddLandMark(lm.Latitude, lm.Longitude, 0, Pick(kCaptions), Uniform(1, 40),
                      static_cast<TColor>(Uniform(0, 0xFFFFFF)));
        break;
      case 4:
        // Many at once, with painting held off, as a host loading a set does.
        m.SetSuppressPaint(true);
        // Adds 10 to 200 landmarks with painting suppressed, then turns painting back on.
        for (int i = 0, k = Uniform(10, 200); i < k; ++i) {
          const TLandMark x = RandomLandmark();
          m.AddLandMark(x.Latitude, x.Longitude, 0);
        }
        m.SetSuppressPaint(false);
        break;
      case 5:
        m.SetLandMarkDefault(lm);
        break;
      case 6:
        m.RemoveLandMark(lm.Latitude, lm.Longitude, Chance(0.5) ? -1 : lm.ClassFlag, Real(0, 5));
        // If the removal near a point left the list above 1200, every landmark of one random class
        // goes.
        if (m.NumLandMarks() > 1200) m.RemoveAllLandMarks(static_cast<std::uint8_t>(Uniform(0, 7)));
        break;
      case 7:
        // The index runs from −1 to one past the count, so it can fall outside the list at either
        // end.
        m.RemoveLandMark(Uniform(-1, n + 1));
        break;
      case 8:
        // A one-degree square with the landmark at its lower-left corner, the latitude + 1 edge
        // being north.
        m.RemoveLandMark(TRectDouble{lm.Longitude, lm.Latitude + 1, lm.Longitude + 1, lm.Latitude}, -1);
        break;
      case 9:
        if (Chance(0.5))
          m.RemoveLastLandMark();
        else
          m.RemoveLandMark(lm.Latitude, lm.Longitude, -1);
        break;
      case 10:
        // The index may be one past the end of the list.
        m.SetLandMarkData(Uniform(0, n + 1), lm);
        break;
      case 11:
        if (Chance(0.1)) m.RemoveAllLandMarks();
        break;
      default:
        (void)m.FindLandMark(lm.Latitude, lm.Longitude, -1);
        (void)m.GetLandMarkData(Uniform(0, n + 1));
        break;
    }
  });
}

// ---- Calibration
// ---------------------------------------------------------------------------------------------

void TSoakDriver::RandomMapPixel(std::int32_t& x, std::int32_t& y) {
  // Values below 90 give pixels inside the image, 90 to 97 far outside it, and the rest give an x
  // at a 32-bit limit. max(…, 1) keeps the range from being empty for an empty image.
  const int r = Uniform(0, 99);
  if (r < 90) {
    x = Uniform(0, std::max(FMap->MapImgWidth(), 1));
    y = Uniform(0, std::max(FMap->MapImgHeight(), 1));
  } else if (r < 98) {
    x = Uniform(-2000, 3000);
    y = Uniform(-2000, 3000);
  } else {
    x = Chance(0.5) ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    y = Uniform(-5, 5);
  }
}

// Builds a consistent calibration for the given model from the soak geography. Painting is
// suppressed meanwhile and restored to its earlier state at the end.
void TSoakDriver::Calibrate(TCalibModel model) {
  TSoakMap& m = *FMap;
  const bool suppressed = m.SuppressPaint();
  m.SetSuppressPaint(true);
  m.ClearCalibData();
  // Zone 32 north matches the UTM coordinates that the geography comment gives for the soak maps.
  if (model == cmUTM) {
    m.SetUTMZone(32);
    m.SetUTMHemisphere(hemiNorth);
  }
  m.SetCalibModel(model);
  if (model == cmParabolicIp) {
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 4; ++j) {
        // Meridians lie at pixel x 100 or 1000 (longitudes 11.0 and 20.0), with x shifted by −1,
        // 0, 1, −1 for j = 0 to 3, at y 60, 310, 560 and 810. For example, k = 1, j = 1 gives
        // longitude 20.0 at pixel (1000, 310).
        m.AddCalibPoint(gtlMeridian, LongOf(100 + 900 * k), 100 + 900 * k + (j % 3) - 1, 60 + 250 * j);
        // Parallels lie at pixel y 100 or 750 (latitudes 49.0 and 42.5), with the same shifts, at
        // x 60, 410, 760 and 1110.
        m.AddCalibPoint(gtlParallel, LatOf(100 + 650 * k), 60 + 350 * j, 100 + 650 * k + (j % 3) - 1);
      }
  } else if (model != cmUndefined) {
    for (int gy = 0; gy < 3; ++gy)
      for (int gx = 0; gx < 3; ++gx) {
        // The grid sits at x 100, 550, 1000 and y 100, 450, 800. Each pixel is moved by −1, 0 or
        // 1. For gx = 1, gy = 2: px = 550 + 0 − 1 = 549, py = 800 + 1 − 1 = 800.
        const int x = 100 + 450 * gx, y = 100 + 350 * gy;
        const int px = x + (gx + gy) % 3 - 1, py = y + (gx * 2 + gy) % 3 - 1;
        if (model == cmUTM)
          m.AddCalibPoint(5500000.0 - 100.0 * y, 500000.0 + 100.0 * x, 32, hemiNorth, px, py);
        else
          m.AddCalibPoint(LatOf(y), LongOf(x), px, py);
      }
  }
  m.SetSuppressPaint(suppressed);
}

void TSoakDriver::AddRandomCalibPoint() {
  TSoakMap& m = *FMap;
  std::int32_t x = 0, y = 0;
  RandomMapPixel(x, y);
  const bool odd = Chance(0.03);
  // Now and then a point built for another model is added to the current calibration.
  const TCalibModel model = Chance(0.9) ? m.CalibModel() : static_cast<TCalibModel>(Uniform(0, 6));
  if (model == cmParabolicIp) {
    static const double lines[] = {10.5, 13.0, 17.5, 20.0, 46.0, 48.5, 44.0, 41.5};
    const TGratLineKind kind = Chance(0.5) ? gtlMeridian : gtlParallel;
    // Each line is a graticule value of the soak map, for example 46.0 = LatOf(400) and 41.5 =
    // LatOf(850), unless odd is set.
    m.AddCalibPoint(kind, odd ? OddDouble() : Pick(lines), x, y);
  } else if (model == cmUTM) {
    const std::int32_t zone = Chance(0.9) ? m.UTMZone() : Uniform(0, 61);
    // Northing is jittered by up to ±200 m, which is ±2 map pixels at 100 m per pixel. The zone is
    // usually the current one, otherwise 0 to 61.
    m.AddCalibPoint(odd ? OddDouble() : 5500000.0 - 100.0 * y + Real(-200, 200), 500000.0 + 100.0 * x, zone,
                    m.UTMHemisphere(), x, y);
  } else {
    // A jitter of ±0.02° is at most two map pixels by the soak geography.
    m.AddCalibPoint(odd ? OddDouble() : LatOf(y) + Real(-0.02, 0.02), LongOf(x) + Real(-0.02, 0.02), x, y);
  }
}

void TSoakDriver::CalibrationAction() {
  TSoakMap& m = *FMap;
  // Values 0 to 13 are listed; 14 falls to the default, which changes the UTM zone or hemisphere.
  const int which = Uniform(0, 14);
  FLog.Add("calibration %d (model %d, points %d)", which, static_cast<int>(m.CalibModel()),
           m.NumCalibPoints());
  Api("calibration", [&] {
    std::int32_t x = 0, y = 0;
    RandomMapPixel(x, y);
    switch (which) {
      case 0:
      case 1:
      case 2:
        // Point additions stop at 60 calibration points.
        if (m.NumCalibPoints() < 60) AddRandomCalibPoint();
        break;
      case 3:
      case 4:
        m.RemoveCalibPoint(x, y);
        break;
      case 5:
        m.RemoveCalibPoint(Chance(0.5) ? gtlMeridian : gtlParallel, Chance(0.5) ? 13.0 : LongOf(100), x, y);
        break;
      case 6:
        m.RestoreLastDeletedCalPoint();
        break;
      case 7:
      case 8:
        // The index may be one past the last point.
        m.MoveCalibPoint(Uniform(0, m.NumCalibPoints() + 1), x, y);
        break;
      case 9:
        m.SetCalibModel(static_cast<TCalibModel>(Chance(0.95) ? Uniform(0, 6) : Uniform(7, 255)));
        break;
      case 10:
        if (Chance(0.2)) m.ClearCalibData();
        break;
      case 11:
      case 12:
        // A full calibration with a random model runs when fewer than 4 points remain, and
        // otherwise sometimes.
        if (m.NumCalibPoints() < 4 || Chance(0.2)) Calibrate(static_cast<TCalibModel>(Uniform(0, 6)));
        break;
      case 13:
        m.RecalcCalibration();
        break;
      default:
        if (Chance(0.5))
          m.SetUTMZone(Uniform(-1, 61));
        else
          m.SetUTMHemisphere(Chance(0.5) ? hemiNorth : hemiSouth);
        break;
    }
  });
}

// ---- Size, paints, modal box and the rare operations
// -------------------------------------------------------------

void TSoakDriver::ResizeAction() {
  // Sizes 0 to 3 give degenerate windows; the others span small to large.
  static const int sizes[] = {0, 1, 2, 3, 17, 120, 333, 500, 640, 801};
  const int w = Chance(0.8) ? Uniform(150, 800) : Pick(sizes);
  const int h = Chance(0.8) ? Uniform(120, 600) : Pick(sizes);
  FLog.Add("resize %d x %d", w, h);
  // Counted as an API call but made directly, not through Api.
  ++FCounts.ApiCalls;
  FMap->SetBounds(0, 0, w, h);
  FMap->Stale = true;  // the screen keeps its old pixels until the paint that the resize asks for
}

void TSoakDriver::PaintAction() {
  // Values 0 to 3 process pending events, 4 to 6 repaint synchronously, 7 and 8 call Paint
  // directly, and 9 grabs the widget.
  const int r = Uniform(0, 9);
  ++FCounts.Paints;
  if (r < 4) {
    FLog.Add("process events");
    QCoreApplication::processEvents();  // the paint the control asked for arrives
  } else if (r < 7) {
    FLog.Add("repaint");
    FWidget->repaint();
  } else if (r < 9) {
    FLog.Add("Paint");
    Api("paint", [&] { FMap->Paint(); });
  } else {
    FLog.Add("grab");
    (void)FWidget->grab();
  }
}

void TSoakDriver::RunMouseBox() {
  TSoakMap& m = *FMap;
  // −7 marks corners not yet written, so a call that fails but still writes can be detected.
  std::int32_t box[4] = {-7, -7, -7, -7};
  // FBoxDepth is above zero only while a MouseBox runs further up the stack, which happens when
  // Step, inside the query, reaches here again.
  if (FBoxDepth > 0) {
    // A second query while one runs returns false at once.
    FLog.Add("nested MouseBox");
    if (m.MouseBox(box[0], box[1], box[2], box[3]) || box[0] != -7) Fail("a nested MouseBox ran");
    return;
  }
  ++FCounts.MouseBoxes;
  // Raises the depth for the query and lowers it on every exit from this method, early returns
  // included.
  struct TDepth {
    int& depth;
    explicit TDepth(int& d) : depth(d) { ++depth; }
    ~TDepth() { --depth; }
  } depth(FBoxDepth);
  // The saved mode is checked after the query, which must restore it.
  const TMouseActMode saved = m.MouseAction();
  // Each query gets a fresh generation, and 764 moves it on again once the query returns. Timers
  // still queued from an earlier query then see a mismatch and do nothing.
  const std::uint64_t generation = ++FBoxGeneration;
  const int steps = Uniform(0, 40);
  FLog.Add("MouseBox (%d steps inside)", steps);
  // The steps run inside the query's event loop, as the user's input would.
  QTimer::singleShot(0, [this, generation, steps] {
    if (generation != FBoxGeneration || FBoxDepth == 0) return;
    TSoakMap& q = *FMap;
    // Steps stop once the query leaves the armed or dragging state, or once a failure has been
    // recorded.
    for (int i = 0; i < steps && FFailure.empty(); ++i) {
      const TMouseBoxState s = q.MouseBoxState();
      if (s != mbsArmed && s != mbsDragging) break;
      Step();
    }
    const TMouseBoxState s = q.MouseBoxState();
    // A query still waiting after the steps is aborted, ending its loop.
    if (s == mbsArmed || s == mbsDragging) {
      FLog.Add("MouseBoxAbort");
      q.MouseBoxAbort();
      return;
    }
    // The query has ended (finished or aborted): its loop returns once this handler has. A loop
    // still running at the next turn would wait for ever.
    QTimer::singleShot(0, [this, generation, s] {
      if (generation != FBoxGeneration) return;
      Fail("MouseBox did not end after its state became " + std::to_string(static_cast<int>(s)));
      FMap->MouseBoxAbort();
    });
  });
  // Blocks in its own event loop until the query finishes or is aborted.
  const bool ok = m.MouseBox(box[0], box[1], box[2], box[3]);
  ++FBoxGeneration;
  if (m.MouseAction() != saved) Fail("MouseBox did not restore the mouse action");
  if (ok && (box[0] > box[2] || box[1] > box[3])) Fail("MouseBox returned unordered corners");
  if (!ok && box[0] != -7) Fail("a failed MouseBox wrote its corners");
  FLog.Add("MouseBox returned %d", ok ? 1 : 0);
}

void TSoakDriver::RareAction() {
  TSoakMap& m = *FMap;
  // Values 0 to 4 run a MouseBox and 16 to 19 do nothing.
  const int which = Uniform(0, 19);
  FLog.Add("rare %d", which);
  Api("rare", [&] {
    switch (which) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        RunMouseBox();
        break;
      case 5:
      case 6: {
        static const double ratios[] = {1, 1, 1, 1.25, 1.5, 2};
        m.Ratio = Pick(ratios);
        break;
      }
      case 7:
        m.SetMapBitmap(Chance(0.5) ? FMapA : FMapB);
        break;
      case 8:
        if (Chance(0.3)) {
          // Clears the map or, when the map has no image, loads one and calibrates it
          // equirectangularly so later actions have a map to work on.
          m.Clear();
        } else if (m.MapImgWidth() == 0) {
          m.SetMapBitmap(FMapA);
          Calibrate(cmEquiRect);
        }
        break;
      case 9:
        // The two maps are copied in both directions, 802 into the partner and 806 back, so each
        // one's state passes through Assign.
        FOther->Assign(m);
        break;
      case 10:
        if (Chance(0.3)) {
          m.Assign(*FOther);
          m.Stale = true;  // the partner's view and feedback state, not yet painted
        }
        break;
      case 11:
        m.CopyToClipboard();
        break;
      case 12: {
        // Target size, offsets and extent are random, from 1 × 1 up to 300 × 300 pixels.
        TBitmap b(Uniform(1, 300), Uniform(1, 300));
        m.CopyToBMP(b, m.TopLeft(), Real(0.3, 3), Uniform(-20, 20), Uniform(-20, 20), Uniform(1, 300),
                    Uniform(1, 300));
        break;
      }
      case 13:
        m.ResizeMap(Chance(0.9) ? Real(0.5, 1.6) : OddDouble());
        break;
      case 14:
        m.SetMapBitmap(FMapA);
        break;
      case 15: {
        // A live georeferencing drag aimed at a point, as a user does it.
        const std::int32_t n = m.NumCalibPoints();
        TPoint p;
        // Nothing happens when there are no calibration points or the point cannot be read.
        if (n == 0 || !m.GetCalibPointPos(Uniform(1, n), p)) break;
        ++FCounts.GeorefDrags;
        m.SetMouseAction(maLiveGeoref);
        const TPoint c = m.MapImageToControl(p);
        // The control position is clamped to ±100,000 so that far-off points still give a usable
        // QPoint.
        FPos = QPoint(std::clamp(c.x, -100000, 100000), std::clamp(c.y, -100000, 100000));
        FLog.Add("georef drag from (%d, %d)", FPos.x(), FPos.y());
        FHeld |= Qt::LeftButton;
        // The button stays held, so later mouse actions move and release it as the drag.
        SendMouse(QEvent::MouseButtonPress, FPos, Qt::LeftButton, FHeld);
        break;
      }
      default:
        break;
    }
  });
}

}  // namespace orv::soak
