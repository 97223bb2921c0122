// Pixel-exact drawing on 32-bit scanlines: lines, spans, even-odd polygons and ellipses, always clipped.
//
// Internal to the platform layer (not installed). Coordinates are 32-bit on input (64-bit within
// ±TCanvas::MaxCoord64 for the wide forms) and computed in 64-, 128- and 256-bit integers inside, so
// that any pair of points, however far outside the surface, is clipped exactly without overflow and
// without walking the invisible part.
#pragma once

#include <platform/gui/canvas.h>

#include <cstddef>
#include <cstdint>

namespace orv::raster {

/// A 32-bit image as rows of pixels: Bits points at row 0, Stride is the row distance in pixels.
/// The same type as the rows a canvas keeps, so that a canvas draws on them without a copy.
using Surface = TCanvas::Rows;

/// How a pixel is combined with the destination.
enum Op : std::uint8_t {
  opCopy,    ///< destination := colour
  opInvert,  ///< destination := inverted destination (colour ignored)
  opXor,     ///< destination := destination xor colour
  opNop,     ///< destination unchanged
};

/// A repeating on/off pattern of at most 32 pixels: pixel k of a line is painted when bit
/// (k mod Length) of Mask is set. Length 1 with Mask 1 is a solid line.
struct Pattern {
  std::uint32_t Mask = 1;
  std::uint32_t Length = 1;
};

/// Draws the line from (x0, y0) towards (x1, y1): the start pixel is painted, the end pixel is not.
/// Minor coordinates are rounded to nearest, an exact half going to the smaller screen coordinate.
/// Phase counts the pattern position and advances by the line's length in pixels (clipped or not).
void Line(const Surface& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
          std::uint32_t pixel, Op op, const Pattern& pattern, std::uint64_t& phase);

/// Line with 64-bit end points, each coordinate within ±TCanvas::MaxCoord64; the same pixels as
/// Line wherever both apply.
void Line64(const Surface& s, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
            std::uint32_t pixel, Op op, const Pattern& pattern, std::uint64_t& phase);

/// The solid line of Line (every pixel painted) without the pattern; the hot path of many short
/// lines. Returns the line's length in pixels (max(|x1 - x0|, |y1 - y0|), clipped or not), the
/// amount by which a pattern's phase advances.
std::uint64_t SolidLine(const Surface& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                        std::uint32_t pixel, Op op);

/// Paints the pixels l..r-1 × t..b-1 (right and bottom exclusive), clipped.
void FillRect(const Surface& s, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
              std::uint32_t pixel, Op op);

/// Outline of the box l..r-1 × t..b-1: every border pixel exactly once (so inverting twice restores).
void FrameRect(const Surface& s, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
               std::uint32_t pixel, Op op);

/// A point of a polygon (coordinates within ±TCanvas::MaxCoord64).
struct Pt {
  std::int64_t X;
  std::int64_t Y;
};

/// Fills a polygon by the even-odd rule with pixel centres at integer coordinates: a pixel on a left
/// or top boundary is inside, on a right or bottom boundary outside.
void FillPolygon(const Surface& s, const Pt* points, std::size_t count, std::uint32_t pixel, Op op);

/// Draws the ellipse inscribed in the box l..r-1 × t..b-1 (corners already ordered, r > l, b > t,
/// coordinates within ±TCanvas::MaxCoord64): the interior (when fill) with fillPixel/fillOp, then the
/// one-pixel outline (when outline) with penPixel/penOp. A pixel belongs to the ellipse when its
/// centre lies in the ellipse of the box; besides, the middle row (or two rows) spans the whole box
/// width, and a row without such a pixel gets its middle pixel (or two), so that the ellipse touches
/// all four sides of its box however thin, as a midpoint walk does. The outline is the ellipse's
/// pixels with a neighbour (left, right, above, below) outside it.
void Ellipse(const Surface& s, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, bool outline,
             std::uint32_t penPixel, Op penOp, bool fill, std::uint32_t fillPixel, Op fillOp);

/// Applies op with pixel to one destination pixel.
inline void Apply(std::uint32_t& d, std::uint32_t pixel, Op op) noexcept {
  switch (op) {
    case opCopy:
      d = pixel;
      break;
    case opInvert:
      d ^= 0x00FFFFFFu;
      break;
    case opXor:
      d ^= (pixel & 0x00FFFFFFu);
      break;
    case opNop:
      break;
  }
}

}  // namespace orv::raster
