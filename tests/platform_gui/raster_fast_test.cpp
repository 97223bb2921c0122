// The line drawer's fast paths (ends on the surface) and clipped paths against a plain Bresenham.
#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

// A plain reference: the textbook integer Bresenham loop, one pixel per step, every pixel tested
// against the bitmap's bounds, the pen mode and pattern applied to a copy of the pixels. The
// rounding bias follows the drawing rule (exact halves to the smaller coordinate).
struct RefCanvas {
  int W, H;
  std::vector<std::uint32_t> Px;  // 0xFFRRGGBB, as the bitmap stores them
  std::uint64_t Phase = 0;
  long long X = 0, Y = 0;

  void MoveTo(long long x, long long y) {
    X = x;
    Y = y;
    Phase = 0;
  }
  void LineTo(long long x1, long long y1, std::uint32_t pixel, TPenMode mode, std::uint32_t mask,
              std::uint32_t len) {
    const long long dx = x1 - X, dy = y1 - Y;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx > ady;
    const long long n = xMajor ? adx : ady, d = xMajor ? ady : adx;
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    const bool minorUp = xMajor ? dy > 0 : dx > 0;
    // error = 2·i·d + c − 2n·(minor steps so far), minor step when it reaches 2n.
    long long e = minorUp ? n - 1 : n;
    long long x = X, y = Y;
    for (long long i = 0; i < n; ++i) {
      const bool on = ((mask >> ((Phase + static_cast<std::uint64_t>(i)) % len)) & 1u) != 0;
      if (on && x >= 0 && y >= 0 && x < W && y < H) {
        std::uint32_t& p = Px[static_cast<std::size_t>(y * W + x)];
        if (mode == pmCopy) p = pixel;
        if (mode == pmNot) p ^= 0x00FFFFFFu;
        if (mode == pmXor) p ^= pixel & 0x00FFFFFFu;
      }
      e += 2 * d;
      if (xMajor)
        x += sx;
      else
        y += sy;
      if (e >= 2 * n) {
        e -= 2 * n;
        if (xMajor)
          y += sy;
        else
          x += sx;
      }
    }
    Phase += static_cast<std::uint64_t>(n);
    X = x1;
    Y = y1;
  }
};

// Pattern bits of each pen style as the reference reads them (see the TPenStyle documentation).
struct Style {
  TPenStyle style;
  std::uint32_t mask, len;
};
const Style kStyles[] = {
    {psSolid, 1u, 1},
    {psDot, 0x7u, 6},
    {psDash, 0x3FFFFu, 24},
    {psDashDot, 0x1FFu | (0x7u << 15), 24},
    {psDashDotDot, 0x1FFu | (0x7u << 12) | (0x7u << 18), 24},
};

// A bitmap with a random background (so that inverting and xor are checked on every bit) and its
// reference copy.
struct Pair {
  TBitmap bmp;
  RefCanvas ref;
  Pair(int w, int h, std::mt19937& rng)
      : bmp(w, h), ref{w, h, std::vector<std::uint32_t>(std::size_t(w) * h)} {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor c = rng() & 0xFFFFFFu;
        bmp.SetPixel(x, y, c);
        ref.Px[std::size_t(y) * w + x] = ColorToPixel(c);
      }
  }
  // The first pixel that differs, or "" when none.
  std::string Diff() const {
    for (int y = 0; y < ref.H; ++y)
      for (int x = 0; x < ref.W; ++x) {
        const TColor want = PixelToColor(ref.Px[std::size_t(y) * ref.W + x]);
        if (bmp.Pixel(x, y) != want)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                 std::to_string(bmp.Pixel(x, y)) + " instead of " + std::to_string(want);
      }
    return "";
  }
};

// Chains of random lines in every pen mode and style; the coordinate ranges pick which paths run:
// ends on the surface (the fast path), ends just off it (clipping near the edges), ends far off
// (clipping with large numbers), and short lines (the benchmark's case).
TEST(CanvasLinesFast, ChainsMatchAPlainBresenhamInEveryModeAndStyle) {
  struct Range {
    const char* name;
    int lo, hi;     // coordinate range of the points
    bool relative;  // each point within ±hi of the previous one (short lines)
  };
  const Range ranges[] = {
      {"inside", 0, 36, false},
      {"near the edges", -6, 42, false},
      {"far off", -100000, 100000, false},
      {"short", 0, 12, true},
  };
  const TPenMode modes[] = {pmCopy, pmNot, pmXor, pmNop};
  std::mt19937 rng(2024);
  for (const Range& r : ranges)
    for (const TPenMode mode : modes)
      for (const Style& st : kStyles) {
        Pair p(37, 29, rng);  // odd sizes: rows are not a power of two apart
        TCanvas& c = p.bmp.Canvas();
        c.Pen().SetMode(mode);
        c.Pen().SetStyle(st.style);
        const TColor color = rng() & 0xFFFFFFu;
        c.Pen().SetColor(color);
        std::uniform_int_distribution<int> coord(r.lo, r.hi), step(-r.hi, r.hi), pos(0, 36);
        for (int chain = 0; chain < 20; ++chain) {
          int x = r.relative ? pos(rng) : coord(rng), y = r.relative ? pos(rng) % 29 : coord(rng);
          c.MoveTo(x, y);
          p.ref.MoveTo(x, y);
          for (int k = 0; k < 8; ++k) {
            x = r.relative ? x + step(rng) : coord(rng);
            y = r.relative ? y + step(rng) : coord(rng);
            c.LineTo(x, y);
            p.ref.LineTo(x, y, ColorToPixel(color), mode, st.mask, st.len);
          }
        }
        const std::string diff = p.Diff();
        ASSERT_EQ(diff, "") << r.name << ", mode " << int(mode) << ", style " << int(st.style);
      }
}

