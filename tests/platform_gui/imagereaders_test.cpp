// Image readers on hostile files: scan floods, junk after the image, cut run-length data.
#include "qtapp.h"
#include "tempdir.h"

#include <platform/core/inouterror.h>
#include <platform/gui/graphics.h>
#include <platform/gui/jpeg.h>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// libjpeg (after <cstdio>, which it needs) writes the progressive files.
#include <jpeglib.h>

namespace orv {
namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteAll(const std::string& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Bytes this process has read through read() and its kin so far (the kernel's count).
std::uint64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "/proc/self/io has no rchar";
  return 0;
}

// Peak resident memory of the process in bytes.
std::uint64_t PeakMemory() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

// A progressive greyscale JPEG of w × h pixels written by libjpeg (its simple progression).
Bytes ProgressiveGrayJpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w));
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; ++x)
      row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x * 37 + 11 * c.next_scanline) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

// Start offsets of the scan headers (SOS markers) of a JPEG; each scan runs up to the next
// marker that is not a stuffed byte or a restart marker.
std::vector<std::size_t> ScanStarts(const Bytes& j) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 2; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xDA) starts.push_back(i);
  return starts;
}

std::size_t ScanEnd(const Bytes& j, std::size_t start) {
  std::size_t i = start + 2 + ((std::size_t{j[start + 2]} << 8) | j[start + 3]);
  for (; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] != 0x00 && (j[i + 1] < 0xD0 || j[i + 1] > 0xD7)) return i;
  return j.size();
}

// The progressive file with its DC refinement scan repeated until the file holds `scans` scans in
// all: the flood of scans a hostile file uses to keep a decoder busy. Each copy decodes (libjpeg
// only warns about the bogus progression).
Bytes WithScans(const Bytes& j, int scans) {
  const std::vector<std::size_t> starts = ScanStarts(j);
  for (const std::size_t s : starts) {
    const std::size_t ns = j[s + 4];
    const std::size_t at = s + 5 + 2 * ns;  // Ss, Se, Ah/Al
    if (j[at] == 0 && j[at + 1] == 0 && (j[at + 2] >> 4) == 1) {
      const std::size_t e = ScanEnd(j, s);
      Bytes out(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(e));
      for (int k = static_cast<int>(starts.size()); k < scans; ++k)
        out.insert(out.end(), j.begin() + static_cast<std::ptrdiff_t>(s),
                   j.begin() + static_cast<std::ptrdiff_t>(e));
      out.insert(out.end(), j.begin() + static_cast<std::ptrdiff_t>(e), j.end());
      return out;
    }
  }
  ADD_FAILURE() << "no DC refinement scan";
  return j;
}

class ImageReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  test::TempDir tmp_{"imgread"};
};

// A progressive file is decoded up to MaxJpegScans scans; one scan more is refused with the file
// and the limit named, from memory as from a file, and the picture stays as it was.
TEST_F(ImageReaders, JpegScansAreLimited) {
  const Bytes base = ProgressiveGrayJpeg(8, 8);
  ASSERT_GE(ScanStarts(base).size(), 4u);
  ASSERT_LT(ScanStarts(base).size(), static_cast<std::size_t>(MaxJpegScans));
  struct Case {
    int scans;
    bool loads;
  };
  for (const Case c : {Case{static_cast<int>(ScanStarts(base).size()), true}, Case{MaxJpegScans, true},
                       Case{MaxJpegScans + 1, false}, Case{20 * MaxJpegScans, false}}) {
    SCOPED_TRACE(c.scans);
    const Bytes bytes = WithScans(base, c.scans);
    ASSERT_EQ(ScanStarts(bytes).size(), static_cast<std::size_t>(c.scans));
    const std::string file = Path("scans" + std::to_string(c.scans) + ".jpg");
    WriteAll(file, bytes);
    TJPEGImage fromFile, fromMemory;
    {
      TBitmap start(3, 2);
      fromFile.Assign(start);
      fromMemory.Assign(start);
    }
    if (c.loads) {
      fromFile.LoadFromFile(file);
      fromMemory.LoadFromMemory(bytes.data(), bytes.size());
      EXPECT_EQ(fromFile.Width(), 8);
      EXPECT_EQ(fromMemory.Height(), 8);
      continue;
    }
    try {
      fromFile.LoadFromFile(file);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(file), std::string::npos) << what;
      EXPECT_NE(what.find(std::to_string(MaxJpegScans) + " scans"), std::string::npos) << what;
    }
    EXPECT_THROW(fromMemory.LoadFromMemory(bytes.data(), bytes.size()), EInvalidGraphic);
    EXPECT_EQ(fromFile.Width(), 3);
    EXPECT_EQ(fromMemory.Width(), 3);
  }
}

