// Pixel-exact drawing on 32-bit scanlines: Bresenham lines, spans, even-odd polygons, ellipses.
#include "platform/gui/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orv::raster {

namespace {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// Floor division for a positive divisor.
inline i128 FloorDiv(i128 a, i128 b) {
  i128 q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

inline i128 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }

// Fills pixels x0..x1 (inclusive) of row y, clipped to the surface.
inline void Span(const Surface& s, std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t pixel,
                 Op op) {
  if (op == opNop || y < 0 || y >= s.Height) return;
  if (x0 < 0) x0 = 0;
  if (x1 > s.Width - 1) x1 = s.Width - 1;
  if (x0 > x1) return;
  std::uint32_t* p = s.Bits + y * s.Stride + x0;
  std::uint32_t* e = s.Bits + y * s.Stride + x1 + 1;
  switch (op) {
    case opCopy:
      if (e - p < 64) {
        std::fill(p, e, pixel);
      } else {
        // Long spans (backgrounds): a few pixels by hand, then doubling copies, which run at the
        // speed of the library's vector memcpy (the plain loop is not vectorised at -O2).
        std::fill(p, p + 32, pixel);
        for (std::ptrdiff_t done = 32, left = (e - p) - 32; left > 0;) {
          const std::ptrdiff_t n = std::min(done, left);
          std::memcpy(p + done, p, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
          done += n;
          left -= n;
        }
      }
      break;
    case opInvert:
      for (; p != e; ++p) *p ^= 0x00FFFFFFu;
      break;
    case opXor: {
      const std::uint32_t x = pixel & 0x00FFFFFFu;
      for (; p != e; ++p) *p ^= x;
      break;
    }
    case opNop:
      break;
  }
}

// Unsigned 256-bit values, only as far as the ellipse of a huge box needs them.
struct U256 {
  u128 Hi;
  u128 Lo;
};

inline U256 Square(u128 a) {
  const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const u128 p00 = static_cast<u128>(a0) * a0, p01 = static_cast<u128>(a0) * a1,
             p11 = static_cast<u128>(a1) * a1;
  // a² = p11 2^128 + 2 p01 2^64 + p00
  const u128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p01);
  return U256{p11 + (p01 >> 64) + (p01 >> 64) + (mid >> 64), static_cast<std::uint64_t>(p00) | (mid << 64)};
}

inline U256 Add(const U256& a, const U256& b) {
  const u128 lo = a.Lo + b.Lo;
  return U256{a.Hi + b.Hi + (lo < a.Lo ? 1 : 0), lo};
}

inline bool LessEqual(const U256& a, const U256& b) { return a.Hi < b.Hi || (a.Hi == b.Hi && a.Lo <= b.Lo); }

// Integer square root of a 128-bit value (largest r with r*r <= v).
std::uint64_t ISqrt(u128 v) {
  if (v == 0) return 0;
  long double f = std::sqrt(static_cast<long double>(v));
  u128 r = f >= 1.8446744073709551615e19L ? static_cast<u128>(~std::uint64_t{0})
                                          : static_cast<u128>(static_cast<std::uint64_t>(f));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v && r + 1 <= static_cast<u128>(~std::uint64_t{0})) ++r;
  return static_cast<std::uint64_t>(r);
}

// The pixels a line paints, as a walk: from P, Count pixels; between two of them the pointer moves one
// step along the major axis (Major) or, when the error reaches zero, one step along both axes
// (Diag). Err lies in [-TwoN, 0) and stays there. First is the step index of P on the whole line
// (where the pattern stands).
struct Walk {
  std::uint32_t* P;
  std::int64_t Count;
  std::ptrdiff_t Major;
  std::ptrdiff_t Diag;
  std::int64_t Err;
  std::int64_t TwoD;
  std::int64_t TwoN;
  std::int64_t First;
};

