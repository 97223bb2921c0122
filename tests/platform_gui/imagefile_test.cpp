// JPEG and BMP round trips, depths, progress reports and clear errors on bad files.
#include "qtapp.h"
#include "tempdir.h"

#include <platform/core/inouterror.h>
#include <platform/gui/graphics.h>
#include <platform/gui/jpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// libjpeg (after <cstdio>, which it needs) writes the progressive files: our writer makes
// baseline files only.
#include <jpeglib.h>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Each test writes into its own temporary directory "img". Path names a file in it; Bytes and
// WriteBytes move whole files as raw bytes.
class ImageFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  // A file that cannot be opened reads as an empty vector.
  static std::vector<std::uint8_t> Bytes(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static void WriteBytes(const std::string& p, const std::vector<std::uint8_t>& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // tmp_ is declared before dir_, so it already exists when dir_ is initialised from it.
  test::TempDir tmp_{"img"};
  const fs::path dir_ = tmp_.Dir();
};

// The first channel rises with x, the second with y, and the third stays at 90. Since x < Width,
// x*255/Width is at most 254; for width 300, x = 299 gives 254.
void Gradient(TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, y, RGBColor(x * 255 / b.Width(), y * 255 / b.Height(), 90));
}

TEST_F(ImageFiles, JpegRoundTripWithProgress) {
  TBitmap src(300, 200);
  Gradient(src);
  TJPEGImage jpg;
  jpg.Assign(src);
  std::vector<int> seen;
  jpg.OnProgress = [&](TGraphic* g, TProgressStage st, std::uint8_t pct, bool, const TRect&,
                       const std::string&) {
    EXPECT_EQ(g, &jpg);
    // Start is recorded as -1 and end as 1000, so the front and back checks show the first and
    // last report.
    seen.push_back(st == psStarting ? -1 : (st == psEnding ? 1000 : pct));
  };
  jpg.SaveToFile(Path("a.jpg"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), -1);
  EXPECT_EQ(seen.back(), 1000);
  TJPEGImage back;
  std::vector<int> pcts;
  back.OnProgress = [&](TGraphic*, TProgressStage st, std::uint8_t pct, bool, const TRect&,
                        const std::string&) {
    // Only running percentages are collected; the ending report must say 100.
    if (st == psRunning) pcts.push_back(pct);
    if (st == psEnding) {
      EXPECT_EQ(pct, 100);
    }
  };
  back.LoadFromFile(Path("a.jpg"));
  EXPECT_FALSE(pcts.empty());
  // The running percentages never fall.
  EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
  TBitmap out;
  back.AssignTo(out);
  ASSERT_EQ(out.Width(), 300);
  ASSERT_EQ(out.Height(), 200);
  // A decoded JPEG comes back as 24-bit.
  EXPECT_EQ(out.PixelFormat(), pf24bit);
  // Pixels are sampled on a grid of 41 × 37 steps. Each channel may differ by up to 6 because JPEG
  // is lossy.
  for (int y = 5; y < 200; y += 37)
    for (int x = 5; x < 300; x += 41)
      for (int ch = 0; ch < 3; ++ch) {  // per channel
        // ch 0, 1 and 2 pick bytes 0, 1 and 2 of the TColor.
        const int a = (src.Pixel(x, y) >> (8 * ch)) & 0xFF, b = (out.Pixel(x, y) >> (8 * ch)) & 0xFF;
        EXPECT_NEAR(a, b, 6) << x << "," << y;
      }
}

// A progressive JPEG of `components` (1: grey, 3: colour) written by libjpeg itself, of the
// pixels of src (the grey value from the green channel).
std::vector<std::uint8_t> ProgressiveJpeg(const TBitmap& src, int components) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager must be set before jpeg_create_compress. The standard one ends the process
  // on a libjpeg error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates the output buffer with malloc. It is copied into the vector and then
  // released with std::free.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = static_cast<JDIMENSION>(src.Width());
  c.image_height = static_cast<JDIMENSION>(src.Height());
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space is set first.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  // Switches the compressor to a progressive scan script.
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(src.Width() * components));
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < src.Width(); ++x) {
      const TColor p = src.Pixel(x, y);
      for (int k = 0; k < components; ++k)
        row[static_cast<std::size_t>(x * components + k)] =
            static_cast<JSAMPLE>(components == 1 ? (p >> 8) & 0xFF : (p >> (8 * k)) & 0xFF);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> bytes(out, out + outSize);
  std::free(out);
  return bytes;
}

