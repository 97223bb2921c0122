// Fuzzes TBitmap::LoadFromMemory: any input must load or raise EInvalidGraphic, never crash.
#include <platform/gui/graphics.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::TBitmap bmp(3, 2);
  try {
    bmp.LoadFromMemory(data, size);
    if (bmp.Width() > orv::MaxBitmapEdge || bmp.Height() > orv::MaxBitmapEdge) __builtin_trap();
  } catch (const orv::EInvalidGraphic&) {
    if (bmp.Width() != 3 || bmp.Height() != 2) __builtin_trap();  // a failed load changes nothing
  }
  return 0;
}