// Plots every pixel of the walk (Count >= 1). Branch-free stepping: the minor steps of short lines
// of random slope are not predictable, and a mispredicted jump per pixel costs more than the pixel
// itself. The pointer never moves past the last pixel, so it always points into the surface.
template <class Plot>
inline __attribute__((always_inline)) void Run(const Walk& w, Plot plot) {
  // In masks rather than conditions, which the compiler would turn back into jumps: stay is all
  // ones when the stepped error is still negative (major step only), zero when the minor step is
  // due (the error then drops by 2n).
  std::uint32_t* p = w.P;
  std::int64_t err = w.Err;
  const std::ptrdiff_t diag = w.Diag, back = w.Major - w.Diag;
  const std::int64_t twoD = w.TwoD, twoN = w.TwoN, twoDminusN = w.TwoD - w.TwoN;
  plot(p);
  for (std::int64_t k = w.Count; --k > 0;) {
    const std::int64_t stay = (err + twoD) >> 63;
    p += diag + (back & stay);
    err += twoDminusN + (twoN & stay);
    plot(p);
  }
}

// Paints a walk (Count >= 1) in one colour: copy and invert, the common cases, get their own tight
// loops.
inline __attribute__((always_inline)) void PaintSolid(const Walk& w, std::uint32_t pixel, Op op) {
  switch (op) {
    case opCopy:
      Run(w, [pixel](std::uint32_t* p) { *p = pixel; });
      return;
    case opInvert:
      Run(w, [](std::uint32_t* p) { *p ^= 0x00FFFFFFu; });
      return;
    case opXor: {
      const std::uint32_t x = pixel & 0x00FFFFFFu;
      Run(w, [x](std::uint32_t* p) { *p ^= x; });
      return;
    }
    case opNop:
      return;
  }
}

// Paints a walk (Count >= 1) with a pattern; startPhase is the pattern position of the line's
// first pixel.
void PaintPattern(const Walk& w, std::uint32_t pixel, Op op, const Pattern& pattern,
                  std::uint64_t startPhase) {
  if (op == opNop) return;
  if (pattern.Length <= 1 && (pattern.Mask & 1u) != 0) {
    PaintSolid(w, pixel, op);
    return;
  }
  // Patterns repeat within 32 pixels (longer lengths are cut to 32, a zero length counts as 1).
  const std::uint64_t len = pattern.Length == 0 ? 1 : std::min<std::uint64_t>(pattern.Length, 32);
  const std::uint32_t mask = pattern.Mask;
  std::uint64_t k = (startPhase + static_cast<std::uint64_t>(w.First)) % len;
  Run(w, [&](std::uint32_t* p) {
    if ((mask >> k) & 1u) Apply(*p, pixel, op);
    if (++k == len) k = 0;
  });
}

// True when both ends lie on the surface (then every pixel of the line does). One unsigned
// comparison per coordinate tests both bounds; an empty surface fails them all.
inline bool Inside(const Surface& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  const std::uint32_t w = static_cast<std::uint32_t>(std::max(s.Width, 0));
  const std::uint32_t h = static_cast<std::uint32_t>(std::max(s.Height, 0));
  return static_cast<std::uint32_t>(x0) < w && static_cast<std::uint32_t>(x1) < w &&
         static_cast<std::uint32_t>(y0) < h && static_cast<std::uint32_t>(y1) < h;
}

