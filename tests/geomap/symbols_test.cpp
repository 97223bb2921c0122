// Landmark symbols and the calibration point marker, pixel for pixel against a reference canvas that
// follows the drawing rules literally (textbook Bresenham, point-in-polygon at pixel centres).
#include "pictures.h"

#include <geomap/symbols.h>
#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

__extension__ typedef __int128 i128;
using i64 = std::int64_t;
using P = TPoint64;

constexpr TColor Paper = 0x808080;  // the bitmap before drawing
constexpr TColor Fg = 0x0000FF;
constexpr TColor Bg = 0xFFFF00;
constexpr TColor PenBefore = 0x123456;
constexpr TColor BrushBefore = 0x654321;
constexpr P PenPosBefore{7, 3};

// The reference canvas: pixels, pen colour, brush colour and style, current point.
struct Ref {
  int W, H;
  std::vector<TColor> Px;
  TColor Pen = PenBefore;
  TColor Brush = BrushBefore;
  bool BrushClear = false;
  P Pos = PenPosBefore;
  bool EllipseAsked = false;  // ellipses are not rasterised here
  bool ForceFar = false;      // lines always by the far form

  Ref(int w, int h) : W(w), H(h), Px(static_cast<std::size_t>(w) * h, Paper) {}

  void Plot(i64 x, i64 y, TColor c) {
    if (x >= 0 && y >= 0 && x < W && y < H) Px[static_cast<std::size_t>(y * W + x)] = c;
  }
  TColor At(int x, int y) const { return Px[static_cast<std::size_t>(y * W + x)]; }

  // Start pixel painted, end pixel not; x-major when |dx| > |dy|; the minor offset of step i is
  // i·d/n rounded to nearest, an exact half going to the smaller screen coordinate.
  void Line(i64 x0, i64 y0, i64 x1, i64 y1) {
    const i64 dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::llabs(dx) > std::llabs(dy);
    const i64 n = xMajor ? std::llabs(dx) : std::llabs(dy);
    const i64 d = xMajor ? std::llabs(dy) : std::llabs(dx);
    const i64 dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    const i64 sM = dMajor > 0 ? 1 : -1, sm = dMinor > 0 ? 1 : (dMinor < 0 ? -1 : 0);
    const i64 major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    auto plot = [&](i64 i, i64 k) {
      const i64 ma = major0 + sM * i, mi = minor0 + sm * k;
      Plot(xMajor ? ma : mi, xMajor ? mi : ma, Pen);
    };
    if (n <= 65536 && !ForceFar) {
      // The textbook loop: e = i·d − k·n, stepped once per pixel.
      i64 e = 0, k = 0;
      for (i64 i = 0; i < n; ++i) {
        plot(i, k);
        e += d;
        if (2 * e > n || (sm < 0 && 2 * e == n)) {
          ++k;
          e -= n;
        }
      }
    } else {
      // A far line: only the steps whose major coordinate is on the surface, each rounded exactly.
      const i64 lim = xMajor ? W : H;
      for (i64 m = 0; m < lim; ++m) {
        const i64 i = (m - major0) * sM;
        if (i < 0 || i >= n) continue;
        const i128 num = static_cast<i128>(i) * d;
        i64 k = static_cast<i64>(num / n);
        const i128 rem = num % n;
        if (2 * rem > n || (sm < 0 && 2 * rem == n)) ++k;
        plot(i, k);
      }
    }
  }
  void MoveTo(P p) { Pos = p; }
  void LineTo(P p) {
    Line(Pos.x, Pos.y, p.x, p.y);
    Pos = p;
  }
  void Chain(std::initializer_list<P> pts) {
    MoveTo(*pts.begin());
    for (auto it = pts.begin() + 1; it != pts.end(); ++it) LineTo(*it);
  }
  void Seg(P a, P b) { Chain({a, b}); }
  void SetBrush(TColor c) {
    Brush = c;
    BrushClear = false;
  }
  // Box l..r−1 × t..b−1 after ordering: its border in the pen, the inside in the brush.
  void Rectangle(P a, P b) {
    const i64 l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y), bo = std::max(a.y, b.y);
    if (r <= l || bo <= t) return;
    for (i64 y = std::max<i64>(t, 0); y <= std::min<i64>(bo - 1, H - 1); ++y)
      for (i64 x = std::max<i64>(l, 0); x <= std::min<i64>(r - 1, W - 1); ++x) {
        if (x == l || x == r - 1 || y == t || y == bo - 1)
          Plot(x, y, Pen);
        else if (!BrushClear)
          Plot(x, y, Brush);
      }
  }
  // Even-odd fill at integer pixel centres: an edge counts when its top end is at or above the
  // centre's row and its bottom end below it, and it crosses the row strictly right of the centre
  // (so left and top boundaries are in, right and bottom out); then the closed outline.
  void Polygon(const std::vector<P>& pts) {
    if (!BrushClear) {
      for (i64 py = 0; py < H; ++py)
        for (i64 px = 0; px < W; ++px) {
          int crossings = 0;
          for (std::size_t i = 0; i < pts.size(); ++i) {
            P a = pts[i], b = pts[(i + 1) % pts.size()];
            if (a.y == b.y) continue;
            if (a.y > b.y) std::swap(a, b);
            if (py < a.y || py >= b.y) continue;
            // crossing x − px = (a.x − px) + (py − a.y)(b.x − a.x)/(b.y − a.y) > 0
            const i128 lhs =
                static_cast<i128>(a.x - px) * (b.y - a.y) + static_cast<i128>(py - a.y) * (b.x - a.x);
            if (lhs > 0) ++crossings;
          }
          if (crossings % 2 == 1) Plot(px, py, Brush);
        }
    }
    const P keep = Pos;
    MoveTo(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) LineTo(pts[i]);
    LineTo(pts[0]);
    Pos = keep;
  }
};

