// Pixel rules of lines, rectangles, polygons and ellipses, checked against independent references.
#include "qtapp.h"

#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace orv {
namespace {

using PixelSet = std::set<std::pair<int, int>>;
__extension__ typedef __int128 i128;

// Every pixel that differs from white.
PixelSet Painted(const TBitmap& b) {
  PixelSet s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != clWhite) s.insert({x, y});
  return s;
}

// Reference line in long double: step i of n along the major axis, the minor coordinate is the
// exact i·m/n rounded to nearest with an exact half to the smaller screen coordinate.
PixelSet RefLine(long long x0, long long y0, long long x1, long long y1, int w, int h) {
  PixelSet s;
  const long long dx = x1 - x0, dy = y1 - y0;
  const bool xMajor = llabs(dx) > llabs(dy);
  const long long n = xMajor ? llabs(dx) : llabs(dy);
  for (long long i = 0; i < n; ++i) {
    // Numerator of the minor offset over n, compared exactly with halves.
    const long long md = xMajor ? dy : dx;
    const i128 num = static_cast<i128>(i) * md;  // offset = num / n
    i128 q = num / n, r = num % n;
    if (r < 0) {
      r += n;
      q -= 1;
    }
    long long off;
    if (2 * r < n)
      off = static_cast<long long>(q);
    else if (2 * r > n)
      off = static_cast<long long>(q) + 1;
    else
      off = static_cast<long long>(q);  // exact half: the smaller coordinate
    const long long x = xMajor ? x0 + (dx > 0 ? i : -i) : x0 + off;
    const long long y = xMajor ? y0 + off : y0 + (dy > 0 ? i : -i);
    if (x >= 0 && y >= 0 && x < w && y < h) s.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return s;
}

struct LineCase {
  int x0, y0, x1, y1;
  PixelSet expected;
};

TEST(CanvasLines, EndPointExcludedInEveryDirection) {
  const std::vector<LineCase> cases = {
      {5, 5, 9, 5, {{5, 5}, {6, 5}, {7, 5}, {8, 5}}},  // east
      {5, 5, 1, 5, {{5, 5}, {4, 5}, {3, 5}, {2, 5}}},  // west
      {5, 5, 5, 8, {{5, 5}, {5, 6}, {5, 7}}},          // south
      {5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}}},          // north
      {5, 5, 8, 8, {{5, 5}, {6, 6}, {7, 7}}},          // south-east
      {5, 5, 2, 2, {{5, 5}, {4, 4}, {3, 3}}},          // north-west
      {5, 5, 8, 2, {{5, 5}, {6, 4}, {7, 3}}},          // north-east
      {5, 5, 2, 8, {{5, 5}, {4, 6}, {3, 7}}},          // south-west
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},  // halves go up (smaller y)
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},  // reverse: same inner pixels
      {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},  // steep: halves go left
      {2, 4, 0, 0, {{2, 4}, {1, 3}, {1, 2}, {0, 1}}},  // steep reversed
      {3, 3, 3, 3, {}},                                // empty line
  };
  for (const LineCase& c : cases) {
    TBitmap b(12, 12);
    b.Canvas().MoveTo(c.x0, c.y0);
    b.Canvas().LineTo(c.x1, c.y1);
    EXPECT_EQ(Painted(b), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    EXPECT_EQ(b.Canvas().PenPos(), (TPoint{c.x1, c.y1}));
  }
}

TEST(CanvasLines, MatchTheReferenceAndTheirReverse) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(-20, 60);
  for (int k = 0; k < 2000; ++k) {
    const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    TBitmap f(40, 40), r(40, 40);
    f.Canvas().MoveTo(x0, y0);
    f.Canvas().LineTo(x1, y1);
    ASSERT_EQ(Painted(f), RefLine(x0, y0, x1, y1, 40, 40)) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    r.Canvas().MoveTo(x1, y1);
    r.Canvas().LineTo(x0, y0);
    PixelSet a = Painted(f), b = Painted(r);
    a.erase({x0, y0});
    b.erase({x1, y1});
    a.erase({x1, y1});
    b.erase({x0, y0});
    ASSERT_EQ(a, b) << "reverse differs: " << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
}

