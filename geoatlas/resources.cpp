// Registers the atlas's compiled resources (geoatlas.qrc) with Qt's resource system.
#include "geoatlas/resources_p.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitGeoAtlasQrc() { Q_INIT_RESOURCE(geoatlas); }

namespace orv {

void InitGeoAtlasResources() {
  static std::once_flag once;
  std::call_once(once, InitGeoAtlasQrc);
}

}  // namespace orv
