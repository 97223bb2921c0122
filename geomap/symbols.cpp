// Landmark symbols and the calibration point marker: every kind as lines, rectangles, polygons and
// ellipses in 64-bit coordinates, so that any size and position is drawn exactly as far as visible.
#include "geomap/symbols.h"

#include <base/rounding.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace orv {

namespace {

using P = TPoint64;

constexpr double Pi = 3.141592653589793;
constexpr double Delta = 0.3490658503988659;  // 20° in radians: the arrow head's half-angle
constexpr double Tau = 2.0943951023931953;    // 120° in radians: the triangle's vertex spacing

// x and y stay within ±2^31, sizes and lengths too, so every double below is at most 2^32 in
// magnitude and NRound64 never saturates.
inline std::int64_t N(double v) { return NRound64(v); }

void Line(TCanvas& c, P a, P b) {
  c.MoveTo(a);
  c.LineTo(b);
}

void Chain(TCanvas& c, std::initializer_list<P> points) {
  bool first = true;
  for (const P& p : points) {
    if (first)
      c.MoveTo(p);
    else
      c.LineTo(p);
    first = false;
  }
}

// The point at distance r from (x, y) in direction u (radians clockwise from up), x and y added
// before rounding.
P Polar(std::int64_t x, std::int64_t y, double r, double u) {
  return {N(static_cast<double>(x) + r * std::sin(u)), N(static_cast<double>(y) - r * std::cos(u))};
}

// The closed outline of the box (x−S, y−S)–(x+S, y+S) through its four corners.
void BoxOutline(TCanvas& c, std::int64_t x, std::int64_t y, std::int64_t s) {
  Chain(c, {{x - s, y - s}, {x - s, y + s}, {x + s, y + s}, {x + s, y - s}, {x - s, y - s}});
}

// Whether the halo of a plus of size s at (x, y) can be filled as bars: with a solid copying pen,
// painting a pixel twice is painting it once, so the union of the halo's nine offset lines is all
// that counts; the bars need 32-bit coordinates (a pixel beyond the arms and the exclusive edge).
bool HaloAsRuns(TCanvas& c, std::int64_t x, std::int64_t y, std::int64_t s) {
  return s >= 0 && c.Pen().Mode() == pmCopy && c.Pen().Style() == psSolid && x - s - 4 >= INT32_MIN &&
         x + s + 4 <= INT32_MAX && y - s - 4 >= INT32_MIN && y + s + 4 <= INT32_MAX;
}

// Fills pixels l..r × t..b (inclusive) with the brush; the caller has checked the 32-bit range.
void Run(TCanvas& c, std::int64_t l, std::int64_t r, std::int64_t t, std::int64_t b) {
  c.FillRect(TRect{static_cast<std::int32_t>(l), static_cast<std::int32_t>(t),
                   static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(b + 1)});
}

void Diamond(TCanvas& c, std::int64_t x, std::int64_t y, std::int64_t d) {
  Chain(c, {{x - d, y}, {x, y - d}, {x + d, y}, {x, y + d}, {x - d, y}});
}

// What every kind's drawing reads: the position, size and length in 64 bits, the direction in
// radians, the colours and whether the symbol is transparent.
struct TSymbolArgs {
  std::int64_t x, y, S, L;
  double t;
  TColor fg, bg;
  bool transparent;
};

void DrawPlus(TCanvas& c, const TSymbolArgs& a) {
  const std::int64_t x = a.x, y = a.y, S = a.S;
  if (!a.transparent) {
    c.Pen().SetColor(a.bg);
    if (HaloAsRuns(c, x, y, S)) {
      // The nine offset copies of each arm cover a bar three pixels wide: with a solid copying
      // pen, two filled bars give the same pixels at a fraction of the cost (thousands of
      // crosses per paint).
      const TBrush keep = c.Brush();
      c.Brush().SetStyle(bsSolid);
      c.Brush().SetColor(a.bg);
      Run(c, x - 1, x + 1, y - S - 1, y + S + 1);
      Run(c, x - S - 1, x + S + 1, y - 1, y + 1);
      c.Brush() = keep;
    } else {
      for (std::int64_t i = -1; i <= 1; ++i)
        for (std::int64_t j = -1; j <= 1; ++j) {
          Line(c, {x + i, y + j - S}, {x + i, y + j + S + 1});
          Line(c, {x + i - S, y + j}, {x + i + S + 1, y + j});
        }
    }
  }
  c.Pen().SetColor(a.fg);
  Line(c, {x, y - S}, {x, y + S + 1});
  Line(c, {x - S, y}, {x + S + 1, y});
}

void DrawSquare(TCanvas& c, const TSymbolArgs& a) {
  const std::int64_t x = a.x, y = a.y, S = a.S;
  c.Pen().SetColor(a.transparent ? a.fg : a.bg);
  BoxOutline(c, x, y, S);
  if (!a.transparent) {
    c.Pen().SetColor(a.fg);
    c.Brush().SetColor(a.bg);
    c.Rectangle(P{x - S + 1, y - S + 1}, P{x + S, y + S});
  }
}

void DrawTriangle(TCanvas& c, const TSymbolArgs& a) {
  const double s = static_cast<double>(a.S);
  const P p1 = Polar(a.x, a.y, s, a.t), p2 = Polar(a.x, a.y, s, a.t + Tau),
          p3 = Polar(a.x, a.y, s, a.t - Tau);
  c.Pen().SetColor(a.fg);
  c.Brush().SetColor(a.bg);
  if (a.transparent) {
    Chain(c, {p1, p2, p3, p1});
  } else {
    const P pts[3] = {p1, p2, p3};
    c.Polygon(pts);
  }
}

void DrawCircle(TCanvas& c, const TSymbolArgs& a) {
  c.Pen().SetColor(a.fg);
  c.Brush().SetColor(a.bg);
  if (a.transparent) c.Brush().SetStyle(bsClear);
  c.Ellipse(P{a.x - a.S, a.y - a.S}, P{a.x + a.S, a.y + a.S});
}

// An arrow of length L in direction t with its head at the far end (from (x, y)) or at (x, y).
void DrawArrow(TCanvas& c, const TSymbolArgs& a, bool headFar) {
  const std::int64_t x = a.x, y = a.y;
  // The head's corner points relative to its apex: the sides point back along the shaft.
  const double s = static_cast<double>(a.S), t = a.t;
  const std::int64_t hpx = N(s * std::sin(t + Delta)), hpy = N(s * std::cos(t + Delta));
  const std::int64_t hmx = N(s * std::sin(t - Delta)), hmy = N(s * std::cos(t - Delta));
  const P far = Polar(x, y, static_cast<double>(a.L), t);
  c.Pen().SetColor(a.fg);
  c.Brush().SetColor(a.bg);
  P apex, hp, hm;
  if (headFar) {
    Line(c, {x, y}, far);
    apex = far;
    hp = {far.x - hpx, far.y + hpy};
    hm = {far.x - hmx, far.y + hmy};
  } else {
    Line(c, far, {x, y});
    apex = {x, y};
    hp = {x + hpx, y - hpy};
    hm = {x + hmx, y - hmy};
  }
  if (a.transparent) {
    Line(c, apex, hp);
    Line(c, apex, hm);
  } else {
    const P pts[3] = {apex, hp, hm};
    c.Polygon(pts);
  }
}

void DrawArrowFrom(TCanvas& c, const TSymbolArgs& a) { DrawArrow(c, a, true); }

void DrawArrowTo(TCanvas& c, const TSymbolArgs& a) { DrawArrow(c, a, false); }

void DrawCrossBox(TCanvas& c, const TSymbolArgs& a) {
  const std::int64_t x = a.x, y = a.y, S = a.S;
  if (a.transparent) {
    c.Pen().SetColor(a.fg);
    Chain(c,
          {{x - S, y - S}, {x - S, y + S}, {x + S, y + S}, {x + S, y - S}, {x - S, y - S}, {x + S, y + S}});
    Line(c, {x - S, y + S}, {x + S, y - S});
  } else {
    c.Pen().SetColor(a.bg);
    BoxOutline(c, x, y, S);
    c.Pen().SetColor(a.fg);
    c.Brush().SetColor(a.bg);
    c.Rectangle(P{x - S + 1, y - S + 1}, P{x + S, y + S});
    Line(c, {x - S + 1, y + S - 1}, {x + S, y - S});
    Line(c, {x + S - 1, y + S - 1}, {x - S, y - S});
  }
}

void DrawSpade(TCanvas& c, const TSymbolArgs& a) {
  const std::int64_t x = a.x, y = a.y, S = a.S;
  c.Pen().SetColor(a.fg);
  c.Brush().SetColor(a.bg);
  if (a.transparent) {
    Chain(c, {{x, y - S}, {x + S, y}, {x, y + S}, {x - S, y}, {x, y - S}});
  } else {
    const P pts[4] = {{x + S, y}, {x, y + S}, {x - S, y}, {x, y - S}};
    c.Polygon(pts);
  }
}

void DrawCross(TCanvas& c, const TSymbolArgs& a) {
  const std::int64_t x = a.x, y = a.y, S = a.S;
  if (!a.transparent) {
    c.Pen().SetColor(a.bg);
    if (S >= 0 && c.Pen().Mode() == pmCopy && c.Pen().Style() == psSolid) {
      // The diagonals are exact 45° lines, so the nine offset copies of each lie on five
      // diagonals (offsets with the same i + j, or i − j, share one) and overlap along them:
      // five longer lines give the same pixels as the nine (a copying pen paints a pixel
      // twice as once).
      for (std::int64_t q = -2; q <= 2; ++q) {
        const std::int64_t jlo = std::max<std::int64_t>(-1, q - 1), jhi = std::min<std::int64_t>(1, q + 1);
        const std::int64_t n = 2 * S + 1 + jhi - jlo, y0 = y - S + jlo, x0 = x + S + q - jlo;
        Line(c, {x0, y0}, {x0 - n, y0 + n});
      }
      for (std::int64_t p = -2; p <= 2; ++p) {
        const std::int64_t jlo = std::max<std::int64_t>(-1, -1 - p), jhi = std::min<std::int64_t>(1, 1 - p);
        const std::int64_t n = 2 * S + 1 + jhi - jlo, y0 = y - S + jlo, x0 = x - S + p + jlo;
        Line(c, {x0, y0}, {x0 + n, y0 + n});
      }
    } else {
      for (std::int64_t i = -1; i <= 1; ++i)
        for (std::int64_t j = -1; j <= 1; ++j) {
          Line(c, {x + S + i, y - S + j}, {x - S + i - 1, y + S + j + 1});
          Line(c, {x - S + i, y - S + j}, {x + S + i + 1, y + S + j + 1});
        }
    }
  }
  c.Pen().SetColor(a.fg);
  Line(c, {x - S, y - S}, {x + S + 1, y + S + 1});
  Line(c, {x - S, y + S}, {x + S + 1, y - S - 1});
}

// The host draws user-defined symbols itself.
void DrawUserDef(TCanvas&, const TSymbolArgs&) {}

// A kind outside the enumeration (a byte read from elsewhere): a small plus marks the spot.
void DrawUnknown(TCanvas& c, const TSymbolArgs& a) {
  c.Pen().SetColor(a.fg);
  Line(c, {a.x - 4, a.y}, {a.x + 5, a.y});
  Line(c, {a.x, a.y - 4}, {a.x, a.y + 5});
}

using TSymbolDrawer = void (*)(TCanvas&, const TSymbolArgs&);

// The drawing of each kind, indexed by TLandMarkElement.
constexpr std::array<TSymbolDrawer, std::size_t{lmUserDef} + 1> SymbolDrawers = [] {
  std::array<TSymbolDrawer, std::size_t{lmUserDef} + 1> t{};
  t[lmPlus] = DrawPlus;
  t[lmSquare] = DrawSquare;
  t[lmTriangle] = DrawTriangle;
  t[lmCircle] = DrawCircle;
  t[lmArrowFrom] = DrawArrowFrom;
  t[lmArrowTo] = DrawArrowTo;
  t[lmCrossBox] = DrawCrossBox;
  t[lmSpade] = DrawSpade;
  t[lmCross] = DrawCross;
  t[lmUserDef] = DrawUserDef;
  return t;
}();

}  // namespace

