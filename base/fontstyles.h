// Font styles and the set of them that captions and canvases share (no GUI toolkit needed).
#pragma once

#include <base/sets.h>

#include <cstdint>

namespace orv {

/// Font styles, ordinals 0..3.
enum TFontStyle : std::uint8_t {
  fsBold,       ///< 0: bold
  fsItalic,     ///< 1: italic
  fsUnderline,  ///< 2: underlined
  fsStrikeOut   ///< 3: struck out
};

/// A set of font styles (bit n for the style of ordinal n).
using TFontStyles = TSet<TFontStyle>;

}  // namespace orv