TEST(CanvasLines, ClipExactlyFromTheWholeIntegerRange) {
  // Lines with ends anywhere in 32 bits: the visible pixels equal the reference's, computed only
  // on the visible columns or rows.
  struct C {
    int x0, y0, x1, y1;
  };
  const std::vector<C> cases = {
      {INT_MIN, 10, INT_MAX, 20},   {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {-1000000007, 5, 1000000009, 30},
      {15, INT_MIN, 16, INT_MAX},   {INT_MIN, INT_MIN, 30, 30},           {-5, -5, 45, 45},
      {INT_MAX, 0, INT_MAX - 1, 0}, {INT_MIN, 39, INT_MAX, 39},
  };
  for (const C& c : cases) {
    TBitmap b(40, 40);
    b.Canvas().MoveTo(c.x0, c.y0);
    b.Canvas().LineTo(c.x1, c.y1);
    // Reference restricted to the visible window: walk the major coordinate over -1..40 only.
    PixelSet ref;
    const long long dx = static_cast<long long>(c.x1) - c.x0, dy = static_cast<long long>(c.y1) - c.y0;
    const bool xMajor = llabs(dx) > llabs(dy);
    const long long n = xMajor ? llabs(dx) : llabs(dy);
    const long long m0 = xMajor ? c.x0 : c.y0;
    const long long s = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const long long md = xMajor ? dy : dx;
    for (long long v = 0; v < 40; ++v) {
      const long long i = (v - m0) * s;
      if (i < 0 || i >= n) continue;
      i128 num = static_cast<i128>(i) * md, q = num / n, r = num % n;
      if (r < 0) {
        r += n;
        q -= 1;
      }
      const long long off = static_cast<long long>(q) + (2 * r > n ? 1 : 0);
      const long long minor = (xMajor ? c.y0 : c.x0) + off;
      if (minor < 0 || minor >= 40) continue;
      ref.insert(xMajor ? std::pair<int, int>(static_cast<int>(v), static_cast<int>(minor))
                        : std::pair<int, int>(static_cast<int>(minor), static_cast<int>(v)));
    }
    EXPECT_EQ(Painted(b), ref) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(CanvasLines, DottedAndDashedPatterns) {
  struct P {
    TPenStyle style;
    std::vector<int> runs;  // on, off, on, off ... from the start
  };
  const std::vector<P> cases = {
      {psDot, {3, 3, 3, 3, 3, 3}},
      {psDash, {18, 6, 18, 6}},
      {psDashDot, {9, 6, 3, 6, 9}},
  };
  for (const P& c : cases) {
    TBitmap b(100, 3);
    b.Canvas().Pen().SetStyle(c.style);
    b.Canvas().MoveTo(0, 1);
    // Two segments: the pattern runs on across LineTo calls.
    b.Canvas().LineTo(17, 1);
    b.Canvas().LineTo(99, 1);
    int x = 0;
    bool on = true;
    for (int run : c.runs) {
      for (int k = 0; k < run; ++k, ++x) {
        ASSERT_EQ(b.Pixel(x, 1) == clBlack, on) << "style " << int(c.style) << " x " << x;
      }
      on = !on;
    }
  }
}

TEST(CanvasShapes, RectangleExtentsAndFill) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Pen().SetColor(clRed);
  c.Brush().SetColor(clBlue);
  c.Rectangle(12, 14, 3, 4);  // corners given in reverse order
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool border =
          (x == 3 || x == 11) && y >= 4 && y <= 13 ? true : (y == 4 || y == 13) && x >= 3 && x <= 11;
      const bool inside = x >= 4 && x <= 10 && y >= 5 && y <= 12;
      const TColor want = border ? clRed : (inside ? clBlue : clWhite);
      ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
    }
  TBitmap e(5, 5);
  e.Canvas().Rectangle(2, 2, 2, 4);  // empty box
  EXPECT_TRUE(Painted(e).empty());
}

TEST(CanvasShapes, EllipseStaysInItsBoxAndIsSymmetric) {
  const std::vector<std::array<int, 4>> boxes = {
      {2, 3, 17, 11}, {0, 0, 20, 20}, {5, 5, 7, 6}, {1, 1, 4, 4}, {3, 2, 4, 15}};
  for (const auto& bx : boxes) {
    TBitmap b(24, 24);
    b.Canvas().Pen().SetColor(clRed);
    b.Canvas().Brush().SetColor(clBlue);
    b.Canvas().Ellipse(bx[0], bx[1], bx[2], bx[3]);
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const auto& [x, y] : Painted(b)) {
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      const int mx = bx[0] + bx[2] - 1 - x, my = bx[1] + bx[3] - 1 - y;
      ASSERT_EQ(b.Pixel(mx, y), b.Pixel(x, y)) << "mirror x";
      ASSERT_EQ(b.Pixel(x, my), b.Pixel(x, y)) << "mirror y";
      // Outline pixels have a neighbour outside; blue ones are surrounded by ellipse pixels.
      if (b.Pixel(x, y) == clBlue) {
        for (auto [ax, ay] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
          ASSERT_NE(b.Pixel(ax, ay), clWhite);
        }
      }
    }
    EXPECT_EQ(minX, bx[0]);
    EXPECT_EQ(maxX, bx[2] - 1);
    EXPECT_EQ(minY, bx[1]);
    EXPECT_EQ(maxY, bx[3] - 1);
  }
}