i64 N(double v) { return static_cast<i64>(std::nearbyint(v)); }  // the default mode: halves to even

// The symbol steps, one by one as the drawing rules give them.
void RefSymbol(Ref& c, i64 x, i64 y, int element, i64 S, i64 dir, i64 L, bool transparent) {
  const double t = static_cast<double>(dir) / 180 * 3.141592653589793;
  const double delta = 0.3490658503988659, tau = 2.0943951023931953;
  const double s = static_cast<double>(S), l = static_cast<double>(L);
  const double xd = static_cast<double>(x), yd = static_cast<double>(y);
  switch (element) {
    case lmPlus:
      if (!transparent) {
        c.Pen = Bg;
        for (i64 i = -1; i <= 1; ++i)
          for (i64 j = -1; j <= 1; ++j) {
            c.Seg({x + i, y + j - S}, {x + i, y + j + S + 1});
            c.Seg({x + i - S, y + j}, {x + i + S + 1, y + j});
          }
      }
      c.Pen = Fg;
      c.Seg({x, y - S}, {x, y + S + 1});
      c.Seg({x - S, y}, {x + S + 1, y});
      return;
    case lmSquare:
      c.Pen = transparent ? Fg : Bg;
      c.Chain({{x - S, y - S}, {x - S, y + S}, {x + S, y + S}, {x + S, y - S}, {x - S, y - S}});
      if (!transparent) {
        c.Pen = Fg;
        c.SetBrush(Bg);
        c.Rectangle({x - S + 1, y - S + 1}, {x + S, y + S});
      }
      return;
    case lmTriangle: {
      const P p1{N(xd + s * std::sin(t)), N(yd - s * std::cos(t))};
      const P p2{N(xd + s * std::sin(t + tau)), N(yd - s * std::cos(t + tau))};
      const P p3{N(xd + s * std::sin(t - tau)), N(yd - s * std::cos(t - tau))};
      c.Pen = Fg;
      c.SetBrush(Bg);
      if (transparent)
        c.Chain({p1, p2, p3, p1});
      else
        c.Polygon({p1, p2, p3});
      return;
    }
    case lmCircle:
      c.Pen = Fg;
      c.SetBrush(Bg);
      if (transparent) c.BrushClear = true;
      c.EllipseAsked = true;
      return;
    case lmArrowFrom: {
      c.Pen = Fg;
      c.SetBrush(Bg);
      const P T{N(xd + l * std::sin(t)), N(yd - l * std::cos(t))};
      c.Seg({x, y}, T);
      const P hp{T.x - N(s * std::sin(t + delta)), T.y + N(s * std::cos(t + delta))};
      const P hm{T.x - N(s * std::sin(t - delta)), T.y + N(s * std::cos(t - delta))};
      if (transparent) {
        c.Seg(T, hp);
        c.Seg(T, hm);
      } else {
        c.Polygon({T, hp, hm});
      }
      return;
    }
    case lmArrowTo: {
      c.Pen = Fg;
      c.SetBrush(Bg);
      const P E{N(xd + l * std::sin(t)), N(yd - l * std::cos(t))};
      c.Seg(E, {x, y});
      const P hp{x + N(s * std::sin(t + delta)), y - N(s * std::cos(t + delta))};
      const P hm{x + N(s * std::sin(t - delta)), y - N(s * std::cos(t - delta))};
      if (transparent) {
        c.Seg({x, y}, hp);
        c.Seg({x, y}, hm);
      } else {
        c.Polygon({{x, y}, hp, hm});
      }
      return;
    }
    case lmCrossBox:
      if (transparent) {
        c.Pen = Fg;
        c.Chain(
            {{x - S, y - S}, {x - S, y + S}, {x + S, y + S}, {x + S, y - S}, {x - S, y - S}, {x + S, y + S}});
        c.Seg({x - S, y + S}, {x + S, y - S});
      } else {
        c.Pen = Bg;
        c.Chain({{x - S, y - S}, {x - S, y + S}, {x + S, y + S}, {x + S, y - S}, {x - S, y - S}});
        c.Pen = Fg;
        c.SetBrush(Bg);
        c.Rectangle({x - S + 1, y - S + 1}, {x + S, y + S});
        c.Seg({x - S + 1, y + S - 1}, {x + S, y - S});
        c.Seg({x + S - 1, y + S - 1}, {x - S, y - S});
      }
      return;
    case lmSpade:
      c.Pen = Fg;
      c.SetBrush(Bg);
      if (transparent)
        c.Chain({{x, y - S}, {x + S, y}, {x, y + S}, {x - S, y}, {x, y - S}});
      else
        c.Polygon({{x + S, y}, {x, y + S}, {x - S, y}, {x, y - S}});
      return;
    case lmCross:
      if (!transparent) {
        c.Pen = Bg;
        for (i64 i = -1; i <= 1; ++i)
          for (i64 j = -1; j <= 1; ++j) {
            c.Seg({x + S + i, y - S + j}, {x - S + i - 1, y + S + j + 1});
            c.Seg({x - S + i, y - S + j}, {x + S + i + 1, y + S + j + 1});
          }
      }
      c.Pen = Fg;
      c.Seg({x - S, y - S}, {x + S + 1, y + S + 1});
      c.Seg({x - S, y + S}, {x + S + 1, y - S - 1});
      return;
    case lmUserDef:
      return;
    default:
      c.Pen = Fg;
      c.Seg({x - 4, y}, {x + 5, y});
      c.Seg({x, y - 4}, {x, y + 5});
      return;
  }
}