void DrawLandMarkSymbolOnCanvas(TCanvas& canvas, std::int32_t x, std::int32_t y, TLandMarkElement element,
                                TColor fg, TColor bg, std::int32_t size, std::int32_t direction,
                                std::int32_t length, bool transparent) {
  const TSymbolArgs a{x, y, size, length, direction / 180.0 * Pi, fg, bg, transparent};
  const std::size_t kind = element;
  (kind < SymbolDrawers.size() ? SymbolDrawers[kind] : DrawUnknown)(canvas, a);
}

std::size_t TLandMarkSymbolCache::KeyHash::operator()(const Key& k) const noexcept {
  std::uint64_t h = (std::uint64_t{k.Element} << 40) ^ (std::uint64_t{k.Transparent} << 48) ^
                    (std::uint64_t{k.BrushStyle} << 52) ^ static_cast<std::uint32_t>(k.Size);
  for (const std::uint64_t v : {std::uint64_t{k.Fg}, std::uint64_t{k.Bg}, std::uint64_t{k.Brush}})
    h = (h ^ v) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void TLandMarkSymbolCache::Draw(TCanvas& canvas, std::int32_t x, std::int32_t y, TLandMarkElement element,
                                TColor fg, TColor bg, std::int32_t size, std::int32_t direction,
                                std::int32_t length, bool transparent) {
  // Kinds drawn from integer offsets of (x, y) only: their pixels move with the position. The
  // turning kinds round x + S·sin t as a whole, which is not always x + N(S·sin t).
  const bool known = static_cast<int>(element) <= static_cast<int>(lmUserDef);
  const bool fixedShape = element == lmPlus || element == lmSquare || element == lmCircle ||
                          element == lmCrossBox || element == lmSpade || element == lmCross;
  const bool recordable = canvas.Pen().Mode() == pmCopy && canvas.Pen().Style() == psSolid &&
                          (!known || (fixedShape && size >= 0 && size <= MaxRecordedSize));
  if (!recordable) {
    DrawLandMarkSymbolOnCanvas(canvas, x, y, element, fg, bg, size, direction, length, transparent);
    return;
  }
  // Every recorded kind sets the pen colour before it draws, so the pen's colour on entry does
  // not matter; the brush does for the kinds that leave it untouched.
  const Key key{element, transparent, canvas.Brush().Style(), known ? size : 0,
                fg,      bg,          canvas.Brush().Color()};
  if (FLast == nullptr || !(*FLastKey == key)) {
    auto it = FEntries.find(key);
    if (it == FEntries.end()) {
      TCanvasRecording rec;
      const std::int32_t reach = std::max(key.Size, std::int32_t{5}) + 4;
      canvas.Record(rec, reach, [&](TCanvas& c, std::int32_t ox, std::int32_t oy) {
        DrawLandMarkSymbolOnCanvas(c, ox, oy, element, fg, bg, size, direction, length, transparent);
      });
      if (FEntries.size() >= MaxEntries || FBytes + rec.Bytes() > MaxBytes) Clear();
      FBytes += rec.Bytes();
      it = FEntries.emplace(key, std::move(rec)).first;
    }
    FLastKey = &it->first;
    FLast = &it->second;
  }
  if (FLast->Empty()) {
    DrawLandMarkSymbolOnCanvas(canvas, x, y, element, fg, bg, size, direction, length, transparent);
    return;
  }
  canvas.Replay(x, y, *FLast);
  ++FReplays;
}

void TLandMarkSymbolCache::Clear() noexcept {
  FEntries.clear();
  FBytes = 0;
  FLastKey = nullptr;
  FLast = nullptr;
}

void DrawCalibPointMarker(TCanvas& canvas, std::int32_t x32, std::int32_t y32, TColor color, double scale) {
  const std::int64_t x = x32, y = y32;
  // The ratio is bounded (pictures go up to 4 device pixels per logical pixel); the bound keeps
  // the half-diagonals small against the 64-bit arithmetic.
  const double s = std::isfinite(scale) && scale > 1 ? std::min(scale, 64.0) : 1.0;
  const std::int64_t h8 = std::llround(8 * s), h9 = std::llround(9 * s), h10 = std::llround(10 * s);
  canvas.Pen().SetColor(color);
  Line(canvas, {x - h8, y}, {x + h8, y});
  Line(canvas, {x, y - h8}, {x, y + h8});
  Diamond(canvas, x, y, h8);
  canvas.Pen().SetColor(clWhite);
  Diamond(canvas, x, y, h9);
  canvas.Pen().SetColor(color);
  Diamond(canvas, x, y, h10);
}

}  // namespace orv