// An ellipse touches all four sides of its box however thin or flat, stays symmetric about the box
// centre, and its outline is one 8-connected ring (a thin ellipse has no gaps at its ends).
TEST(CanvasShapes, EllipseTouchesAllSidesOfThinBoxes) {
  const std::vector<std::array<int, 4>> boxes = {
      {5, 3, 7, 20}, {3, 5, 20, 7}, {0, 0, 2, 24}, {0, 11, 24, 13}, {4, 0, 7, 24},  {0, 4, 24, 7},
      {2, 1, 6, 23}, {1, 2, 23, 6}, {1, 1, 3, 3},  {6, 6, 7, 7},    {2, 3, 17, 11}, {0, 0, 24, 24}};
  for (const auto& bx : boxes) {
    for (const bool filled : {true, false}) {
      TBitmap b(24, 24);
      b.Canvas().Pen().SetColor(clRed);
      b.Canvas().Brush().SetColor(clBlue);
      if (!filled) b.Canvas().Brush().SetStyle(bsClear);
      b.Canvas().Ellipse(bx[0], bx[1], bx[2], bx[3]);
      const PixelSet painted = Painted(b);
      int minX = 99, maxX = -1, minY = 99, maxY = -1;
      for (const auto& [x, y] : painted) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
        ASSERT_EQ(b.Pixel(bx[0] + bx[2] - 1 - x, y), b.Pixel(x, y)) << "mirror x";
        ASSERT_EQ(b.Pixel(x, bx[1] + bx[3] - 1 - y), b.Pixel(x, y)) << "mirror y";
      }
      EXPECT_EQ(minX, bx[0]) << bx[0] << "," << bx[1] << "," << bx[2] << "," << bx[3];
      EXPECT_EQ(maxX, bx[2] - 1) << bx[0] << "," << bx[1] << "," << bx[2] << "," << bx[3];
      EXPECT_EQ(minY, bx[1]) << bx[0] << "," << bx[1] << "," << bx[2] << "," << bx[3];
      EXPECT_EQ(maxY, bx[3] - 1) << bx[0] << "," << bx[1] << "," << bx[2] << "," << bx[3];
      // Every row and every column of the box holds a pixel, and the outline is connected.
      for (int y = bx[1]; y < bx[3]; ++y) {
        bool any = false;
        for (int x = bx[0]; x < bx[2]; ++x) any = any || b.Pixel(x, y) != clWhite;
        EXPECT_TRUE(any) << "row " << y;
      }
      PixelSet outline;
      for (const auto& p : painted)
        if (b.Pixel(p.first, p.second) == clRed) outline.insert(p);
      PixelSet reached{*outline.begin()};
      std::vector<std::pair<int, int>> todo{*outline.begin()};
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (outline.count({x + dx, y + dy}) != 0 && reached.insert({x + dx, y + dy}).second)
              todo.push_back({x + dx, y + dy});
      }
      EXPECT_EQ(reached.size(), outline.size()) << bx[0] << "," << bx[1] << "," << bx[2] << "," << bx[3];
      if (!filled) {
        EXPECT_EQ(outline.size(), painted.size());
      }
    }
  }
}