// A progress handler that throws (a host stopping a long read or write) ends the operation with
// its own exception, which crosses libjpeg unharmed; the picture stays as it was and no file is
// written.
TEST_F(ImageReaders, ThrowingProgressHandlerStopsJpegCleanly) {
  struct Stop {};
  const Bytes bytes = ProgressiveGrayJpeg(64, 48);
  const std::string file = Path("stop.jpg");
  WriteAll(file, bytes);
  TJPEGImage jpg;
  {
    TBitmap start(3, 2);
    jpg.Assign(start);
  }
  jpg.OnProgress = [](TGraphic*, TProgressStage st, std::uint8_t, bool, const TRect&, const std::string&) {
    if (st == psRunning) throw Stop{};
  };
  EXPECT_THROW(jpg.LoadFromFile(file), Stop);
  EXPECT_THROW(jpg.LoadFromMemory(bytes.data(), bytes.size()), Stop);
  EXPECT_EQ(jpg.Width(), 3);
  EXPECT_THROW(jpg.SaveToFile(Path("out.jpg")), Stop);
  EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));
  jpg.OnProgress = nullptr;
  jpg.LoadFromFile(file);
  EXPECT_EQ(jpg.Width(), 64);
}

// A folder, or a name that does not exist, is an input/output error for every reader, and the
// picture stays as it was.
TEST_F(ImageReaders, UnreadableFilesAreInputOutputErrors) {
  for (const std::string& name : {tmp_.Dir().string(), Path("missing")}) {
    SCOPED_TRACE(name);
    TJPEGImage jpg;
    TBitmap bmp(3, 2);
    EXPECT_THROW(jpg.LoadFromFile(name), EInOutError);
    EXPECT_THROW(bmp.LoadFromFile(name), EInOutError);
    EXPECT_THROW(TJPEGImage::ReadFileSize(name), EInOutError);
    EXPECT_THROW(ReadBMPFileSize(name), EInOutError);
    EXPECT_EQ(bmp.Width(), 3);
  }
}

