// Helpers of the image readers and writers: bounded file reading, little-endian fields, Qt encoders.
//
// Internal to the platform layer (not installed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace orv {

/// Closes a stdio file.
struct TFileCloser {
  /// Closes f.
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
/// A stdio file closed when it goes.
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;
/// Opens fileName for reading in binary mode; raises EInOutError when it cannot be opened or is
/// a directory. The readers read from it only what their image needs.
TFilePtr OpenFileForReading(const std::string& fileName);
/// Reads exactly size bytes from f into out; raises EInOutError naming fileName on a read error.
/// Returns the number of bytes read, smaller than size only at the end of the file.
std::size_t ReadBlock(std::FILE* f, const std::string& fileName, std::uint8_t* out, std::size_t size);
/// Writes bytes to a file, replaced whole or not at all (WriteFileAtomically); raises EInOutError
/// on failure, leaving the old file.
void WriteWholeFile(const std::string& fileName, const std::uint8_t* data, std::size_t size);
/// Little-endian 16-bit value at p.
inline std::uint16_t ReadLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
/// Little-endian 32-bit value at p.
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
/// The fields of a BMP file's headers that decide how its pixels are read.
struct TBmpHeader {
  std::int64_t Width = 0;           ///< pixels per row (> 0)
  std::int64_t Height = 0;          ///< rows (> 0)
  bool TopDown = false;             ///< rows stored from the top (negative height in the file)
  std::uint16_t Bits = 0;           ///< bits per pixel
  std::uint32_t Compression = 0;    ///< 0 BI_RGB, 1 RLE8, 2 RLE4, 3 BITFIELDS, ...
  std::uint32_t PixelOffset = 0;    ///< file offset of the pixel data
  std::uint32_t PaletteOffset = 0;  ///< file offset of the colour table
  std::uint32_t PaletteEntry = 4;   ///< bytes per colour table entry (3 in the old core header)
  std::uint32_t ColorsUsed = 0;     ///< colour table entries declared (0: 2^Bits)
};
/// Smallest number of bytes from which ParseBmpHeader reads every field it needs.
inline constexpr std::size_t BmpHeaderBytes = 14 + 40;
/// Reads the headers from the first `size` bytes of a BMP file (at least the file header and
/// the info header's size and dimensions). EInvalidGraphic naming where when they are not a
/// BMP's or declare a width or height of 0 or less.
TBmpHeader ParseBmpHeader(const std::uint8_t* data, std::size_t size, const std::string& where);
/// Encodes img with Qt's codec for format; raises EInvalidGraphic naming where on failure.
std::vector<std::uint8_t> EncodeWithQt(const QImage& img, const std::string& where, const char* format);
/// Encodes img with Qt's codec for format into fileName; EInOutError or EInvalidGraphic on failure.
void WriteWithQt(const QImage& img, const std::string& fileName, const char* format);

}  // namespace orv
