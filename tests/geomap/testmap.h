// A TGeoMap that counts its paints and opens its state (landmarks, trace, private part) to the tests.
#pragma once

#include "qtapp.h"

#include <geomap/geomap.h>

namespace orv::test {

/// Counts Paint calls (including those that SuppressPaint turns into nothing); opens the private
/// state (geomap/geomap_p.h) to the tests.
class TestMap : public TGeoMap {
 public:
  using TGeoMap::d;
  using TGeoMap::LandMarkStore;
  using TGeoMap::MouseTraceStore;
  using TGeoMap::SetNumMTrace;
  using TGeoMap::TGeoMap;
  int paints = 0;
  void Paint() override {
    ++paints;
    TGeoMap::Paint();
  }
  /// Appends n copies of the default landmark with Tag 1..n.
  void AddLandMarks(int n) {
    TLandMark lm = LandMarkDefault();
    for (int i = 1; i <= n; ++i) {
      lm.Tag = i;
      LandMarkStore().Append(lm);
    }
  }
};

/// A bitmap of w × h whose pixel (x, y) has red x mod 256, green y mod 256, blue 77.
inline void Pattern(TBitmap& b, int w, int h) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGBColor(x & 0xFF, y & 0xFF, 77));
}

}  // namespace orv::test
