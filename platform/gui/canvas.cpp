// TCanvas: hand-drawn lines, rectangles, polygons and ellipses; Qt for text, copies and stretches.
#include "platform/gui/canvas.h"

#include "platform/gui/graphics.h"
#include "platform/gui/internal.h"
#include "platform/gui/raster.h"
#include "platform/gui/textcache.h"

#include <base/errors.h>
#include <base/rounding.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orv {

namespace {

raster::Op OpOf(TPenMode m) {
  switch (m) {
    case pmCopy:
      return raster::opCopy;
    case pmNot:
      return raster::opInvert;
    case pmXor:
      return raster::opXor;
    case pmNop:
      return raster::opNop;
  }
  return raster::opCopy;
}

raster::Pattern PatternOf(TPenStyle style) {
  // Bits from the first pixel upwards: pattern lengths of 6 and 24 pixels.
  switch (style) {
    case psDash:
      return {0x3FFFFu, 24};  // 18 on, 6 off
    case psDot:
      return {0x7u, 6};  // 3 on, 3 off
    case psDashDot:
      return {0x1FFu | (0x7u << 15), 24};  // 9 on, 6 off, 3 on, 6 off
    case psDashDotDot:
      return {0x1FFu | (0x7u << 12) | (0x7u << 18), 24};  // 9,3,3,3,3,3
    case psClear:
      return {0u, 1};
    case psSolid:
      break;
  }
  return {1u, 1};
}

inline std::uint32_t Combine(std::uint32_t s, std::uint32_t d, TCopyMode m) {
  switch (m) {
    case cmSrcCopy:
      return s;
    case cmSrcInvert:
      return 0xFF000000u | ((s ^ d) & 0xFFFFFFu);
    case cmSrcAnd:
      return 0xFF000000u | (s & d);
    case cmSrcPaint:
      return 0xFF000000u | s | d;
    case cmNotSrcCopy:
      return 0xFF000000u | (~s & 0xFFFFFFu);
    case cmDstInvert:
      return 0xFF000000u | (~d & 0xFFFFFFu);
    case cmBlackness:
      return 0xFF000000u;
    case cmWhiteness:
      return 0xFFFFFFFFu;
  }
  return s;
}

// Stores groups of four pixels and single pixels at their places relative to origin.
template <class TQuad, class TSingle>  // TCanvasRecording::Quad and ::Single, private to it
void StoreQuads(std::uint32_t* origin, std::ptrdiff_t stride, const TQuad* quads, const std::uint32_t* pixels,
                std::size_t count, const TSingle* singles, std::size_t singleCount) noexcept {
  for (std::size_t k = 0; k < count; ++k, pixels += 4)
    std::memcpy(origin + quads[k].Dy * stride + quads[k].Dx, pixels, 4 * sizeof(std::uint32_t));
  for (std::size_t k = 0; k < singleCount; ++k)
    origin[singles[k].Dy * stride + singles[k].Dx] = singles[k].Pixel;
}

// Intersection of [a0, a1) with [b0, b1) in 64 bits.
inline void Intersect(std::int64_t& a0, std::int64_t& a1, std::int64_t b0, std::int64_t b1) {
  a0 = std::max(a0, b0);
  a1 = std::min(a1, b1);
}

// A 64-bit coordinate clamped to the exact range of the 64-bit drawing forms.
inline std::int64_t Clamp64(std::int64_t v) {
  return std::clamp(v, -TCanvas::MaxCoord64, TCanvas::MaxCoord64);
}

inline std::int32_t Saturate32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Fonts need the Qt GUI application; without one Qt aborts the process, so refuse clearly.
static void RequireGuiApplication() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw EORVError("Text drawing and measuring need a Qt GUI application");
}

QFont QtFontOf(const TFont& f) {
  RequireGuiApplication();
  QFont q(QString::fromStdString(f.Name()));
  q.setPixelSize(std::max(1, NRound(f.Size() * 96.0 / 72.0)));
  q.setBold(f.Style().Contains(fsBold));
  q.setItalic(f.Style().Contains(fsItalic));
  q.setUnderline(f.Style().Contains(fsUnderline));
  q.setStrikeOut(f.Style().Contains(fsStrikeOut));
  return q;
}

const TCanvas::Rows& TCanvas::SurfaceRows() noexcept {
  // The rows are fetched again after the surface changed, and whenever its pixels have come to be
  // shared with another QImage (a copy someone took of the surface): QImage::bits() then
  // detaches, so that drawing never reaches into the pixels of that copy.
  if (!FSurfaceValid || (FRows.Bits != nullptr && !FTarget->isDetached())) {
    FRows = Rows{};
    if (FTarget != nullptr && !FTarget->isNull()) {
      FRows.Bits = reinterpret_cast<std::uint32_t*>(FTarget->bits());
      FRows.Stride = FTarget->bytesPerLine() / 4;
      FRows.Width = FTarget->width();
      FRows.Height = FTarget->height();
    }
    FSurfaceValid = true;
  }
  return FRows;
}

void TCanvas::SetClipRect(const TRect& R) noexcept {
  FClip = R;
  FClipped = true;
}

