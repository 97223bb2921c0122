// Registration of the atlas's compiled-in resources (glyphs and cursors) with the platform.
#pragma once

namespace orv {

/// Makes the atlas's resources ("POINTR", "ZOOMIN", "CURGEOZOOM", "CURGEOHAND") available to
/// LoadResourceBitmap. A static library's resources must be registered by a call from code that
/// is linked in; calling it again does nothing more.
void InitGeoAtlasResources();

}  // namespace orv