// A bitmap of Paper with the canvas state the reference starts from.
struct Sheet {
  TBitmap B;
  Sheet(int w, int h) : B(w, h) {
    TCanvas& c = B.Canvas();
    c.Brush().SetColor(Paper);
    c.FillRect(TRect{0, 0, w, h});
    c.Pen().SetColor(PenBefore);
    c.Brush().SetColor(BrushBefore);
    c.MoveTo(TPoint64{PenPosBefore.x, PenPosBefore.y});
  }
};

struct Case {
  int Element;
  i64 X, Y, S, Dir, L;
  bool Transparent;
};

std::string Describe(const Case& k) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "element %d at (%lld, %lld) size %lld dir %lld length %lld %s", k.Element,
                static_cast<long long>(k.X), static_cast<long long>(k.Y), static_cast<long long>(k.S),
                static_cast<long long>(k.Dir), static_cast<long long>(k.L),
                k.Transparent ? "transparent" : "opaque");
  return buf;
}

// Draws the case both ways and compares pixels (not for circles) and the state left behind.
// Returns false (after one failure message) on the first difference.
bool Matches(const Case& k, int w, int h) {
  Sheet sheet(w, h);
  TCanvas& c = sheet.B.Canvas();
  DrawLandMarkSymbolOnCanvas(c, static_cast<std::int32_t>(k.X), static_cast<std::int32_t>(k.Y),
                             static_cast<TLandMarkElement>(k.Element), Fg, Bg, static_cast<std::int32_t>(k.S),
                             static_cast<std::int32_t>(k.Dir), static_cast<std::int32_t>(k.L), k.Transparent);
  Ref ref(w, h);
  RefSymbol(ref, k.X, k.Y, k.Element, k.S, k.Dir, k.L, k.Transparent);
  bool ok = true;
  if (c.Pen().Color() != ref.Pen || c.Brush().Color() != ref.Brush ||
      (c.Brush().Style() == bsClear) != ref.BrushClear || !(c.PenPos64() == ref.Pos)) {
    ADD_FAILURE() << Describe(k) << ": state left behind differs";
    ok = false;
  }
  if (ref.EllipseAsked) return ok;
  for (int y = 0; y < h && ok; ++y)
    for (int x = 0; x < w; ++x)
      if (sheet.B.Pixel(x, y) != ref.At(x, y)) {
        ADD_FAILURE() << Describe(k) << ": pixel (" << x << ", " << y << ") is " << std::hex
                      << sheet.B.Pixel(x, y) << ", the rules give " << ref.At(x, y);
        ok = false;
        break;
      }
  return ok;
}

// Every painted pixel (not Paper).
std::vector<std::pair<int, int>> Painted(const TBitmap& b) {
  std::vector<std::pair<int, int>> v;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != Paper) v.push_back({x, y});
  return v;
}