// The walk of a line whose ends are both on the surface (Count 0 for an empty line). The minor
// offset of step i is floor((2 i d + c) / 2n) with c = n - 1 when the minor coordinate grows and
// c = n otherwise (exact halves to the smaller coordinate); the error starts at c - 2n.
// In masks (all ones or zero) rather than conditions: octant and direction of random short lines
// are not predictable, and each mispredicted jump would cost as much as several pixels.
inline __attribute__((always_inline)) Walk InsideWalk(const Surface& s, std::int32_t x0, std::int32_t y0,
                                                      std::int32_t x1, std::int32_t y1) {
  const std::int64_t dx = std::int64_t{x1} - x0;
  const std::int64_t dy = std::int64_t{y1} - y0;
  const std::int64_t nx = dx >> 63, ny = dy >> 63;  // negative
  const std::int64_t adx = (dx ^ nx) - nx, ady = (dy ^ ny) - ny;
  const std::int64_t xMajor = -static_cast<std::int64_t>(adx > ady);
  const std::int64_t n = ady ^ ((adx ^ ady) & xMajor);
  const std::int64_t d = adx ^ ((adx ^ ady) & xMajor);
  const std::int64_t px = -static_cast<std::int64_t>(dx > 0),
                     py = -static_cast<std::int64_t>(dy > 0);  // positive
  const std::ptrdiff_t sx = -1 - 2 * px;                       // dx > 0 ? 1 : -1
  const std::ptrdiff_t sy = 2 * (s.Stride & py) - s.Stride;    // dy > 0 ? Stride : -Stride
  const std::int64_t minorForward = px ^ ((px ^ py) & xMajor);
  return Walk{s.Bits + std::ptrdiff_t{y0} * s.Stride + x0,
              n,
              sy ^ ((sx ^ sy) & xMajor),
              sx + sy,
              minorForward - n,
              2 * d,
              2 * n,
              0};
}

// A line with an end outside the surface: the steps inside are found exactly (in 128-bit
// arithmetic, without walking the invisible part), then walked as any other line. Returns false
// when no pixel is visible.
// Ends may be any 64-bit values within ±TCanvas::MaxCoord64 (2^61): the differences then fit 64 bits
// and every product below fits 128 bits.
bool ClippedWalk(const Surface& s, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                 Walk& out) {
  if (s.Width <= 0 || s.Height <= 0) return false;
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  if (dx == 0 && dy == 0) return false;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx > ady;
  const std::int64_t n = xMajor ? adx : ady;  // pixels painted: i = 0..n-1
  const std::int64_t d = xMajor ? ady : adx;  // minor extent
  const std::int64_t sM = xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
  const std::int64_t dmin = xMajor ? dy : dx;
  const std::int64_t sm = dmin > 0 ? 1 : (dmin < 0 ? -1 : 0);
  const std::int64_t major0 = xMajor ? x0 : y0;
  const std::int64_t minor0 = xMajor ? y0 : x0;
  const std::int64_t limMajor = xMajor ? s.Width : s.Height;
  const std::int64_t limMinor = xMajor ? s.Height : s.Width;

  // r(i) = floor((2 i d + c) / 2n): the minor offset of step i, rounded to nearest; c picks the side
  // of exact halves so that they land on the smaller screen coordinate.
  const i128 c = sm > 0 ? n - 1 : n;
  const i128 twoN = i128{2} * n;
  auto r = [&](std::int64_t i) -> std::int64_t {
    return static_cast<std::int64_t>(FloorDiv(i128{2} * i * d + c, twoN));
  };

  // Step range within the surface along the major axis.
  std::int64_t ia = 0, ib = n - 1;
  if (sM > 0) {
    ia = std::max(ia, -major0);
    ib = std::min(ib, limMajor - 1 - major0);
  } else {
    ia = std::max(ia, major0 - (limMajor - 1));
    ib = std::min(ib, major0);
  }
  if (ia > ib) return false;
  // Along the minor axis the offset is monotone in i: narrow [ia, ib] by binary search.
  if (sm == 0) {
    if (minor0 < 0 || minor0 >= limMinor) return false;
  } else {
    // Allowed offsets k = r(i) with 0 <= minor0 + sm k <= limMinor - 1.
    std::int64_t kLo, kHi;
    if (sm > 0) {
      kLo = -minor0;
      kHi = limMinor - 1 - minor0;
    } else {
      kLo = minor0 - (limMinor - 1);
      kHi = minor0;
    }
    // First i in [ia, ib] with r(i) >= kLo.
    std::int64_t lo = ia, hi = ib + 1;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (r(mid) >= kLo)
        hi = mid;
      else
        lo = mid + 1;
    }
    ia = lo;
    // Last i in [ia, ib] with r(i) <= kHi.
    lo = ia - 1;
    hi = ib;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo + 1) / 2;
      if (r(mid) <= kHi)
        lo = mid;
      else
        hi = mid - 1;
    }
    ib = lo;
    if (ia > ib) return false;
  }

  // Where the walk starts: num = 2 ia d + c = q * 2n + rem with 0 <= rem < 2n.
  const i128 num = i128{2} * ia * d + c;
  const std::int64_t q = static_cast<std::int64_t>(FloorDiv(num, twoN));
  const std::int64_t rem = static_cast<std::int64_t>(num - i128{q} * twoN);
  const std::int64_t x = xMajor ? major0 + sM * ia : minor0 + sm * q;
  const std::int64_t y = xMajor ? minor0 + sm * q : major0 + sM * ia;
  const std::ptrdiff_t majorStep = xMajor ? sM : sM * s.Stride;
  const std::ptrdiff_t minorStep = xMajor ? sm * s.Stride : sm;
  out = Walk{s.Bits + y * s.Stride + x,
             ib - ia + 1,
             majorStep,
             majorStep + minorStep,
             rem - 2 * n,
             2 * d,
             2 * n,
             ia};
  return true;
}

