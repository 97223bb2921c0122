// TCanvas: pen, brush and font, and the drawing operations on a bitmap or a control's surface.
#pragma once

#include <base/fontstyles.h>
#include <base/sets.h>
#include <base/types.h>
#include <platform/gui/color.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QImage;

namespace orv {

class TBitmap;
class TTextImage;

/// Line style of a pen. Patterns (pixels on/off): dash 18/6, dot 3/3, dash-dot 9/6/3/6,
/// dash-dot-dot 9/3/3/3/3/3. A pattern runs on along a chain of LineTo calls and restarts at
/// MoveTo; the gaps leave the destination untouched.
enum TPenStyle : std::uint8_t {
  psSolid,       ///< a continuous line
  psDash,        ///< dashes: 18 pixels on, 6 off
  psDot,         ///< dots: 3 on, 3 off
  psDashDot,     ///< 9 on, 6 off, 3 on, 6 off
  psDashDotDot,  ///< 9 on, 3 off, 3 on, 3 off, 3 on, 3 off
  psClear        ///< no line at all
};
/// How pen and brush pixels combine with the destination: copy the colour, invert the
/// destination (drawing twice restores it), xor with the colour, or leave it unchanged.
enum TPenMode : std::uint8_t {
  pmCopy,  ///< the colour replaces the destination
  pmNot,   ///< the destination is inverted (drawing twice restores it)
  pmXor,   ///< the destination is xor-ed with the colour
  pmNop    ///< the destination stays unchanged
};
/// Brush style: solid fills with the brush colour, clear fills nothing.
enum TBrushStyle : std::uint8_t {
  bsSolid,  ///< fills with the brush colour
  bsClear   ///< fills nothing
};
/// How CopyRect combines source pixels S with destination pixels D.
enum TCopyMode : std::uint8_t {
  cmSrcCopy,     ///< S
  cmSrcInvert,   ///< S xor D
  cmSrcAnd,      ///< S and D
  cmSrcPaint,    ///< S or D
  cmNotSrcCopy,  ///< not S
  cmDstInvert,   ///< not D
  cmBlackness,   ///< black
  cmWhiteness,   ///< white
};
/// How rectangles of different size are stretched: colour-on-colour takes the nearest source
/// pixel; halftone averages the source pixels under each destination pixel when shrinking and
/// interpolates when enlarging.
enum TStretchMode : std::uint8_t {
  smColorOnColor,  ///< the nearest source pixel
  smHalftone       ///< averaged when shrinking (interpolated down to half size), interpolated when enlarging
};

/// The pen: colour, style and mode of lines and outlines (always one pixel wide).
class TPen {
 public:
  /// Colour (initially black).
  TColor Color() const noexcept { return FColor; }
  /// Sets the colour.
  void SetColor(TColor value) noexcept { FColor = value; }
  /// Line style (initially solid).
  TPenStyle Style() const noexcept { return FStyle; }
  /// Sets the line style.
  void SetStyle(TPenStyle value) noexcept { FStyle = value; }
  /// Mode (initially copy).
  TPenMode Mode() const noexcept { return FMode; }
  /// Sets the mode.
  void SetMode(TPenMode value) noexcept { FMode = value; }

 private:
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

/// The brush: colour and style of fills and text backgrounds.
class TBrush {
 public:
  /// Colour (initially white).
  TColor Color() const noexcept { return FColor; }
  /// Sets the colour and makes the brush solid.
  void SetColor(TColor value) noexcept {
    FColor = value;
    FStyle = bsSolid;
  }
  /// Style (initially solid).
  TBrushStyle Style() const noexcept { return FStyle; }
  /// Sets the style.
  void SetStyle(TBrushStyle value) noexcept { FStyle = value; }

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

/// The font of text: face name, size in points (96 pixels per inch), styles, colour, rotation.
class TFont {
 public:
  /// Face name (initially "DejaVu Sans"); a name the system lacks falls back to a similar face.
  const std::string& Name() const noexcept { return FName; }
  /// Sets the face name.
  void SetName(const std::string& value) { FName = value; }
  /// Size in points (initially 8); the em height is N(Size × 96 / 72) pixels, at least 1.
  std::int32_t Size() const noexcept { return FSize; }
  /// Sets the size in points.
  void SetSize(std::int32_t value) noexcept { FSize = value; }
  /// Styles (initially none).
  TFontStyles Style() const noexcept { return FStyle; }
  /// Sets the styles.
  void SetStyle(TFontStyles value) noexcept { FStyle = value; }
  /// Text colour (initially black).
  TColor Color() const noexcept { return FColor; }
  /// Sets the text colour.
  void SetColor(TColor value) noexcept { FColor = value; }
  /// Rotation in tenths of a degree, counter-clockwise about the text's top-left corner
  /// (initially 0).
  std::int32_t Orientation() const noexcept { return FOrientation; }
  /// Sets the rotation in tenths of a degree.
  void SetOrientation(std::int32_t value) noexcept { FOrientation = value; }
  /// Copies every attribute of source.
  void Assign(const TFont& source) { *this = source; }

