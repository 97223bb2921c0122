// TJPEGImage on libjpeg-turbo: RGB32 rows from memory or a file read by blocks, progress, a scan limit.
//
// libjpeg reports fatal errors through longjmp. The functions that call setjmp hold only
// trivially destructible locals, and every C++ object they fill (the pixel buffer) is created by
// their caller beforehand, so a longjmp never skips a destructor.
#include "platform/gui/jpeg.h"

#include "platform/gui/imagefile.h"

#include <platform/core/inouterror.h>

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it needs its types.
#include <jerror.h>

namespace orv {

namespace {

struct ErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OrvJpegErrorExit(j_common_ptr cinfo) {
  ErrorMgr* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void OrvJpegOutputMessage(j_common_ptr) {}  // warnings stay silent

// Warnings are tolerated (extraneous bytes and the like) except a premature end of the data,
// whether the file ends (JWRN_JPEG_EOF) or the compressed data of a scan run into a marker before
// the scan is complete (JWRN_HIT_MARKER, which libjpeg otherwise fills with zero bits): a
// truncated or corrupt file is an error, not a picture with a grey lower part.
extern "C" void OrvJpegEmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level < 0) {
    if (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)
      (*cinfo->err->error_exit)(cinfo);
    cinfo->err->num_warnings++;
  }
}

struct ProgressMgr {
  jpeg_progress_mgr pub;
  TJPEGImage* sender;
  void (*report)(TJPEGImage*, int);
  int lastPercent;
  // An exception thrown by the host's progress handler: it cannot unwind through libjpeg's C
  // frames, so it is kept here, decoding or encoding ends through the error jump, and the
  // caller rethrows it.
  std::exception_ptr thrown;
};

// Stops a decoder that has met more than MaxJpegScans scans. libjpeg calls the progress monitor
// before it absorbs each piece of input, so at least once per scan: a file of a hundred thousand
// repeated refinement scans (each one a pass over every block of the picture) is stopped after
// MaxJpegScans of them instead of running for minutes.
bool TooManyScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return false;
  const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (scan <= MaxJpegScans) return false;
  ErrorMgr* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "more than %d scans (the reader's limit)", MaxJpegScans);
  return true;
}

extern "C" void OrvJpegProgress(j_common_ptr cinfo) {
  if (TooManyScans(cinfo)) std::longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->jump, 1);
  ProgressMgr* p = reinterpret_cast<ProgressMgr*>(cinfo->progress);
  const jpeg_progress_mgr& m = p->pub;
  if (m.total_passes <= 0 || m.pass_limit <= 0) return;
  const double done =
      (m.completed_passes + static_cast<double>(m.pass_counter) / m.pass_limit) / m.total_passes;
  const int percent = std::clamp(static_cast<int>(done * 100.0), 0, 99);
  // A progressive file's pass count is an estimate that libjpeg raises as it meets more scans,
  // so the fraction can fall back; a progress report never does.
  if (percent > p->lastPercent) {
    p->lastPercent = percent;
    bool threw = false;
    try {
      p->report(p->sender, percent);
    } catch (...) {
      p->thrown = std::current_exception();
      threw = true;
    }
    if (threw) {
      std::snprintf(reinterpret_cast<ErrorMgr*>(cinfo->err)->message, JMSG_LENGTH_MAX,
                    "stopped by the progress handler");
      std::longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->jump, 1);
    }
  }
}

// A source manager that reads a file block by block, so that only the bytes up to the end of the
// image (and at most one block beyond) are ever read, whatever follows them in the file. A read
// error is remembered with its errno and ends decoding; the end of the file ends it as libjpeg's
// premature-end warning, which OrvJpegEmitMessage turns into an error.
struct FileSource {
  jpeg_source_mgr pub;
  std::FILE* file = nullptr;
  int readErrno = 0;  // set when reading failed
  JOCTET buffer[16384];
};

extern "C" void OrvJpegInitSource(j_decompress_ptr) {}
extern "C" void OrvJpegTermSource(j_decompress_ptr) {}

