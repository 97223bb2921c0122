// Live georeferencing of the map control: dragging a calibration point under every point model
// (and the line points of the parabolic model), the refit and residual arrows at each move, the
// event on release, the bit-exact restore on Esc, the right button and CancelMouseAction, the pick
// radius and ShowResiduals (headless: synthetic input through the virtual hooks).
#include "pictures.h"
#include "testmap.h"

#include <geomap/geomap_p.h>

#include <geomap/geomap.h>

#include <gtest/gtest.h>

#include <QImage>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

const TShiftState kLeft{ssLeft};
const TShiftState kNone{};
const QRgb kArrow = qRgb(255, 0, 255);  // ResidualArrowColor 0xFF00FF

static_assert(ResidualArrowColor == 0xFF00FF);

// Every bit of the fitted state and the residuals, so two states compare like memcmp.
struct EngineBits {
  TCalibData data;
  std::vector<std::uint64_t> words;
  friend bool operator==(const EngineBits&, const EngineBits&) = default;
};

EngineBits Bits(const TGeoMap& m) {
  EngineBits b;
  const TCalibrationEngine& e = m.Calibration();
  b.data = e.CalibData();
  auto add = [&](double v) { b.words.push_back(std::bit_cast<std::uint64_t>(v)); };
  for (double v : e.EquRectSPPL()) add(v);
  for (double v : e.EquRectPLSP()) add(v);
  for (double v : e.CalParsSPPL()) add(v);
  for (double v : e.CalParsPLSP()) add(v);
  for (double v : e.MillercylPar()) add(v);
  for (double v : e.ConicPars()) add(v);
  const TMatrix& g = e.GratMat();
  b.words.push_back(static_cast<std::uint64_t>(g.NrOfColumns()) << 32 |
                    static_cast<std::uint32_t>(g.NrOfRows()));
  for (int r = 1; r <= g.NrOfRows(); ++r)
    for (int c = 1; c <= g.NrOfColumns(); ++c) add(g.GetVal(c, r));
  const TCalibResiduals res = m.GeorefResiduals();
  for (const TCalibResidual& p : res.Points) {
    b.words.push_back(static_cast<std::uint64_t>(p.Index) << 1 | (p.Valid ? 1u : 0u));
    add(p.ErrorX);
    add(p.ErrorY);
    add(p.Distance);
  }
  add(res.RMSE);
  add(res.RMSEX);
  add(res.RMSEY);
  b.words.push_back(static_cast<std::uint64_t>(res.Worst));
  for (const TCoords& c : e.CalibData().Corners) {
    add(c.Latit);
    add(c.Longit);
  }
  return b;
}

// Small deterministic offsets (−2..2 pixels) so that no model fits the points exactly.
int NoiseX(int i) { return (i * 7) % 5 - 2; }
int NoiseY(int i) { return (i * 3) % 5 - 2; }

// A 500 × 400 control over a 1000 × 800 pattern with nine noisy calibration points of `model`
// (or, for cmParabolicIp, two meridians and two parallels of four points each).
std::unique_ptr<TestMap> NewCalibratedMap(TCalibModel model) {
  test::EnsureApp();
  auto m = std::make_unique<TestMap>(nullptr);
  m->SetBounds(0, 0, 1000, 800);  // the whole map at magnification 1
  TBitmap img;
  test::Pattern(img, 1000, 800);
  m->SetMapBitmap(img);
  m->SetSuppressPaint(true);
  if (model == cmUTM) {
    m->SetUTMZone(32);
    m->SetUTMHemisphere(hemiNorth);
  }
  m->SetCalibModel(model);
  if (model == cmParabolicIp) {
    for (int k = 0; k < 2; ++k) {
      const int x0 = 100 + 700 * k, y0 = 100 + 500 * k;
      for (int j = 0; j < 4; ++j) {
        EXPECT_TRUE(m->AddCalibPoint(gtlMeridian, 11.0 + 7 * k, x0 + NoiseX(j + k), 50 + 220 * j));
        EXPECT_TRUE(m->AddCalibPoint(gtlParallel, 49.0 - 5 * k, 50 + 300 * j, y0 + NoiseY(j + 2 * k)));
      }
    }
  } else {
    int i = 0;
    for (int gy = 0; gy < 3; ++gy)
      for (int gx = 0; gx < 3; ++gx, ++i) {
        const int x = 100 + 380 * gx, y = 100 + 300 * gy;
        const int px = x + NoiseX(i), py = y + NoiseY(i);
        bool ok = false;
        if (model == cmUTM) {
          ok = m->AddCalibPoint(5500000.0 - 100.0 * y, 500000.0 + 100.0 * x, 32, hemiNorth, px, py);
        } else if (model == cmConicConformal) {
          // A cone about a pole above the map: latitude falls with the distance from the pole,
          // longitude grows with the angle about it.
          const double dx = x - 500.0, dy = y + 3000.0;
          ok = m->AddCalibPoint(80.0 - std::hypot(dx, dy) / 100.0, 10.0 + std::atan(dx / dy) * 90.0, px, py);
        } else {
          ok = m->AddCalibPoint(50.0 - y / 100.0, 10.0 + x / 100.0, px, py);
        }
        EXPECT_TRUE(ok);
      }
  }
  m->SetSuppressPaint(false);
  return m;
}

