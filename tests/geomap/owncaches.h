// The caches a composer keeps from one picture to the next, owned by a test that composes without
// a control.
#pragma once

#include <geomap/composer_p.h>
#include <geomap/geomap_p.h>

#include <cstdint>
#include <vector>

namespace orv::composertest {

/// A composer's caches of its own: the map image and its scaled copy, captions, symbols, the draw
/// list and the landmarks' reach.
struct TOwnCaches {
  TGeoMapImages images;
  TTextCache captions;
  TLandMarkSymbolCache symbols;
  std::vector<TLandmarkDraw> draws;
  TLandmarkReach reach;
  /// The references a composer takes.
  TMapComposer::TCaches Refs() { return {images, captions, symbols, draws, &reach}; }
};

}  // namespace orv::composertest