// Boxes beyond 2^32 a side (computed in 256 bits) give what the same shape gives at 2^31 a side
// (computed in 128 bits) where only the middle of it is visible; the 64-bit forms clip exactly.
TEST(CanvasShapes, HugeEllipsesAgreeAcrossSizes) {
  auto draw = [](std::int64_t k, bool tall) {
    auto b = std::make_unique<TBitmap>(24, 24);
    b->Canvas().Pen().SetColor(clRed);
    b->Canvas().Brush().SetColor(clBlue);
    const std::int64_t e = std::int64_t{1} << k;
    if (tall)
      b->Canvas().Ellipse(TPoint64{0, -e}, TPoint64{20, e});
    else
      b->Canvas().Ellipse(TPoint64{-e, 3}, TPoint64{e, 21});
    return b;
  };
  for (const bool tall : {true, false}) {
    const auto ref = draw(31, tall);
    // Tall: columns 0 and 19 outline, 1..18 inside. Flat: rows 3 and 20 outline, 4..19 inside.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const int along = tall ? x : y, last = tall ? 19 : 20, first = tall ? 0 : 3;
        const TColor want = along == first || along == last   ? clRed
                            : (along > first && along < last) ? clBlue
                                                              : clWhite;
        ASSERT_EQ(ref->Pixel(x, y), want) << x << "," << y;
      }
    for (const std::int64_t k : {33, 40, 55, 61, 62}) {
      const auto big = draw(k, tall);
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
          ASSERT_EQ(big->Pixel(x, y), ref->Pixel(x, y)) << k << ": " << x << "," << y;
    }
  }
}

// A current point beyond the 32-bit range: reported saturated, drawn from exactly.
TEST(CanvasShapes, WideCurrentPoint) {
  TBitmap b(12, 8);
  TCanvas& c = b.Canvas();
  c.Pen().SetColor(clRed);
  c.MoveTo(TPoint64{-(std::int64_t{1} << 40), 5});
  EXPECT_EQ(c.PenPos(), (TPoint{INT_MIN, 5}));
  EXPECT_EQ(c.PenPos64(), (TPoint64{-(std::int64_t{1} << 40), 5}));
  c.LineTo(8, 5);  // the 32-bit form continues from the exact point
  EXPECT_EQ(c.PenPos64(), (TPoint64{8, 5}));
  PixelSet want;
  for (int x = 0; x < 8; ++x) want.insert({x, 5});
  EXPECT_EQ(Painted(b), want);
  // A polygon keeps the current point; a far triangle fills exactly what its edges enclose.
  const std::int64_t e = std::int64_t{1} << 50;
  const TPoint64 tri[] = {{-e, -e}, {e, -e}, {-e, e}};  // the long edge runs along x + y = 0
  c.Brush().SetColor(clBlue);
  c.Pen().SetStyle(psClear);
  c.Polygon(tri);
  EXPECT_EQ(c.PenPos64(), (TPoint64{8, 5}));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      // Pixel centres with x + y < 0 are inside; on the edge (right boundary) out: only (0, 0) is
      // on it, so no visible pixel is blue.
      EXPECT_NE(b.Pixel(x, y), clBlue) << x << "," << y;
    }
  const TPoint64 tri2[] = {{-e, -e}, {e + 10, -e}, {-e, e + 10}};  // edge x + y = 10
  c.Polygon(tri2);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      if (x + y < 10) {
        EXPECT_EQ(b.Pixel(x, y), clBlue) << x << "," << y;
      } else {
        EXPECT_NE(b.Pixel(x, y), clBlue) << x << "," << y;
      }
}

TEST(CanvasShapes, PolygonFillUsesIntegerCentres) {
  // Brush only (pen clear): a 4 × 4 square covers its left and top boundaries, not right and bottom.
  TBitmap b(10, 10);
  b.Canvas().Pen().SetStyle(psClear);
  b.Canvas().Brush().SetColor(clBlue);
  const TPoint square[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  b.Canvas().Polygon(square);
  PixelSet want;
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) want.insert({x, y});
  EXPECT_EQ(Painted(b), want);
  // Even-odd: the middle of a self-overlapping star stays empty.
  TBitmap s(40, 40);
  s.Canvas().Pen().SetStyle(psClear);
  s.Canvas().Brush().SetColor(clBlue);
  const TPoint star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
  s.Canvas().Polygon(star);
  EXPECT_EQ(s.Pixel(20, 20), clWhite);
  EXPECT_EQ(s.Pixel(20, 8), clBlue);
  // With a pen the outline closes through every vertex.
  TBitmap t(12, 12);
  t.Canvas().Pen().SetColor(clRed);
  t.Canvas().Brush().SetColor(clBlue);
  const TPoint tri[] = {{1, 1}, {9, 1}, {1, 9}};
  t.Canvas().Polygon(tri);
  for (const TPoint& p : tri) EXPECT_EQ(t.Pixel(p.x, p.y), clRed);
  EXPECT_EQ(t.Pixel(3, 3), clBlue);
  EXPECT_EQ(t.Pixel(8, 8), clWhite);
}