extern "C" boolean OrvJpegFillInput(j_decompress_ptr cinfo) {
  FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
  const std::size_t n = std::fread(src->buffer, 1, sizeof src->buffer, src->file);
  if (n == 0) {
    if (std::ferror(src->file)) {
      src->readErrno = errno != 0 ? errno : EIO;
      ERREXIT(cinfo, JERR_FILE_READ);
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // Only reached when warnings are tolerated: libjpeg's own answer, a fake end of image.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

extern "C" void OrvJpegSkipInput(j_decompress_ptr cinfo, long count) {
  FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
  if (count <= 0) return;
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    OrvJpegFillInput(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void UseFileSource(j_decompress_ptr cinfo, FileSource& src, std::FILE* f) {
  src.file = f;
  src.pub.init_source = OrvJpegInitSource;
  src.pub.fill_input_buffer = OrvJpegFillInput;
  src.pub.skip_input_data = OrvJpegSkipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = OrvJpegTermSource;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  cinfo->src = &src.pub;
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  ProgressMgr progress;
  bool created = false;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Phase 1: header, from memory (data, size) or from a file (file source set). Returns false
// with err.message set on failure.
bool ReadHeader(Decoder& d, const std::uint8_t* data, unsigned long size, FileSource* file, std::FILE* f) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  d.cinfo.progress = &d.progress.pub;
  if (file != nullptr)
    UseFileSource(&d.cinfo, *file, f);
  else
    jpeg_mem_src(&d.cinfo, data, size);
  jpeg_read_header(&d.cinfo, TRUE);
  if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
    d.cinfo.out_color_space = JCS_CMYK;
  } else {
    d.cinfo.out_color_space = JCS_EXT_BGRX;  // the byte order of Qt's RGB32 on little-endian machines
  }
  jpeg_calc_output_dimensions(&d.cinfo);
  return true;
}

// Phase 2: pixels into rows of `stride` bytes at `bits` (CMYK rows are 4 bytes per pixel too).
bool ReadPixels(Decoder& d, std::uint8_t* bits, std::size_t stride) {
  if (setjmp(d.err.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row = bits + static_cast<std::size_t>(d.cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&d.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d.cinfo);
  // jpeg_finish_decompress reads up to the end of the image without calling the progress
  // monitor; the scans it met count too.
  return !TooManyScans(reinterpret_cast<j_common_ptr>(&d.cinfo));
}

// The header of a file read through stdio: libjpeg reads only the bytes up to the frame header.
bool ReadFileHeader(Decoder& d, FileSource& src, std::FILE* f) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  UseFileSource(&d.cinfo, src, f);
  jpeg_read_header(&d.cinfo, TRUE);
  return true;
}

struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  ProgressMgr progress;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  bool created = false;
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(out);
  }
};

bool Encode(Encoder& e, const std::uint8_t* bits, std::size_t stride, int w, int h, int quality) {
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.created = true;
  e.cinfo.progress = &e.progress.pub;
  jpeg_mem_dest(&e.cinfo, &e.out, &e.outSize);
  e.cinfo.image_width = static_cast<JDIMENSION>(w);
  e.cinfo.image_height = static_cast<JDIMENSION>(h);
  e.cinfo.input_components = 4;
  e.cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, quality, TRUE);
  jpeg_start_compress(&e.cinfo, TRUE);
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bits + static_cast<std::size_t>(e.cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&e.cinfo, &row, 1);
  }
  jpeg_finish_compress(&e.cinfo);
  return true;
}

}  // namespace

void TJPEGImage::ReportProgress(TJPEGImage* self, int percent) {
  self->Progress(psRunning, static_cast<std::uint8_t>(percent));
}

TImageSize TJPEGImage::ReadFileSize(const std::string& fileName) {
  const TFilePtr f = OpenFileForReading(fileName);
  Decoder d;
  d.cinfo.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = OrvJpegErrorExit;
  d.err.pub.output_message = OrvJpegOutputMessage;
  d.err.pub.emit_message = OrvJpegEmitMessage;
  d.err.message[0] = 0;
  const auto src = std::make_unique<FileSource>();
  if (!ReadFileHeader(d, *src, f.get())) {
    if (src->readErrno != 0) throw EInOutError::FromErrno(fileName, src->readErrno, "Cannot read file");
    throw EInvalidGraphic(std::string("Invalid JPEG image: ") + d.err.message + " in file \"" + fileName +
                          "\"");
  }
  return {static_cast<std::int64_t>(d.cinfo.image_width), static_cast<std::int64_t>(d.cinfo.image_height)};
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

std::int32_t TJPEGImage::Width() const noexcept { return FBitmap.Width(); }
std::int32_t TJPEGImage::Height() const noexcept { return FBitmap.Height(); }

void TJPEGImage::SetCompressionQuality(std::int32_t value) noexcept { FQuality = std::clamp(value, 1, 100); }

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  const TFilePtr f = OpenFileForReading(fileName);
  try {
    Load(nullptr, 0, f.get(), fileName);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(std::string(e.what()) + " in file \"" + fileName + "\"");
  }
}

void TJPEGImage::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  if (size == 0) throw EInvalidGraphic("Invalid JPEG image: no data");
  Load(data, size, nullptr, std::string());
}

