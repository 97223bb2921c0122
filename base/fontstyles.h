// Font styles and the set of them that captions and canvases share (no GUI toolkit needed).
#pragma once

#include <base/sets.h>

#include <cstdint>

namespace orv {

/// Font styles, ordinals 0..3.
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

/// A set of font styles (bit n for the style of ordinal n).
using TFontStyles = TSet<TFontStyle>;

}  // namespace orv
