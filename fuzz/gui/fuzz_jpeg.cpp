// Fuzzes TJPEGImage::LoadFromMemory: any input must decode or raise EInvalidGraphic, never crash.
#include <platform/gui/graphics.h>
#include <platform/gui/jpeg.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::TJPEGImage jpg;
  try {
    jpg.LoadFromMemory(data, size);
    orv::TBitmap bmp;
    jpg.AssignTo(bmp);
    if (bmp.Width() != jpg.Width() || bmp.Height() != jpg.Height()) __builtin_trap();
  } catch (const orv::EInvalidGraphic&) {
  }
  return 0;
}