void TJPEGImage::Load(const std::uint8_t* data, std::size_t size, std::FILE* file,
                      const std::string& fileName) {
  Progress(psStarting, 0);
  Decoder d;
  d.cinfo.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = OrvJpegErrorExit;
  d.err.pub.output_message = OrvJpegOutputMessage;
  d.err.pub.emit_message = OrvJpegEmitMessage;
  d.err.message[0] = 0;
  d.progress.pub.progress_monitor = OrvJpegProgress;
  d.progress.sender = this;
  d.progress.report = &TJPEGImage::ReportProgress;
  d.progress.lastPercent = -1;
  std::unique_ptr<FileSource> src;
  if (file != nullptr) src = std::make_unique<FileSource>();
  // A read error of the file is an input/output error, not a fault of the image.
  const auto fail = [&]() {
    if (d.progress.thrown) std::rethrow_exception(d.progress.thrown);
    if (src && src->readErrno != 0)
      throw EInOutError::FromErrno(fileName, src->readErrno, "Cannot read file");
    return EInvalidGraphic(std::string("Invalid JPEG image: ") + d.err.message);
  };
  if (!ReadHeader(d, data, static_cast<unsigned long>(size), src.get(), file)) throw fail();
  const JDIMENSION w = d.cinfo.output_width, h = d.cinfo.output_height;
  if (w == 0 || h == 0 || w > static_cast<JDIMENSION>(MaxBitmapEdge) ||
      h > static_cast<JDIMENSION>(MaxBitmapEdge) || static_cast<std::int64_t>(w) * h > MaxDecodedPixels())
    throw EInvalidGraphic("Invalid JPEG image: size " + std::to_string(w) + " x " + std::to_string(h) +
                          " outside the limits (edges 1.." + std::to_string(MaxBitmapEdge) + ", at most " +
                          std::to_string(MaxDecodedPixels()) + " pixels)");
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  if (img.isNull()) throw EInvalidGraphic("Invalid JPEG image: cannot allocate its pixels");
  if (!ReadPixels(d, img.bits(), static_cast<std::size_t>(img.bytesPerLine()))) throw fail();
  if (d.cinfo.out_color_space == JCS_CMYK) {
    // Adobe writes inverted CMYK; the colour is (C·K, M·K, Y·K) on the stored values.
    const bool inverted = d.cinfo.saw_Adobe_marker;
    for (int y = 0; y < img.height(); ++y) {
      std::uint8_t* p = img.scanLine(y);
      for (int x = 0; x < img.width(); ++x, p += 4) {
        int c = p[0], m = p[1], yy = p[2], k = p[3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        const std::uint32_t r = static_cast<std::uint32_t>(c * k / 255),
                            g = static_cast<std::uint32_t>(m * k / 255),
                            b = static_cast<std::uint32_t>(yy * k / 255);
        const std::uint32_t px = 0xFF000000u | (r << 16) | (g << 8) | b;
        std::memcpy(p, &px, 4);
      }
    }
  }
  FGrayscale = d.cinfo.out_color_components == 1 || d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  FBitmap.SetImage(std::move(img));
  FBitmap.SetPixelFormat(pf24bit);
  Progress(psEnding, 100);
}

std::vector<std::uint8_t> TJPEGImage::SaveToMemory() const {
  if (FBitmap.Empty()) throw EInvalidGraphic("Cannot write an empty JPEG image");
  TJPEGImage* self = const_cast<TJPEGImage*>(this);
  self->Progress(psStarting, 0);
  Encoder e;
  e.cinfo.err = jpeg_std_error(&e.err.pub);
  e.err.pub.error_exit = OrvJpegErrorExit;
  e.err.pub.output_message = OrvJpegOutputMessage;
  e.err.message[0] = 0;
  e.progress.pub.progress_monitor = OrvJpegProgress;
  e.progress.sender = self;
  e.progress.report = &TJPEGImage::ReportProgress;
  e.progress.lastPercent = -1;
  const QImage& img = FBitmap.Image();
  if (!Encode(e, img.constBits(), static_cast<std::size_t>(img.bytesPerLine()), img.width(), img.height(),
              FQuality)) {
    if (e.progress.thrown) std::rethrow_exception(e.progress.thrown);
    throw EInvalidGraphic(std::string("Cannot encode JPEG image: ") + e.err.message);
  }
  std::vector<std::uint8_t> out(e.out, e.out + e.outSize);
  self->Progress(psEnding, 100);
  return out;
}

void TJPEGImage::SaveToFile(const std::string& fileName) const {
  const std::vector<std::uint8_t> bytes = SaveToMemory();
  WriteWholeFile(fileName, bytes.data(), bytes.size());
}

void TJPEGImage::Assign(const TBitmap& bmp) {
  FBitmap.Assign(bmp);
  FBitmap.SetPixelFormat(pf24bit);
  FGrayscale = false;
}

void TJPEGImage::AssignTo(TBitmap& bmp) const {
  bmp.Assign(FBitmap);
  bmp.SetPixelFormat(pf24bit);
}

void TJPEGImage::ReleaseTo(TBitmap& bmp) noexcept {
  bmp.Swap(FBitmap);
  bmp.SetPixelFormat(pf24bit);
  FBitmap.SetSize(0, 0);
}

}  // namespace orv
