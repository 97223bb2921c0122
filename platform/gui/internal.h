// Declarations shared by the platform layer's sources (not installed).
#pragma once

#include <base/types.h>
#include <platform/gui/canvas.h>

#include <QCursor>
#include <QFont>

#include <cstdint>
#include <vector>

namespace orv {

class TTextImage;

/// The Qt cursor of a cursor number (registered cursors, standard shapes, else the arrow).
QCursor QtCursorOf(std::int16_t cursor);

/// The Qt font of a canvas font (pixel size N(Size × 96 / 72), at least 1). EORVError without a
/// Qt GUI application (Qt would abort the process).
QFont QtFontOf(const TFont& f);

/// Lays texts out, rasterises them and composites them over a surface (textcache.cpp).
struct TTextRasteriser {
  /// Largest rectangle in pixels that Draw rasterises on the spot (64 MB); larger visible parts
  /// of a text (absurd font sizes on huge bitmaps) are drawn by QPainter directly.
  static constexpr std::int64_t MaxSpotPixels = std::int64_t{16} << 20;
  /// Fills the layout of img: font, brush, text, width, height and ascent (no pixels).
  static void Layout(TTextImage& img, const TFont& font, TBrushStyle brushStyle, TColor brushColor,
                     const std::string& text);
  /// The rectangle (l, t, r, b), relative to the text's top-left corner, that the text and its box
  /// may touch, with a margin for glyphs reaching beyond their advance.
  static void Bounds(const TTextImage& img, std::int64_t& l, std::int64_t& t, std::int64_t& r,
                     std::int64_t& b);
  /// Rasterises the part (l, t, r, b) of the laid-out text (relative to its top-left corner) into
  /// premultiplied ARGB pixels, row by row.
  static std::vector<std::uint32_t> Rasterise(const TTextImage& img, std::int64_t l, std::int64_t t,
                                              std::int64_t r, std::int64_t b);
  /// Rasterises the whole text into img (FLeft.. FPixels) and marks it rasterised.
  static void RasteriseAll(TTextImage& img);
  /// Draws the laid-out text at (x, y) on surface: its pixels composited (source over), or for a
  /// text not kept as pixels its visible part rasterised first.
  static void Draw(QImage& surface, const TCanvas::Rows& rows, std::int64_t x, std::int64_t y,
                   const TTextImage& img);
};

}  // namespace orv