TEST(Symbols, WrittenExamples) {
  {  // Size 0 opaque plus: a 3 × 3 block of bg with one fg pixel in the middle.
    Sheet s(12, 12);
    DrawLandMarkSymbolOnCanvas(s.B.Canvas(), 5, 6, lmPlus, Fg, Bg, 0, 0, 0, false);
    const std::vector<std::pair<int, int>> want = {{4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6},
                                                   {6, 6}, {4, 7}, {5, 7}, {6, 7}};
    EXPECT_EQ(Painted(s.B), want);
    for (const auto& [x, y] : want) EXPECT_EQ(s.B.Pixel(x, y), (x == 5 && y == 6) ? Fg : Bg) << x << "," << y;
  }
  {  // Triangle, direction 0, size 10 at (50, 50): vertices (50, 40), (59, 55), (41, 55).
    Sheet s(100, 100);
    DrawLandMarkSymbolOnCanvas(s.B.Canvas(), 50, 50, lmTriangle, Fg, Bg, 10, 0, 0, true);
    Ref r(100, 100);
    r.Pen = Fg;
    r.Chain({{50, 40}, {59, 55}, {41, 55}, {50, 40}});
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(s.B.Pixel(x, y), r.At(x, y)) << x << "," << y;
  }
  {  // ArrowFrom, direction 90, length 20, size 5 at (0, 0), drawn at (10, 10): shaft to (30, 10),
     // head points (25, 8) and (25, 12).
    Sheet s(40, 24);
    DrawLandMarkSymbolOnCanvas(s.B.Canvas(), 10, 10, lmArrowFrom, Fg, Bg, 5, 90, 20, true);
    Ref r(40, 24);
    r.Pen = Fg;
    r.Seg({10, 10}, {30, 10});
    r.Seg({30, 10}, {25, 8});
    r.Seg({30, 10}, {25, 12});
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(s.B.Pixel(x, y), r.At(x, y)) << x << "," << y;
  }
  {  // ArrowTo, direction 0: the shaft comes down from (x, y − L); the head's sides rise from (x, y).
    Sheet s(30, 40);
    DrawLandMarkSymbolOnCanvas(s.B.Canvas(), 15, 30, lmArrowTo, Fg, Bg, 5, 0, 20, true);
    Ref r(30, 40);
    r.Pen = Fg;
    r.Seg({15, 10}, {15, 30});
    r.Seg({15, 30}, {17, 25});
    r.Seg({15, 30}, {13, 25});
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_EQ(s.B.Pixel(x, y), r.At(x, y)) << x << "," << y;
  }
  {  // A transparent circle leaves the brush clear; a transparent plus or cross has no halo.
    Sheet s(40, 40);
    DrawLandMarkSymbolOnCanvas(s.B.Canvas(), 20, 20, lmCircle, Fg, Bg, 6, 0, 0, true);
    EXPECT_EQ(s.B.Canvas().Brush().Style(), bsClear);
    EXPECT_EQ(s.B.Canvas().Brush().Color(), Bg);
    for (const TLandMarkElement e : {lmPlus, lmCross}) {
      Sheet h(40, 40);
      DrawLandMarkSymbolOnCanvas(h.B.Canvas(), 20, 20, e, Fg, Bg, 6, 0, 0, true);
      const auto painted = Painted(h.B);
      EXPECT_EQ(painted.size(), 25u);  // two 13-pixel lines sharing the centre
      for (const auto& [x, y] : painted) EXPECT_EQ(h.B.Pixel(x, y), Fg);
    }
  }
  {  // lmUserDef: nothing drawn, pen, brush and current point untouched.
    Sheet s(20, 20);
    TCanvas& c = s.B.Canvas();
    c.Brush().SetStyle(bsClear);
    DrawLandMarkSymbolOnCanvas(c, 10, 10, lmUserDef, Fg, Bg, 5, 30, 9, false);
    EXPECT_TRUE(Painted(s.B).empty());
    EXPECT_EQ(c.Pen().Color(), PenBefore);
    EXPECT_EQ(c.Brush().Color(), BrushBefore);
    EXPECT_EQ(c.Brush().Style(), bsClear);
    EXPECT_EQ(c.PenPos64(), PenPosBefore);
  }
}

// The reference's two line forms (the textbook loop and the exact rounding per visible column used
// for far lines) agree, so the far form stands in for the textbook one on huge symbols.
TEST(Symbols, ReferenceLineFormsAgree) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-30, 70);
  for (int k = 0; k < 3000; ++k) {
    const i64 x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    Ref a(40, 40), b(40, 40);
    b.ForceFar = true;
    a.Line(x0, y0, x1, y1);
    b.Line(x0, y0, x1, y1);
    ASSERT_EQ(a.Px, b.Px) << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
}

