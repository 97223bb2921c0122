// Fuzz target: arbitrary bytes as a calibration file, read by the engine and by ParseCalibData.
#include <base/errors.h>
#include <geomap/calib/calibration.h>
#include <platform/core/streams.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  // The set identifier comes from the first byte so that selection by id is explored too.
  const std::string id = size > 0 && (data[0] & 1) ? "x" : "";
  {
    TMemoryStream s;
    s.Write(data, size);
    s.SetPosition(0);
    TCalibrationEngine e;
    try {
      e.LoadCalDataFromXML(s, id, 1000, 800);
      // Whatever was read must convert without undefined behaviour.
      bool valid = false;
      e.CalcLatitude(500, 400, valid);
      std::int32_t x = 0, y = 0;
      e.CalcPixelCoords(47.0, 11.0, x, y);
      e.RecalcCalibration(1000, 800);
      double qx = 0, qy = 0;
      e.CalibQuality(qx, qy);
    } catch (const EORVGeoMapError&) {
    }
  }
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
  const std::string text(reinterpret_cast<const char*>(data), size);
  int pos = 1;
  ScanNumber(text, true, 3, pos);
  pos = 1;
  ScanInteger(text, pos);
  AttributeValue(text, "id");
  return 0;
}