// ---- BMP files built field by field ----

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A BMP with a BITMAPINFOHEADER, `colors` palette entries (entry i: blue i*7, green 255-i,
// red i*3), the given compression and pixel bytes.
Bytes Bmp(int w, int h, int bits, int compression, int colors, const Bytes& pixels) {
  const std::size_t off = 14 + 40 + 4 * static_cast<std::size_t>(colors);
  Bytes b(off, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(off + pixels.size()));
  Put32(b, 10, static_cast<std::uint32_t>(off));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(bits));
  Put32(b, 30, static_cast<std::uint32_t>(compression));
  Put32(b, 34, static_cast<std::uint32_t>(pixels.size()));
  Put32(b, 46, static_cast<std::uint32_t>(colors));
  for (int i = 0; i < colors; ++i) {
    const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
    b[at] = static_cast<std::uint8_t>(i * 7);
    b[at + 1] = static_cast<std::uint8_t>(255 - i);
    b[at + 2] = static_cast<std::uint8_t>(i * 3);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Colour of palette entry i of the test files.
TColor PaletteColor(int i) {
  return static_cast<TColor>(static_cast<std::uint8_t>(i * 3)) |
         (static_cast<TColor>(static_cast<std::uint8_t>(255 - i)) << 8) |
         (static_cast<TColor>(static_cast<std::uint8_t>(i * 7)) << 16);
}

// Palette index of pixel (x, y) of the test pictures (y counted from the top).
int Index(int x, int y, int colors) { return ((x / 3) + (y / 2) * 5) % colors; }

// Run-length data of the test picture: runs of equal pixels (at most 255), each row ended by
// an end of line, then the end-of-bitmap marker (unless `eob` is false).
Bytes RleRuns(int w, int h, bool four, bool eob = true) {
  Bytes d;
  for (int row = h - 1; row >= 0; --row) {  // stored bottom-up
    int x = 0;
    while (x < w) {
      const int v = Index(x, row, four ? 16 : 256);
      int n = 1;
      while (x + n < w && n < 255 && Index(x + n, row, four ? 16 : 256) == v) ++n;
      d.push_back(static_cast<std::uint8_t>(n));
      d.push_back(static_cast<std::uint8_t>(four ? (v << 4) | v : v));
      x += n;
    }
    d.push_back(0);
    d.push_back(0);
  }
  if (eob) {
    d.push_back(0);
    d.push_back(1);
  }
  return d;
}

// What Qt's own BMP reader makes of bytes, in RGB32 (the oracle for valid files).
QImage QtDecoded(const Bytes& b) {
  QImage img;
  img.loadFromData(b.data(), static_cast<int>(b.size()), "BMP");
  return img.convertToFormat(QImage::Format_RGB32);
}

using Pixels = std::vector<std::pair<int, int>>;

// bmp shows the pixels of want, except at `unset`, pixels that no run reaches: Qt leaves them
// uninitialised; this reader gives them colour 0 of the table.
void ExpectSamePixels(const TBitmap& bmp, const QImage& want, const Pixels& unset = {}) {
  ASSERT_FALSE(want.isNull());
  ASSERT_EQ(bmp.Width(), want.width());
  ASSERT_EQ(bmp.Height(), want.height());
  int bad = 0;
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x) {
      const bool isUnset = std::find(unset.begin(), unset.end(), std::pair{x, y}) != unset.end();
      const QRgb q = want.pixel(x, y);
      const TColor c = isUnset ? PaletteColor(0)
                               : static_cast<TColor>(qRed(q)) | (static_cast<TColor>(qGreen(q)) << 8) |
                                     (static_cast<TColor>(qBlue(q)) << 16);
      if (bmp.Pixel(x, y) != c && bad++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << bmp.Pixel(x, y) << " want " << c;
    }
  EXPECT_EQ(bad, 0);
}

// Run-length files decode as Qt's reader decodes them: runs, literal pixels (odd counts with
// their pad byte), delta moves and early ends of line, in RLE8 and RLE4.
TEST_F(ImageReaders, RleBmpDecodesLikeQt) {
  struct Case {
    const char* name;
    int w, h, bits, compression, colors;
    Bytes data;
    Pixels unset;  // pixels that no run reaches (image coordinates, from the top)
  };
  // Pixels x0..x1 of image row y (counted from the top).
  const auto span = [](int y, int x0, int x1) {
    Pixels p;
    for (int x = x0; x <= x1; ++x) p.emplace_back(x, y);
    return p;
  };
  const auto join = [](std::initializer_list<Pixels> parts) {
    Pixels all;
    for (const Pixels& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"rle8 runs", 37, 11, 8, 1, 256, RleRuns(37, 11, false), {}},
      {"rle4 runs", 37, 11, 4, 2, 16, RleRuns(37, 11, true), {}},
      // stored row 0: literal 3 pixels + pad, run of 2, end of line; row 1: delta (2, 1) to
      // row 2, run of 3; row 3: literal 4; end of bitmap
      {"rle8 literal and delta",
       6,
       4,
       8,
       1,
       256,
       {0, 3, 9, 8, 7, 0, 2, 5, 0, 0, 0, 2, 2, 1, 3, 4, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
       join({span(3, 5, 5), span(2, 0, 5), span(1, 0, 1), span(1, 5, 5), span(0, 4, 5)})},
      // stored row 0: literal 5 pixels (3 bytes + pad), run of 3 alternating 1/2; row 1:
      // literal 3 (2 bytes); row 2: nothing
      {"rle4 literal",
       8,
       3,
       4,
       2,
       16,
       {0, 5, 0x12, 0x34, 0x50, 0, 3, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 0, 0, 1},
       join({span(1, 3, 7), span(0, 0, 7)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Bmp(c.w, c.h, c.bits, c.compression, c.colors, c.data);
    TBitmap fromMemory;
    fromMemory.LoadFromMemory(file.data(), file.size());
    ExpectSamePixels(fromMemory, QtDecoded(file), c.unset);
    EXPECT_EQ(fromMemory.PixelFormat(), c.bits == 4 ? pf4bit : pf8bit);
    WriteAll(Path("rle.bmp"), file);
    TBitmap fromFile;
    fromFile.LoadFromFile(Path("rle.bmp"));
    ExpectSamePixels(fromFile, QtDecoded(file), c.unset);
  }
}

// Run-length data that stop before their end-of-bitmap marker are a cut file: refused, from a
// file as from memory, and the bitmap keeps its picture. Data whose every row is ended but whose
// marker is missing lose nothing and load.
TEST_F(ImageReaders, CutRleBmpIsRefused) {
  const Bytes full = RleRuns(40, 30, false);
  struct Case {
    const char* name;
    Bytes data;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"cut in half", Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2)),
       false},
      {"cut before the marker's last byte", Bytes(full.begin(), full.end() - 1), false},
      {"cut inside a literal", {0, 5, 1, 2}, false},
      {"cut inside a delta", {0, 2, 3}, false},
      {"no data at all", {}, false},
      {"every row ended, no marker", RleRuns(40, 30, false, false), true},
      {"complete", full, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Bmp(40, 30, 8, 1, 256, c.data);
    WriteAll(Path("cut.bmp"), file);
    TBitmap fromFile(3, 2), fromMemory(3, 2);
    if (c.loads) {
      fromFile.LoadFromFile(Path("cut.bmp"));
      fromMemory.LoadFromMemory(file.data(), file.size());
      EXPECT_EQ(fromFile.Height(), 30);
      EXPECT_EQ(fromMemory.Width(), 40);
      continue;
    }
    try {
      fromFile.LoadFromFile(Path("cut.bmp"));
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find(Path("cut.bmp")), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
    }
    EXPECT_THROW(fromMemory.LoadFromMemory(file.data(), file.size()), EInvalidGraphic);
    EXPECT_EQ(fromFile.Width(), 3);
    EXPECT_EQ(fromMemory.Width(), 3);
  }
}

// Bad run-length headers are refused: the compression with the wrong depth, and a stream that
// goes on without its marker far beyond what any picture of its size needs (read from a file only
// that far).
TEST_F(ImageReaders, BadRleBmpIsRefused) {
  TBitmap b(3, 2);
  const Bytes wrongDepth = Bmp(4, 4, 24, 1, 0, RleRuns(4, 4, false));
  EXPECT_THROW(b.LoadFromMemory(wrongDepth.data(), wrongDepth.size()), EInvalidGraphic);
  // 2 × 2 pixels followed by a long run of no-op deltas: a picture of 4 pixels never needs them.
  Bytes endless;
  for (int i = 0; i < 100000; ++i) endless.insert(endless.end(), {0, 2, 0, 0});
  const Bytes file = Bmp(2, 2, 8, 1, 256, endless);
  WriteAll(Path("endless.bmp"), file);
  const std::uint64_t before = BytesReadByProcess();
  try {
    b.LoadFromFile(Path("endless.bmp"));
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("longer than"), std::string::npos) << e.what();
  }
  EXPECT_LT(BytesReadByProcess() - before, 64u * 1024);
  EXPECT_THROW(b.LoadFromMemory(file.data(), file.size()), EInvalidGraphic);
  EXPECT_EQ(b.Width(), 3);
}

// A BMP with colour masks: a 40-byte info header followed by the masks (BI_BITFIELDS,
// BI_ALPHABITFIELDS), or, with `v4`, a 108-byte info header that holds them.
Bytes MaskedBmp(int w, int h, int bits, int compression, const std::vector<std::uint32_t>& masks,
                const Bytes& pixels, bool v4 = false) {
  const std::size_t header = v4 ? 108 : 40;
  const std::size_t off = 14 + header + (v4 ? 0 : 4 * masks.size());
  Bytes b(off, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(off + pixels.size()));
  Put32(b, 10, static_cast<std::uint32_t>(off));
  Put32(b, 14, static_cast<std::uint32_t>(header));
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(bits));
  Put32(b, 30, static_cast<std::uint32_t>(compression));
  for (std::size_t i = 0; i < masks.size(); ++i) Put32(b, 54 + 4 * i, masks[i]);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Little-endian bytes of 16- or 32-bit pixel values, rows padded to 4 bytes.
Bytes PixelBytes(int bits, int w, const std::vector<std::uint32_t>& values) {
  Bytes out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (int k = 0; k < bits / 8; ++k) out.push_back(static_cast<std::uint8_t>(values[i] >> (8 * k)));
    if ((i + 1) % static_cast<std::size_t>(w) == 0)
      while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

// 16- and 32-bit files with colour masks decode each channel's full range onto 0..255 (nearest):
// 5-5-5 without masks, 5-6-5 and 8-8-8 bit fields, 10-10-10 in 32 bits, masks in a version 4
// header, and four masks with alpha (not kept: bitmaps are opaque). One row of two pixels, so
// that the stored row order does not matter.
TEST_F(ImageReaders, MaskedBmpDecodesEveryChannel) {
  struct Case {
    const char* name;
    Bytes file;
    TColor left, right;
  };
  const std::vector<Case> cases = {
      {"555", MaskedBmp(2, 1, 16, 0, {}, PixelBytes(16, 2, {0x7FFF, 0x7C10})), 0xFFFFFF, 0x8400FF},
      {"565", MaskedBmp(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, PixelBytes(16, 2, {0xF800, 0x0410})), 0x0000FF,
       0x848200},
      {"888 in 32", MaskedBmp(2, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF}, PixelBytes(32, 2, {0x123456, 0xABCDEF})),
       0x563412, 0xEFCDAB},
      {"10-10-10",
       MaskedBmp(2, 1, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, PixelBytes(32, 2, {0x3FFFFFFF, 0x20000000})),
       0xFFFFFF, 0x000080},
      {"v4 header",
       MaskedBmp(2, 1, 16, 3, {0x001F, 0x03E0, 0x7C00}, PixelBytes(16, 2, {0x001F, 0x7C00}), true), 0x0000FF,
       0xFF0000},
      {"alpha",
       MaskedBmp(2, 1, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                 PixelBytes(32, 2, {0x00112233, 0xFF445566})),
       0x332211, 0x665544},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    b.LoadFromMemory(c.file.data(), c.file.size());
    ASSERT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(0, 0), c.left) << std::hex << b.Pixel(0, 0);
    EXPECT_EQ(b.Pixel(1, 0), c.right) << std::hex << b.Pixel(1, 0);
    WriteAll(Path("masked.bmp"), c.file);
    TBitmap f;
    f.LoadFromFile(Path("masked.bmp"));
    EXPECT_EQ(f.Pixel(1, 0), c.right);
  }
  // Masks with 24 bits per pixel, and masks missing before the pixel data, are refused.
  Bytes noMasks = MaskedBmp(2, 1, 16, 3, {}, PixelBytes(16, 2, {1, 2}));
  for (const Bytes& bad : {MaskedBmp(2, 1, 24, 3, {0xFF0000, 0xFF00, 0xFF}, Bytes(8, 1)), noMasks}) {
    TBitmap b(3, 2);
    EXPECT_THROW(b.LoadFromMemory(bad.data(), bad.size()), EInvalidGraphic);
    EXPECT_EQ(b.Width(), 3);
  }
}

// BMP files are decoded here, not by Qt: its allocation limit (a process-wide setting of the
// host, here lowered to 1 MB) does not refuse a picture within the reader's own limit.
TEST_F(ImageReaders, BmpIgnoresQtAllocationLimit) {
  struct Case {
    const char* name;
    Bytes file;
    int colors;  // palette of the run-length test picture to check pixels against (0: none)
  };
  const std::vector<Case> cases = {
      {"rle8", Bmp(2000, 1000, 8, 1, 256, RleRuns(2000, 1000, false)), 256},
      {"rle4", Bmp(2000, 1000, 4, 2, 16, RleRuns(2000, 1000, true)), 16},
      {"555", MaskedBmp(1000, 1000, 16, 0, {}, Bytes(2000u * 1000u, 0x42)), 0},
      {"bit fields", MaskedBmp(1000, 1000, 32, 3, {0xFF0000, 0xFF00, 0xFF}, Bytes(4000u * 1000u, 0x42)), 0},
      {"8 bits", Bmp(2000, 1000, 8, 0, 256, Bytes(2000u * 1000u, 9)), 0},
  };
  const int saved = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(QtDecoded(c.file).isNull());  // Qt itself refuses them now
    TBitmap b;
    EXPECT_NO_THROW(b.LoadFromMemory(c.file.data(), c.file.size()));
    EXPECT_EQ(b.Height(), 1000);
    if (c.colors == 0) continue;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1999, 0}, std::pair{1234, 567}, std::pair{5, 999}})
      EXPECT_EQ(b.Pixel(x, y), PaletteColor(Index(x, y, c.colors))) << x << "," << y;
  }
  QImageReader::setAllocationLimit(saved);
}