// Lines along and across every edge and corner of the surface, in all eight directions and with
// exact-half slopes: the cases where the fast path (both ends inside) and the clipped path meet.
TEST(CanvasLinesFast, EdgeAndCornerLinesMatchTheReference) {
  const int W = 20, H = 15;
  std::vector<std::pair<int, int>> pts;
  for (int x : {-1, 0, 1, W / 2, W - 2, W - 1, W})
    for (int y : {-1, 0, 1, H / 2, H - 2, H - 1, H}) pts.push_back({x, y});
  std::mt19937 rng(99);
  for (const TPenMode mode : {pmCopy, pmNot}) {
    Pair p(W, H, rng);
    TCanvas& c = p.bmp.Canvas();
    c.Pen().SetMode(mode);
    c.Pen().SetColor(clRed);
    for (const auto& a : pts)
      for (const auto& b : pts) {
        c.MoveTo(a.first, a.second);
        p.ref.MoveTo(a.first, a.second);
        c.LineTo(b.first, b.second);
        p.ref.LineTo(b.first, b.second, ColorToPixel(clRed), mode, 1u, 1);
      }
    ASSERT_EQ(p.Diff(), "") << "mode " << int(mode);
  }
}

// Lines whose ends are at the extremes of the integer range: the walk starts deep inside the line
// and must agree with the reference started at the same step.
TEST(CanvasLinesFast, ExtremeEndsMatchTheReferenceOnTheVisiblePart) {
  struct C {
    int x0, y0, x1, y1;
  };
  // Each line starts near the surface and runs out to the extreme, so that a plain walk from the
  // start covers the visible part (the reverse direction is checked by the rules test with its
  // exact arithmetic).
  const C cases[] = {
      {-3, 5, INT_MAX, 7},
      {40, -2, INT_MIN, 30},
      {5, -9, 6, INT_MAX},
      {-50, -50, INT_MAX, INT_MAX},
      {30, 30, INT_MIN, INT_MIN},
      {-7, 3, INT_MAX, INT_MAX / 3},
      {35, 20, INT_MIN / 5, INT_MIN},
  };
  std::mt19937 rng(5);
  for (const C& k : cases) {
    Pair p(33, 31, rng);
    TCanvas& c = p.bmp.Canvas();
    c.Pen().SetMode(pmNot);
    c.MoveTo(k.x0, k.y0);
    c.LineTo(k.x1, k.y1);
    const long long dx = static_cast<long long>(k.x1) - k.x0, dy = static_cast<long long>(k.y1) - k.y0;
    RefCanvas& r = p.ref;
    r.MoveTo(k.x0, k.y0);
    // The reference walks step by step from the start; 400 steps carry every case past the surface.
    const bool xMajor = llabs(dx) > llabs(dy);
    const long long n = xMajor ? llabs(dx) : llabs(dy), d = xMajor ? llabs(dy) : llabs(dx);
    const bool minorUp = xMajor ? dy > 0 : dx > 0;
    long long e = minorUp ? n - 1 : n, x = k.x0, y = k.y0;
    for (long long i = 0; i < n && i < 400; ++i) {
      if (x >= 0 && y >= 0 && x < r.W && y < r.H) r.Px[std::size_t(y * r.W + x)] ^= 0x00FFFFFFu;
      e += 2 * d;
      if (xMajor)
        x += dx > 0 ? 1 : -1;
      else
        y += dy > 0 ? 1 : -1;
      if (e >= 2 * n) {
        e -= 2 * n;
        if (xMajor)
          y += dy > 0 ? 1 : -1;
        else
          x += dx > 0 ? 1 : -1;
      }
    }
    EXPECT_EQ(p.Diff(), "") << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1;
  }
}

}  // namespace
}  // namespace orv
