// Umbrella header of the geodesy module: ellipsoids, countries, TM/UTM/UPS, geocentric coordinates, datums.
#pragma once

#include <geobasics/countries.h>
#include <geobasics/datums.h>
#include <geobasics/ellipsoids.h>
#include <geobasics/geocentric.h>
#include <geobasics/tmutm.h>