// Every kind, sizes 0..12, every whole direction (exact halves included, e.g. 30°, 150°, 210°),
// both transparencies, in the middle of the canvas and clipped at its corner.
TEST(Symbols, EveryKindMatchesTheDrawingRules) {
  constexpr int W = 40, H = 40;
  int failures = 0;
  for (int element = 0; element <= 10; ++element) {
    const int kind = element == 10 ? 200 : element;  // 200: a value outside the enumeration
    const bool turns = kind == lmTriangle || kind == lmArrowFrom || kind == lmArrowTo;
    for (i64 S = 0; S <= 12 && failures < 5; ++S)
      for (i64 dir = 0; dir < 360; dir += turns ? 1 : 90)
        for (const bool tr : {false, true})
          for (const auto& [x, y, step] : {std::array<i64, 3>{20, 20, 1}, std::array<i64, 3>{2, 37, 7}}) {
            if (dir % step != 0) continue;
            const i64 L = (S * 5 + dir) % 16 - 1;  // lengths −1..14, 0 included
            if (!Matches(Case{kind, x, y, S, dir, L, tr}, W, H)) ++failures;
          }
  }
  EXPECT_EQ(failures, 0);
}

// Sizes and lengths up to the 32-bit limits, negative ones, positions at the limits: drawn without
// overflow, the visible pixels those of the exactly clipped shapes.
TEST(Symbols, HugeSizesAndFarPositionsClipExactly) {
  constexpr int W = 32, H = 24;
  const i64 sizes[] = {INT32_MAX, INT32_MIN, INT32_MAX - 1, i64{1} << 30, -7, -1};
  const std::array<i64, 2> positions[] = {{16, 12},        {INT32_MAX, 5},         {INT32_MIN, INT32_MAX},
                                          {-5, INT32_MIN}, {INT32_MAX, INT32_MAX}, {3, INT32_MIN}};
  const i64 lengths[] = {INT32_MAX, INT32_MIN, 0, 9};
  const i64 dirs[] = {0, 30, 90, 135, 210, 333, -45, INT32_MAX};
  int failures = 0;
  for (int kind = 0; kind <= 10 && failures < 5; ++kind)
    for (const i64 S : sizes)
      for (const auto& [x, y] : positions)
        for (const bool tr : {false, true})
          for (const i64 dir : dirs)
            for (const i64 L : lengths) {
              const bool turns = kind == lmTriangle || kind == lmArrowFrom || kind == lmArrowTo;
              if (!turns && (dir != 0 || L != 0)) continue;
              if (kind != lmArrowFrom && kind != lmArrowTo && L != 0) continue;
              if (!Matches(Case{kind == 10 ? 255 : kind, x, y, S, dir, L, tr}, W, H)) ++failures;
            }
  EXPECT_EQ(failures, 0);

  // A huge plus: full-width and full-height lines through (x, y) over its halo.
  Sheet s(W, H);
  DrawLandMarkSymbolOnCanvas(s.B.Canvas(), 10, 7, lmPlus, Fg, Bg, INT32_MAX, 0, 0, false);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const TColor want = (x == 10 || y == 7)                               ? Fg
                          : (std::abs(x - 10) <= 1 || std::abs(y - 7) <= 1) ? Bg
                                                                            : Paper;
      ASSERT_EQ(s.B.Pixel(x, y), want) << x << "," << y;
    }
}

// Circles (not in the pixel table): inside their box, touching all four sides, symmetric about the
// box centre and the diagonal, the outline one connected ring, fill only inside; none for size 0.
TEST(Symbols, CirclesAreSymmetricAndTouchTheirBox) {
  constexpr int W = 40, H = 40, X = 20, Y = 20;
  for (i64 S = -12; S <= 12; ++S)
    for (const bool tr : {false, true}) {
      Sheet s(W, H);
      DrawLandMarkSymbolOnCanvas(s.B.Canvas(), X, Y, lmCircle, Fg, Bg, static_cast<std::int32_t>(S), 0, 0,
                                 tr);
      const auto painted = Painted(s.B);
      const int a = static_cast<int>(std::llabs(S));
      if (a == 0) {
        EXPECT_TRUE(painted.empty());
        continue;
      }
      int minX = W, maxX = -1, minY = H, maxY = -1, fg = 0, bg = 0;
      for (const auto& [x, y] : painted) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
        const TColor c = s.B.Pixel(x, y);
        ASSERT_EQ(s.B.Pixel(2 * X - 1 - x, y), c) << "S " << S;
        ASSERT_EQ(s.B.Pixel(x, 2 * Y - 1 - y), c) << "S " << S;
        ASSERT_EQ(s.B.Pixel(y, x), c) << "S " << S;
        int outside = 0;
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
          outside += s.B.Pixel(nx, ny) == Paper ? 1 : 0;
        if (c == Fg) {
          ++fg;
          ASSERT_GT(outside, 0) << "an outline pixel inside, S " << S;
        } else {
          ++bg;
          ASSERT_EQ(c, Bg);
          ASSERT_EQ(outside, 0) << "a fill pixel on the edge, S " << S;
        }
      }
      EXPECT_EQ(minX, X - a);
      EXPECT_EQ(maxX, X + a - 1);
      EXPECT_EQ(minY, Y - a);
      EXPECT_EQ(maxY, Y + a - 1);
      if (tr) {
        EXPECT_EQ(bg, 0);
      } else if (a >= 2) {
        EXPECT_GT(bg, 0);
      }
      // The outline is one 8-connected ring.
      std::vector<std::pair<int, int>> stack;
      std::vector<char> seen(W * H, 0);
      int reached = 0;
      for (const auto& [x, y] : painted)
        if (s.B.Pixel(x, y) == Fg) {
          stack.push_back({x, y});
          seen[y * W + x] = 1;
          break;
        }
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++reached;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= W || ny >= H || seen[ny * W + nx] || s.B.Pixel(nx, ny) != Fg)
              continue;
            seen[ny * W + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
      EXPECT_EQ(reached, fg) << "S " << S;
    }
  // A huge circle through the canvas's left edge: its leftmost column is outline, the rest inside.
  Sheet h(W, H);
  DrawLandMarkSymbolOnCanvas(h.B.Canvas(), INT32_MAX, 5, lmCircle, Fg, Bg, INT32_MAX, 0, 0, false);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(h.B.Pixel(x, y), x == 0 ? Fg : Bg) << x << "," << y;
}

