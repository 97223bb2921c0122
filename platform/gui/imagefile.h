// Helpers of the image readers and writers: whole-file reading, little-endian fields, Qt codecs.
//
// Internal to the platform layer (not installed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace orv {

/// The bytes of a file; raises EInOutError when it cannot be opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName);
/// Writes bytes to a file (created or truncated); raises EInOutError on failure.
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
/// Decodes data with Qt's codec for format; raises EInvalidGraphic naming where on failure.
QImage DecodeWithQt(const std::uint8_t* data, std::size_t size, const char* format, const std::string& where);
/// Encodes img with Qt's codec for format into fileName; EInOutError or EInvalidGraphic on failure.
void WriteWithQt(const QImage& img, const std::string& fileName, const char* format);

}  // namespace orv
