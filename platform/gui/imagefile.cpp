// Whole-file reading and writing with clear errors, and the Qt codecs behind BMP and PNG.
#include "platform/gui/imagefile.h"

#include "platform/gui/graphics.h"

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
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fileName.c_str(), "wb"));
  if (!f) throw EInOutError::FromErrno(fileName, errno, "Cannot create file");
  if (size > 0 && std::fwrite(data, 1, size, f.get()) != size)
    throw EInOutError::FromErrno(fileName, errno, "Cannot write file");
  if (std::fclose(f.release()) != 0) throw EInOutError::FromErrno(fileName, errno, "Cannot write file");
}

QImage DecodeWithQt(const std::uint8_t* data, std::size_t size, const char* format,
                    const std::string& where) {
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
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > MaxDecodedPixels)
      throw EInvalidGraphic("Invalid image: " + where + " declares " + std::to_string(size.width()) + " x " +
                            std::to_string(size.height()) + " pixels, more than the readers decode");
  }
  QImage img;
  if (!reader.read(&img) || img.isNull())
    throw EInvalidGraphic("Invalid image: " + where + " cannot be decoded (" +
                          reader.errorString().toStdString() + ")");
  return img;
}

void WriteWithQt(const QImage& img, const std::string& fileName, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(img))
    throw EInvalidGraphic("Cannot encode image for \"" + fileName + "\" (" +
                          writer.errorString().toStdString() + ")");
  WriteWholeFile(fileName, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size()));
}

}  // namespace orv