struct ModelCase {
  const char* name;
  TCalibModel model;
};
const std::vector<ModelCase> kModels = {
    {"biquadratic", cmBiquadraticPn}, {"affine", cmEquiRect}, {"Miller", cmMillerCylindrical},
    {"conic", cmConicConformal},      {"UTM", cmUTM},         {"parabolic", cmParabolicIp}};

// The point of the list to drag: one whose neighbours keep it clear of other markers.
constexpr std::int32_t kPoint = 5;

int ArrowPixelsNear(const QImage& img, double x, double y) {
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
      if (img.valid(px, py) && img.pixel(px, py) == kArrow) ++n;
    }
  return n;
}

int ArrowPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == kArrow;
  return n;
}

TEST(LiveGeoref, DragRefitsRedrawsTheArrowAndReportsTheMoveOnRelease) {
  for (const ModelCase& mc : kModels) {
    SCOPED_TRACE(mc.name);
    auto m = NewCalibratedMap(mc.model);
    m->SetMouseAction(maLiveGeoref);
    // An inner point of its line under the parabolic model, whose parabola cannot follow it.
    const std::int32_t idx = mc.model == cmParabolicIp ? 6 : kPoint;
    ASSERT_GE(m->NumCalibPoints(), 8);
    TPoint p0;
    ASSERT_TRUE(m->GetCalibPointPos(idx, p0));
    const TCalibResiduals before = m->GeorefResiduals();
    const QImage picBefore = m->Surface().copy();
    std::vector<std::vector<int>> events;
    m->OnCalibPointMoved = [&](TComponent* s, std::int32_t i, std::int32_t ox, std::int32_t oy,
                               std::int32_t nx, std::int32_t ny) {
      EXPECT_EQ(s, m.get());
      events.push_back({i, ox, oy, nx, ny});
    };
    // Press 3 pixels off the point: it is picked and keeps that offset from the cursor.
    const TPoint c0 = m->MapImageToControl(p0);
    m->MouseDown(mbLeft, kLeft, c0.x + 3, c0.y - 2);
    EXPECT_EQ(m->LiveGeorefIndex(), idx);
    m->MouseMove(kLeft, c0.x + 3 + 25, c0.y - 2 + 48);
    TPoint p1;
    ASSERT_TRUE(m->GetCalibPointPos(idx, p1));
    EXPECT_EQ(p1, (TPoint{p0.x + 25, p0.y + 48}));
    EXPECT_TRUE(events.empty());
    const TCalibResiduals after = m->GeorefResiduals();
    EXPECT_NE(after.RMSE, before.RMSE);
    const TCalibResidual& r = after.Points[idx - 1];
    ASSERT_TRUE(r.Valid);
    EXPECT_NE(r.Distance, before.Points[idx - 1].Distance);
    // The arrow of the dragged point, ResidualScale times its error, is in the picture now.
    const double k = m->ResidualScale() * m->Magnification();
    const TPoint c1 = m->MapImageToControl(p1);
    ASSERT_GT(r.Distance * k, 24.0) << "the drag must make a visible arrow";
    const QImage& pic = m->Surface();
    for (double t : {0.3, 0.5}) {
      const double ax = c1.x + t * r.ErrorX * k, ay = c1.y + t * r.ErrorY * k;
      ASSERT_TRUE(pic.valid(static_cast<int>(ax), static_cast<int>(ay)));
      EXPECT_GT(ArrowPixelsNear(pic, ax, ay), 0) << "t " << t;
      EXPECT_EQ(ArrowPixelsNear(picBefore, ax, ay), 0) << "t " << t;
    }
    m->MouseUp(mbLeft, kNone, c0.x + 28, c0.y + 46);
    EXPECT_EQ(m->LiveGeorefIndex(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::vector<int>{idx, p0.x, p0.y, p1.x, p1.y}));
    ASSERT_TRUE(m->GetCalibPointPos(idx, p1));
    EXPECT_EQ(p1, (TPoint{p0.x + 25, p0.y + 48}));  // kept
  }
}

