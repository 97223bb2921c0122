// Landmark symbols and the calibration point marker: every kind as lines, rectangles, polygons and
// ellipses in 64-bit coordinates, so that any size and position is drawn exactly as far as visible.
#include "geomap/symbols.h"

#include <base/rounding.h>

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

void Diamond(TCanvas& c, std::int64_t x, std::int64_t y, std::int64_t d) {
  Chain(c, {{x - d, y}, {x, y - d}, {x + d, y}, {x, y + d}, {x - d, y}});
}

}  // namespace

void DrawLandMarkSymbolOnCanvas(TCanvas& canvas, std::int32_t x32, std::int32_t y32, TLandMarkElement element,
                                TColor fg, TColor bg, std::int32_t size, std::int32_t direction,
                                std::int32_t length, bool transparent) {
  TCanvas& c = canvas;
  const std::int64_t x = x32, y = y32, S = size, L = length;
  const double t = direction / 180.0 * Pi;
  switch (element) {
    case lmPlus:
      if (!transparent) {
        c.Pen().SetColor(bg);
        for (std::int64_t i = -1; i <= 1; ++i)
          for (std::int64_t j = -1; j <= 1; ++j) {
            Line(c, {x + i, y + j - S}, {x + i, y + j + S + 1});
            Line(c, {x + i - S, y + j}, {x + i + S + 1, y + j});
          }
      }
      c.Pen().SetColor(fg);
      Line(c, {x, y - S}, {x, y + S + 1});
      Line(c, {x - S, y}, {x + S + 1, y});
      return;
    case lmSquare:
      c.Pen().SetColor(transparent ? fg : bg);
      BoxOutline(c, x, y, S);
      if (!transparent) {
        c.Pen().SetColor(fg);
        c.Brush().SetColor(bg);
        c.Rectangle(P{x - S + 1, y - S + 1}, P{x + S, y + S});
      }
      return;
    case lmTriangle: {
      const double s = static_cast<double>(S);
      const P p1 = Polar(x, y, s, t), p2 = Polar(x, y, s, t + Tau), p3 = Polar(x, y, s, t - Tau);
      c.Pen().SetColor(fg);
      c.Brush().SetColor(bg);
      if (transparent) {
        Chain(c, {p1, p2, p3, p1});
      } else {
        const P pts[3] = {p1, p2, p3};
        c.Polygon(pts);
      }
      return;
    }
    case lmCircle:
      c.Pen().SetColor(fg);
      c.Brush().SetColor(bg);
      if (transparent) c.Brush().SetStyle(bsClear);
      c.Ellipse(P{x - S, y - S}, P{x + S, y + S});
      return;
    case lmArrowFrom:
    case lmArrowTo: {
      // The head's corner points relative to its apex: the sides point back along the shaft.
      const double s = static_cast<double>(S);
      const std::int64_t hpx = N(s * std::sin(t + Delta)), hpy = N(s * std::cos(t + Delta));
      const std::int64_t hmx = N(s * std::sin(t - Delta)), hmy = N(s * std::cos(t - Delta));
      const P far = Polar(x, y, static_cast<double>(L), t);
      c.Pen().SetColor(fg);
      c.Brush().SetColor(bg);
      P apex, hp, hm;
      if (element == lmArrowFrom) {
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
      if (transparent) {
        Line(c, apex, hp);
        Line(c, apex, hm);
      } else {
        const P pts[3] = {apex, hp, hm};
        c.Polygon(pts);
      }
      return;
    }
    case lmCrossBox:
      if (transparent) {
        c.Pen().SetColor(fg);
        Chain(
            c,
            {{x - S, y - S}, {x - S, y + S}, {x + S, y + S}, {x + S, y - S}, {x - S, y - S}, {x + S, y + S}});
        Line(c, {x - S, y + S}, {x + S, y - S});
      } else {
        c.Pen().SetColor(bg);
        BoxOutline(c, x, y, S);
        c.Pen().SetColor(fg);
        c.Brush().SetColor(bg);
        c.Rectangle(P{x - S + 1, y - S + 1}, P{x + S, y + S});
        Line(c, {x - S + 1, y + S - 1}, {x + S, y - S});
        Line(c, {x + S - 1, y + S - 1}, {x - S, y - S});
      }
      return;
    case lmSpade:
      c.Pen().SetColor(fg);
      c.Brush().SetColor(bg);
      if (transparent) {
        Chain(c, {{x, y - S}, {x + S, y}, {x, y + S}, {x - S, y}, {x, y - S}});
      } else {
        const P pts[4] = {{x + S, y}, {x, y + S}, {x - S, y}, {x, y - S}};
        c.Polygon(pts);
      }
      return;
    case lmCross:
      if (!transparent) {
        c.Pen().SetColor(bg);
        for (std::int64_t i = -1; i <= 1; ++i)
          for (std::int64_t j = -1; j <= 1; ++j) {
            Line(c, {x + S + i, y - S + j}, {x - S + i - 1, y + S + j + 1});
            Line(c, {x - S + i, y - S + j}, {x + S + i + 1, y + S + j + 1});
          }
      }
      c.Pen().SetColor(fg);
      Line(c, {x - S, y - S}, {x + S + 1, y + S + 1});
      Line(c, {x - S, y + S}, {x + S + 1, y - S - 1});
      return;
    case lmUserDef:
      return;  // the host draws these itself
  }
  // A kind outside the enumeration (a byte read from elsewhere): a small plus marks the spot.
  c.Pen().SetColor(fg);
  Line(c, {x - 4, y}, {x + 5, y});
  Line(c, {x, y - 4}, {x, y + 5});
}

void DrawCalibPointMarker(TCanvas& canvas, std::int32_t x32, std::int32_t y32, TColor color) {
  const std::int64_t x = x32, y = y32;
  canvas.Pen().SetColor(color);
  Line(canvas, {x - 8, y}, {x + 8, y});
  Line(canvas, {x, y - 8}, {x, y + 8});
  Diamond(canvas, x, y, 8);
  canvas.Pen().SetColor(clWhite);
  Diamond(canvas, x, y, 9);
  canvas.Pen().SetColor(color);
  Diamond(canvas, x, y, 10);
}

}  // namespace orv