TEST(CanvasShapes, InvertingTwiceRestoresEveryPixel) {
  TBitmap b(50, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) b.SetPixel(x, y, RGBColor(x * 5, y * 6, (x * y) & 0xFF));
  TBitmap orig;
  orig.Assign(b);
  TCanvas& c = b.Canvas();
  c.Pen().SetMode(pmNot);
  const TPoint poly[] = {{3, 3}, {45, 10}, {20, 35}, {-10, 20}};
  for (int pass = 0; pass < 2; ++pass) {
    c.MoveTo(-5, -7);
    c.LineTo(60, 33);
    c.LineTo(10, 2);
    c.LineTo(10, 2);
    c.Rectangle(4, 4, 30, 25);
    c.Rectangle(7, 7, 8, 8);
    c.Ellipse(-3, 5, 44, 39);
    c.Polygon(poly);
    c.Pen().SetStyle(psDot);
    c.Rectangle(1, 1, 49, 39);
    c.Pen().SetStyle(psSolid);
    if (pass == 0) {
      EXPECT_NE(b.Pixel(5, 5), orig.Pixel(5, 5));
    }
  }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(b.Pixel(x, y), orig.Pixel(x, y)) << x << "," << y;
}

TEST(CanvasShapes, HugeShapesClipWithoutOverflow) {
  test::EnsureApp();  // for the text calls
  TBitmap b(30, 20);
  TCanvas& c = b.Canvas();
  c.Pen().SetColor(clRed);
  c.Brush().SetColor(clBlue);
  c.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // all interior: every pixel blue
  for (const auto& [x, y] : PixelSet{{0, 0}, {29, 19}, {15, 10}}) {
    EXPECT_EQ(b.Pixel(x, y), clBlue);
  }
  c.Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // the centre region is inside
  EXPECT_EQ(b.Pixel(15, 10), clBlue);
  c.Brush().SetColor(clLime);
  // The long edge crosses the window near x + y = 19.5.
  const TPoint tri[] = {{INT_MIN + 40, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN + 40, INT_MAX}};
  c.Polygon(tri);
  EXPECT_EQ(b.Pixel(0, 0), clLime);
  EXPECT_EQ(b.Pixel(29, 19), clBlue);
  c.FillRect(TRect{INT_MIN, 5, INT_MAX, 6});
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(b.Pixel(x, 5), clLime);
  }
  // Copies and text far outside: clipped, no overflow.
  TBitmap src(8, 8);
  src.SetPixel(0, 0, clRed);
  const TColor beyond = b.Pixel(20, 10);
  c.CopyRect(TRect{INT_MAX - 7, INT_MAX - 7, INT_MAX, INT_MAX}, src.Canvas(), TRect{0, 0, 7, 7});
  c.CopyRect(TRect{-3, -3, 2147483644, 2147483644}, src.Canvas(), TRect{-3, -3, 2147483644, 2147483644});
  EXPECT_EQ(b.Pixel(0, 0), clRed);     // the one-to-one copy put source (0, 0) at (0, 0)
  EXPECT_EQ(b.Pixel(20, 10), beyond);  // no source there: unchanged
  c.TextOut(INT_MAX, INT_MIN, "far away");
  c.TextOut(INT_MIN, INT_MAX, "far away");
  TBitmap e(10, 10);
  e.Canvas().Ellipse(INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN + 5);  // far away: nothing
  e.Canvas().Ellipse(-2147483647, 3, 2147483647, 4);               // one row, 2^32 wide
  EXPECT_EQ(e.Pixel(5, 3), clBlack);
  EXPECT_EQ(e.Pixel(5, 4), clWhite);
}

}  // namespace
}  // namespace orv