TEST(LiveGeoref, CancelRestoresTheFitBitForBit) {
  struct Cancel {
    const char* name;
    void (*act)(TestMap&, TPoint at);
  };
  const std::vector<Cancel> cancels = {
      {"Esc",
       [](TestMap& m, TPoint) {
         std::int32_t key = vkEscape;
         m.KeyDown(key, kLeft);
         EXPECT_EQ(key, 0);
       }},
      {"right button",
       [](TestMap& m, TPoint at) {
         m.MouseDown(mbRight, TShiftState{ssLeft, ssRight}, at.x, at.y);
       }},
      {"CancelMouseAction", [](TestMap& m, TPoint) { EXPECT_TRUE(m.CancelMouseAction()); }},
  };
  for (const ModelCase& mc : kModels) {
    for (const Cancel& cancel : cancels) {
      SCOPED_TRACE(std::string(mc.name) + ", " + cancel.name);
      auto m = NewCalibratedMap(mc.model);
      m->SetMouseAction(maLiveGeoref);
      m->Paint();  // the mode's markers and arrows
      const EngineBits before = Bits(*m);
      const QImage picBefore = m->Surface().copy();
      int events = 0;
      m->OnCalibPointMoved = [&](TComponent*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t) { ++events; };
      TPoint p0;
      ASSERT_TRUE(m->GetCalibPointPos(kPoint, p0));
      const TPoint c0 = m->MapImageToControl(p0);
      m->MouseDown(mbLeft, kLeft, c0.x, c0.y);
      for (int s = 1; s <= 4; ++s) m->MouseMove(kLeft, c0.x + 9 * s, c0.y + 6 * s);
      ASSERT_NE(Bits(*m), before);
      cancel.act(*m, TPoint{c0.x + 36, c0.y + 24});
      EXPECT_EQ(m->LiveGeorefIndex(), 0);
      EXPECT_TRUE(Bits(*m) == before);
      EXPECT_EQ(m->Surface(), picBefore);
      // Moves until the release are ignored; the release reports nothing.
      m->MouseMove(kLeft, c0.x + 50, c0.y + 50);
      EXPECT_TRUE(Bits(*m) == before);
      m->MouseUp(mbLeft, kNone, c0.x + 50, c0.y + 50);
      EXPECT_EQ(events, 0);
      EXPECT_TRUE(Bits(*m) == before);
      // The next press starts a new drag.
      m->MouseDown(mbLeft, kLeft, c0.x, c0.y);
      EXPECT_EQ(m->LiveGeorefIndex(), kPoint);
      m->MouseUp(mbLeft, kNone, c0.x, c0.y);
    }
  }
}

TEST(LiveGeoref, ADragReleasedWhereItBeganChangesNothing) {
  auto m = NewCalibratedMap(cmConicConformal);
  m->SetMouseAction(maLiveGeoref);
  const EngineBits before = Bits(*m);
  int events = 0;
  m->OnCalibPointMoved = [&](TComponent*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) { ++events; };
  TPoint p0;
  ASSERT_TRUE(m->GetCalibPointPos(2, p0));
  const TPoint c0 = m->MapImageToControl(p0);
  m->MouseDown(mbLeft, kLeft, c0.x, c0.y);
  m->MouseMove(kLeft, c0.x + 30, c0.y);
  m->MouseMove(kLeft, c0.x, c0.y);
  m->MouseUp(mbLeft, kNone, c0.x, c0.y);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(Bits(*m) == before);
}

