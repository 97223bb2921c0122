// Base types shared by the components: enumerations, points, rectangles and event signatures.
#pragma once

#include <cstdint>
#include <functional>

namespace orv {

// Only pointers to components appear here; platform/core/component.h defines the class.
class TComponent;

/// Colour as 0x00BBGGRR (red in the lowest byte).
using TColor = std::uint32_t;

/// How DegreeToStr writes an angle.
enum TDegreeFormat : std::uint8_t {
  dfDecDeg,     ///< decimal degrees: 12.50°
  dfDegMin,     ///< degrees and decimal minutes: 12°30.0'
  dfDegMinSec,  ///< degrees, minutes and decimal seconds: 12°30'00"
};

/// Style of the frame drawn around a control (ordinal 1 is the controls' default).
enum TFrameStyle : std::uint8_t {
  fstNone,      ///< no frame
  fstSimple,    ///< a single line in the frame colour
  fstLowered,   ///< sunken 3-D border (dark upper left, light lower right)
  fstRaised,    ///< raised 3-D border (light upper left, dark lower right)
  fstEngraved,  ///< etched groove
  fstEmbossed,  ///< raised ridge
};

/// State of the zoom box of a map control.
enum TZoomState : std::uint8_t {
  zsIdle,      ///< 0: no box
  zsDragging,  ///< 1: a box is being dragged
};

/// What the left mouse button does in a map control. The control acts on the ordinals listed;
/// the gaps are reserved and act as no action.
enum TMouseActMode : std::uint8_t {
  maNone = 0,         ///< no action
  maPan = 1,          ///< pan in both directions by dragging
  maPanHoriz = 2,     ///< pan horizontally only
  maPanVert = 3,      ///< pan vertically only
  maRubberBand = 5,   ///< rubber-band line started and ended by clicks
  maZoomBox = 7,      ///< zoom to a dragged box
  maZoomDrag = 9,     ///< zoom by dragging
  maSelectRect = 16,  ///< select a rectangle and report it
  maMouseTrace = 17,  ///< record a freehand trace while the button is held
};

/// State of the modal box query of a map control.
enum TMouseBoxState : std::uint8_t {
  mbsIdle,      ///< 0: no query
  mbsArmed,     ///< 1: waiting for the button press
  mbsDragging,  ///< 2: the box is being dragged
  mbsFinished,  ///< 3: the box is complete
};

/// Vertical alignment of a text at its anchor.
enum TVerticalAlignment : std::uint8_t {
  vaTop,     ///< 0: the text hangs below the anchor
  vaCenter,  ///< 1: the text is centred on the anchor
  vaBottom,  ///< 2: the text stands on the anchor
};

/// Language of month and day names (date scanning and formatting).
enum TLanguage : std::uint8_t {
  lanEnglish,  ///< English names (Jan, Feb, ...)
  lanGerman,   ///< German names (Jan, Feb, Mär, ...)
  lanFrench,   ///< French names (janv, févr, ...)
};

/// Integer point (pixels).
struct TPoint {
  std::int32_t x = 0;  ///< column
  std::int32_t y = 0;  ///< row
  /// Points are equal when both coordinates are.
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

/// Integer rectangle (pixels); Right and Bottom lie just outside the rectangle.
struct TRect {
  std::int32_t Left = 0;    ///< first column
  std::int32_t Top = 0;     ///< first row
  std::int32_t Right = 0;   ///< column after the last
  std::int32_t Bottom = 0;  ///< row after the last
  /// Right − Left (64-bit so that extreme rectangles do not overflow).
  std::int64_t Width() const noexcept { return std::int64_t{Right} - Left; }
  /// Bottom − Top.
  std::int64_t Height() const noexcept { return std::int64_t{Bottom} - Top; }
  /// Rectangles are equal when all four sides are.
  friend bool operator==(const TRect&, const TRect&) = default;
};

/// Rectangle of doubles: left, top, right, bottom (in this order; for geographic boxes left
/// and right are longitudes, top and bottom latitudes).
struct TRectDouble {
  double Left = 0;    ///< left edge
  double Top = 0;     ///< top edge
  double Right = 0;   ///< right edge
  double Bottom = 0;  ///< bottom edge
  /// Rectangles are equal when all four sides are.
  friend bool operator==(const TRectDouble&, const TRectDouble&) = default;
};

/// A point of a mouse trace: position, flag word and colour.
struct TColoredPoint {
  double x = 0;             ///< x (map-image pixels, or longitude in geographic form)
  double y = 0;             ///< y (map-image pixels, or latitude in geographic form)
  std::uint16_t Flags = 0;  ///< bit 0: last point of a stroke; bit 1: segment drawn inverted
  TColor Color = 0;         ///< colour of the segment that starts here
  /// Points are equal when all fields are.
  friend bool operator==(const TColoredPoint&, const TColoredPoint&) = default;
};

/// Progress of a long operation: Sender and a percentage 0..100.
using TOnPercentDoneEvent = std::function<void(TComponent* Sender, int Percent)>;
/// The view of a map control was panned or zoomed.
using TZoomPanEvent = std::function<void(TComponent* Sender)>;
/// A selection rectangle was released: Kind (1 geographic, 0 map-image pixels), then x and y of
/// the press corner and of the release corner (x the longitude and y the latitude for Kind 1).
using TSelectRectEvent =
    std::function<void(TComponent* Sender, int Kind, double X1, double Y1, double X2, double Y2)>;
/// A rubber band begins, continues or ends at the map-image position (X, Y) of the press.
using TOnRubberBandActionEvent = std::function<void(TComponent* Sender, std::int32_t X, std::int32_t Y)>;

}  // namespace orv