TCanvas::Area TCanvas::DrawArea() noexcept {
  Area a;
  a.R = SurfaceRows();
  if (!FClipped || a.R.Bits == nullptr) return a;
  // The clip's part of the surface; its first pixel becomes the area's (0, 0).
  const std::int32_t l = std::clamp(FClip.Left, 0, a.R.Width), r = std::clamp(FClip.Right, l, a.R.Width);
  const std::int32_t t = std::clamp(FClip.Top, 0, a.R.Height), b = std::clamp(FClip.Bottom, t, a.R.Height);
  a.R.Bits += static_cast<std::ptrdiff_t>(t) * a.R.Stride + l;
  a.R.Width = r - l;
  a.R.Height = b - t;
  a.Ox = l;
  a.Oy = t;
  return a;
}

std::int32_t TCanvas::Width() const noexcept { return FTarget ? FTarget->width() : 0; }
std::int32_t TCanvas::Height() const noexcept { return FTarget ? FTarget->height() : 0; }

void TCanvas::MoveTo(std::int32_t x, std::int32_t y) noexcept {
  FPenPos = {x, y};
  FPenPos64 = {x, y};
  FPenWide = false;
  FPatternPhase = 0;
}

void TCanvas::MoveTo(TPoint64 p) noexcept {
  p = {Clamp64(p.x), Clamp64(p.y)};
  FPenPos64 = p;
  FPenPos = {Saturate32(p.x), Saturate32(p.y)};
  FPenWide = FPenPos.x != p.x || FPenPos.y != p.y;
  FPatternPhase = 0;
}

void TCanvas::RestorePenPos(TPoint64 p) noexcept {
  const std::uint64_t phase = FPatternPhase;
  MoveTo(p);
  FPatternPhase = phase;
}

void TCanvas::LineTo(TPoint64 p) noexcept {
  if (!FPenWide && p.x >= INT32_MIN && p.x <= INT32_MAX && p.y >= INT32_MIN && p.y <= INT32_MAX) {
    // Both ends within 32 bits (the symbols' usual case): the 32-bit hot path, same pixels.
    LineTo(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
    return;
  }
  p = {Clamp64(p.x), Clamp64(p.y)};
  const TPenStyle style = FPen.Style();
  if (style != psClear) {
    const Area a = DrawArea();
    raster::Line64(a.R, Clamp64(FPenPos64.x - a.Ox), Clamp64(FPenPos64.y - a.Oy), Clamp64(p.x - a.Ox),
                   Clamp64(p.y - a.Oy), ColorToPixel(FPen.Color()), OpOf(FPen.Mode()), PatternOf(style),
                   FPatternPhase);
  }
  FPenPos64 = p;
  FPenPos = {Saturate32(p.x), Saturate32(p.y)};
  FPenWide = FPenPos.x != p.x || FPenPos.y != p.y;
  Changed();
}

void TCanvas::LineTo(std::int32_t x, std::int32_t y) noexcept {
  if (FPenWide) {
    // From a current point beyond 32 bits (rare): the exact 64-bit line.
    LineTo(TPoint64{x, y});
    return;
  }
  // The hot path of grids and symbols (many short lines): the cached rows are drawn on as they
  // are (QImage::bits() runs only after the surface changed or was shared), and solid pens skip
  // the pattern machinery.
  const TPenStyle style = FPen.Style();
  if (FClipped) {
    // Clipped: the line moved into the clip's area, where the 64-bit form draws it exactly.
    if (style != psClear) {
      const Area a = DrawArea();
      raster::Line64(a.R, FPenPos.x - a.Ox, FPenPos.y - a.Oy, x - a.Ox, y - a.Oy, ColorToPixel(FPen.Color()),
                     OpOf(FPen.Mode()), PatternOf(style), FPatternPhase);
    }
  } else if (style == psSolid) {
    FPatternPhase += raster::SolidLine(SurfaceRows(), FPenPos.x, FPenPos.y, x, y, ColorToPixel(FPen.Color()),
                                       OpOf(FPen.Mode()));
  } else if (style != psClear) {
    raster::Line(SurfaceRows(), FPenPos.x, FPenPos.y, x, y, ColorToPixel(FPen.Color()), OpOf(FPen.Mode()),
                 PatternOf(style), FPatternPhase);
  }
  FPenPos = {x, y};
  FPenPos64 = {x, y};
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> points) noexcept {
  if (points.empty()) return;
  MoveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
}

void TCanvas::Rectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) noexcept {
  RectangleImpl(l, t, r, b);
}

void TCanvas::Rectangle(TPoint64 topLeft, TPoint64 bottomRight) noexcept {
  RectangleImpl(Clamp64(topLeft.x), Clamp64(topLeft.y), Clamp64(bottomRight.x), Clamp64(bottomRight.y));
}

