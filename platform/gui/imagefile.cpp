// Whole-file reading and writing with clear errors, and the Qt codecs behind BMP and PNG.
#include "platform/gui/imagefile.h"

#include "platform/gui/graphics.h"

#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace orv {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fileName.c_str(), "rb"));
  if (!f) throw EInOutError::FromErrno(fileName, errno, "Cannot open file");
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    data.insert(data.end(), buf, buf + n);
    if (n < sizeof buf) {
      if (std::ferror(f.get())) throw EInOutError::FromErrno(fileName, errno, "Cannot read file");
      break;
    }
  }
  return data;
}

void WriteWholeFile(const std::string& fileName, const std::uint8_t* data, std::size_t size) {
  WriteFileAtomically(fileName, data, size);
}

QImage DecodeWithQt(const std::uint8_t* data, std::size_t size, const char* format, const std::string& where,
                    std::int64_t maxPixels) {
  if (size > static_cast<std::size_t>(INT32_MAX))
    throw EInvalidGraphic("Invalid image: " + where + " is too large");
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  // The declared size is checked before decoding (Qt's own allocation limit, a process-wide
  // setting of the host, is left alone).
  if (reader.canRead()) {
    const QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > maxPixels)
      throw EInvalidGraphic("Invalid image: " + where + " declares " + std::to_string(size.width()) + " x " +
                            std::to_string(size.height()) + " pixels, more than the reader's limit of " +
                            std::to_string(maxPixels));
  }
  QImage img;
  if (!reader.read(&img) || img.isNull())
    throw EInvalidGraphic("Invalid image: " + where + " cannot be decoded (" +
                          reader.errorString().toStdString() + ")");
  return img;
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
  if (headerSize == 12) {  // the old core header: 16-bit dimensions, 3-byte colour table entries
    if (size < 26) throw invalid("is cut inside its header");
    h.Width = ReadLE16(data + 18);
    h.Height = ReadLE16(data + 20);
    h.Bits = ReadLE16(data + 24);
    h.PaletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (size < 14 + 40) throw invalid("is cut inside its header");
    h.Width = static_cast<std::int32_t>(ReadLE32(data + 18));
    const std::int64_t height = static_cast<std::int32_t>(ReadLE32(data + 22));
    h.TopDown = height < 0;
    h.Height = height < 0 ? -height : height;
    h.Bits = ReadLE16(data + 28);
    h.Compression = ReadLE32(data + 30);
    h.ColorsUsed = ReadLE32(data + 46);
  } else {
    throw invalid("has an unknown header of " + std::to_string(headerSize) + " bytes");
  }
  h.PaletteOffset = 14 + headerSize;
  if (h.Width <= 0 || h.Height <= 0)
    throw invalid("declares an invalid size of " + std::to_string(h.Width) + " x " +
                  std::to_string(h.Height) + " pixels");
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