// Length of a line in pixels (the pattern's advance): max(|dx|, |dy|) in 64 bits.
inline std::uint64_t Length(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  return static_cast<std::uint64_t>(std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy));
}

// SolidLine for a line with an end off the surface.
__attribute__((noinline)) std::uint64_t ClippedSolidLine(const Surface& s, std::int32_t x0, std::int32_t y0,
                                                         std::int32_t x1, std::int32_t y1,
                                                         std::uint32_t pixel, Op op) {
  Walk w;
  if (ClippedWalk(s, x0, y0, x1, y1, w)) PaintSolid(w, pixel, op);
  return Length(x0, y0, x1, y1);
}

}  // namespace

void Line(const Surface& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
          std::uint32_t pixel, Op op, const Pattern& pattern, std::uint64_t& phase) {
  const std::uint64_t startPhase = phase;
  phase += Length(x0, y0, x1, y1);
  Walk w;
  if (Inside(s, x0, y0, x1, y1)) {
    w = InsideWalk(s, x0, y0, x1, y1);
    if (w.Count == 0) return;
  } else if (!ClippedWalk(s, x0, y0, x1, y1, w)) {
    return;
  }
  PaintPattern(w, pixel, op, pattern, startPhase);
}

void Line64(const Surface& s, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
            std::uint32_t pixel, Op op, const Pattern& pattern, std::uint64_t& phase) {
  constexpr std::int64_t lo = INT32_MIN, hi = INT32_MAX;
  if (x0 >= lo && x0 <= hi && y0 >= lo && y0 <= hi && x1 >= lo && x1 <= hi && y1 >= lo && y1 <= hi) {
    Line(s, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
         static_cast<std::int32_t>(y1), pixel, op, pattern, phase);
    return;
  }
  // An end beyond 32 bits never lies on a surface: the clipped walk alone.
  const std::uint64_t startPhase = phase;
  phase += Length(x0, y0, x1, y1);
  Walk w;
  if (ClippedWalk(s, x0, y0, x1, y1, w)) PaintPattern(w, pixel, op, pattern, startPhase);
}

std::uint64_t SolidLine(const Surface& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                        std::uint32_t pixel, Op op) {
  // Both ends on the surface: the common case, inlined whole; the clipped case is kept out of
  // line so that this path needs few registers and no stack frame for the clipped walk.
  if (!Inside(s, x0, y0, x1, y1)) return ClippedSolidLine(s, x0, y0, x1, y1, pixel, op);
  const Walk w = InsideWalk(s, x0, y0, x1, y1);
  if (w.Count > 0 && op == opCopy && w.TwoD == w.TwoN) {
    // An exact diagonal (the strokes of crosses and their halos): every step is a minor step.
    for (std::int64_t i = 0; i < w.Count; ++i) w.P[i * w.Diag] = pixel;
    return static_cast<std::uint64_t>(w.Count);
  }
  if (w.Count > 0) PaintSolid(w, pixel, op);
  return static_cast<std::uint64_t>(w.Count);
}