void TCanvas::RectangleImpl(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) noexcept {
  const std::int64_t L = std::min(l, r), R = std::max(l, r), T = std::min(t, b), B = std::max(t, b);
  if (R <= L || B <= T) return;
  const Area a = DrawArea();
  const raster::Surface& s = a.R;
  const raster::Op penOp = OpOf(FPen.Mode());
  // Box coordinates in the drawing area (the clip's, or the surface's).
  const std::int64_t l0 = Clamp64(L - a.Ox), t0 = Clamp64(T - a.Oy), r0 = Clamp64(R - a.Ox),
                     b0 = Clamp64(B - a.Oy);
  if (FPen.Style() == psClear) {
    // Without a pen the brush covers the box less its right column and bottom row.
    if (FBrush.Style() == bsSolid)
      raster::FillRect(s, l0, t0, r0 - 1, b0 - 1, ColorToPixel(FBrush.Color()), penOp);
  } else {
    if (FBrush.Style() == bsSolid)
      raster::FillRect(s, l0 + 1, t0 + 1, r0 - 1, b0 - 1, ColorToPixel(FBrush.Color()), penOp);
    if (FPen.Style() == psSolid) {
      raster::FrameRect(s, l0, t0, r0, b0, ColorToPixel(FPen.Color()), penOp);
    } else {
      // A styled outline runs its pattern around the closed path.
      const TPoint64 keep = FPenPos64;
      MoveTo(TPoint64{L, T});
      LineTo(TPoint64{R - 1, T});
      LineTo(TPoint64{R - 1, B - 1});
      LineTo(TPoint64{L, B - 1});
      LineTo(TPoint64{L, T});
      RestorePenPos(keep);
    }
  }
  Changed();
}

void TCanvas::Ellipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) noexcept {
  EllipseImpl(l, t, r, b);
}

void TCanvas::Ellipse(TPoint64 topLeft, TPoint64 bottomRight) noexcept {
  EllipseImpl(Clamp64(topLeft.x), Clamp64(topLeft.y), Clamp64(bottomRight.x), Clamp64(bottomRight.y));
}

void TCanvas::EllipseImpl(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) noexcept {
  const std::int64_t L = std::min(l, r), R = std::max(l, r), T = std::min(t, b), B = std::max(t, b);
  if (R <= L || B <= T) return;
  const raster::Op op = OpOf(FPen.Mode());
  const Area a = DrawArea();
  raster::Ellipse(a.R, Clamp64(L - a.Ox), Clamp64(T - a.Oy), Clamp64(R - a.Ox), Clamp64(B - a.Oy),
                  FPen.Style() != psClear, ColorToPixel(FPen.Color()), op, FBrush.Style() == bsSolid,
                  ColorToPixel(FBrush.Color()), op);
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  const raster::Op op = OpOf(FPen.Mode());
  if (FBrush.Style() == bsSolid && points.size() >= 3) {
    const Area a = DrawArea();
    std::vector<raster::Pt> pts(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) pts[i] = {points[i].x - a.Ox, points[i].y - a.Oy};
    raster::FillPolygon(a.R, pts.data(), pts.size(), ColorToPixel(FBrush.Color()), op);
  }
  const TPoint64 keep = FPenPos64;
  Polyline(points);
  LineTo(points[0].x, points[0].y);
  RestorePenPos(keep);
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint64> points) {
  if (points.size() < 2) return;
  std::vector<raster::Pt> pts(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) pts[i] = {Clamp64(points[i].x), Clamp64(points[i].y)};
  if (FBrush.Style() == bsSolid && pts.size() >= 3) {
    const Area a = DrawArea();
    std::vector<raster::Pt> moved(pts);
    for (raster::Pt& q : moved) q = {Clamp64(q.X - a.Ox), Clamp64(q.Y - a.Oy)};
    raster::FillPolygon(a.R, moved.data(), moved.size(), ColorToPixel(FBrush.Color()), OpOf(FPen.Mode()));
  }
  const TPoint64 keep = FPenPos64;
  MoveTo(TPoint64{pts[0].X, pts[0].Y});
  for (std::size_t i = 1; i < pts.size(); ++i) LineTo(TPoint64{pts[i].X, pts[i].Y});
  LineTo(TPoint64{pts[0].X, pts[0].Y});
  RestorePenPos(keep);
  Changed();
}

void TCanvas::FillRect(const TRect& R) noexcept {
  if (FBrush.Style() != bsSolid) return;
  const Area a = DrawArea();
  raster::FillRect(a.R, R.Left - a.Ox, R.Top - a.Oy, R.Right - a.Ox, R.Bottom - a.Oy,
                   ColorToPixel(FBrush.Color()), raster::opCopy);
  Changed();
}

void TCanvas::Prefetch(const TRect& R) noexcept {
  if (FTarget == nullptr) return;
  const Rows& s = FSurfaceValid ? FRows : SurfaceRows();
  std::int32_t l = std::max(R.Left, 0), r = std::min(R.Right, s.Width);
  std::int32_t t = std::max(R.Top, 0), b = std::min(R.Bottom, s.Height);
  if (FClipped) {
    // Only pixels the clip lets drawing reach are worth fetching.
    l = std::max(l, FClip.Left), r = std::min(r, FClip.Right);
    t = std::max(t, FClip.Top), b = std::min(b, FClip.Bottom);
  }
  if (l >= r || t >= b) return;
  constexpr std::int32_t line = 16;  // pixels of a 64-byte cache line
  const std::uint32_t* row = s.Bits + static_cast<std::ptrdiff_t>(t) * s.Stride;
  if (r - l <= 2 * line) {
    // At most three cache lines a row: the first pixel's, the one 64 bytes on, the last pixel's.
    const std::int32_t m = std::min(l + line, r - 1);
    for (std::int32_t y = t; y < b; ++y, row += s.Stride) {
      __builtin_prefetch(row + l, 1);
      __builtin_prefetch(row + m, 1);
      __builtin_prefetch(row + r - 1, 1);
    }
    return;
  }
  for (std::int32_t y = t; y < b; ++y, row += s.Stride) {
    for (std::int32_t x = l; x < r; x += line) __builtin_prefetch(row + x, 1);
    __builtin_prefetch(row + r - 1, 1);
  }
}

