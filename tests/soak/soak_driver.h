// The soak driver: one map control (and a second one for Assign) under a seeded stream of random
// actions — Qt mouse, wheel and key events sent to the control's widget, property changes,
// resizes, landmark and calibration edits, live georeferencing, modal box queries and paints —
// with the control's invariants checked as it goes.
#pragma once

#include "soak_support.h"

#include <geomap/geomap.h>
#include <geomap/geomap_p.h>

#include <QPoint>
#include <Qt>

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <random>
#include <string>

class QWidget;

namespace orv::soak {

/// The map control under test: opens its private state and tracks its paints, so that the driver
/// knows when the screen must show exactly the picture last composed.
class TSoakMap : public TGeoMap {
 public:
  /// The private part, through TGeoMapPrivate::get.
  TGeoMapPrivate* d() noexcept { return &TGeoMapPrivate::get(*this); }
  /// The private part, read-only.
  const TGeoMapPrivate* d() const noexcept { return &TGeoMapPrivate::get(*this); }
  using TGeoMap::TGeoMap;
  /// The device pixel ratio the control is told it has (1, or a high-density ratio).
  double Ratio = 1;
  /// Paints that composed a picture.
  std::uint64_t Paints = 0;
  /// The trace's point count at the last paint: later points drew their segments on the screen.
  std::int32_t TraceAtPaint = 0;
  /// The screen knowingly differs from the last composition until the next paint (a resize, a
  /// rubber band segment kept on screen, an Assign of another control's feedback state).
  bool Stale = false;

  void Paint() override;
  double DevicePixelRatio() const noexcept override { return Ratio; }
};

/// Counts of what a run did, for the report.
struct TSoakCounts {
  std::uint64_t Actions = 0;                    ///< actions run (the events of the run)
  std::uint64_t QtEvents = 0;                   ///< mouse, wheel and key events sent to the widget
  std::uint64_t ApiCalls = 0;                   ///< property changes and edits called directly
  std::uint64_t Paints = 0;                     ///< forced paints and widget repaints
  std::uint64_t MouseBoxes = 0;                 ///< modal box queries run
  std::uint64_t GeorefDrags = 0;                ///< live georeferencing drags begun
  std::uint64_t ScreenChecks = 0;               ///< comparisons of the screen with the composed picture
  std::map<std::string, std::uint64_t> Errors;  ///< expected errors raised, by message
};

/// Runs random actions on a map control and checks it after each.
class TSoakDriver {
 public:
  /// Creates the controls (a QApplication must exist) and seeds the generator.
  explicit TSoakDriver(std::uint64_t seed);
  ~TSoakDriver();
  TSoakDriver(const TSoakDriver&) = delete;
  TSoakDriver& operator=(const TSoakDriver&) = delete;

  /// Runs one random action and checks the invariants; false once a check has failed (Failure
  /// says what, the log holds the actions before it).
  bool Step();
  /// Brings the controls to the same state every time (no drag, no landmarks, no trace, the
  /// first map calibrated, default size and view, caches of the same size) and paints.
  void Canonical();
  /// The first failed check, empty while none failed.
  const std::string& Failure() const noexcept { return FFailure; }
  /// What the run did.
  const TSoakCounts& Counts() const noexcept { return FCounts; }
  /// The recent actions.
  const TActionLog& Log() const noexcept { return FLog; }
  /// Incremented at every action (the watchdog's progress).
  const std::atomic<std::uint64_t>& Progress() const noexcept { return FProgress; }
  /// The control under test.
  TSoakMap& Map() noexcept { return *FMap; }

 private:
  // Random numbers.
  int Uniform(int lo, int hi);
  double Real(double lo, double hi);
  bool Chance(double p);
  double OddDouble();  // NaN, infinities, huge values
  template <typename T, std::size_t N>
  T Pick(const T (&items)[N]) {
    return items[static_cast<std::size_t>(Uniform(0, static_cast<int>(N) - 1))];
  }

  // The actions.
  void MouseAction();
  void WheelAction();
  void KeyAction();
  void PropertyAction();
  void LandmarkAction();
  void CalibrationAction();
  void ResizeAction();
  void RareAction();
  void RunMouseBox();
  void PaintAction();

  // Qt events to the widget.
  void SendMouse(int type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons);
  QPoint NextPosition();
  Qt::KeyboardModifiers RandomModifiers();

  // Calibration and maps.
  void Calibrate(TCalibModel model);
  void AddRandomCalibPoint();
  void RandomMapPixel(std::int32_t& x, std::int32_t& y);
  void RandomLatLong(double& lat, double& lon);
  TLandMark RandomLandmark();

  // Checks.
  void CheckInvariants();
  void CheckScreen();
  void Fail(const std::string& what);
  // Runs an API call, sorting its exception into expected (counted) and unexpected (a failure).
  template <typename F>
  void Api(const char* name, F&& f) {
    ++FCounts.ApiCalls;
    try {
      f();
    } catch (const std::exception& e) {
      Classify(name, e);
    }
  }
  void Classify(const char* where, const std::exception& e);

  std::mt19937_64 FRandom;
  TActionLog FLog;
  std::atomic<std::uint64_t> FProgress{0};
  TSoakCounts FCounts;
  std::string FFailure;
  std::unique_ptr<TSoakMap> FMap;
  std::unique_ptr<TSoakMap> FOther;  // Assign's partner
  TBitmap FMapA, FMapB;              // map images: 1200 × 900 and 640 × 480
  QWidget* FWidget = nullptr;
  Qt::MouseButtons FHeld;  // buttons the driver holds down
  QPoint FPos;             // last mouse position sent
  int FBoxDepth = 0;       // modal box queries running
  std::uint64_t FBoxGeneration = 0;
};

}  // namespace orv::soak