TEST(LiveGeoref, PickRadiusAndNearestPoint) {
  auto m = NewCalibratedMap(cmBiquadraticPn);
  m->SetMouseAction(maLiveGeoref);
  TPoint p;
  ASSERT_TRUE(m->GetCalibPointPos(kPoint, p));
  const TPoint c = m->MapImageToControl(p);
  struct Case {
    int dx, dy;
    bool hit;
  };
  const std::vector<Case> cases = {{0, 0, true},  {8, 0, true},   {0, -8, true}, {5, 6, true},
                                   {9, 0, false}, {6, 6, false},  {0, 9, false}, {-7, -5, false},
                                   {-4, 6, true}, {-6, -6, false}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << cs.dx << ", " << cs.dy);
    EXPECT_EQ(m->PickCalibPoint(c.x + cs.dx, c.y + cs.dy), cs.hit ? kPoint : 0);
    // A press that misses starts nothing: no drag, no pan, no change of the calibration.
    const EngineBits before = Bits(*m);
    const TPoint tl = m->TopLeft();
    m->MouseDown(mbLeft, kLeft, c.x + cs.dx, c.y + cs.dy);
    EXPECT_EQ(m->LiveGeorefIndex(), cs.hit ? kPoint : 0);
    m->MouseMove(kLeft, c.x + cs.dx + 20, c.y + cs.dy + 20);
    EXPECT_EQ(Bits(*m) == before, !cs.hit);
    EXPECT_EQ(m->TopLeft(), tl);
    m->MouseDown(mbRight, TShiftState{ssLeft, ssRight}, c.x, c.y);  // cancels a drag
    m->MouseUp(mbLeft, kNone, c.x, c.y);
    EXPECT_TRUE(Bits(*m) == before);
  }
  // Of two points within the radius the nearer one is taken, at any magnification.
  m->SetMouseAction(maNone);
  ASSERT_TRUE(m->MoveCalibPoint(kPoint + 1, p.x + 6, p.y));
  m->SetMagnification(2.0);
  m->SetTopLeft({p.x - 100, p.y - 100});
  const TPoint c2 = m->MapImageToControl(p);
  EXPECT_EQ(m->PickCalibPoint(c2.x + 5, c2.y), kPoint);      // 5 from one, 7 from the other
  EXPECT_EQ(m->PickCalibPoint(c2.x + 7, c2.y), kPoint + 1);  // 7 and 5
  EXPECT_EQ(m->PickCalibPoint(c2.x + 6, c2.y), kPoint);      // equal: the first
  // Outside the mode a press does not drag.
  m->MouseDown(mbLeft, kLeft, c2.x, c2.y);
  EXPECT_EQ(m->LiveGeorefIndex(), 0);
  m->MouseUp(mbLeft, kNone, c2.x, c2.y);
}

TEST(LiveGeoref, ShowResidualsOutsideTheModeAndBadIndexes) {
  auto m = NewCalibratedMap(cmBiquadraticPn);
  EXPECT_FALSE(m->ShowResiduals());
  EXPECT_EQ(m->MouseAction(), maPan);
  EXPECT_EQ(ArrowPixels(m->Surface()), 0);
  const int paints = m->paints;
  m->SetShowResiduals(true);
  EXPECT_EQ(m->paints, paints + 1);
  const int shown = ArrowPixels(m->Surface());
  EXPECT_GT(shown, 9 * 12);  // nine markers at least
  // Longer arrows with a larger scale; invalid scales are ignored.
  m->SetResidualScale(40);
  EXPECT_GT(ArrowPixels(m->Surface()), shown);
  for (double bad : {0.0, -3.0, std::nan(""), HUGE_VAL}) {
    m->SetResidualScale(bad);
    EXPECT_EQ(m->ResidualScale(), 40);
  }
  m->SetShowResiduals(false);
  EXPECT_EQ(ArrowPixels(m->Surface()), 0);
  // Indexes outside the list change nothing.
  const EngineBits before = Bits(*m);
  TPoint p{-1, -1};
  for (std::int32_t bad : {0, -1, 10, 1000}) {
    EXPECT_FALSE(m->MoveCalibPoint(bad, 1, 1));
    EXPECT_FALSE(m->GetCalibPointPos(bad, p));
  }
  EXPECT_EQ(p, (TPoint{-1, -1}));
  EXPECT_TRUE(Bits(*m) == before);
  // Without a model there is nothing to drag or show.
  m->SetCalibModel(cmUndefined);
  EXPECT_EQ(m->NumCalibPoints(), 0);
  m->SetShowResiduals(true);
  EXPECT_EQ(ArrowPixels(m->Surface()), 0);
}