void FillRect(const Surface& s, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
              std::uint32_t pixel, Op op) {
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  if (r > s.Width) r = s.Width;
  if (b > s.Height) b = s.Height;
  for (std::int64_t y = t; y < b; ++y) Span(s, y, l, r - 1, pixel, op);
}

void FrameRect(const Surface& s, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
               std::uint32_t pixel, Op op) {
  if (r <= l || b <= t) return;
  Span(s, t, l, r - 1, pixel, op);
  if (b - 1 > t) Span(s, b - 1, l, r - 1, pixel, op);
  // Columns without the corner rows, clipped to the surface's rows.
  const std::int64_t y0 = std::max<std::int64_t>(t + 1, 0);
  const std::int64_t y1 = std::min<std::int64_t>(b - 2, s.Height - 1);
  for (std::int64_t y = y0; y <= y1; ++y) {
    Span(s, y, l, l, pixel, op);
    if (r - 1 > l) Span(s, y, r - 1, r - 1, pixel, op);
  }
}

void FillPolygon(const Surface& s, const Pt* points, std::size_t count, std::uint32_t pixel, Op op) {
  if (count < 3 || op == opNop || s.Width <= 0 || s.Height <= 0) return;
  std::int64_t yMin = points[0].Y, yMax = points[0].Y;
  for (std::size_t i = 1; i < count; ++i) {
    yMin = std::min<std::int64_t>(yMin, points[i].Y);
    yMax = std::max<std::int64_t>(yMax, points[i].Y);
  }
  // Rows whose centre y satisfies yMin <= y < yMax, clipped.
  const std::int64_t rowA = std::max<std::int64_t>(yMin, 0);
  const std::int64_t rowB = std::min<std::int64_t>(yMax - 1, s.Height - 1);
  std::vector<std::int64_t> xs;
  xs.reserve(count);
  for (std::int64_t y = rowA; y <= rowB; ++y) {
    xs.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const Pt& a0 = points[i];
      const Pt& a1 = points[(i + 1) % count];
      if (a0.Y == a1.Y) continue;
      const Pt& lo = a0.Y < a1.Y ? a0 : a1;
      const Pt& hi = a0.Y < a1.Y ? a1 : a0;
      if (y < lo.Y || y >= hi.Y) continue;  // top end in, bottom end out
      // Crossing x = lo.X + (y - lo.Y)(hi.X - lo.X)/(hi.Y - lo.Y); the first pixel at or right of it.
      const i128 num = i128{y - lo.Y} * (hi.X - lo.X);
      const i128 den = hi.Y - lo.Y;
      xs.push_back(static_cast<std::int64_t>(lo.X + CeilDiv(num, den)));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t j = 0; j + 1 < xs.size(); j += 2) Span(s, y, xs[j], xs[j + 1] - 1, pixel, op);
  }
}