 private:
  std::string FName = "DejaVu Sans";
  std::int32_t FSize = 8;
  TFontStyles FStyle;
  TColor FColor = clBlack;
  std::int32_t FOrientation = 0;
};

/// A point with 64-bit coordinates, for shapes computed beyond the 32-bit range (a symbol of huge
/// size around a point near the limits); the canvas clips such shapes exactly.
struct TPoint64 {
  std::int64_t x = 0;  ///< column
  std::int64_t y = 0;  ///< row
  /// Points are equal when both coordinates are.
  friend bool operator==(const TPoint64&, const TPoint64&) = default;
};

/// Width and height in pixels.
struct TSize {
  std::int32_t cx = 0;  ///< width
  std::int32_t cy = 0;  ///< height
};

/// What a sequence of drawing calls did, recorded once by TCanvas::Record and replayed at any
/// position by TCanvas::Replay: the pixels painted (as runs of final pixel values, relative to the
/// origin the calls were made at) and the pen, brush and current point they left. Replaying gives
/// the pixels and state of making the same calls at the replay position, at the cost of copying
/// the runs; for symbols drawn thousands of times per picture.
class TCanvasRecording {
 public:
  /// True when nothing is recorded (a default recording, or one whose Record failed).
  bool Empty() const noexcept { return !FValid; }
  /// Memory held by the runs and pixels, in bytes.
  std::size_t Bytes() const noexcept {
    return FRuns.size() * sizeof(Run) + FQuads.size() * sizeof(Quad) + FSingles.size() * sizeof(Single) +
           (FPixels.size() + FQuadPixels.size()) * sizeof(std::uint32_t);
  }
  /// Number of painted pixels.
  std::size_t PixelCount() const noexcept { return FPixels.size(); }

 private:
  friend class TCanvas;
  struct Run {
    std::int32_t Dy;      // row, relative to the origin
    std::int32_t Dx;      // first column, relative to the origin
    std::int32_t Count;   // pixels in the run
    std::uint32_t First;  // index of its first pixel in FPixels
  };
  std::vector<Run> FRuns;  // by rows, top to bottom
  std::vector<std::uint32_t> FPixels;
  std::int32_t FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;  // bounds of the runs (right, bottom exclusive)
  // The same pixels for replaying wholly on the surface with stores only (a store does not wait
  // for memory; reading the destination does): every run of four or more pixels as groups of
  // four painted neighbours (the last group of a run ends with the run, overlapping the one
  // before it where the length is not a multiple of four), shorter runs pixel by pixel. Group k
  // covers FQuadPixels[4k..4k+3].
  struct Quad {
    std::int32_t Dy;  // row, relative to the origin
    std::int32_t Dx;  // first column, relative to the origin
  };
  std::vector<Quad> FQuads;
  std::vector<std::uint32_t> FQuadPixels;
  struct Single {
    std::int32_t Dy;  // row, relative to the origin
    std::int32_t Dx;  // column, relative to the origin
    std::uint32_t Pixel;
  };
  std::vector<Single> FSingles;
  bool FValid = false;
  TPen FPen;
  TBrush FBrush;
  bool FMovesPen = false;    // the calls moved the current point: it ends at origin + FPenOffset
  TPoint64 FPenOffset;       // current point left behind, relative to the origin
  bool FSetsPhase = false;   // the calls changed the pattern position: it ends at FPhase
  std::uint64_t FPhase = 0;  // pattern position left behind
};

/// Draws on a 32-bit surface (a bitmap's or a control's). Every call is clipped to the surface;
/// coordinates may lie anywhere in the 32-bit range.
///
/// Drawing rules (a one-pixel cosmetic pen):
/// - LineTo paints the start pixel and not the end pixel. A line is x-major when |dx| > |dy|; the
///   minor coordinate of step i is i·m/n rounded to nearest, an exact half going to the smaller
///   screen coordinate, so a line and its reverse cover the same pixels except their ends.
/// - Rectangle(l, t, r, b): corners ordered first; outline through (l, t), (r−1, t), (r−1, b−1),
///   (l, b−1); brush inside l+1..r−2 × t+1..b−2. An empty box draws nothing.
/// - Polygon: the brush fills first, even-odd, pixel centres at integer coordinates (left and
///   top boundaries in, right and bottom out); then the pen outline through every vertex, closed.
/// - Ellipse(l, t, r, b): inscribed in the rectangle's box and symmetric about its centre; a pixel
///   is in when its centre lies in the ellipse, and the ellipse touches all four sides of the box
///   however thin (the middle row spans the box; a row that no pixel centre reaches gets its middle
///   pixel, or two); the outline is the ellipse's pixels with a neighbour outside it.
/// The 64-bit forms (TPoint64) follow the same rules for coordinates within ±MaxCoord64; larger
/// values are first clamped to that range.
/// The pen mode applies to outlines and to the brush of Rectangle, Ellipse and Polygon;
/// FillRect always copies the brush colour.
class TCanvas {
 public:
  /// A canvas drawing on target (platform layer; bitmaps and controls create their canvases).
  explicit TCanvas(QImage* target) noexcept : FTarget(target) {}