TEST(LiveGeoref, ADragSurvivesTheCalibrationBeingClearedUnderIt) {
  auto m = NewCalibratedMap(cmEquiRect);
  m->SetMouseAction(maLiveGeoref);
  TPoint p;
  ASSERT_TRUE(m->GetCalibPointPos(9, p));
  const TPoint c = m->MapImageToControl(p);
  m->MouseDown(mbLeft, kLeft, c.x, c.y);
  ASSERT_EQ(m->LiveGeorefIndex(), 9);
  m->ClearCalibData();  // a host's handler may do this
  m->MouseMove(kLeft, c.x + 10, c.y + 10);
  EXPECT_EQ(m->LiveGeorefIndex(), 0);
  EXPECT_EQ(m->CalibData().NumCalQuads, 0);
  m->MouseUp(mbLeft, kNone, c.x + 10, c.y + 10);
}

// A picture of the mode mid-drag for a person to look at.
TEST(LiveGeoref, PictureMidDrag) {
  auto m = NewCalibratedMap(cmBiquadraticPn);
  m->SetMouseAction(maLiveGeoref);
  TPoint p;
  ASSERT_TRUE(m->GetCalibPointPos(kPoint, p));
  const TPoint c = m->MapImageToControl(p);
  m->MouseDown(mbLeft, kLeft, c.x, c.y);
  const QImage before = m->Surface().copy();
  m->MouseMove(kLeft, c.x + 30, c.y + 20);
  const QImage& pic = m->Surface();
  const std::string file = ::test::PicturePath("livegeoref.png");
  EXPECT_TRUE(pic.save(QString::fromStdString(file)));
  // The dragged point's marker (a black and white double ring) is drawn where the point went,
  // where no black pixel was before.
  TPoint moved;
  ASSERT_TRUE(m->GetCalibPointPos(kPoint, moved));
  const TPoint mc = m->MapImageToControl(moved);
  EXPECT_EQ(mc, (TPoint{c.x + 30, c.y + 20}));
  const QRgb black = qRgb(0, 0, 0);
  int ring = 0, ringBefore = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      if (pic.valid(mc.x + dx, mc.y + dy) && pic.pixel(mc.x + dx, mc.y + dy) == black) ++ring;
      if (before.valid(mc.x + dx, mc.y + dy) && before.pixel(mc.x + dx, mc.y + dy) == black) ++ringBefore;
    }
  EXPECT_GE(ring, 12) << "no marker at the dragged point";
  EXPECT_EQ(ringBefore, 0);
  // Its arrow: ResidualScale times its error, from the point, half way along.
  const TCalibResiduals residuals = m->GeorefResiduals();
  const TCalibResidual& r = residuals.Points[kPoint - 1];
  ASSERT_TRUE(r.Valid);
  const double k = m->ResidualScale() * m->Magnification();
  ASSERT_GT(r.Distance * k, 24.0) << "the drag must make a visible arrow";
  EXPECT_GT(ArrowPixelsNear(pic, mc.x + 0.5 * r.ErrorX * k, mc.y + 0.5 * r.ErrorY * k), 0);
  m->MouseUp(mbLeft, kNone, c.x + 30, c.y + 20);
}