void TCanvas::Prefetch(std::int32_t x, std::int32_t y, const TTextImage& text) noexcept {
  if (!text.FRasterised || text.FPixels.empty()) return;
  if (FClipped) {
    // A text the clip keeps entirely out is not drawn: nothing to fetch.
    const std::int64_t l = std::int64_t{x} + text.FLeft, t = std::int64_t{y} + text.FTop;
    if (l + text.FWidth <= FClip.Left || l >= FClip.Right || t + text.FHeight <= FClip.Top ||
        t >= FClip.Bottom)
      return;
  }
  const auto* p = reinterpret_cast<const char*>(text.FPixels.data());
  const std::size_t n = text.FPixels.size() * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < n; i += 64) __builtin_prefetch(p + i, 0);
  const std::int64_t l = std::int64_t{x} + text.FLeft, t = std::int64_t{y} + text.FTop;
  Prefetch(TRect{Saturate32(l), Saturate32(t), Saturate32(l + text.FWidth), Saturate32(t + text.FHeight)});
}

void TCanvas::FrameRect(const TRect& R) noexcept {
  const Area a = DrawArea();
  raster::FrameRect(a.R, R.Left - a.Ox, R.Top - a.Oy, R.Right - a.Ox, R.Bottom - a.Oy,
                    ColorToPixel(FBrush.Color()), raster::opCopy);
  Changed();
}

void TCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) {
  // Laid out and rasterised on the spot, exactly as TTextCache does it once for many draws.
  TTextImage img;
  TTextRasteriser::Layout(img, FFont, FBrush.Style(), FBrush.Color(), text);
  TextOut(x, y, img);
}

void TCanvas::TextOut(std::int32_t x, std::int32_t y, const TTextImage& text) {
  if (FTarget != nullptr && !FTarget->isNull() && !text.FText.empty()) {
    if (!FClipped) {
      TTextRasteriser::Draw(*FTarget, SurfaceRows(), x, y, text);
      if (!text.FRasterised) SurfaceChanged();  // a painter may have detached the image
    } else {
      // The clip's part of the surface as an image of its own (sharing the pixels), the text
      // moved with it; a laid-out text wholly outside the clip costs nothing more.
      const std::int64_t l = std::int64_t{x} + text.FLeft, t = std::int64_t{y} + text.FTop;
      const bool outside = text.FRasterised && (l + text.FWidth <= FClip.Left || l >= FClip.Right ||
                                                t + text.FHeight <= FClip.Top || t >= FClip.Bottom);
      const Area a = outside ? Area{} : DrawArea();
      if (a.R.Width > 0 && a.R.Height > 0) {
        QImage part(reinterpret_cast<uchar*>(a.R.Bits), a.R.Width, a.R.Height,
                    static_cast<qsizetype>(a.R.Stride * 4), QImage::Format_RGB32);
        TTextRasteriser::Draw(part, a.R, std::int64_t{x} - a.Ox, std::int64_t{y} - a.Oy, text);
      }
    }
  }
  // The current point follows the text along its direction (unrotated, cos 0 = 1 and sin 0 = 0
  // exactly: the same point without the trigonometry).
  const std::int32_t w = text.FTextWidth;
  if (text.FFont.Orientation() == 0) {
    RestorePenPos(TPoint64{std::int64_t{x} + w, y});
  } else {
    const double a = text.FFont.Orientation() / 10.0 * 3.141592653589793 / 180.0;
    RestorePenPos(
        TPoint64{std::int64_t{x} + NRound(w * std::cos(a)), std::int64_t{y} - NRound(w * std::sin(a))});
  }
  Changed();
}

std::int32_t TCanvas::TextWidth(const std::string& text) const {
  if (text.empty()) return 0;
  return QFontMetrics(QtFontOf(FFont)).horizontalAdvance(QString::fromStdString(text));
}

std::int32_t TCanvas::TextHeight(const std::string&) const { return QFontMetrics(QtFontOf(FFont)).height(); }

