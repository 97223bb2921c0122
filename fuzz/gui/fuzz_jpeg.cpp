// Fuzz target: arbitrary bytes as a JPEG file, read by TJPEGImage::LoadFromMemory.
//
// libjpeg-turbo is the system's library and is not instrumented (coverage and the sanitizers see
// only our side of it: the source manager, error handling, progress, the conversion to a bitmap);
// it would have to be built from source with the same flags for that. Any input must decode or
// raise EInvalidGraphic, never crash. A failed read leaves the picture unchanged; a successful one
// reports its progress in order, converts to a bitmap of its size, and small pictures encode and
// decode again to the same size.
#include <platform/gui/graphics.h>
#include <platform/gui/jpeg.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "progress_p.h"

namespace {

// The reader's pixel limit here (see fuzz_bmp.cpp).
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 18;
// Pictures up to this size also go through the encoder and back.
constexpr std::int64_t kRoundTripPixels = 1 << 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  TJPEGImage jpg;
  {
    TBitmap start(3, 2);
    jpg.Assign(start);
  }
  jpg.SetMaxDecodedPixels(kMaxPixels);
  fuzz::TProgressLog progress(jpg);
  try {
    jpg.LoadFromMemory(data, size);
  } catch (const EInvalidGraphic&) {
    if (jpg.Width() != 3 || jpg.Height() != 2) std::abort();
    return 0;
  }
  progress.RequireComplete();
  if (jpg.Width() <= 0 || jpg.Height() <= 0 || std::int64_t{jpg.Width()} * jpg.Height() > kMaxPixels)
    std::abort();
  TBitmap bmp;
  jpg.AssignTo(bmp);
  if (bmp.Width() != jpg.Width() || bmp.Height() != jpg.Height()) std::abort();
  if (std::int64_t{jpg.Width()} * jpg.Height() > kRoundTripPixels) return 0;
  const std::vector<std::uint8_t> encoded = jpg.SaveToMemory();
  TJPEGImage back;
  back.LoadFromMemory(encoded.data(), encoded.size());
  if (back.Width() != jpg.Width() || back.Height() != jpg.Height()) std::abort();
  return 0;
}