TEST(Symbols, CalibrationPointMarker) {
  constexpr TColor Red = 0x0000FF;
  // Scale and the half-diagonals it gives (rounded to whole pixels); a scale that is not finite or
  // below 1 draws the marker of scale 1.
  struct Row {
    double scale;
    i64 d8, d9, d10;
  };
  const Row rows[] = {{1, 8, 9, 10},
                      {2, 16, 18, 20},
                      {1.5, 12, 14, 15},
                      {0.5, 8, 9, 10},
                      {std::numeric_limits<double>::quiet_NaN(), 8, 9, 10}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scale);
    Sheet s(60, 60);
    TCanvas& c = s.B.Canvas();
    if (row.scale == 1)
      DrawCalibPointMarker(c, 30, 30, Red);
    else
      DrawCalibPointMarker(c, 30, 30, Red, row.scale);
    Ref r(60, 60);
    r.Pen = Red;
    r.Seg({30 - row.d8, 30}, {30 + row.d8, 30});
    r.Seg({30, 30 - row.d8}, {30, 30 + row.d8});
    for (const auto& [d, col] : {std::pair<i64, TColor>{row.d8, Red}, {row.d9, clWhite}, {row.d10, Red}}) {
      r.Pen = col;
      r.Chain({{30 - d, 30}, {30, 30 - d}, {30 + d, 30}, {30, 30 + d}, {30 - d, 30}});
    }
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) ASSERT_EQ(s.B.Pixel(x, y), r.At(x, y)) << x << "," << y;
    EXPECT_EQ(c.Pen().Color(), Red);
    EXPECT_EQ(c.Brush().Color(), BrushBefore);
  }
  // At the 32-bit limits: nothing visible, no overflow.
  Sheet far(10, 10);
  DrawCalibPointMarker(far.B.Canvas(), INT32_MAX, INT32_MIN, Red);
  EXPECT_TRUE(Painted(far.B).empty());
}

// One picture of every kind (columns) in a few directions, opaque and transparent (rows), and a
// calibration point marker; written as a PNG (4× enlarged) for a person to look at.
TEST(Symbols, SheetPicture) {
  constexpr int Cell = 36, Cols = 11, Rows = 6, Scale = 4;
  const int W = Cell * Cols, H = Cell * Rows;
  Sheet s(W, H);
  TCanvas& c = s.B.Canvas();
  c.Brush().SetColor(clWhite);
  c.FillRect(TRect{0, 0, W, H});
  const struct {
    int Dir;
    bool Tr;
  } rows[] = {{0, false}, {30, false}, {225, false}, {0, true}, {150, true}, {300, true}};
  for (int r = 0; r < Rows; ++r)
    for (int k = 0; k < Cols - 1; ++k) {
      const int kind = k == 9 ? 77 : k;  // lmUserDef is left out: a value outside shows the small plus
      DrawLandMarkSymbolOnCanvas(c, k * Cell + Cell / 2, r * Cell + Cell / 2,
                                 static_cast<TLandMarkElement>(kind), 0xC00000, 0x40E0FF, 8, rows[r].Dir, 14,
                                 rows[r].Tr);
    }
  DrawCalibPointMarker(c, (Cols - 1) * Cell + Cell / 2, Cell / 2, 0x0000FF);
  TBitmap big(W * Scale, H * Scale);
  big.Canvas().StretchDraw(TRect{0, 0, W * Scale, H * Scale}, s.B);
  const std::string path = ::test::PicturePath("symbols_sheet.png");
  big.SaveToPngFile(path);
  std::printf("symbol sheet: %s\n", path.c_str());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(s.B.Pixel(Cell / 2, Cell / 2), 0xC00000u);  // the plus's centre
}