bool TCanvas::Record(TCanvasRecording& out, std::int32_t reach,
                     const std::function<void(TCanvas&, std::int32_t, std::int32_t)>& draw) const {
  out = TCanvasRecording{};
  if (reach < 0 || reach > MaxRecordReach || !draw) return false;
  // A ring of one pixel beyond reach shows drawing that reaches too far.
  const std::int32_t o = reach + 1, n = 2 * o + 1;
  // Two backgrounds that differ in every colour bit, with alpha 0: every copying operation writes
  // opaque pixels, so a pixel is painted exactly when it is opaque, and a pixel that reads the
  // destination (inverting, xor, blending) comes out different on the two.
  constexpr std::uint32_t backA = 0x00000000u, backB = 0x00FFFFFFu;
  QImage imgA(n, n, QImage::Format_RGB32), imgB(n, n, QImage::Format_RGB32);
  // Filled by hand: QImage::fill makes RGB32 pixels opaque.
  for (std::int32_t y = 0; y < n; ++y) {
    auto* ra = reinterpret_cast<std::uint32_t*>(imgA.scanLine(y));
    auto* rb = reinterpret_cast<std::uint32_t*>(imgB.scanLine(y));
    std::fill(ra, ra + n, backA);
    std::fill(rb, rb + n, backB);
  }
  TCanvas a(&imgA), b(&imgB);
  for (TCanvas* c : {&a, &b}) {
    c->FPen = FPen;
    c->FBrush = FBrush;
    c->FFont = FFont;
    c->FCopyMode = FCopyMode;
    c->FStretchMode = FStretchMode;
  }
  // Current points far apart and off the scratch surface: a drawing that starts from the current
  // point draws differently on the two.
  const TPoint64 startA{o - 3 * n, o}, startB{o, o + 3 * n};
  // Pattern positions apart too: a drawing that leaves the position alone keeps each its own.
  constexpr std::uint64_t phaseA = 7, phaseB = 11;
  a.MoveTo(startA);
  b.MoveTo(startB);
  a.FPatternPhase = phaseA;
  b.FPatternPhase = phaseB;
  draw(a, o, o);
  draw(b, o, o);
  auto sameFont = [this](const TFont& f) {
    return f.Name() == FFont.Name() && f.Size() == FFont.Size() && f.Style() == FFont.Style() &&
           f.Color() == FFont.Color() && f.Orientation() == FFont.Orientation();
  };
  if (a.FPen.Color() != b.FPen.Color() || a.FPen.Style() != b.FPen.Style() ||
      a.FPen.Mode() != b.FPen.Mode() || a.FBrush.Color() != b.FBrush.Color() ||
      a.FBrush.Style() != b.FBrush.Style() || !sameFont(a.FFont) || !sameFont(b.FFont) ||
      a.FCopyMode != FCopyMode || b.FCopyMode != FCopyMode || a.FStretchMode != FStretchMode ||
      b.FStretchMode != FStretchMode)
    return false;
  const bool movedA = !(a.FPenPos64 == startA), movedB = !(b.FPenPos64 == startB);
  if (movedA != movedB || (movedA && !(a.FPenPos64 == b.FPenPos64))) return false;
  const bool phasedA = a.FPatternPhase != phaseA, phasedB = b.FPatternPhase != phaseB;
  if (phasedA != phasedB || (phasedA && a.FPatternPhase != b.FPatternPhase)) return false;
  if (imgA.format() != QImage::Format_RGB32 || imgB.format() != QImage::Format_RGB32 ||
      imgA.size() != imgB.size())
    return false;  // a drawing call replaced the surface
  TCanvasRecording r;
  r.FLeft = r.FTop = INT32_MAX;
  r.FRight = r.FBottom = INT32_MIN;
  for (std::int32_t y = 0; y < n; ++y) {
    const auto* pa = reinterpret_cast<const std::uint32_t*>(imgA.constScanLine(y));
    const auto* pb = reinterpret_cast<const std::uint32_t*>(imgB.constScanLine(y));
    for (std::int32_t x = 0; x < n;) {
      const bool paintedA = (pa[x] >> 24) == 0xFFu, paintedB = (pb[x] >> 24) == 0xFFu;
      if (!paintedA || !paintedB) {
        if (paintedA || paintedB || pa[x] != backA || pb[x] != backB) return false;
        ++x;
        continue;
      }
      if (x == 0 || y == 0 || x == n - 1 || y == n - 1) return false;  // beyond reach
      const std::int32_t x0 = x;
      const std::uint32_t first = static_cast<std::uint32_t>(r.FPixels.size());
      for (; x < n && (pa[x] >> 24) == 0xFFu; ++x) {
        if (pb[x] != pa[x]) return false;
        r.FPixels.push_back(pa[x]);
      }
      r.FRuns.push_back({y - o, x0 - o, x - x0, first});
      r.FLeft = std::min(r.FLeft, x0 - o);
      r.FRight = std::max(r.FRight, x - o);
      r.FTop = std::min(r.FTop, y - o);
      r.FBottom = std::max(r.FBottom, y - o + 1);
    }
  }
  if (r.FRuns.empty()) r.FLeft = r.FTop = r.FRight = r.FBottom = 0;
  // Runs of four or more as groups of four, the last one ending with the run; shorter runs
  // pixel by pixel.
  for (const TCanvasRecording::Run& run : r.FRuns) {
    const std::uint32_t* px = r.FPixels.data() + run.First;
    if (run.Count < 4) {
      for (std::int32_t i = 0; i < run.Count; ++i) r.FSingles.push_back({run.Dy, run.Dx + i, px[i]});
      continue;
    }
    for (std::int32_t i = 0;; i += 4) {
      const std::int32_t at = std::min(i, run.Count - 4);
      r.FQuads.push_back({run.Dy, run.Dx + at});
      r.FQuadPixels.insert(r.FQuadPixels.end(), px + at, px + at + 4);
      if (at == run.Count - 4) break;
    }
  }
  r.FPen = a.FPen;
  r.FBrush = a.FBrush;
  r.FMovesPen = movedA;
  r.FPenOffset = {a.FPenPos64.x - o, a.FPenPos64.y - o};
  r.FSetsPhase = phasedA;
  r.FPhase = a.FPatternPhase;
  r.FValid = true;
  out = std::move(r);
  return true;
}

