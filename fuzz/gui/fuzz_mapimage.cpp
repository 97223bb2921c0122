// Fuzz target: a map image file loaded by TGeoMap::SetMapImgName, whose pixel limit is checked
// against the size read from the file's header before anything is decoded.
//
// Input: byte 0 chooses the file's extension (lowest bit: ".bmp" or ".jpg"), bytes 1-2 the pixel
// limit (1 + a little-endian 16-bit number), the rest is the file. The control starts each run
// with a 5 x 4 picture from memory. A load either succeeds with exactly the size the header
// declares, within the limit, or fails and leaves the control as it was; a header that declares
// more than the limit must be refused by the control's own check (EORVGeoMapError), not by a
// reader that started decoding.
#include <geomap/geomap.h>
#include <platform/core/inouterror.h>
#include <platform/gui/graphics.h>
#include <platform/gui/jpeg.h>

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/fuzzfiles.h"

namespace {

orv::TGeoMap* Map = nullptr;
orv::TBitmap* StartPicture = nullptr;
constexpr orv::TColor kMark = 0x2468AC;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzz_mapimage";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  Map = new orv::TGeoMap(nullptr);
  Map->SetSuppressPaint(true);  // the picture on screen is not what is fuzzed here
  StartPicture = new orv::TBitmap(5, 4);
  StartPicture->SetPixel(2, 1, kMark);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  if (size < 3) return 0;
  const bool jpeg = (data[0] & 1) != 0;
  const std::int64_t limit = 1 + (data[1] | (data[2] << 8));
  const std::string file = fuzz::ScratchPath(jpeg ? "map.jpg" : "map.bmp");
  fuzz::WriteScratchFile(file, data + 3, size - 3);

  Map->SetMaxMapImagePixels(TGeoMap::DefaultMaxMapImagePixels);
  Map->SetMapBitmap(*StartPicture);
  Map->SetMaxMapImagePixels(limit);
  const std::string before = Map->MapImgFile();

  std::optional<TImageSize> declared;
  try {
    declared = jpeg ? TJPEGImage::ReadFileSize(file) : ReadBMPFileSize(file);
  } catch (const EInvalidGraphic&) {
  }
  const bool overLimit = declared && declared->Width * declared->Height > limit;

  bool refusedByControl = false;
  try {
    Map->SetMapImgName(file);
  } catch (const EORVGeoMapError&) {
    refusedByControl = true;
  } catch (const EInvalidGraphic&) {
    if (overLimit) std::abort();  // the reader was reached although the header says too large
  }
  if (Map->MapImgFile() == file) {
    if (refusedByControl || !declared || overLimit) std::abort();
    if (Map->MapImgWidth() != declared->Width || Map->MapImgHeight() != declared->Height ||
        Map->MapBitmap().Width() != Map->MapImgWidth() || Map->MapBitmap().Height() != Map->MapImgHeight())
      std::abort();
    return 0;
  }
  // Refused: the control is as it was.
  if (overLimit && !refusedByControl) std::abort();
  if (Map->MapImgFile() != before || Map->MapImgWidth() != 5 || Map->MapImgHeight() != 4 ||
      Map->MapBitmap().Pixel(2, 1) != kMark)
    std::abort();
  return 0;
}