// Entering or leaving the mode shows or removes its overlay at once; other mode changes do not
// paint. Leaving it during a drag puts the point back.
TEST(LiveGeoref, EnteringAndLeavingTheModeRepaints) {
  auto m = NewCalibratedMap(cmBiquadraticPn);
  struct Step {
    const char* name;
    std::function<void(TestMap&)> act;
    int paints;   // paints the step causes
    bool arrows;  // the overlay is on the surface afterwards
  };
  const Step steps[] = {
      {"zoom box", [](TestMap& t) { t.SetMouseAction(maZoomBox); }, 0, false},
      {"enter", [](TestMap& t) { t.SetMouseAction(maLiveGeoref); }, 1, true},
      {"again", [](TestMap& t) { t.SetMouseAction(maLiveGeoref); }, 0, true},
      {"leave to pan", [](TestMap& t) { t.SetMouseAction(maPan); }, 1, false},
      {"no action", [](TestMap& t) { t.SetMouseAction(maNone); }, 0, false},
      {"enter again", [](TestMap& t) { t.SetMouseAction(maLiveGeoref); }, 1, true},
      {"AllowPan leaves", [](TestMap& t) { t.SetAllowPan(true); }, 1, false},
      {"AllowPan off", [](TestMap& t) { t.SetAllowPan(false); }, 0, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    const int before = m->paints;
    st.act(*m);
    EXPECT_EQ(m->paints - before, st.paints);
    if (st.arrows)
      EXPECT_GT(ArrowPixels(m->Surface()), 9 * 12);  // nine markers at least
    else
      EXPECT_EQ(ArrowPixels(m->Surface()), 0);
  }
  // A drag running when the mode is left: the calibration goes back bit for bit, and the moves
  // until the release neither drag nor pan.
  m->SetMouseAction(maLiveGeoref);
  const EngineBits fit = Bits(*m);
  TPoint p;
  ASSERT_TRUE(m->GetCalibPointPos(kPoint, p));
  const TPoint c = m->MapImageToControl(p);
  m->MouseDown(mbLeft, kLeft, c.x, c.y);
  m->MouseMove(kLeft, c.x + 30, c.y + 20);
  ASSERT_EQ(m->LiveGeorefIndex(), kPoint);
  ASSERT_FALSE(Bits(*m) == fit);
  m->SetMouseAction(maPan);
  EXPECT_EQ(m->LiveGeorefIndex(), 0);
  EXPECT_TRUE(Bits(*m) == fit);
  EXPECT_EQ(ArrowPixels(m->Surface()), 0);
  const TPoint topLeft = m->TopLeft();
  m->MouseMove(kLeft, c.x + 60, c.y + 40);
  m->MouseMove(kLeft, c.x + 90, c.y + 60);
  EXPECT_EQ(m->TopLeft(), topLeft);
  m->MouseUp(mbLeft, kNone, c.x + 90, c.y + 60);
}

// Assign copies the residual display, not a drag: the source's drag goes on, the target's own
// drag ends without restoring the calibration the assignment replaced.
TEST(LiveGeoref, AssignCopiesTheResidualDisplayNotTheDrag) {
  auto src = NewCalibratedMap(cmEquiRect);
  src->SetShowResiduals(true);
  src->SetResidualScale(25);
  src->SetMouseAction(maLiveGeoref);
  TPoint p;
  ASSERT_TRUE(src->GetCalibPointPos(kPoint, p));
  const TPoint c = src->MapImageToControl(p);
  src->MouseDown(mbLeft, kLeft, c.x, c.y);
  src->MouseMove(kLeft, c.x + 15, c.y + 5);
  ASSERT_EQ(src->LiveGeorefIndex(), kPoint);

  auto dst = NewCalibratedMap(cmBiquadraticPn);
  dst->SetMouseAction(maLiveGeoref);
  ASSERT_TRUE(dst->GetCalibPointPos(9, p));
  const TPoint d9 = dst->MapImageToControl(p);
  dst->MouseDown(mbLeft, kLeft, d9.x, d9.y);
  ASSERT_EQ(dst->LiveGeorefIndex(), 9);
  EXPECT_FALSE(dst->ShowResiduals());

  dst->Assign(*src);
  EXPECT_TRUE(dst->ShowResiduals());
  EXPECT_EQ(dst->ResidualScale(), 25);
  EXPECT_EQ(dst->LiveGeorefIndex(), 0);
  EXPECT_EQ(src->LiveGeorefIndex(), kPoint);
  const EngineBits assigned = Bits(*src);
  EXPECT_TRUE(Bits(*dst) == assigned);
  // Neither Esc nor further moves bring the old calibration back or move a point.
  EXPECT_FALSE(dst->CancelMouseAction() && !(Bits(*dst) == assigned));
  dst->MouseMove(kLeft, d9.x + 40, d9.y + 40);
  dst->MouseUp(mbLeft, kNone, d9.x + 40, d9.y + 40);
  EXPECT_TRUE(Bits(*dst) == assigned);
  src->MouseUp(mbLeft, kNone, c.x + 15, c.y + 5);
}

// The host edits the calibration while the user drags a point: the edit stands. The drag is over
// at once (the index reads 0); Esc, the right button and CancelMouseAction restore nothing, later
// moves move nothing, the release reports nothing, and the next press starts a new drag.
TEST(LiveGeoref, AnEditByTheHostDuringTheDragStands) {
  struct Edit {
    const char* name;
    TCalibModel model;
    void (*act)(TestMap&);
  };
  const std::vector<Edit> edits = {
      {"point added", cmEquiRect, [](TestMap& m) { EXPECT_TRUE(m.AddCalibPoint(47.0, 14.0, 400, 300)); }},
      {"point removed", cmEquiRect, [](TestMap& m) { EXPECT_TRUE(m.RemoveCalibPoint(100, 100)); }},
      {"other point moved", cmBiquadraticPn, [](TestMap& m) { EXPECT_TRUE(m.MoveCalibPoint(1, 90, 95)); }},
      {"model changed", cmEquiRect, [](TestMap& m) { m.SetCalibModel(cmBiquadraticPn); }},
      {"line model without lines", cmMillerCylindrical, [](TestMap& m) { m.SetCalibModel(cmParabolicIp); }},
      {"cleared", cmConicConformal, [](TestMap& m) { m.ClearCalibData(); }},
      {"line point added", cmParabolicIp,
       [](TestMap& m) { EXPECT_TRUE(m.AddCalibPoint(gtlMeridian, 11.0, 104, 720)); }},
      {"UTM zone changed", cmUTM,
       [](TestMap& m) {
         m.SetCalibData([&] {
           TCalibData cd = m.CalibData();
           cd.UTMZone = 33;
           return cd;
         }());
       }},
  };
  struct Finish {
    const char* name;
    void (*act)(TestMap&, TPoint at);
  };
  const std::vector<Finish> finishes = {
      {"Esc",
       [](TestMap& m, TPoint) {
         std::int32_t key = vkEscape;
         m.KeyDown(key, kLeft);
       }},
      {"right button",
       [](TestMap& m, TPoint at) {
         m.MouseDown(mbRight, TShiftState{ssLeft, ssRight}, at.x, at.y);
       }},
      {"CancelMouseAction", [](TestMap& m, TPoint) { m.CancelMouseAction(); }},
      {"a move", [](TestMap& m, TPoint at) { m.MouseMove(kLeft, at.x + 30, at.y + 20); }},
      {"the release", [](TestMap& m, TPoint at) { m.MouseUp(mbLeft, kNone, at.x + 30, at.y + 20); }},
  };
  for (const Edit& edit : edits) {
    for (const Finish& finish : finishes) {
      SCOPED_TRACE(std::string(edit.name) + ", " + finish.name);
      auto m = NewCalibratedMap(edit.model);
      m->SetMouseAction(maLiveGeoref);
      const std::int32_t idx = edit.model == cmParabolicIp ? 6 : kPoint;
      int events = 0;
      m->OnCalibPointMoved = [&](TComponent*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t) { ++events; };
      TPoint p0;
      ASSERT_TRUE(m->GetCalibPointPos(idx, p0));
      const TPoint c0 = m->MapImageToControl(p0);
      m->MouseDown(mbLeft, kLeft, c0.x, c0.y);
      m->MouseMove(kLeft, c0.x + 20, c0.y + 10);
      ASSERT_EQ(m->LiveGeorefIndex(), idx);
      edit.act(*m);
      const TCalibData edited = m->CalibData();
      EXPECT_EQ(m->LiveGeorefIndex(), 0);
      finish.act(*m, TPoint{c0.x + 20, c0.y + 10});
      EXPECT_EQ(m->CalibData(), edited);
      m->MouseMove(kLeft, c0.x + 60, c0.y + 40);
      m->MouseUp(mbLeft, kNone, c0.x + 60, c0.y + 40);
      EXPECT_EQ(m->CalibData(), edited);
      EXPECT_EQ(events, 0);
      EXPECT_EQ(m->LiveGeorefIndex(), 0);
      EXPECT_EQ(m->d()->georef.Saved, nullptr);
      // The next press on a point starts a new drag of the edited calibration.
      TPoint p1;
      if (m->NumCalibPoints() >= 1 && m->GetCalibPointPos(1, p1)) {
        const TPoint c1 = m->MapImageToControl(p1);
        m->MouseDown(mbLeft, kLeft, c1.x, c1.y);
        EXPECT_EQ(m->LiveGeorefIndex(), m->PickCalibPoint(c1.x, c1.y));
        EXPECT_NE(m->LiveGeorefIndex(), 0);
        m->MouseUp(mbLeft, kNone, c1.x, c1.y);
      }
    }
  }
}

}  // namespace
}  // namespace orv