void TCanvas::Replay(std::int32_t x, std::int32_t y, const TCanvasRecording& rec) noexcept {
  if (!rec.FValid) return;
  if (FTarget != nullptr && !FTarget->isNull() && !rec.FRuns.empty()) {
    const Area a = DrawArea();
    const Rows& s = a.R;
    const std::int64_t X = x - a.Ox, Y = y - a.Oy;
    if (X + rec.FRight > 0 && X + rec.FLeft < s.Width && Y + rec.FBottom > 0 && Y + rec.FTop < s.Height) {
      const bool inside =
          X + rec.FLeft >= 0 && X + rec.FRight <= s.Width && Y + rec.FTop >= 0 && Y + rec.FBottom <= s.Height;
      if (inside) {
        StoreQuads(s.Bits + Y * s.Stride + X, s.Stride, rec.FQuads.data(), rec.FQuadPixels.data(),
                   rec.FQuads.size(), rec.FSingles.data(), rec.FSingles.size());
      } else {
        const std::uint32_t* px = rec.FPixels.data();
        for (const TCanvasRecording::Run& run : rec.FRuns) {
          const std::int64_t row = Y + run.Dy;
          std::int64_t x0 = X + run.Dx, x1 = x0 + run.Count;
          const std::uint32_t* src = px + run.First;
          if (!inside) {
            if (row < 0 || row >= s.Height) continue;
            if (x0 < 0) {
              src -= x0;
              x0 = 0;
            }
            x1 = std::min<std::int64_t>(x1, s.Width);
            if (x0 >= x1) continue;
          }
          std::uint32_t* d = s.Bits + row * s.Stride + x0;
          for (std::int64_t i = 0, k = x1 - x0; i < k; ++i) d[i] = src[i];
        }
      }
    }
  }
  FPen = rec.FPen;
  FBrush = rec.FBrush;
  const std::uint64_t phase = FPatternPhase;
  if (rec.FMovesPen) MoveTo(TPoint64{std::int64_t{x} + rec.FPenOffset.x, std::int64_t{y} + rec.FPenOffset.y});
  FPatternPhase = rec.FSetsPhase ? rec.FPhase : phase;
  Changed();
}

TColor TCanvas::Pixel(std::int32_t x, std::int32_t y) const noexcept {
  if (FTarget == nullptr || x < 0 || y < 0 || x >= FTarget->width() || y >= FTarget->height()) return clBlack;
  return PixelToColor(reinterpret_cast<const std::uint32_t*>(FTarget->constScanLine(y))[x]);
}

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, TColor color) noexcept {
  if (FTarget == nullptr || x < 0 || y < 0 || x >= FTarget->width() || y >= FTarget->height()) return;
  if (FClipped && !(x >= FClip.Left && x < FClip.Right && y >= FClip.Top && y < FClip.Bottom)) return;
  // Through the rows as every drawing call: a write that detached the image behind their back
  // would leave them pointing into the pixels of a copy.
  const Rows& s = SurfaceRows();
  if (s.Bits == nullptr) return;
  s.Bits[static_cast<std::ptrdiff_t>(y) * s.Stride + x] = ColorToPixel(color);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& src, const TRect& source) {
  if (src.FTarget == nullptr || src.FTarget->isNull()) return;
  if (src.FTarget == FTarget) {
    // Copying within one surface: work from a snapshot so that overlapping rectangles are right.
    const QImage snapshot = FTarget->copy();
    StretchFrom(dest, snapshot, source);
  } else {
    StretchFrom(dest, *src.FTarget, source);
  }
  Changed();
}

void TCanvas::Draw(std::int32_t x, std::int32_t y, const TBitmap& bmp) {
  const TCopyMode keep = FCopyMode;
  FCopyMode = cmSrcCopy;
  const TRect r{x, y,
                static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{x} + bmp.Width(), INT32_MAX)),
                static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{y} + bmp.Height(), INT32_MAX))};
  StretchFrom(r, bmp.Image(),
              TRect{0, 0, static_cast<std::int32_t>(r.Width()), static_cast<std::int32_t>(r.Height())});
  FCopyMode = keep;
  Changed();
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& bmp) {
  const TCopyMode keep = FCopyMode;
  FCopyMode = cmSrcCopy;
  StretchFrom(dest, bmp.Image(), TRect{0, 0, bmp.Width(), bmp.Height()});
  FCopyMode = keep;
  Changed();
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& bmp, const TRect& source) {
  StretchFrom(dest, bmp.Image(), source);
  Changed();
}

