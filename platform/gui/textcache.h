// Texts laid out and rasterised once (TTextImage) and a bounded cache of them (TTextCache), so
// that a picture with thousands of captions does not lay out every caption on every paint.
//
// TCanvas::TextOut draws every text through a TTextImage made on the spot, so a text drawn from
// the cache and the same text drawn by TextOut give the same pixels: both composite the same
// rasterisation (made at an integer offset of the same transform) over the surface.
#pragma once

#include <platform/gui/canvas.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv {

/// A text in a font and brush, laid out and (normally) rasterised: premultiplied ARGB pixels of
/// the text and, with a solid brush, its background box, turned by the font's orientation. Draw
/// it with TCanvas::TextOut(x, y, image). Made by TTextCache::Prepare (platform layer).
class TTextImage {
 public:
  /// Width of the text in pixels, as TCanvas::TextWidth gives it (unrotated).
  std::int32_t TextWidth() const noexcept { return FTextWidth; }
  /// Height of a line of the text, as TCanvas::TextHeight gives it.
  std::int32_t TextHeight() const noexcept { return FTextHeight; }
  /// Memory held by the pixels, in bytes (0 for a text rasterised only when drawn).
  std::size_t Bytes() const noexcept { return FPixels.size() * sizeof(std::uint32_t); }
  /// True when the pixels are held; false for texts too large to keep, which TextOut rasterises
  /// at every draw, clipped to the surface.
  bool Rasterised() const noexcept { return FRasterised; }

 private:
  friend class TCanvas;
  friend class TTextCache;
  friend struct TTextRasteriser;
  TFont FFont;  // the font and brush the text was laid out with
  TBrushStyle FBrushStyle = bsSolid;
  TColor FBrushColor = clWhite;
  std::string FText;  // UTF-8
  std::int32_t FTextWidth = 0;
  std::int32_t FTextHeight = 0;
  std::int32_t FAscent = 0;
  bool FRasterised = false;
  // The rasterised rectangle, relative to the text's top-left corner, and its pixels.
  std::int64_t FLeft = 0, FTop = 0;
  std::int32_t FWidth = 0, FHeight = 0;
  std::vector<std::uint32_t> FPixels;  // FWidth × FHeight, premultiplied ARGB, row by row
};

/// A bounded cache of texts laid out and rasterised in a font and brush. The key is everything
/// that changes the pixels: text, font face, size, styles, colour, orientation, brush style and
/// (for a solid brush) brush colour. When the images exceed MaxBytes the least recently used
/// are dropped, down to three quarters of MaxBytes (so that a cache kept full does not sort its
/// entries at every new text). Not thread-safe; one cache per user (the map control keeps one
/// for captions).
class TTextCache {
 public:
  /// Default bound of the cache's memory: 32 MB.
  static constexpr std::size_t DefaultMaxBytes = std::size_t{32} << 20;
  /// Texts whose rasterised rectangle exceeds this many pixels (4 MB) are not kept as pixels:
  /// Prepare returns their layout only and TextOut rasterises them clipped to the surface.
  static constexpr std::int64_t MaxImagePixels = std::int64_t{1} << 20;

  /// An empty cache holding at most maxBytes of pixels.
  explicit TTextCache(std::size_t maxBytes = DefaultMaxBytes) : FMaxBytes(maxBytes) {}

  /// The text laid out in canvas's font and brush: the cached image when the same text was
  /// prepared with the same font and brush before, else a new one, kept for later. The image
  /// stays valid while the caller holds it, whatever the cache drops. Text needs a Qt GUI
  /// application (EORVError otherwise).
  std::shared_ptr<const TTextImage> Prepare(TCanvas& canvas, const std::string& text);
  /// The text laid out in font with a brush of brushStyle and brushColor: what Prepare(canvas,
  /// text) gives for a canvas with that font and brush.
  std::shared_ptr<const TTextImage> Prepare(const TFont& font, TBrushStyle brushStyle, TColor brushColor,
                                            const std::string& text);
  /// Draws text as canvas.TextOut(x, y, text) does (the same pixels and current point), from the
  /// cache.
  void TextOut(TCanvas& canvas, std::int32_t x, std::int32_t y, const std::string& text) {
    canvas.TextOut(x, y, *Prepare(canvas, text));
  }

  /// Number of cached texts.
  std::size_t Count() const noexcept { return FMap.size(); }
  /// Memory counted for the cached texts, in bytes: their pixels plus a share per text for its
  /// layout and key (at most MaxBytes after every Prepare).
  std::size_t Bytes() const noexcept { return FBytes; }
  /// The bound of Bytes.
  std::size_t MaxBytes() const noexcept { return FMaxBytes; }
  /// Prepare calls answered from the cache.
  std::uint64_t Hits() const noexcept { return FHits; }
  /// Prepare calls that laid the text out anew.
  std::uint64_t Misses() const noexcept { return FMisses; }
  /// Drops every cached text (the counters stay).
  void Clear() noexcept;

 private:
  struct Entry {
    std::shared_ptr<const TTextImage> Image;
    std::uint64_t LastUse;  // FClock at the entry's latest Prepare
    std::size_t Cost;       // bytes counted against MaxBytes
  };
  // Drops the least recently used entries until at most `bytes` are counted.
  void DropOldest(std::size_t bytes);
  std::unordered_map<std::string, Entry> FMap;
  std::uint64_t FClock = 0;
  std::size_t FMaxBytes;
  std::size_t FBytes = 0;
  std::uint64_t FHits = 0;
  std::uint64_t FMisses = 0;
  std::string FKey;  // the key being looked up
};

}  // namespace orv
