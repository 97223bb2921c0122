// Fuzz target: arbitrary bytes as a BMP file, read by TBitmap::LoadFromMemory (our own decoder for
// every depth and compression: uncompressed, bit fields, RLE8, RLE4).
//
// Any input must load or raise EInvalidGraphic, never crash. A failed load changes nothing; a
// successful one reports its progress in order, and a true-colour picture survives SaveToFile and
// LoadFromFile pixel for pixel.
#include <platform/gui/graphics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/fuzzfiles.h"
#include "progress_p.h"

namespace {

// The reader's pixel limit here: large enough for every header path, small enough that a file
// declaring a big picture with little data costs milliseconds, not seconds.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 18;
// Pictures up to this size also go through the writer and back.
constexpr std::int64_t kRoundTripPixels = 1 << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  TBitmap bmp(3, 2);
  bmp.SetPixel(1, 1, 0x123456);
  bmp.SetMaxDecodedPixels(kMaxPixels);
  fuzz::TProgressLog progress(bmp);
  try {
    bmp.LoadFromMemory(data, size);
  } catch (const EInvalidGraphic&) {
    if (bmp.Width() != 3 || bmp.Height() != 2 || bmp.Pixel(1, 1) != 0x123456) std::abort();
    return 0;
  }
  progress.RequireComplete();
  if (bmp.Width() <= 0 || bmp.Height() <= 0 || std::int64_t{bmp.Width()} * bmp.Height() > kMaxPixels)
    std::abort();
  const TPixelFormat f = bmp.PixelFormat();
  const bool trueColour = f == pf15bit || f == pf16bit || f == pf24bit || f == pf32bit;
  if (!trueColour || std::int64_t{bmp.Width()} * bmp.Height() > kRoundTripPixels) return 0;
  const std::string file = fuzz::ScratchPath("round.bmp");
  bmp.SaveToFile(file);
  TBitmap back;
  back.LoadFromFile(file);
  if (back.Width() != bmp.Width() || back.Height() != bmp.Height()) std::abort();
  for (std::int32_t y = 0; y < bmp.Height(); ++y)
    for (std::int32_t x = 0; x < bmp.Width(); ++x)
      if (back.Pixel(x, y) != bmp.Pixel(x, y)) std::abort();
  return 0;
}