void TCanvas::StretchFrom(const TRect& dest, const QImage& src, const TRect& source) {
  if (FTarget == nullptr || FTarget->isNull() || src.isNull()) return;
  const std::int64_t dw = dest.Width(), dh = dest.Height(), sw = source.Width(), sh = source.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const std::int32_t tw = FTarget->width(), th = FTarget->height();
  if (dw == sw && dh == sh) {
    const raster::Surface ds = SurfaceRows();
    // One to one: plain row copies over the part inside both surfaces.
    std::int64_t x0 = dest.Left, x1 = dest.Right, y0 = dest.Top, y1 = dest.Bottom;
    Intersect(x0, x1, 0, tw);
    Intersect(y0, y1, 0, th);
    if (FClipped) {
      Intersect(x0, x1, FClip.Left, FClip.Right);
      Intersect(y0, y1, FClip.Top, FClip.Bottom);
    }
    const std::int64_t ox = std::int64_t{source.Left} - dest.Left, oy = std::int64_t{source.Top} - dest.Top;
    Intersect(x0, x1, -ox, src.width() - ox);
    Intersect(y0, y1, -oy, src.height() - oy);
    if (x0 >= x1 || y0 >= y1) return;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    // Row addresses from the first row and the strides: no call into QImage per row.
    const std::ptrdiff_t srcStride = src.bytesPerLine() / 4;
    const std::uint32_t* s0 =
        reinterpret_cast<const std::uint32_t*>(src.constBits()) + (y0 + oy) * srcStride + (x0 + ox);
    std::uint32_t* d0 = ds.Bits + y0 * ds.Stride + x0;
    const std::int64_t rows = y1 - y0;
    if (FCopyMode == cmSrcCopy) {
      for (std::int64_t r = 0; r < rows; ++r) std::memcpy(d0 + r * ds.Stride, s0 + r * srcStride, n * 4);
    } else {
      for (std::int64_t r = 0; r < rows; ++r) {
        std::uint32_t* d = d0 + r * ds.Stride;
        const std::uint32_t* s = s0 + r * srcStride;
        for (std::size_t i = 0; i < n; ++i) d[i] = Combine(s[i] | 0xFF000000u, d[i], FCopyMode);
      }
    }
    return;
  }

  // Scaling factors and the part of the source inside its surface.
  const double fx = static_cast<double>(dw) / static_cast<double>(sw);
  const double fy = static_cast<double>(dh) / static_cast<double>(sh);
  std::int64_t cs0 = source.Left, cs1 = source.Right, ct0 = source.Top, ct1 = source.Bottom;
  Intersect(cs0, cs1, 0, src.width());
  Intersect(ct0, ct1, 0, src.height());
  if (cs0 >= cs1 || ct0 >= ct1) return;
  // Where that part lands in the destination, then the part of it inside the target.
  std::int64_t vx0 = NRound64(dest.Left + (cs0 - source.Left) * fx);
  std::int64_t vx1 = NRound64(dest.Left + (cs1 - source.Left) * fx);
  std::int64_t vy0 = NRound64(dest.Top + (ct0 - source.Top) * fy);
  std::int64_t vy1 = NRound64(dest.Top + (ct1 - source.Top) * fy);
  Intersect(vx0, vx1, 0, tw);
  Intersect(vy0, vy1, 0, th);
  if (vx0 >= vx1 || vy0 >= vy1) return;
  // The pixels to write: the visible part, less what lies outside the clip. Everything below is
  // worked out for the whole visible part as without a clip, so that the pixels inside the clip
  // are the ones the unclipped stretch gives.
  std::int64_t wx0 = vx0, wx1 = vx1, wy0 = vy0, wy1 = vy1;
  if (FClipped) {
    Intersect(wx0, wx1, FClip.Left, FClip.Right);
    Intersect(wy0, wy1, FClip.Top, FClip.Bottom);
    if (wx0 >= wx1 || wy0 >= wy1) return;
  }
  const QRect written(static_cast<int>(wx0), static_cast<int>(wy0), static_cast<int>(wx1 - wx0),
                      static_cast<int>(wy1 - wy0));
  const QRect visible(static_cast<int>(vx0), static_cast<int>(vy0), static_cast<int>(vx1 - vx0),
                      static_cast<int>(vy1 - vy0));
  // The source area (fractional) that the visible destination shows.
  const double sx0 = source.Left + (vx0 - dest.Left) / fx, sx1 = source.Left + (vx1 - dest.Left) / fx;
  const double sy0 = source.Top + (vy0 - dest.Top) / fy, sy1 = source.Top + (vy1 - dest.Top) / fy;

  // Non-copy modes draw into a scratch image first and combine after. So does a clipped stretch
  // whose scale Qt's sampling does not step exactly: Qt works out each run of pixels from the
  // column it starts at, in fixed point, so a run that starts at the clip's edge could sample a
  // hair apart from the unclipped one. The scratch keeps the runs starting where the unclipped
  // stretch starts them (its first column is the visible part's) and covers only the rows and
  // the columns up to the clip's right edge. Power-of-two scales step exactly: drawn in place.
  auto exactScale = [](double f) {
    int e = 0;
    return std::frexp(f, &e) == 0.5;
  };
  const bool oneToOne = fx < 0.5 && fy < 0.5 && FStretchMode == smHalftone;  // averaged, then placed 1:1
  const bool inPlaceClip = FClipped && (oneToOne || (exactScale(fx) && exactScale(fy)));
  QImage scratch;
  QImage* out = FTarget;
  QPoint shift(0, 0);
  QRect scratchArea = visible;  // target pixels the scratch holds
  if (FCopyMode != cmSrcCopy || (FClipped && !inPlaceClip)) {
    if (FClipped)
      scratchArea = QRect(QPoint(visible.left(), written.top()), QPoint(written.right(), written.bottom()));
    scratch = QImage(scratchArea.size(), QImage::Format_RGB32);
    out = &scratch;
    shift = -scratchArea.topLeft();
  }
  {
    QPainter p(out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.translate(shift);
    if (inPlaceClip && out == FTarget) p.setClipRect(written);
    const bool shrinkX = fx < 1.0, shrinkY = fy < 1.0;
    // Down to half size a destination pixel covers less than two source pixels along each axis,
    // and interpolating between the nearest four already averages all it covers: the one-pass
    // drawImage below does that, at half the cost of averaging whole areas.
    if (FStretchMode == smHalftone && (fx < 0.5 || fy < 0.5)) {
      // Averaging: the whole source pixels under the visible part are scaled along the shrinking
      // axes (QImage::scaled averages); an enlarging axis keeps the source scale in this step and
      // is interpolated by the final drawImage, so no step grows with the destination's size.
      const std::int64_t a0 = std::max<std::int64_t>(cs0, static_cast<std::int64_t>(std::floor(sx0)));
      const std::int64_t a1 = std::min<std::int64_t>(cs1, static_cast<std::int64_t>(std::ceil(sx1)));
      const std::int64_t b0 = std::max<std::int64_t>(ct0, static_cast<std::int64_t>(std::floor(sy0)));
      const std::int64_t b1 = std::min<std::int64_t>(ct1, static_cast<std::int64_t>(std::ceil(sy1)));
      if (a0 < a1 && b0 < b1) {
        const QImage view(src.constScanLine(static_cast<int>(b0)) + a0 * 4, static_cast<int>(a1 - a0),
                          static_cast<int>(b1 - b0), src.bytesPerLine(), QImage::Format_RGB32);
        const std::int64_t px0 = NRound64(dest.Left + (a0 - source.Left) * fx);
        const std::int64_t px1 = NRound64(dest.Left + (a1 - source.Left) * fx);
        const std::int64_t py0 = NRound64(dest.Top + (b0 - source.Top) * fy);
        const std::int64_t py1 = NRound64(dest.Top + (b1 - source.Top) * fy);
        const std::int64_t iw = shrinkX ? px1 - px0 : a1 - a0;
        const std::int64_t ih = shrinkY ? py1 - py0 : b1 - b0;
        if (iw > 0 && ih > 0) {
          const QImage scaled = view.scaled(static_cast<int>(iw), static_cast<int>(ih), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
          if (shrinkX && shrinkY) {
            // Whole source pixels may reach a fraction beyond the visible part.
            p.setClipRect(inPlaceClip && out == FTarget ? written : visible, Qt::IntersectClip);
            p.drawImage(QPoint(static_cast<int>(px0), static_cast<int>(py0)), scaled);
          } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            const double ix0 = shrinkX ? static_cast<double>(vx0 - px0) : sx0 - static_cast<double>(a0);
            const double ix1 = shrinkX ? static_cast<double>(vx1 - px0) : sx1 - static_cast<double>(a0);
            const double iy0 = shrinkY ? static_cast<double>(vy0 - py0) : sy0 - static_cast<double>(b0);
            const double iy1 = shrinkY ? static_cast<double>(vy1 - py0) : sy1 - static_cast<double>(b0);
            p.drawImage(QRectF(visible), scaled, QRectF(ix0, iy0, ix1 - ix0, iy1 - iy0));
          }
        }
      }
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform, FStretchMode == smHalftone);
      p.drawImage(QRectF(visible), src, QRectF(sx0, sy0, sx1 - sx0, sy1 - sy0));
    }
  }
  SurfaceChanged();  // a painter may have detached the image
  if (out != FTarget) {
    // The rows are fetched again only here: in copy mode the next drawing call fetches them.
    const raster::Surface& dsNow = SurfaceRows();
    const QRect done = FClipped ? written : visible;
    for (int y = done.top(); y <= done.bottom(); ++y) {
      std::uint32_t* d = dsNow.Bits + static_cast<std::ptrdiff_t>(y) * dsNow.Stride;
      const std::uint32_t* s =
          reinterpret_cast<const std::uint32_t*>(scratch.constScanLine(y - scratchArea.top())) -
          scratchArea.left();
      for (int x = done.left(); x <= done.right(); ++x) d[x] = Combine(s[x], d[x], FCopyMode);
    }
  }
}

}  // namespace orv