// Progressive files decode to their pixels, and their progress only rises: libjpeg's estimate of
// the passes grows as it meets more scans, which once made the reported percentage fall back.
TEST_F(ImageFiles, ProgressiveJpegDecodesWithRisingProgress) {
  // 61×47 is not a multiple of 8 in either direction, so the edges form partial blocks.
  TBitmap src(61, 47);
  Gradient(src);
  for (const int components : {1, 3}) {
    SCOPED_TRACE(components);
    const std::vector<std::uint8_t> bytes = ProgressiveJpeg(src, components);
    TJPEGImage jpg;
    std::vector<int> pcts;
    jpg.OnProgress = [&](TGraphic*, TProgressStage st, std::uint8_t pct, bool, const TRect&,
                         const std::string&) {
      if (st == psRunning) pcts.push_back(pct);
    };
    jpg.LoadFromMemory(bytes.data(), bytes.size());
    // A progressive file decodes in several scans, giving more than five running reports.
    EXPECT_GT(pcts.size(), 5u);
    EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
    // A one-component file is reported as grayscale.
    EXPECT_EQ(jpg.Grayscale(), components == 1);
    TBitmap out;
    jpg.AssignTo(out);
    ASSERT_EQ(out.Width(), 61);
    ASSERT_EQ(out.Height(), 47);
    for (int y = 3; y < 47; y += 11)
      for (int x = 3; x < 61; x += 13) {
        const TColor a = src.Pixel(x, y), b = out.Pixel(x, y);
        for (int ch = 0; ch < 3; ++ch) {
          // For grey input, every output channel should equal the source's green byte.
          const int want = components == 1 ? (a >> 8) & 0xFF : (a >> (8 * ch)) & 0xFF;
          EXPECT_NEAR(want, static_cast<int>((b >> (8 * ch)) & 0xFF), 6) << x << "," << y;
        }
      }
  }
}

TEST_F(ImageFiles, JpegErrorsAreClearAndLeaveThePictureAlone) {
  TBitmap src(64, 48);
  Gradient(src);
  TJPEGImage jpg;
  jpg.Assign(src);
  jpg.SaveToFile(Path("ok.jpg"));
  std::vector<std::uint8_t> good = Bytes(Path("ok.jpg"));
  struct Bad {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The bad files: the first 20 bytes, the first half of the file, 500 bytes of noise, and an
  // empty file.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 20);
  std::vector<std::uint8_t> noise(500, 0x5A);
  std::vector<std::uint8_t> half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // A header that declares 30000 × 30000 pixels: refused before anything is allocated.
  std::vector<std::uint8_t> huge = good;
  // Finds the SOF0 marker FF C0. After it come length (2 bytes) and precision (1), then height at
  // i+5 and width at i+7, both big-endian. i + 8 < size keeps all four writes in range, and only
  // the first marker is changed.
  for (std::size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0x75, huge[i + 6] = 0x30, huge[i + 7] = 0x75, huge[i + 8] = 0x30;
      break;
    }
  const std::vector<Bad> bad = {
      {"cut.jpg", cut}, {"half.jpg", half}, {"huge.jpg", huge}, {"noise.jpg", noise}, {"empty.jpg", {}}};
  TJPEGImage target;
  // target first holds the good 64×48 picture. Every failed load must leave it at width 64.
  target.LoadFromFile(Path("ok.jpg"));
  for (const Bad& b : bad) {
    WriteBytes(Path(b.name), b.bytes);
    try {
      target.LoadFromFile(Path(b.name));
      ADD_FAILURE() << b.name << " was accepted";
    } catch (const EInvalidGraphic& e) {
      // The message must name both the JPEG format and the file.
      EXPECT_NE(std::string(e.what()).find("JPEG"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.name), std::string::npos) << e.what();
    }
    EXPECT_EQ(target.Width(), 64);
  }
  // A missing file throws EInOutError, not EInvalidGraphic.
  EXPECT_THROW(target.LoadFromFile(Path("missing.jpg")), EInOutError);
  TJPEGImage empty;
  // Saving an image that holds no picture throws EInvalidGraphic.
  EXPECT_THROW(empty.SaveToFile(Path("x.jpg")), EInvalidGraphic);
}

TEST_F(ImageFiles, BmpRoundTripsKeepPixelsAndDepth) {
  struct D {
    TPixelFormat format;
    int fileBits;
  };
  // pf32bit and pf15bit are written as 24-bit files; pf4bit stays 4-bit.
  for (const D d : {D{pf24bit, 24}, D{pf4bit, 4}, D{pf32bit, 24}, D{pf15bit, 24}}) {
    TBitmap src(37, 21, d.format);
    // The 16 VGA colours survive every depth exactly.
    const TColor vga[] = {clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
                          clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x) src.SetPixel(x, y, vga[(x + 3 * y) % 16]);
    const std::string p = Path("d" + std::to_string(d.fileBits) + ".bmp");
    src.SaveToFile(p);
    const std::vector<std::uint8_t> bytes = Bytes(p);
    ASSERT_GT(bytes.size(), 30u);
    // Bytes 28–29 hold the little-endian bits per pixel of the BMP info header.
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), d.fileBits) << "format " << int(d.format);
    TBitmap back;
    back.LoadFromFile(p);
    ASSERT_EQ(back.Width(), 37);
    ASSERT_EQ(back.Height(), 21);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(back.Pixel(x, y), src.Pixel(x, y)) << x << "," << y;
    // A 4-bit file loads as pf4bit; every other file here loads as pf24bit.
    EXPECT_EQ(back.PixelFormat(), d.fileBits == 4 ? pf4bit : pf24bit);
  }
}

