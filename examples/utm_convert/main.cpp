// Converts a latitude and longitude given on the command line to UTM and back with OrvGeo.
#include <geobasics/geobasics.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: utm_convert LATITUDE LONGITUDE\n");
    return 2;
  }
  const double latitude = std::atof(argv[1]);
  const double longitude = std::atof(argv[2]);

  int zone = 0;
  double easting = 0, northing = 0;
  orv::LatLongToUTM(latitude, longitude, orv::gelWGS84, zone, easting, northing);
  std::printf("%s  zone %d  E %.3f  N %.3f\n", orv::GeoToUTMZone(latitude, longitude).c_str(), zone, easting,
              northing);

  double lat2 = 0, long2 = 0;
  orv::UTMToLatLong(easting, northing, zone, latitude < 0, orv::gelWGS84, lat2, long2);
  std::printf("back: %.9f %.9f\n", lat2, long2);
  return zone == 0 ? 1 : 0;
}
