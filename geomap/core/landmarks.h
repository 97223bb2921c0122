// Landmark records: symbol kinds and their names, symbol and caption properties, TLandMark, actions.
// Free of any GUI toolkit, so that the landmark list and files build and test without one.
#pragma once

#include <base/fontstyles.h>
#include <base/types.h>
#include <geomap/core/lmtext.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

/// The shape of a landmark's symbol, one byte, ordinals 0..9.
enum TLandMarkElement : std::uint8_t {
  lmPlus,       ///< 0: a plus sign
  lmSquare,     ///< 1: a square
  lmTriangle,   ///< 2: a triangle turned by Direction
  lmCircle,     ///< 3: a circle
  lmArrowFrom,  ///< 4: an arrow pointing away from the position
  lmArrowTo,    ///< 5: an arrow pointing at the position
  lmCrossBox,   ///< 6: a square with its diagonals
  lmSpade,      ///< 7: a diamond
  lmCross,      ///< 8: a diagonal cross
  lmUserDef,    ///< 9: drawn by the host in OnDrawLandmark
};

/// Number of symbol kinds.
inline constexpr int LandMarkElementCount = 10;

/// Display names of the symbol kinds, indexed by TLandMarkElement.
inline constexpr std::array<std::string_view, LandMarkElementCount> LMTypeNames = {
    "Plus",    "Square",   "Triangle", "Circle", "ArrowFrom",
    "ArrowTo", "CrossBox", "Spade",    "Cross",  "User-Defined"};

/// The display name of a kind (LMTypeNames); "Cross" for a value outside the enumeration.
std::string_view LandMarkElementName(TLandMarkElement kind) noexcept;

/// The kind an "element" value of a landmark or symbol file names, compared without regard to
/// letter case: "cross", "square", "triangle", "circle", "arrowfrom", "arrowto", "crossbox",
/// "spade". Every other value, "Plus" and "User-Defined" included, gives lmCross.
TLandMarkElement LandMarkElementFromName(std::string_view name) noexcept;

/// How a landmark's symbol is drawn.
struct TSymbolProperties {
  TLandMarkElement Kind = lmCross;  ///< symbol shape
  std::int32_t Size = 0;            ///< half-extent in pixels (arrows: length of the head's sides)
  TColor FGColor = 0;               ///< outline and line colour
  TColor BGColor = 0;               ///< fill and halo colour
  bool Transparent = false;         ///< true: outline only, no fill and no halo
  std::int32_t Direction = 0;       ///< degrees clockwise from screen-up (triangle and arrows)
  std::int32_t Length = 0;          ///< arrow shaft length in pixels
  /// Properties are equal when all fields are.
  friend bool operator==(const TSymbolProperties&, const TSymbolProperties&) = default;
};

/// A caption text: UTF-8, at most 80 characters (code points); longer text is cut, never inside
/// a character; malformed UTF-8 bytes become U+FFFD (see TLMString).
using TLMText = TLMString<80>;
/// A landmark identifier: UTF-8, at most 15 characters (code points), cut and repaired as TLMText
/// (kept in 15 bytes, of which 14 hold a short identifier without the heap).
using TLMIdentifier = TLMString<15, 15>;
/// A font face name: UTF-8 of any length, repaired as TLMText.
using TLMFontName = TLMString<0>;

/// Horizontal alignment of a caption at its anchor, ordinals 0..2.
enum TAlignment : std::uint8_t {
  taLeftJustify,   ///< 0: the text starts at the anchor
  taRightJustify,  ///< 1: the text ends at the anchor
  taCenter,        ///< 2: the text's middle is at the anchor
};

/// The caption drawn beside a landmark. (The texts come first: they have no alignment, so the
/// record packs without padding.)
struct TLMTextProperties {
  TLMText Text;                           ///< caption; empty means none
  TLMFontName FontName;                   ///< font face name
  std::int32_t Size = 0;                  ///< font size in points
  TFontStyles FontStyles;                 ///< bold, italic, underline, strike-out
  TColor FGColor = 0;                     ///< text colour
  TColor BGColor = 0;                     ///< background box colour
  std::int32_t dx = 0;                    ///< anchor offset from the landmark's pixel, x
  std::int32_t dy = 0;                    ///< anchor offset from the landmark's pixel, y
  std::int32_t Direction = 0;             ///< rotation in degrees, counter-clockwise
  bool Transparent = false;               ///< true: no background box
  TAlignment HAlignment = taLeftJustify;  ///< horizontal alignment at the anchor
  TVerticalAlignment VAlignment = vaTop;  ///< vertical alignment at the anchor
  /// Properties are equal when all fields are.
  friend bool operator==(const TLMTextProperties&, const TLMTextProperties&) = default;
};

/// One landmark: a geographic point with symbol, caption, class, identifier and time.
///
/// The fields are ordered for size, not as a file lists them: a record with a caption and an
/// identifier of at most 15 and 14 bytes and a font name of at most 15 bytes takes 144 bytes and
/// nothing on the heap.
struct TLandMark {
  double Latitude = 0;            ///< degrees, north positive
  double Longitude = 0;           ///< degrees, east positive
  double Altitude = 0;            ///< carried for the host, not interpreted
  double Time = 0;                ///< days since 1899-12-30, the fraction of a day after the point
  std::int32_t Tag = 0;           ///< free for the host
  TSymbolProperties SymbolProps;  ///< the symbol
  std::uint8_t ClassFlag = 0;     ///< class 0..255: visibility and removal by class
  TLMIdentifier Identifier;       ///< the host's identifier
  TLMTextProperties Caption;      ///< the caption
  /// Landmarks are equal when all fields are.
  friend bool operator==(const TLandMark&, const TLandMark&) = default;
};

/// What is about to happen to a landmark (offered to OnLandMarkAction).
enum TLandMarkAction : std::uint8_t {
  lmaAdd,     ///< 0: a landmark is added
  lmaRemove,  ///< 1: a landmark is removed
};

/// The default landmark of a new map control: position 0/0, class 0; a blue (0xFF0000) cross of
/// size 7 on white, opaque, direction 0, length 10; no caption text, caption size 8 in
/// "MS Sans Serif", no styles, black on white, transparent, offset (0, 8), direction 0, centred,
/// top; no identifier; time 0.
TLandMark DefaultLandMark();

}  // namespace orv
