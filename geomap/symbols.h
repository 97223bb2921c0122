// Landmark symbols and the calibration point marker, drawn on a canvas pixel for pixel.
#pragma once

#include <geomap/core/landmarks.h>
#include <platform/gui/canvas.h>
#include <platform/gui/color.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace orv {

/// Draws the landmark symbol element at pixel (x, y) of canvas.
///
/// fg colours lines and outlines, bg fills and the halos; size S is the half-extent in pixels
/// (for arrows the length of the head's sides), direction in degrees turns the triangle and the
/// arrows clockwise from screen-up, length L is the arrow's shaft. transparent draws the outline
/// only: no fill and no halo. The shapes, with t = direction in radians and N rounding to nearest
/// with halves to even:
/// - lmPlus: a vertical and a horizontal line of 2S + 1 pixels through (x, y); opaque, behind it
///   a three-pixel-wide halo (the same lines offset by −1..1 in both axes) in bg.
/// - lmSquare: the outline (x−S, y−S)–(x+S, y+S); opaque, that outline in bg and the rectangle
///   (x−S+1, y−S+1, x+S, y+S) in fg filled with bg.
/// - lmTriangle: vertices (N(x + S sin u), N(y − S cos u)) for u = t, t + 120°, t − 120°; opaque
///   filled with bg.
/// - lmCircle: the ellipse in (x−S, y−S, x+S, y+S); transparent leaves the brush clear.
/// - lmArrowFrom: shaft from (x, y) to the tip (N(x + L sin t), N(y − L cos t)), head sides of
///   length S at ±20° of the shaft ending at the tip; opaque the head is a filled triangle.
/// - lmArrowTo: the same arrow with its tail at that point and the head at (x, y).
/// - lmCrossBox: the square with both diagonals.
/// - lmSpade: the diamond through (x, y±S) and (x±S, y).
/// - lmCross: the two diagonals of the square (x−S, y−S)–(x+S, y+S), haloed in bg when opaque.
/// - lmUserDef: nothing; canvas and its pen and brush are left untouched.
/// - any other value: a small plus of 9 pixels each way in fg, size ignored.
///
/// Lines follow the canvas rules (start pixel painted, end pixel not). Pen width, style and mode
/// stay as the canvas has them; the pen colour, brush colour and brush style are left as the
/// drawing last set them (pen fg; brush bg where a fill is drawn or could be); the current point
/// is left at the end of the last line drawn. Any size, length and direction are valid, negative
/// and up to the 32-bit limits: coordinates are computed in 64 bits and every shape is clipped
/// exactly to the canvas, so parts beyond the 32-bit range are drawn as far as they are visible.
void DrawLandMarkSymbolOnCanvas(TCanvas& canvas, std::int32_t x, std::int32_t y, TLandMarkElement element,
                                TColor fg, TColor bg, std::int32_t size, std::int32_t direction,
                                std::int32_t length, bool transparent);

/// Draws landmark symbols exactly as DrawLandMarkSymbolOnCanvas does (the same pixels and the same
/// pen, brush and current point left behind), faster where one symbol is drawn many times, as on
/// a map with thousands of landmarks: the first drawing of a symbol is recorded
/// (TCanvas::Record) and later ones replay it (TCanvas::Replay). Recorded are the kinds whose
/// shape does not turn (lmPlus, lmSquare, lmCircle, lmCrossBox, lmSpade, lmCross and a kind
/// outside the enumeration) with sizes 0..MaxRecordedSize, drawn with a solid copying pen; every
/// other symbol is drawn directly. At most MaxEntries symbols and MaxBytes of recordings are kept;
/// beyond that the cache starts afresh. Not thread-safe; one cache per user (the map control
/// keeps one).
class TLandMarkSymbolCache {
 public:
  /// Largest size recorded.
  static constexpr std::int32_t MaxRecordedSize = 64;
  /// Number of symbols kept before the cache starts afresh.
  static constexpr std::size_t MaxEntries = 256;
  /// Memory of the recordings kept before the cache starts afresh: 8 MB.
  static constexpr std::size_t MaxBytes = std::size_t{8} << 20;

  /// An empty cache.
  TLandMarkSymbolCache() = default;
  /// A copy of other's recordings.
  TLandMarkSymbolCache(const TLandMarkSymbolCache& other)
      : FEntries(other.FEntries), FBytes(other.FBytes), FReplays(other.FReplays) {}
  /// Takes a copy of other's recordings.
  TLandMarkSymbolCache& operator=(const TLandMarkSymbolCache& other) {
    if (this != &other) {
      FEntries = other.FEntries;
      FBytes = other.FBytes;
      FReplays = other.FReplays;
      FLastKey = nullptr;
      FLast = nullptr;
    }
    return *this;
  }

  /// Draws as DrawLandMarkSymbolOnCanvas(canvas, x, y, element, fg, bg, size, direction, length,
  /// transparent).
  void Draw(TCanvas& canvas, std::int32_t x, std::int32_t y, TLandMarkElement element, TColor fg, TColor bg,
            std::int32_t size, std::int32_t direction, std::int32_t length, bool transparent);
  /// Number of symbols kept.
  std::size_t Count() const noexcept { return FEntries.size(); }
  /// Memory of the recordings kept, in bytes (TCanvasRecording::Bytes).
  std::size_t Bytes() const noexcept { return FBytes; }
  /// Drawings answered by replaying a recording.
  std::uint64_t Replays() const noexcept { return FReplays; }
  /// Drops every recording (the counter stays).
  void Clear() noexcept;

 private:
  struct Key {
    TLandMarkElement Element;
    bool Transparent;
    TBrushStyle BrushStyle;  // the brush the canvas had: kinds that do not set it leave it so
    std::int32_t Size;
    TColor Fg, Bg, Brush;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  // An empty recording: the symbol could not be recorded and is drawn directly.
  std::unordered_map<Key, TCanvasRecording, KeyHash> FEntries;
  std::size_t FBytes = 0;
  // The entry used last (consecutive symbols are mostly alike); null when there is none.
  const Key* FLastKey = nullptr;
  const TCanvasRecording* FLast = nullptr;
  std::uint64_t FReplays = 0;
};

/// Draws the marker of a calibration point at pixel (x, y): in color a horizontal and a vertical
/// line from −8 to +8 (end pixels excluded) and the closed diamond of half-diagonal 8 through
/// (x−8, y), (x, y−8), (x+8, y), (x, y+8); then the diamond of half-diagonal 9 in white and that of
/// 10 in color. The pen colour is left at color, the brush untouched; positions near the 32-bit
/// limits are clipped exactly. scale (picture pixels per logical pixel, see TViewSpec::Ratio)
/// multiplies the half-diagonals 8, 9 and 10 (rounded to whole pixels); lines stay one pixel wide.
/// A scale that is not finite or below 1 counts as 1.
void DrawCalibPointMarker(TCanvas& canvas, std::int32_t x, std::int32_t y, TColor color, double scale = 1);

}  // namespace orv