  /// The pen.
  TPen& Pen() noexcept { return FPen; }
  /// The brush.
  TBrush& Brush() noexcept { return FBrush; }
  /// The font.
  TFont& Font() noexcept { return FFont; }
  /// Largest magnitude of a coordinate of the 64-bit drawing forms (2^61).
  static constexpr std::int64_t MaxCoord64 = std::int64_t{1} << 61;

  /// The current point (set by MoveTo, moved by LineTo); a current point beyond the 32-bit range
  /// (after a 64-bit MoveTo or LineTo) is reported saturated to it.
  TPoint PenPos() const noexcept { return FPenPos; }
  /// The current point with 64-bit coordinates, exact also beyond the 32-bit range.
  TPoint64 PenPos64() const noexcept { return FPenPos64; }
  /// Sets the current point (as MoveTo).
  void SetPenPos(TPoint p) noexcept { MoveTo(p.x, p.y); }
  /// Copy mode of CopyRect (initially cmSrcCopy).
  TCopyMode CopyMode() const noexcept { return FCopyMode; }
  /// Sets the copy mode.
  void SetCopyMode(TCopyMode value) noexcept { FCopyMode = value; }
  /// Stretch mode of CopyRect and StretchDraw when sizes differ (initially smColorOnColor).
  TStretchMode StretchMode() const noexcept { return FStretchMode; }
  /// Sets the stretch mode.
  void SetStretchMode(TStretchMode value) noexcept { FStretchMode = value; }

  /// Width of the surface in pixels.
  std::int32_t Width() const noexcept;
  /// Height of the surface in pixels.
  std::int32_t Height() const noexcept;