// A small image followed by a gigabyte (a sparse file: no disk is used) loads, and the readers
// read only what the image needs: a few blocks, not the gigabyte.
TEST_F(ImageReaders, JunkAfterTheImageIsNotRead) {
  TBitmap src(64, 48, pf24bit);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) src.SetPixel(x, y, RGBColor(x * 4, y * 5, 77));
  TJPEGImage jpg;
  jpg.Assign(src);
  struct Case {
    const char* name;
    Bytes bytes;
    bool jpeg;
  };
  const std::vector<Case> cases = {
      {"baseline.jpg", jpg.SaveToMemory(), true},
      {"progressive.jpg", ProgressiveGrayJpeg(64, 48), true},
      {"rgb24.bmp", src.SaveToMemory(), false},
      {"rle8.bmp", Bmp(64, 48, 8, 1, 256, RleRuns(64, 48, false)), false},
      {"rle4.bmp", Bmp(64, 48, 4, 2, 16, RleRuns(64, 48, true)), false},
  };
  constexpr off_t kJunk = off_t{1} << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(c.name);
    WriteAll(file, c.bytes);
    ASSERT_EQ(::truncate(file.c_str(), kJunk), 0);
    const std::uint64_t readBefore = BytesReadByProcess();
    const std::uint64_t memBefore = PeakMemory();
    std::int32_t w = 0, h = 0;
    if (c.jpeg) {
      TJPEGImage img;
      img.LoadFromFile(file);
      w = img.Width();
      h = img.Height();
      EXPECT_EQ(TJPEGImage::ReadFileSize(file).Width, 64);
    } else {
      TBitmap img;
      img.LoadFromFile(file);
      w = img.Width();
      h = img.Height();
      EXPECT_EQ(ReadBMPFileSize(file).Height, 48);
    }
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_LT(BytesReadByProcess() - readBefore, 1u << 20);
    EXPECT_LT(PeakMemory() - memBefore, 200u << 20);
    ::unlink(file.c_str());
  }
}

