// Tests of the view conversions: rounding of halves to even, pan offsets, and saturation for
// huge magnifications, far pan offsets and magnifications that are zero or not finite.
#include <geomap/core/view.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One conversion case: the view's corner and magnification, the input point and the expected
// result.
struct TViewCase {
  const char* what;
  TPoint topLeft;
  double magnify;
  TPoint in;
  TPoint expected;
};

TEST(View, ControlToMapImage) {
  // The map point is the corner plus the control point divided by the magnification, rounded half
  // to even, and saturated to int32 only after the sum. In the quotient case, 2000000000 / 0.5 =
  // 4e9 is out of range, yet -2e9 + 4e9 = 2e9 fits. A NaN quotient counts as 0.
  const TViewCase cases[] = {
      {"identity", {0, 0}, 1, {5, -7}, {5, -7}},
      {"pan offset", {100, 50}, 1, {5, 7}, {105, 57}},
      {"zoomed in, halves to even", {10, 20}, 2, {5, 7}, {12, 24}},  // 2.5 -> 2, 3.5 -> 4
      {"negative halves to even", {0, 0}, 2, {-5, -7}, {-2, -4}},    // -2.5 -> -2, -3.5 -> -4
      {"zoomed out", {3, 4}, 0.5, {5, 7}, {13, 18}},
      {"sum beyond the range saturates", {kMax, kMin}, 1, {10, -10}, {kMax, kMin}},
      {"sum back inside the range is exact", {kMax, kMin}, 1, {-10, 10}, {kMax - 10, kMin + 10}},
      {"quotient beyond the range, offset brings it back",
       {-2000000000, 0},
       0.5,
       {2000000000, 0},
       {2000000000, 0}},
      {"tiny magnification saturates", {0, 0}, 1e-300, {1, -1}, {kMax, kMin}},
      {"magnification 0: x / 0 saturates, 0 / 0 counts as 0", {7, 9}, 0, {5, 0}, {kMax, 9}},
      {"NaN magnification counts as 0 offset", {7, 9}, kNaN, {5, 6}, {7, 9}},
      {"infinite magnification", {7, 9}, kInf, {5, -6}, {7, 9}},  // 5 / inf = 0
  };
  for (const TViewCase& c : cases) {
    const TViewTransform v{c.topLeft, c.magnify};
    EXPECT_EQ(v.ControlToMapImage(c.in), c.expected) << c.what;
  }
}

TEST(View, MapImageToControl) {
  // The control point is (map point - corner) * magnification, so zoomed in gives (12-10)*2 = 4.
  // The difference is taken without int32 overflow: kMax - kMin = 4294967295, times 0.25 is
  // 1073741823.75, which rounds to 1073741824. At the corner, 0 * inf is NaN, which gives 0.
  const TViewCase cases[] = {
      {"identity", {0, 0}, 1, {5, -7}, {5, -7}},
      {"pan offset", {100, 50}, 1, {105, 57}, {5, 7}},
      {"zoomed in", {10, 20}, 2, {12, 24}, {4, 8}},
      {"halves to even", {0, 0}, 0.5, {5, 7}, {2, 4}},  // 2.5 -> 2, 3.5 -> 4
      {"negative halves to even", {0, 0}, 0.5, {-5, -7}, {-2, -4}},
      {"huge magnification saturates", {0, 0}, 1e10, {1000, -1000}, {kMax, kMin}},
      {"difference beyond the range saturates", {kMin, kMax}, 1, {kMax, kMin}, {kMax, kMin}},
      {"difference beyond the range, shrunk back",
       {kMin, kMax},
       0.25,
       {kMax, kMin},
       {1073741824, -1073741824}},
      {"magnification 0", {7, 9}, 0, {1000, -1000}, {0, 0}},
      {"NaN magnification gives 0", {7, 9}, kNaN, {1000, -1000}, {0, 0}},
      {"infinite magnification at the corner gives 0", {7, 9}, kInf, {7, 9}, {0, 0}},
      {"infinite magnification elsewhere saturates", {7, 9}, kInf, {8, 8}, {kMax, kMin}},
      {"negative magnification mirrors", {0, 0}, -1, {3, -4}, {-3, 4}},
  };
  for (const TViewCase& c : cases) {
    const TViewTransform v{c.topLeft, c.magnify};
    EXPECT_EQ(v.MapImageToControl(c.in), c.expected) << c.what;
  }
}

TEST(View, UnroundedConversionAgreesWithRounded) {
  // An uneven corner and magnification make most products fractional, so the rounding is
  // exercised.
  const TViewTransform v{{-37, 1200}, 0.37};
  for (std::int32_t x = -50; x <= 50; x += 7) {
    double cx = 0, cy = 0;
    // The unrounded results must equal (x - corner) * magnification exactly; for example x = -50
    // gives (-50 + 37) * 0.37 = -4.81.
    v.MapImageToControlF(x, 2 * x, cx, cy);
    EXPECT_DOUBLE_EQ(cx, (x + 37) * 0.37);
    EXPECT_DOUBLE_EQ(cy, (2 * x - 1200) * 0.37);
    const TPoint p = v.MapImageToControl({x, 2 * x});
    // Rounding to nearest moves a value by at most 0.5.
    EXPECT_LE(std::abs(p.x - cx), 0.5);
    EXPECT_LE(std::abs(p.y - cy), 0.5);
  }
}

// Scaled keeps the corner and multiplies the magnification, so that its conversions are those of
// a picture with ratio times the pixels: the same map pixel lands ratio times further out.
TEST(View, ScaledMultipliesTheMagnification) {
  const struct {
    TViewTransform view;
    double ratio;
    double magnify;
  } cases[] = {
      {{{0, 0}, 1.0}, 1.0, 1.0},
      {{{20, -30}, 1.5}, 2.0, 3.0},
      {{{-7, 9}, 0.37}, 1.25, 0.37 * 1.25},
      {{{5, 5}, 2.0}, kNaN, kNaN},
  };
  for (const auto& c : cases) {
    // Scaled keeps the corner, so only the magnification has to differ from the original view.
    const TViewTransform s = c.view.Scaled(c.ratio);
    EXPECT_EQ(s.TopLeft, c.view.TopLeft);
    if (std::isnan(c.magnify)) {
      EXPECT_TRUE(std::isnan(s.Magnify));
      EXPECT_EQ(s.MapImageToControl({100, 100}), (TPoint{0, 0}));  // a NaN product counts as 0
      continue;
    }
    EXPECT_EQ(s.Magnify, c.magnify);
    EXPECT_EQ(s.MapImageToControl({100, 60}),
              (TViewTransform{c.view.TopLeft, c.magnify}.MapImageToControl({100, 60})));
  }
  const TViewTransform v{{20, -30}, 1.5};
  EXPECT_EQ(v.Scaled(2.0).MapImageToControl({40, 10}), (TPoint{60, 120}));  // (20, 40) · 1.5 · 2
}

TEST(View, RoundTripAtWholeMagnifications) {
  // A map pixel converted to the control and back is the same pixel for magnifications >= 1.
  for (double m : {1.0, 1.5, 2.0, 7.25}) {
    const TViewTransform v{{-321, 4567}, m};
    for (std::int32_t x = -300; x <= 300; x += 37) {
      const TPoint p{x, -x};
      // At magnification 1.5, x = 33 goes to control (33 + 321) * 1.5 = 531 and back to -321 + 531
      // / 1.5 = 33.
      EXPECT_EQ(v.ControlToMapImage(v.MapImageToControl(p)), p) << "magnification " << m << " x " << x;
    }
  }
}

}  // namespace
}  // namespace orv