  /// Moves the current point to (x, y) and restarts the pen's pattern.
  void MoveTo(std::int32_t x, std::int32_t y) noexcept;
  /// Draws a line from the current point to (x, y), end point excluded; (x, y) becomes current.
  void LineTo(std::int32_t x, std::int32_t y) noexcept;
  /// MoveTo with 64-bit coordinates (clamped to ±MaxCoord64).
  void MoveTo(TPoint64 p) noexcept;
  /// LineTo with 64-bit coordinates (clamped to ±MaxCoord64): the same pixels as the 32-bit form
  /// where both apply, clipped exactly otherwise; p becomes the current point.
  void LineTo(TPoint64 p) noexcept;
  /// MoveTo the first point, then LineTo each following one.
  void Polyline(std::span<const TPoint> points) noexcept;
  /// Rectangle with corners (l, t) and (r, b) (right and bottom exclusive); see the class rules.
  void Rectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) noexcept;
  /// Rectangle(R.Left, R.Top, R.Right, R.Bottom).
  void Rectangle(const TRect& R) noexcept { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  /// Rectangle with 64-bit corners (clamped to ±MaxCoord64); the current point is kept.
  void Rectangle(TPoint64 topLeft, TPoint64 bottomRight) noexcept;
  /// Ellipse inscribed in the box (l, t)–(r, b); see the class rules.
  void Ellipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) noexcept;
  /// Ellipse(R.Left, R.Top, R.Right, R.Bottom).
  void Ellipse(const TRect& R) noexcept { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  /// Ellipse in the box with 64-bit corners (clamped to ±MaxCoord64).
  void Ellipse(TPoint64 topLeft, TPoint64 bottomRight) noexcept;
  /// Closed polygon through the points; see the class rules. Fewer than two points draw nothing.
  /// The current point is kept.
  void Polygon(std::span<const TPoint> points);
  /// Polygon with 64-bit points (clamped to ±MaxCoord64).
  void Polygon(std::span<const TPoint64> points);
  /// Fills R (right and bottom exclusive) with the brush colour (copy), unless the brush is clear.
  void FillRect(const TRect& R) noexcept;
  /// Draws the one-pixel border of R in the brush colour.
  void FrameRect(const TRect& R) noexcept;
  /// A hint, changing nothing: starts bringing the pixels of R (clipped to the surface) into the
  /// processor's cache, to be drawn on soon. Thousands of small drawings spread over a large
  /// surface wait mostly for memory; asking for the next ones' pixels while drawing the present
  /// one overlaps the waits.
  void Prefetch(const TRect& R) noexcept;
  /// A hint like Prefetch(R) for a laid-out text about to be drawn by TextOut(x, y, text): the
  /// text's pixels and the surface's under them. Changes nothing.
  void Prefetch(std::int32_t x, std::int32_t y, const TTextImage& text) noexcept;

  /// Draws text (UTF-8) with its top-left corner at (x, y) in the font; when the brush is solid
  /// the text box (TextWidth × TextHeight) is first filled with the brush colour. A rotated font
  /// turns text and box about (x, y). The current point moves to the end of the text. Text needs
  /// a Qt GUI application (EORVError otherwise), as do TextWidth and TextHeight.
  void TextOut(std::int32_t x, std::int32_t y, const std::string& text);
  /// Draws a text laid out by TTextCache::Prepare at (x, y): the pixels, background box and
  /// current point that TextOut(x, y, text) gives with the font and brush it was laid out with
  /// (this canvas's font and brush are not used).
  void TextOut(std::int32_t x, std::int32_t y, const TTextImage& text);
  /// Records what draw(canvas, x, y) does when called on a canvas in this canvas's pen, brush,
  /// font and modes, so that Replay can repeat it at any position. draw must paint within reach
  /// pixels of (x, y) in both axes, give pixels that depend only on its position relative to
  /// (x, y) (coordinates computed as x or y plus integers), and neither read the destination
  /// (copy modes only, no blending), nor depend on the current point, nor change the font, copy
  /// mode or stretch mode. Record checks this by drawing twice, on two different backgrounds
  /// from two different current points, and returns false (out left empty) when the results
  /// differ, when anything reaches beyond reach, or when reach is not within 0..MaxRecordReach.
  bool Record(TCanvasRecording& out, std::int32_t reach,
              const std::function<void(TCanvas&, std::int32_t, std::int32_t)>& draw) const;
  /// Largest reach of Record.
  static constexpr std::int32_t MaxRecordReach = 512;
  /// Repeats a recording with its origin at (x, y): its pixels, clipped to the surface, and the
  /// pen and brush the recorded calls left behind, and the current point and pattern position
  /// where the calls changed them. An empty recording changes nothing.
  void Replay(std::int32_t x, std::int32_t y, const TCanvasRecording& recording) noexcept;

  /// Width in pixels of text drawn in the font (unrotated).
  std::int32_t TextWidth(const std::string& text) const;
  /// Height in pixels of a line of text in the font (ascent plus descent).
  std::int32_t TextHeight(const std::string& text) const;
  /// Width and height of text.
  TSize TextExtent(const std::string& text) const { return {TextWidth(text), TextHeight(text)}; }

  /// Copies the rectangle source of src to the rectangle dest of this canvas with the copy
  /// mode; stretched with the stretch mode when the sizes differ. Parts of source outside src's
  /// surface leave the corresponding destination pixels unchanged. Empty or inverted rectangles
  /// copy nothing.
  void CopyRect(const TRect& dest, TCanvas& src, const TRect& source);
  /// Copies the whole of bmp with its top-left corner at (x, y) (copy mode cmSrcCopy).
  void Draw(std::int32_t x, std::int32_t y, const TBitmap& bmp);
  /// Stretches the whole of bmp into dest with the stretch mode (copy mode cmSrcCopy).
  void StretchDraw(const TRect& dest, const TBitmap& bmp);
  /// Stretches the rectangle source of bmp into dest with the stretch and copy modes.
  void StretchDraw(const TRect& dest, const TBitmap& bmp, const TRect& source);

  /// Limits every later drawing call to the pixels of R (right and bottom exclusive) that lie on
  /// the surface: a call writes exactly the pixels it writes without a clip that lie inside R,
  /// and none outside it. Lines, outlines, polygons, ellipses, fills, symbols replayed, texts,
  /// copies and stretches all keep to it. An empty R draws nothing until ClearClip.
  void SetClipRect(const TRect& R) noexcept;
  /// Removes the clip of SetClipRect: drawing reaches the whole surface again.
  void ClearClip() noexcept { FClipped = false; }
  /// True while a clip of SetClipRect is set.
  bool HasClip() const noexcept { return FClipped; }
  /// The clip of SetClipRect (meaningful while HasClip).
  const TRect& ClipRect() const noexcept { return FClip; }

  /// Sets a clip rectangle for its lifetime and restores the canvas's previous clip (or none)
  /// afterwards. An empty rectangle given with `active` false sets no clip (the whole surface).
  class TClipScope {
   public:
    /// Clips canvas to R while the scope lives (nothing changes when active is false).
    TClipScope(TCanvas& canvas, const TRect& R, bool active = true) noexcept
        : FCanvas(canvas), FHad(canvas.FClipped), FOld(canvas.FClip) {
      if (active) canvas.SetClipRect(R);
    }
    /// Restores the previous clip.
    ~TClipScope() {
      FCanvas.FClipped = FHad;
      FCanvas.FClip = FOld;
    }
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

   private:
    TCanvas& FCanvas;
    bool FHad;
    TRect FOld;
  };

  /// Colour of pixel (x, y); clBlack outside the surface.
  TColor Pixel(std::int32_t x, std::int32_t y) const noexcept;
  /// Sets pixel (x, y) (copy); ignored outside.
  void SetPixel(std::int32_t x, std::int32_t y, TColor color) noexcept;

  /// The surface (platform layer).
  QImage* Target() const noexcept { return FTarget; }
  /// Tells the canvas that the surface's pixels were reallocated (resized, replaced, swapped);
  /// the owner of the surface calls it after every such change (platform layer).
  void SurfaceChanged() noexcept { FSurfaceValid = false; }
  /// The surface's first row, row distance in pixels and size (platform layer).
  struct Rows {
    std::uint32_t* Bits = nullptr;  ///< pixel (0, 0)
    std::ptrdiff_t Stride = 0;      ///< pixels from one row to the next
    std::int32_t Width = 0;         ///< columns
    std::int32_t Height = 0;        ///< rows
  };
  /// Called after every drawing call (platform layer: a control schedules its screen update).
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  void StretchFrom(const TRect& dest, const QImage& src, const TRect& source);
  void RectangleImpl(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) noexcept;
  void EllipseImpl(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) noexcept;
  void RestorePenPos(TPoint64 p) noexcept;
  const Rows& SurfaceRows() noexcept;
  // The rows drawing may write on: the surface's, or while a clip is set, the part of them inside
  // the clip, whose pixel (0, 0) is surface pixel (Ox, Oy); coordinates are drawn less (Ox, Oy).
  struct Area {
    Rows R;
    std::int64_t Ox = 0;
    std::int64_t Oy = 0;
  };
  Area DrawArea() noexcept;
  QImage* FTarget;
  TRect FClip{};
  bool FClipped = false;
  Rows FRows;
  bool FSurfaceValid = false;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint FPenPos;         // the current point, saturated to 32 bits
  TPoint64 FPenPos64;     // the current point, exact
  bool FPenWide = false;  // the current point lies beyond the 32-bit range
  std::uint64_t FPatternPhase = 0;
  TCopyMode FCopyMode = cmSrcCopy;
  TStretchMode FStretchMode = smColorOnColor;
};

}  // namespace orv
