// The designer module's umbrella header: the map and atlas controls as QWidgets for Qt forms.
#pragma once

#include <designer/geoatlaswidget.h>
#include <designer/geomapwidget.h>