// A cut file that declares a large picture (6000 × 6000 pixels, 108 MB of pixel data) with a
// few bytes of it is refused as cut short, and costs memory for the bytes it has, not for the
// bytes it declares.
TEST_F(ImageReaders, CutBmpCostsWhatItHolds) {
  const Bytes file = Bmp(6000, 6000, 24, 0, 0, Bytes(100, 7));
  WriteAll(Path("cut24.bmp"), file);
  const std::uint64_t memBefore = PeakMemory();
  TBitmap b(3, 2);
  try {
    b.LoadFromFile(Path("cut24.bmp"));
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
  }
  EXPECT_LT(PeakMemory() - memBefore, 32u << 20);
  EXPECT_EQ(b.Width(), 3);
}

// A BMP whose pixel data lie far behind its headers (here 512 MB, a sparse gap) is read with a
// seek over the gap: its pixels load and the gap is never read.
TEST_F(ImageReaders, GapBeforeBmpPixelsIsSkipped) {
  for (const bool rle : {false, true}) {
    SCOPED_TRACE(rle);
    Bytes pixels;
    if (rle) {
      pixels = RleRuns(9, 5, false);
    } else {
      for (int row = 4; row >= 0; --row) {
        for (int x = 0; x < 9; ++x) pixels.push_back(static_cast<std::uint8_t>(Index(x, row, 256)));
        pixels.insert(pixels.end(), 3, 0);  // rows padded to 12 bytes
      }
    }
    const Bytes plain = Bmp(9, 5, 8, rle ? 1 : 0, 256, pixels);
    const std::size_t headers = plain.size() - pixels.size();
    constexpr std::uint32_t kOffset = 512u << 20;
    Bytes far(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(headers));
    Put32(far, 10, kOffset);
    const std::string file = Path("gap.bmp");
    WriteAll(file, far);
    {
      std::FILE* f = std::fopen(file.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(::fseeko(f, kOffset, SEEK_SET), 0);
      std::fwrite(pixels.data(), 1, pixels.size(), f);
      std::fclose(f);
    }
    const std::uint64_t before = BytesReadByProcess();
    TBitmap b;
    b.LoadFromFile(file);
    EXPECT_LT(BytesReadByProcess() - before, 1u << 20);
    ExpectSamePixels(b, QtDecoded(plain));
    ::unlink(file.c_str());
  }
}

}  // namespace
}  // namespace orv
