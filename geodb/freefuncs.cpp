// Free functions of the database: clearing records and writing coordinates as text.
#include <algorithm>
#include <cmath>

#include <base/angletext.h>
#include <base/datetime.h>
#include <geodb/records.h>

namespace orv {

void ClearGdbData(TgdbData& GdbData) {
  GdbData.Name = MakeItemName("");
  GdbData.BlobOffset = -1;
  GdbData.ItemId = 0;
  GdbData.ClassFlag = 0;
  GdbData.Tag = 0;
  GdbData.ItemKind = gitUndefined;
  GdbData.Closed = false;
  GdbData.Date = Now();
  GdbData.StateFlag = 0;
  GdbData.LatLow = GdbData.LatHigh = GdbData.LongLow = GdbData.LongHigh = 0;
  GdbData.Altitude = 0;
}

namespace {
std::string Hemisphere(double v, double limit, TDegreeFormat format, std::int32_t decimals, const char* neg,
                       const char* pos) {
  // NaN stays NaN through the clamp; it is written as 0 in the northern/eastern hemisphere.
  if (std::isnan(v)) v = 0;
  const double c = std::clamp(v, -limit, limit);
  return DegreeToStr(std::fabs(c), format, decimals) + (c < 0 ? neg : pos);
}
}  // namespace

std::string GeoLatitude(double Latitude, TDegreeFormat Format, std::int32_t Decimals) {
  return Hemisphere(Latitude, 90.0, Format, Decimals, " S", " N");
}

std::string GeoLongitude(double Longitude, TDegreeFormat Format, std::int32_t Decimals) {
  return Hemisphere(Longitude, 180.0, Format, Decimals, " W", " E");
}

}  // namespace orv
