// TColor: the library's 0x00BBGGRR colour value, its named constants and the conversion to Qt pixels.
#pragma once

#include <base/types.h>

#include <cstdint>

namespace orv {

/// Black (0, 0, 0).
inline constexpr TColor clBlack = 0x000000;
/// Maroon (128, 0, 0).
inline constexpr TColor clMaroon = 0x000080;
/// Green (0, 128, 0).
inline constexpr TColor clGreen = 0x008000;
/// Olive (128, 128, 0).
inline constexpr TColor clOlive = 0x008080;
/// Navy (0, 0, 128).
inline constexpr TColor clNavy = 0x800000;
/// Purple (128, 0, 128).
inline constexpr TColor clPurple = 0x800080;
/// Teal (0, 128, 128).
inline constexpr TColor clTeal = 0x808000;
/// Grey (128, 128, 128).
inline constexpr TColor clGray = 0x808080;
/// Silver (192, 192, 192).
inline constexpr TColor clSilver = 0xC0C0C0;
/// Red (255, 0, 0).
inline constexpr TColor clRed = 0x0000FF;
/// Lime (0, 255, 0).
inline constexpr TColor clLime = 0x00FF00;
/// Yellow (255, 255, 0).
inline constexpr TColor clYellow = 0x00FFFF;
/// Blue (0, 0, 255).
inline constexpr TColor clBlue = 0xFF0000;
/// Fuchsia (255, 0, 255).
inline constexpr TColor clFuchsia = 0xFF00FF;
/// Aqua (0, 255, 255).
inline constexpr TColor clAqua = 0xFFFF00;
/// White (255, 255, 255).
inline constexpr TColor clWhite = 0xFFFFFF;

/// The colour made of red, green and blue components 0..255.
constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
/// Red component of c.
constexpr std::uint8_t GetRValue(TColor c) noexcept { return static_cast<std::uint8_t>(c & 0xFF); }
/// Green component of c.
constexpr std::uint8_t GetGValue(TColor c) noexcept { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
/// Blue component of c.
constexpr std::uint8_t GetBValue(TColor c) noexcept { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

/// The opaque 32-bit pixel (0xFFRRGGBB, Qt's RGB32 layout) of colour c; the top byte of c is ignored.
constexpr std::uint32_t ColorToPixel(TColor c) noexcept {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
/// The colour of a 32-bit pixel (0xAARRGGBB); alpha is dropped.
constexpr TColor PixelToColor(std::uint32_t p) noexcept {
  return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

}  // namespace orv
