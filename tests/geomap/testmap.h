// A TGeoMap that counts its paints and opens its state (landmarks, trace, private part) to the tests.
#pragma once

#include "qtapp.h"

#include <geomap/geomap.h>
#include <geomap/geomap_p.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orv::test {

/// Counts Paint calls (including those that SuppressPaint turns into nothing); opens the private
/// state (geomap/geomap_p.h) to the tests.
class TestMap : public TGeoMap {
 public:
  /// The private part, through TGeoMapPrivate::get.
  TGeoMapPrivate* d() noexcept { return &TGeoMapPrivate::get(*this); }
  /// The private part, read-only.
  const TGeoMapPrivate* d() const noexcept { return &TGeoMapPrivate::get(*this); }
  /// The landmark storage, for filling the list without the landmark operations' events.
  TLandMarkList& LandMarkStore() noexcept { return d()->landmarks.List; }
  /// The mouse trace storage (MaxMouseTracePoints points; the first NumMTracePoints are in use).
  std::vector<TColoredPoint>& MouseTraceStore() noexcept { return d()->trace.Points; }
  /// Sets the number of trace points in use (clamped to 0..MaxMouseTracePoints).
  void SetNumMTrace(std::int32_t n) noexcept { d()->trace.Count = std::clamp(n, 0, MaxMouseTracePoints); }

  /// Creates the control and composes its first picture, so that `paints` counts the pictures of
  /// what the test does afterwards; createdPaints keeps the Paint calls of the creation itself.
  explicit TestMap(TComponent* AOwner) : TGeoMap(AOwner) {
    createdPaints = paints.Raw();
    PaintIfMarked();
    paints = 0;
  }

  /// The number of Paint calls. The control composes a marked change when its picture is read;
  /// reading the count is such a read (it composes what is marked first), so a test sees how
  /// many pictures an operation led to: one however many changes it marked, none when it marked
  /// nothing.
  class PaintCount {
   public:
    explicit PaintCount(TestMap& m) noexcept : FMap(m) {}
    PaintCount(const PaintCount&) = delete;
    PaintCount& operator=(const PaintCount&) = delete;
    /// Composes a marked change, then gives the count.
    operator int() const {
      FMap.PaintIfMarked();
      return FCount;
    }
    /// Composes a marked change, then sets the count.
    PaintCount& operator=(int value) {
      FMap.PaintIfMarked();
      FCount = value;
      return *this;
    }
    /// Counts one Paint call.
    void Count() noexcept { ++FCount; }
    /// The count without composing anything.
    int Raw() const noexcept { return FCount; }

   private:
    TestMap& FMap;
    int FCount = 0;
  };
  PaintCount paints{*this};
  /// Paint calls during the creation (see the constructor).
  int createdPaints = 0;
  void Paint() override {
    paints.Count();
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