// The halo of the opaque plus and cross is nine offset copies of each arm. With a solid copying
// pen the control fills it as runs; the pixels, the brush and the current point must be those of
// the lines, and other pens (inverting, dotted) must still get the nine lines each.
TEST(Symbols, OpaqueHaloEqualsTheNineOffsetLines) {
  constexpr int W = 48, H = 40;
  struct Row {
    TPenMode mode;
    TPenStyle style;
  };
  const Row rows[] = {{pmCopy, psSolid}, {pmNot, psSolid}, {pmCopy, psDot}};
  // The written lines of each kind: arms (fg) and their halo (bg) as (from, to) pairs.
  auto arms = [](TLandMarkElement kind, i64 x, i64 y, i64 S, i64 i, i64 j) {
    using L = std::array<TPoint64, 2>;
    if (kind == lmPlus)
      return std::array<L, 2>{L{TPoint64{x + i, y + j - S}, TPoint64{x + i, y + j + S + 1}},
                              L{TPoint64{x + i - S, y + j}, TPoint64{x + i + S + 1, y + j}}};
    return std::array<L, 2>{L{TPoint64{x + S + i, y - S + j}, TPoint64{x - S + i - 1, y + S + j + 1}},
                            L{TPoint64{x - S + i, y - S + j}, TPoint64{x + S + i + 1, y + S + j + 1}}};
  };
  for (const TLandMarkElement kind : {lmPlus, lmCross})
    for (const Row& row : rows)
      for (const i64 S : {i64{0}, i64{1}, i64{3}, i64{7}, i64{25}})
        for (const auto& [x, y] :
             {std::array<i64, 2>{20, 20}, std::array<i64, 2>{0, 1}, std::array<i64, 2>{W - 1, H},
              std::array<i64, 2>{-3, 12}, std::array<i64, 2>{30, -2}}) {
          SCOPED_TRACE(::testing::Message() << "kind " << kind << " pen " << row.mode << "/" << row.style
                                            << " S " << S << " at " << x << "," << y);
          TBitmap got(W, H), want(W, H);
          for (TBitmap* b : {&got, &want}) {
            for (int yy = 0; yy < H; ++yy)
              for (int xx = 0; xx < W; ++xx) b->SetPixel(xx, yy, RGBColor(xx * 5, yy * 6, 40));
            b->Canvas().Pen().SetMode(row.mode);
            b->Canvas().Pen().SetStyle(row.style);
            b->Canvas().Brush().SetColor(clLime);
            b->Canvas().Brush().SetStyle(bsClear);
          }
          DrawLandMarkSymbolOnCanvas(got.Canvas(), static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                     kind, clRed, clYellow, static_cast<std::int32_t>(S), 0, 0, false);
          TCanvas& c = want.Canvas();
          c.Pen().SetColor(clYellow);
          for (i64 i = -1; i <= 1; ++i)
            for (i64 j = -1; j <= 1; ++j)
              for (const auto& l : arms(kind, x, y, S, i, j)) {
                c.MoveTo(l[0]);
                c.LineTo(l[1]);
              }
          c.Pen().SetColor(clRed);
          if (kind == lmPlus) {
            for (const auto& l : arms(kind, x, y, S, 0, 0)) {
              c.MoveTo(l[0]);
              c.LineTo(l[1]);
            }
          } else {
            c.MoveTo(TPoint64{x - S, y - S});
            c.LineTo(TPoint64{x + S + 1, y + S + 1});
            c.MoveTo(TPoint64{x - S, y + S});
            c.LineTo(TPoint64{x + S + 1, y - S - 1});
          }
          EXPECT_EQ(got.Image(), want.Image());
          EXPECT_EQ(got.Canvas().Brush().Color(), clLime);
          EXPECT_EQ(got.Canvas().Brush().Style(), bsClear);
          EXPECT_EQ(got.Canvas().PenPos(), want.Canvas().PenPos());
        }
}

