// Fuzz target: arbitrary bytes as a calibration file, read from a memory stream and from a text
// file (with its own line-end handling: LF, CR LF and CR), by the engine and by ParseCalibData,
// then used for conversions and quality figures.
//
// The whole input is the file. Its first and last bytes also choose what the caller asks for, so
// that the mutator explores those choices without a separate header: the first byte's lowest bit
// the set identifier ("" takes the first set, "x" a named one), the last byte the map image size
// the loader reports and whether the loader fails as a missing image does.
#include <base/errors.h>
#include <geomap/calib/calibfile.h>
#include <geomap/calib/calibration.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/fuzzfiles.h"

namespace {

struct TImageSizeCase {
  int Width, Height;
};
// Image sizes a map image loader may report: ordinary, empty, one pixel, the largest bitmap, and
// a negative width no real image has.
constexpr TImageSizeCase kSizes[] = {{1000, 800}, {0, 0}, {1, 1}, {32767, 32767}, {-5, 10}};

// Converts in both directions; whatever was read must not lead to undefined behaviour.
void Use(orv::TCalibrationEngine& e, int w, int h) {
  bool valid = false;
  e.CalcLatitude(w / 2, h / 2, valid);
  e.CalcLongitude(0, 0, valid);
  std::int32_t x = 0, y = 0;
  e.CalcPixelCoords(47.0, 11.0, x, y);
  e.RecalcCalibration(w, h);
  double qx = 0, qy = 0;
  e.CalibQuality(qx, qy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  const std::string id = size > 0 && (data[0] & 1) ? "x" : "";
  const std::uint8_t last = size > 0 ? data[size - 1] : 0;
  const TImageSizeCase image = kSizes[last % std::size(kSizes)];
  const bool loaderFails = (last & 0x80) != 0;
  const TMapImageLoader loader = [&](const std::string& name, int& w, int& h) {
    if (loaderFails) throw EInOutError::FromErrno(name, ENOENT, "Cannot open map image");
    w = image.Width;
    h = image.Height;
  };

  // The engine from a memory stream.
  {
    TMemoryStream s;
    s.Write(data, size);
    s.SetPosition(0);
    TCalibrationEngine e;
    try {
      e.LoadCalDataFromXML(s, id, 1000, 800, loader);
      Use(e, 1000, 800);
    } catch (const EORVGeoMapError&) {
    } catch (const EInOutError&) {
      if (!loaderFails) std::abort();  // only the loader raises this here
    }
  }
  // ParseCalibData from a memory stream.
  {
    TMemoryStream s;
    s.Write(data, size);
    s.SetPosition(0);
    TCalibData d;
    TCalibModel m = cmUndefined;
    try {
      ParseCalibData(&s, id, d, m);
    } catch (const EORVGeoMapError&) {
    }
  }
  // The same two through the text file readers.
  const std::string file = fuzz::ScratchPath("calib.xml");
  fuzz::WriteScratchFile(file, data, size);
  {
    TCalibrationEngine e;
    try {
      if (e.LoadCalDataFromXML(file, id, 1000, 800, loader)) Use(e, image.Width, image.Height);
    } catch (const EORVGeoMapError&) {
    } catch (const EInOutError&) {
      if (!loaderFails) std::abort();
    }
  }
  {
    TCalibData d;
    TCalibModel m = cmUndefined;
    try {
      ParseCalibData(file, id, d, m);
    } catch (const EORVGeoMapError&) {
    }
  }
  // The text scanners on the raw bytes.
  const std::string text(reinterpret_cast<const char*>(data), size);
  int pos = 1;
  ScanNumber(text, true, 3, pos);
  pos = 1;
  ScanInteger(text, pos);
  AttributeValue(text, "id");
  return 0;
}
