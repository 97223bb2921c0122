// Bounded file reading, BMP headers, atomic whole-file writing, Qt encoders for BMP and PNG.
#include "platform/gui/imagefile.h"

#include "platform/gui/graphics.h"

#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace orv {

// Some systems let fopen succeed on a directory, so fstat rejects it with EISDIR; if fstat itself
// fails, the opened file is returned unchecked.
TFilePtr OpenFileForReading(const std::string& fileName) {
  TFilePtr f(std::fopen(fileName.c_str(), "rb"));
  if (!f) throw EInOutError::FromErrno(fileName, errno, "Cannot open file");
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode))
    throw EInOutError::FromErrno(fileName, EISDIR, "Cannot open file");
  return f;
}

// A short read without a stream error means end of file, and the count is returned for the caller
// to check. An errno of 0 falls back to EIO so the error always carries a code.
std::size_t ReadBlock(std::FILE* f, const std::string& fileName, std::uint8_t* out, std::size_t size) {
  const std::size_t n = size == 0 ? 0 : std::fread(out, 1, size, f);
  if (n < size && std::ferror(f))
    throw EInOutError::FromErrno(fileName, errno != 0 ? errno : EIO, "Cannot read file");
  return n;
}

void WriteWholeFile(const std::string& fileName, const std::uint8_t* data, std::size_t size) {
  WriteFileAtomically(fileName, data, size);
}

TBmpHeader ParseBmpHeader(const std::uint8_t* data, std::size_t size, const std::string& where) {
  const auto invalid = [&](const std::string& why) {
    return EInvalidGraphic("Invalid image: " + where + " " + why);
  };
  // BITMAPFILEHEADER (14 bytes), then an info header that starts with its own size.
  if (size < 18 || data[0] != 'B' || data[1] != 'M') throw invalid("is not a BMP image");
  TBmpHeader h;
  const std::uint32_t headerSize = ReadLE32(data + 14);
  h.PixelOffset = ReadLE32(data + 10);
  // Core-header fields are unsigned 16 bits, so the height is never negative: TopDown, Compression
  // and ColorsUsed keep their defaults.
  if (headerSize == 12) {  // the old core header: 16-bit dimensions, 3-byte colour table entries
    if (size < 26) throw invalid("is cut inside its header");
    h.Width = ReadLE16(data + 18);
    h.Height = ReadLE16(data + 20);
    h.Bits = ReadLE16(data + 24);
    h.PaletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (size < 14 + 40) throw invalid("is cut inside its header");
    h.Width = static_cast<std::int32_t>(ReadLE32(data + 18));
    // The cast through int32 turns 0xFFFFFF00 into -256, giving TopDown and a Height of 256. The
    // 64-bit variable lets even INT32_MIN be negated.
    const std::int64_t height = static_cast<std::int32_t>(ReadLE32(data + 22));
    h.TopDown = height < 0;
    h.Height = height < 0 ? -height : height;
    h.Bits = ReadLE16(data + 28);
    h.Compression = ReadLE32(data + 30);
    h.ColorsUsed = ReadLE32(data + 46);
  } else {
    throw invalid("has an unknown header of " + std::to_string(headerSize) + " bytes");
  }
  // The colour table follows the info header, for example 14 + 40 = 54.
  h.PaletteOffset = 14 + headerSize;
  // Pixel data may not overlap the headers, though bytes between the colour table and the pixels
  // are allowed.
  if (h.PixelOffset < h.PaletteOffset)
    throw invalid("places its pixel data at byte " + std::to_string(h.PixelOffset) + ", inside its headers");
  if (h.Width <= 0 || h.Height <= 0)
    throw invalid("declares an invalid size of " + std::to_string(h.Width) + " x " +
                  std::to_string(h.Height) + " pixels");
  // Only the bit depth is checked here; the compression value is left to the reader.
  switch (h.Bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      throw invalid("declares " + std::to_string(h.Bits) + " bits per pixel");
  }
  return h;
}

// Encoding goes into an in-memory buffer first, so WriteWithQt never touches the file when
// encoding fails.
std::vector<std::uint8_t> EncodeWithQt(const QImage& img, const std::string& where, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(img))
    throw EInvalidGraphic("Cannot encode image for \"" + where + "\" (" + writer.errorString().toStdString() +
                          ")");
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  return {p, p + bytes.size()};
}

void WriteWithQt(const QImage& img, const std::string& fileName, const char* format) {
  const std::vector<std::uint8_t> bytes = EncodeWithQt(img, fileName, format);
  WriteWholeFile(fileName, bytes.data(), bytes.size());
}

}  // namespace orv