// The symbol cache draws every kind as DrawLandMarkSymbolOnCanvas does: the same pixels and the
// same pen, brush and current point, whether it replays a recording (the kinds that do not turn,
// sizes up to MaxRecordedSize, a solid copying pen) or draws directly (all the others), in the
// middle, clipped at the edges and off the canvas, from a solid or a clear brush, drawn again and
// again in changing order.
TEST(Symbols, CacheDrawsAsTheFunction) {
  constexpr int W = 64, H = 48;
  struct Pen {
    TPenMode mode;
    TPenStyle style;
  };
  const Pen pens[] = {{pmCopy, psSolid}, {pmNot, psSolid}, {pmCopy, psDash}};
  const std::int32_t sizes[] = {
      0, 1, 3, 7, 12, TLandMarkSymbolCache::MaxRecordedSize, TLandMarkSymbolCache::MaxRecordedSize + 1};
  const TPoint places[] = {{32, 24}, {1, 1}, {W - 2, 30}, {20, H - 1}, {-3, -4}, {W + 5, H + 2}};
  auto sheet = [](TBitmap& b, const Pen& pen, bool clearBrush) {
    b.SetSize(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) b.SetPixel(x, y, RGBColor(x * 4, y * 5, 90));
    TCanvas& c = b.Canvas();
    c.Pen().SetMode(pen.mode);
    c.Pen().SetStyle(pen.style);
    c.Pen().SetColor(PenBefore);
    c.Brush().SetColor(BrushBefore);
    if (clearBrush) c.Brush().SetStyle(bsClear);
    c.MoveTo(PenPosBefore);
  };
  TLandMarkSymbolCache cache;
  int failures = 0;
  for (const Pen& pen : pens)
    for (const bool clearBrush : {false, true})
      for (int element = 0; element <= 10 && failures < 5; ++element) {
        const auto kind = static_cast<TLandMarkElement>(element == 10 ? 200 : element);
        for (const std::int32_t S : sizes)
          for (const bool transparent : {false, true}) {
            TBitmap direct, cached;
            sheet(direct, pen, clearBrush);
            sheet(cached, pen, clearBrush);
            // Every place on the same sheet in turn: the state one drawing leaves is where the
            // next starts from.
            for (const TPoint& at : places) {
              const std::int32_t dir = 10 * element, len = S + 5;
              DrawLandMarkSymbolOnCanvas(direct.Canvas(), at.x, at.y, kind, Fg, Bg, S, dir, len, transparent);
              cache.Draw(cached.Canvas(), at.x, at.y, kind, Fg, Bg, S, dir, len, transparent);
            }
            TCanvas& a = direct.Canvas();
            TCanvas& b = cached.Canvas();
            const bool same = direct.Image() == cached.Image() && a.Pen().Color() == b.Pen().Color() &&
                              a.Brush().Color() == b.Brush().Color() &&
                              a.Brush().Style() == b.Brush().Style() && a.PenPos64() == b.PenPos64();
            if (!same) {
              ++failures;
              ADD_FAILURE() << "kind " << element << " size " << S
                            << (transparent ? " transparent" : " opaque") << " pen " << pen.mode << "/"
                            << pen.style << (clearBrush ? " clear brush" : "");
            }
          }
      }
  EXPECT_EQ(failures, 0);
  // The copying solid pen replayed recordings; the other pens and the turning kinds drew directly.
  EXPECT_GT(cache.Replays(), 0u);
  EXPECT_LE(cache.Count(), TLandMarkSymbolCache::MaxEntries);
}

// The cache stays bounded: more symbols than MaxEntries start it afresh, and it still draws each
// as the function does.
TEST(Symbols, CacheStaysBounded) {
  TLandMarkSymbolCache cache;
  TBitmap direct(40, 40), cached(40, 40);
  for (int i = 0; i < 3 * static_cast<int>(TLandMarkSymbolCache::MaxEntries); ++i) {
    const TColor fg = static_cast<TColor>(i * 7919) & 0xFFFFFF;
    DrawLandMarkSymbolOnCanvas(direct.Canvas(), 20, 20, lmCrossBox, fg, Bg, 5, 0, 0, false);
    cache.Draw(cached.Canvas(), 20, 20, lmCrossBox, fg, Bg, 5, 0, 0, false);
    ASSERT_LE(cache.Count(), TLandMarkSymbolCache::MaxEntries);
  }
  // Large filled squares: bounded by memory before their number.
  for (int i = 0; i < 600; ++i) {
    const TColor bg = static_cast<TColor>(i * 104729) & 0xFFFFFF;
    DrawLandMarkSymbolOnCanvas(direct.Canvas(), 20, 20, lmSquare, Fg, bg,
                               TLandMarkSymbolCache::MaxRecordedSize, 0, 0, false);
    cache.Draw(cached.Canvas(), 20, 20, lmSquare, Fg, bg, TLandMarkSymbolCache::MaxRecordedSize, 0, 0, false);
    ASSERT_LE(cache.Bytes(), TLandMarkSymbolCache::MaxBytes);
  }
  EXPECT_TRUE(direct.Image() == cached.Image());
  // A copy has the same recordings and draws the same.
  TLandMarkSymbolCache copy = cache;
  EXPECT_EQ(copy.Count(), cache.Count());
  copy.Draw(cached.Canvas(), 10, 12, lmSquare, Fg, Bg, 3, 0, 0, false);
  DrawLandMarkSymbolOnCanvas(direct.Canvas(), 10, 12, lmSquare, Fg, Bg, 3, 0, 0, false);
  EXPECT_TRUE(direct.Image() == cached.Image());
}

}  // namespace
}  // namespace orv