// A BMP row is padded to 4 bytes; the padding, and the unused bits of a 1-bit row's last byte,
// are zero: a file holds no stray memory and the same bitmap gives the same bytes. The heap is
// littered first, so that memory handed out again without being cleared would show.
TEST_F(ImageFiles, BmpRowPaddingIsZero) {
  const struct {
    TPixelFormat format;
    int bits;
  } depths[] = {{pf1bit, 1}, {pf4bit, 4}, {pf8bit, 8}, {pf24bit, 24}};
  constexpr int w = 37, h = 23;
  TBitmap src(w, h);
  Gradient(src);
  for (const auto& d : depths) {
    SCOPED_TRACE(d.bits);
    // Each size is filled with 0xA5 and freed. The volatile read keeps the buffer from being
    // optimised away.
    for (int bytesPerLine : {8, 20, 40, 112, 148}) {
      std::vector<unsigned char> litter(static_cast<std::size_t>(bytesPerLine) * h, 0xA5);
      volatile unsigned char sink = litter[litter.size() / 2];
      (void)sink;
    }
    src.SetPixelFormat(d.format);
    src.SaveToFile(Path("pad.bmp"));
    const std::vector<std::uint8_t> b = Bytes(Path("pad.bmp"));
    ASSERT_GE(b.size(), 54u);
    // Bytes 10–13 hold the little-endian offset of the pixel data.
    const std::size_t offset = b[10] | b[11] << 8 | b[12] << 16 | static_cast<std::size_t>(b[13]) << 24;
    ASSERT_EQ(b[28] | b[29] << 8, d.bits);
    // For w = 37: used is 5, 19, 37 and 111 bytes at 1, 4, 8 and 24 bits. Stride rounds up to a
    // multiple of 4: 8, 20, 40 and 112.
    const std::size_t used = (static_cast<std::size_t>(w) * d.bits + 7) / 8;
    const std::size_t stride = (static_cast<std::size_t>(w) * d.bits + 31) / 32 * 4;
    // The file ends exactly after h padded rows.
    ASSERT_EQ(b.size(), offset + stride * h);
    // spare counts the bits used in the row's last byte: 37 % 8 = 5 at 1 bit, so the mask 0xFF >>
    // 5 checks the low 3 unused bits. At 4 bits spare is 4, and the mask 0x0F checks the unused
    // low nibble.
    const int spare = w * d.bits % 8;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = b.data() + offset + stride * static_cast<std::size_t>(y);
      if (spare != 0) {
        EXPECT_EQ(row[used - 1] & (0xFF >> spare), 0) << "unused bits of row " << y;
      }
      // Every padding byte from used up to stride must be zero.
      for (std::size_t i = used; i < stride; ++i) EXPECT_EQ(row[i], 0) << "row " << y << ", byte " << i;
    }
  }
}

TEST_F(ImageFiles, BadBmpFilesRaiseClearErrors) {
  TBitmap src(10, 10, pf24bit);
  src.SaveToFile(Path("ok.bmp"));
  const std::vector<std::uint8_t> good = Bytes(Path("ok.bmp"));
  // 40 bytes is shorter than the file and BMP headers.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 40);
  std::vector<std::uint8_t> notBmp = good;
  // The file no longer starts with the 'B' of the signature.
  notBmp[0] = 'X';
  std::vector<std::uint8_t> huge = good;
  // Bytes 18–21 hold the little-endian width.
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31-1
  // After each failed load, target must still be 3×4.
  TBitmap target(3, 4);
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
           {"cut.bmp", cut}, {"notbmp.bmp", notBmp}, {"huge.bmp", huge}, {"empty.bmp", {}}}) {
    WriteBytes(Path(name), bytes);
    EXPECT_THROW(target.LoadFromFile(Path(name)), EInvalidGraphic) << name;
    EXPECT_EQ(target.Width(), 3);
  }
  EXPECT_THROW(target.LoadFromFile(Path("nothing.bmp")), EInOutError);
  TBitmap empty;
  EXPECT_THROW(empty.SaveToFile(Path("e.bmp")), EInvalidGraphic);
  // Saving into a directory that does not exist throws EInOutError.
  EXPECT_THROW(src.SaveToFile((dir_ / "no" / "dir.bmp").string()), EInOutError);
}

TEST(Bitmaps, ResizeKeepsPixelsAndRefusesHugeSizes) {
  TBitmap b(4, 4);
  b.SetPixel(1, 1, clRed);
  // Resizing keeps the overlapping pixels; the new area, such as (7, 1), reads white.
  b.SetSize(8, 2);
  EXPECT_EQ(b.Pixel(1, 1), clRed);
  EXPECT_EQ(b.Pixel(7, 1), clWhite);
  EXPECT_EQ(b.Pixel(1, 3), clBlack);  // outside: black
  // A width of 40000 throws EORVError and leaves the size at 8×2.
  EXPECT_THROW(b.SetSize(40000, 10), EORVError);
  EXPECT_EQ(b.Width(), 8);
  // A negative width leaves the bitmap empty.
  b.SetWidth(-3);
  EXPECT_TRUE(b.Empty());
}

}  // namespace
}  // namespace orv