void Ellipse(const Surface& s, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, bool outline,
             std::uint32_t penPixel, Op penOp, bool fill, std::uint32_t fillPixel, Op fillOp) {
  if (r <= l || b <= t || s.Width <= 0 || s.Height <= 0) return;
  const std::uint64_t w = static_cast<std::uint64_t>(r - l);
  const std::uint64_t h = static_cast<std::uint64_t>(b - t);
  // Up to 2^32 a side, w² (h² - Y²) fits 128 bits and one division gives the bound; larger boxes
  // compare m² h² + Y² w² with w² h² in 256 bits.
  const bool small = w <= (std::uint64_t{1} << 32) && h <= (std::uint64_t{1} << 32);
  // In doubled coordinates relative to the box centre, X = 2x + 1 - (2l + w) and Y likewise; a pixel
  // is in when X² h² + Y² w² <= w² h². The row's bound is the largest such |X| = m with the parity
  // of w + 1 (m < 0: no pixel centre of the row lies in the ellipse).
  auto halfWidth = [&](std::uint64_t ay) -> std::int64_t {
    std::int64_t m;
    if (small) {
      const u128 hh = static_cast<u128>(h) * h;
      const u128 q = static_cast<u128>(w) * w * (hh - static_cast<u128>(ay) * ay) / hh;
      m = static_cast<std::int64_t>(ISqrt(q));
    } else {
      const U256 whSq = Square(static_cast<u128>(w) * h);
      const U256 ywSq = Square(static_cast<u128>(ay) * w);
      auto fits = [&](std::int64_t k) {
        return LessEqual(Add(Square(static_cast<u128>(k) * h), ywSq), whSq);
      };
      const long double f = static_cast<long double>(w) *
                            std::sqrt(std::max(0.0L, 1.0L - static_cast<long double>(ay) / h *
                                                                (static_cast<long double>(ay) / h)));
      m = std::clamp<std::int64_t>(static_cast<std::int64_t>(f), 0, static_cast<std::int64_t>(w));
      while (m > 0 && !fits(m)) --m;
      while (m < static_cast<std::int64_t>(w) && fits(m + 1)) ++m;
    }
    if (((static_cast<std::uint64_t>(m) ^ (w + 1)) & 1u) != 0) --m;
    return m;
  };
  auto span = [&](std::int64_t y, std::int64_t& x0, std::int64_t& x1) -> bool {
    if (y < t || y >= b) return false;
    const std::int64_t Y = 2 * (y - t) + 1 - static_cast<std::int64_t>(h);
    const std::uint64_t ay = static_cast<std::uint64_t>(Y < 0 ? -Y : Y);
    if (ay <= 1) {
      // The middle row(s): every column has its widest extent here, and a flat ellipse's end
      // columns, whose centres miss the ellipse, get their middle pixels here.
      x0 = l;
      x1 = r - 1;
      return true;
    }
    std::int64_t m = halfWidth(ay);
    // A thin ellipse's end rows: the middle pixel (odd width) or two (even width).
    if (m < 0) m = static_cast<std::int64_t>((w + 1) & 1u);
    // x = (X + 2l + w - 1) / 2, exact since X has the parity of w + 1.
    x0 = (-m + 2 * l + static_cast<std::int64_t>(w) - 1) / 2;
    x1 = (m + 2 * l + static_cast<std::int64_t>(w) - 1) / 2;
    return true;
  };
  const std::int64_t y0 = std::max<std::int64_t>(t, 0);
  const std::int64_t y1 = std::min<std::int64_t>(b - 1, s.Height - 1);
  for (std::int64_t y = y0; y <= y1; ++y) {
    std::int64_t a0, a1;
    if (!span(y, a0, a1)) continue;
    // Interior: pixels whose four neighbours are in the ellipse.
    std::int64_t i0 = a0 + 1, i1 = a1 - 1;
    std::int64_t p0, p1, n0, n1;
    if (span(y - 1, p0, p1) && span(y + 1, n0, n1)) {
      i0 = std::max({i0, p0, n0});
      i1 = std::min({i1, p1, n1});
    } else {
      i1 = i0 - 1;
    }
    if (fill && i0 <= i1) Span(s, y, i0, i1, fillPixel, fillOp);
    if (outline) {
      if (i0 > i1) {
        Span(s, y, a0, a1, penPixel, penOp);
      } else {
        Span(s, y, a0, i0 - 1, penPixel, penOp);
        Span(s, y, i1 + 1, a1, penPixel, penOp);
      }
    }
  }
}

}  // namespace orv::raster
