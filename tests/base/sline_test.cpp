// TSLine::ClipBox: crossing, touching, outside and degenerate lines.
#include <base/sline.h>

#include <gtest/gtest.h>

#include <limits>

namespace orv {
namespace {

TEST(SLineTest, ClipBoxTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TRectDouble box{0, 0, 10, 10};
  struct Row {
    const char* what;
    double p[4];  // line through (p0, p1) and (p2, p3)
    bool ok;
    double q[4];  // clipped end points when ok
  };
  const Row rows[] = {
      {"horizontal across", {-5, 5, 20, 5}, true, {0, 5, 10, 5}},
      {"same line reversed", {20, 5, -5, 5}, true, {10, 5, 0, 5}},
      {"diagonal through corners", {0, 0, 1, 1}, true, {0, 0, 10, 10}},
      {"defining points inside", {4, 4, 6, 5}, true, {0, 2, 10, 7}},
      {"steep, enters top leaves bottom", {2, -10, 4, 30}, true, {2.5, 0, 3, 10}},
      {"along the top edge", {-1, 0, 1, 0}, true, {0, 0, 10, 0}},
      {"along the right edge", {10, 3, 10, 4}, true, {10, 0, 10, 10}},
      {"above the box", {0, 11, 1, 11}, false, {}},
      {"left of the box", {-0.5, 0, -0.5, 1}, false, {}},
      {"touches one corner", {-5, 5, 5, -5}, false, {}},
      {"touches the far corner", {5, 15, 15, 5}, false, {}},
      {"misses diagonally", {-5, 4, 4, -5}, false, {}},
      {"two equal points", {3, 3, 3, 3}, false, {}},
      {"NaN point", {nan, 1, 2, 3}, false, {}},
  };
  for (const Row& r : rows) {
    TSLine l;
    l.LineFrom2Points(r.p[0], r.p[1], r.p[2], r.p[3]);
    double x1 = -99, y1 = -99, x2 = -99, y2 = -99;
    ASSERT_EQ(l.ClipBox(box, x1, y1, x2, y2), r.ok) << r.what;
    if (r.ok) {
      EXPECT_NEAR(x1, r.q[0], 1e-12) << r.what;
      EXPECT_NEAR(y1, r.q[1], 1e-12) << r.what;
      EXPECT_NEAR(x2, r.q[2], 1e-12) << r.what;
      EXPECT_NEAR(y2, r.q[3], 1e-12) << r.what;
    } else {
      EXPECT_TRUE(x1 == -99 && y1 == -99 && x2 == -99 && y2 == -99) << r.what << ": outputs changed";
    }
  }
}

TEST(SLineTest, BoxCornersInAnyOrderAndInvalidBoxes) {
  TSLine l;
  ASSERT_TRUE(l.LineFrom2Points(-5, 5, 20, 5));
  double x1, y1, x2, y2;
  ASSERT_TRUE(l.ClipBox({10, 10, 0, 0}, x1, y1, x2, y2));
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, 10);
  EXPECT_FALSE(l.ClipBox({0, 0, std::numeric_limits<double>::infinity(), 10}, x1, y1, x2, y2));
  // An empty (zero-height) box is crossed only along its length by a line on it.
  EXPECT_TRUE(l.ClipBox({0, 5, 10, 5}, x1, y1, x2, y2));
  EXPECT_FALSE(l.ClipBox({0, 6, 10, 6}, x1, y1, x2, y2));
  TSLine never;
  EXPECT_FALSE(never.ClipBox({0, 0, 10, 10}, x1, y1, x2, y2));
}

// Boxes near the limits of double: the clip parameters overflow to infinity, yet the end points
// of axis-parallel lines stay on their line and inside the box (no NaN from ∞ × 0).
TEST(SLineTest, HugeBoxesGiveFiniteEndPoints) {
  const TRectDouble box{-1.7e308, -1.7e308, 1.7e308, 1.7e308};
  const struct {
    double x1, y1, x2, y2;      // the line
    double ex1, ey1, ex2, ey2;  // the expected end points
  } rows[] = {
      {0, 1e308, 0, 0, 0, 1.7e308, 0, -1.7e308},  // vertical
      {1e308, 5, 0, 5, 1.7e308, 5, -1.7e308, 5},  // horizontal
      {-3, -1e308, -3, 5e307, -3, -1.7e308, -3, 1.7e308},
  };
  for (const auto& r : rows) {
    TSLine l;
    ASSERT_TRUE(l.LineFrom2Points(r.x1, r.y1, r.x2, r.y2));
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(l.ClipBox(box, x1, y1, x2, y2));
    EXPECT_EQ(x1, r.ex1);
    EXPECT_EQ(y1, r.ey1);
    EXPECT_EQ(x2, r.ex2);
    EXPECT_EQ(y2, r.ey2);
  }
}

TEST(SLineTest, ClippedPointsStayInsideTheBoxDespiteRounding) {
  // Grid lines in control coordinates with awkward slopes: every clipped point must lie in the
  // box so that rounding it to pixels never leaves the drawing area.
  const TRectDouble box{0, 0, 1234.5, 987.25};
  for (int i = 0; i < 500; ++i) {
    TSLine l;
    const double y0 = -300 + 3.7 * i, y1 = y0 + 0.1 * (i % 13) - 0.6;
    if (!l.LineFrom2Points(-0.3, y0, 1300.7, y1)) continue;
    double a, b, c, d;
    if (!l.ClipBox(box, a, b, c, d)) continue;
    for (double x : {a, c}) EXPECT_TRUE(x >= 0 && x <= 1234.5) << i;
    for (double y : {b, d}) EXPECT_TRUE(y >= 0 && y <= 987.25) << i;
  }
}

}  // namespace
}  // namespace orv
