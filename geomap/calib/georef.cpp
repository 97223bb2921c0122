// QGIS ".points" and OziExplorer ".map" import and export of calibration points.
#include <geomap/calib/georef.h>

#include <base/errors.h>
#include <base/rounding.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv {

namespace {

// Geographic CRS of WGS 84 in WKT, written after "#CRS: " for every model except cmUTM.
const char* const kWgs84Wkt =
    "GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563,"
    "LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0,ANGLEUNIT[\"degree\",0.0174532925199433]],CS["
    "ellipsoidal,2],"
    "AXIS[\"geodetic latitude (Lat)\",north,ORDER[1],ANGLEUNIT[\"degree\",0.0174532925199433]],"
    "AXIS[\"geodetic longitude "
    "(Lon)\",east,ORDER[2],ANGLEUNIT[\"degree\",0.0174532925199433]],ID[\"EPSG\",4326]]";

// Splits at every comma and trims each field. The result always holds at least one field: an empty
// line gives one empty field, and a trailing comma gives an empty last field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t c = line.find(',', from);
    fields.push_back(TrimBlanks(
        std::string_view(line).substr(from, c == std::string::npos ? std::string::npos : c - from)));
    if (c == std::string::npos) break;
    from = c + 1;
  }
  return fields;
}

// The whole field as a number (a point as separator, an exponent allowed); false otherwise.
bool FieldNumber(const std::string& field, double& value) {
  // Only trailing carriage returns and spaces are stripped; pos is 1-based, so the whole field was
  // consumed when the scan stops at size + 1.
  std::string f = field;
  while (!f.empty() && (f.back() == '\r' || f.back() == ' ')) f.pop_back();
  if (f.empty()) return false;
  int pos = 1;
  value = ScanNumber(f, true, 1, pos);
  return pos == static_cast<int>(f.size()) + 1 && std::isfinite(value);
}

// Opens a file to import; false when it cannot be opened (missing, a folder). A FIFO or a
// device, which TTextFile refuses because reading it could block for ever, is an error of the
// importer `who`.
bool OpenForReading(TTextFile& f, const std::string& name, const char* who) {
  try {
    f.OpenRead(name);
  } catch (const EInOutError&) {
    // Only a special file raises; any other open failure reports false.
    if (IsSpecialFile(name))
      throw EORVGeoMapError(std::string(who) + ": \"" + name + "\" is not a regular file");
    return false;
  }
  return true;
}

// The next line of an import (false at the end); a line beyond 16 MiB or a read error is an
// error of the importer `who` naming the line.
bool ReadImportLine(TTextFile& f, std::string& line, int lineNo, const char* who) {
  try {
    return f.ReadLn(line);
  } catch (const EInOutError& e) {
    // lineNo counts the lines already read, so the failing line is lineNo + 1.
    throw EORVGeoMapError(std::string(who) + ": line " + std::to_string(lineNo + 1) +
                          " cannot be read: " + e.what());
  }
}

}  // namespace

void ExportQGISPoints(const std::string& FileName, const TCalibData& data, TCalibModel model) {
  TTextFile f;
  f.OpenWrite(FileName);
  if (model != cmUTM) f.WriteLn(std::string("#CRS: ") + kWgs84Wkt);
  f.WriteLn("mapX,mapY,sourceX,sourceY,enable,dX,dY,residual");
  const int n = std::clamp(data.NumCalQuads, 0, MaxCalQuads);
  for (int i = 0; i < n; ++i) {
    const TCalQuad& q = data.CalQuads[static_cast<std::size_t>(i)];
    // Eight decimals for longitude (mapX) and latitude (mapY). MapY is widened before negation so
    // the most negative int32 value negates without overflow.
    f.WriteLn(FormatFixed(q.Longitude, 1, 8) + "," + FormatFixed(q.Latitude, 1, 8) + "," +
              std::to_string(q.MapX) + "," + std::to_string(-static_cast<std::int64_t>(q.MapY)) + ",1,0,0,0");
  }
  f.Close();
}

// Points are gathered in a local vector and copied into data only after the whole file parsed, so
// an exception leaves data unchanged.
bool ImportQGISPoints(const std::string& FileName, TCalibData& data) {
  TTextFile f;
  if (!OpenForReading(f, FileName, "ImportQGISPoints")) return false;
  std::vector<TCalQuad> points;
  std::string line;
  int lineNo = 0;
  while (ReadImportLine(f, line, lineNo, "ImportQGISPoints")) {
    ++lineNo;
    const std::string t = TrimBlanks(line);
    // Skips blank lines, comments (including "#CRS:") and header lines beginning with "mapX".
    if (t.empty() || t[0] == '#' || t.rfind("mapX", 0) == 0) continue;
    const std::vector<std::string> fl = SplitFields(t);
    // With only four fields the enable flag defaults to 1; fields after the fifth are not read.
    double v[5] = {0, 0, 0, 0, 1};
    const std::size_t need = std::min<std::size_t>(fl.size(), 5);
    bool ok = fl.size() >= 4;
    for (std::size_t k = 0; ok && k < need; ++k) ok = FieldNumber(fl[k], v[k]);
    if (!ok) throw EORVGeoMapError("ImportQGISPoints: line " + std::to_string(lineNo) + " is not a point");
    if (v[4] == 0) continue;  // disabled in QGIS
    // Checked before adding, so the 201st enabled point raises.
    if (points.size() == static_cast<std::size_t>(MaxCalQuads))
      throw EORVGeoMapError("ImportQGISPoints: too many calibration points (at most 200)");
    std::int32_t x = 0, y = 0;
    if (!TryNRound(v[2], x) || !TryNRound(-v[3], y))
      throw EORVGeoMapError("ImportQGISPoints: line " + std::to_string(lineNo) + " is not a point");
    // TCalQuad takes latitude (mapY), longitude (mapX), then pixel x and y.
    points.push_back(TCalQuad{v[1], v[0], x, y});
  }
  // Clears slots beyond the new count so no old point remains.
  data.CalQuads.fill(TCalQuad{});
  std::copy(points.begin(), points.end(), data.CalQuads.begin());
  data.NumCalQuads = static_cast<std::int32_t>(points.size());
  return true;
}

namespace {

// " 48, 7.500000,N" style: whole degrees and decimal minutes with the hemisphere letter.
std::string OziAngle(double value, char positive, char negative) {
  // Example: 48.125 gives 48 degrees and 7.5 minutes with 'N'. Only the hemisphere letter carries
  // the sign.
  const double a = std::fabs(value);
  double deg = std::floor(a);
  double min = (a - deg) * 60.0;
  if (min >= 60.0 - 0.5e-6) {  // 59.9999999 minutes would be written as 60.000000
    deg += 1.0;
    min = 0.0;
  }
  return FormatFixed(deg, 1, 0) + "," + FormatFixed(min, 1, 6) + "," + (value < 0 ? negative : positive);
}

}  // namespace

int ExportOziMap(const std::string& FileName, const TCalibData& data, TCalibModel model, int MapImgWidth,
                 int MapImgHeight) {
  TTextFile f;
  f.OpenWrite(FileName);
  f.WriteLn("OziExplorer Map Data File Version 2.2");
  // The caption is written when present, otherwise the map's file name.
  f.WriteLn(data.Caption.empty() ? data.MapFName : data.Caption);
  f.WriteLn(data.MapFName);
  f.WriteLn("1 ,Map Code,");
  f.WriteLn("WGS 84,WGS 84,   0.0000,   0.0000,WGS 84");
  f.WriteLn("Reserved 1");
  f.WriteLn("Reserved 2");
  f.WriteLn("Magnetic Variation,,,E");
  f.WriteLn(std::string("Map Projection,Latitude/Longitude,PolyCal,") +
            (model == cmBiquadraticPn ? "Yes" : "No") + ",AutoCalOnly,No,BSBUseWPX,No");
  // At most 30 points, within the valid range of NumCalQuads.
  const int n = std::min(std::clamp(data.NumCalQuads, 0, MaxCalQuads), 30);
  // Always 30 point lines; the slots after n carry empty fields, which the importer skips.
  for (int i = 0; i < 30; ++i) {
    // Two-digit numbering: Point01 to Point09, then Point10 to Point30.
    const std::string id = (i < 9 ? "Point0" : "Point") + std::to_string(i + 1);
    if (i < n) {
      const TCalQuad& q = data.CalQuads[static_cast<std::size_t>(i)];
      f.WriteLn(id + ",xy," + std::to_string(q.MapX) + "," + std::to_string(q.MapY) + ",in, deg," +
                OziAngle(q.Latitude, 'N', 'S') + "," + OziAngle(q.Longitude, 'E', 'W') +
                ", grid,   ,           ,           ,N");
    } else {
      f.WriteLn(
          id + ",xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N");
    }
  }
  f.WriteLn("Projection Setup,,,,,,,,,,");
  f.WriteLn("Map Feature = MF ; Map Comment = MC     These follow if map features or comments are added");
  f.WriteLn("Moving Map Parameters = MM?    These follow if moving map is used");
  f.WriteLn("MM0,Yes");
  f.WriteLn("MMPNUM,4");
  const int W = MapImgWidth, H = MapImgHeight;
  // Pixel corners in the order top-left, top-right, bottom-right, bottom-left, matching `order` so
  // each MMPXY pairs with the MMPLL of the same number.
  const std::pair<int, int> xy[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  const TCorners order[4] = {gcoTopLeft, gcoTopRight, gcoBottomRight, gcoBottomLeft};
  for (int k = 0; k < 4; ++k)
    f.WriteLn("MMPXY," + std::to_string(k + 1) + "," + std::to_string(xy[k].first) + "," +
              std::to_string(xy[k].second));
  for (int k = 0; k < 4; ++k) {
    const TCoords& c = data.Corners[order[k]];
    // Longitude is written before latitude.
    f.WriteLn("MMPLL," + std::to_string(k + 1) + "," + FormatFixed(c.Longit, 1, 6) + "," +
              FormatFixed(c.Latit, 1, 6));
  }
  f.WriteLn("MM1B," + FormatFixed(data.Resolution, 1, 6));
  f.WriteLn("MOP,Map Open Position,0,0");
  f.WriteLn("IWH,Map Image Width/Height," + std::to_string(W) + "," + std::to_string(H));
  f.Close();
  return n;
}

bool ImportOziMap(const std::string& FileName, TCalibData& data, TCalibModel& model) {
  TTextFile f;
  if (!OpenForReading(f, FileName, "ImportOziMap")) return false;
  std::string line, image;
  int lineNo = 0;
  bool projectionSeen = false, polyCal = false;
  std::vector<TCalQuad> points;
  while (ReadImportLine(f, line, lineNo, "ImportOziMap")) {
    ++lineNo;
    // Only the first line's prefix identifies the format.
    if (lineNo == 1 && line.rfind("OziExplorer Map Data File", 0) != 0)
      throw EORVGeoMapError("ImportOziMap: not an OziExplorer map file");
    if (lineNo == 3) image = TrimBlanks(line);
    // Lines 1 to 3 are the title, the map's name and the image file: free text, whatever it
    // reads like, never a projection or point line.
    if (lineNo <= 3) continue;
    const std::vector<std::string> fl = SplitFields(line);
    // SplitFields always returns a field, so fl[0] exists even for an empty line.
    if (fl[0] == "Map Projection") {
      if (fl.size() < 2 || fl[1] != "Latitude/Longitude")
        throw EORVGeoMapError("ImportOziMap: only the Latitude/Longitude projection is supported");
      projectionSeen = true;
      // Scans key/value pairs for "PolyCal"; a later occurrence overrides an earlier one.
      for (std::size_t k = 2; k + 1 < fl.size(); ++k)
        if (fl[k] == "PolyCal") polyCal = fl[k + 1] == "Yes";
    } else if (fl[0].rfind("Point", 0) == 0 && fl.size() >= 12 && fl[1] == "xy") {
      double v[6];
      const std::size_t ix[6] = {2, 3, 6, 7, 9, 10};
      bool ok = true;
      for (int k = 0; ok && k < 6; ++k) ok = FieldNumber(fl[ix[k]], v[k]);
      if (!ok) continue;  // an unused point slot
      std::int32_t x = 0, y = 0;
      if (!TryNRound(v[0], x) || !TryNRound(v[1], y)) continue;
      // Example: degrees 48, minutes 7.5 and 'N' give 48.125; 'S' gives −48.125.
      const double lat = (v[2] + v[3] / 60.0) * (fl[8] == "S" ? -1.0 : 1.0);
      const double lon = (v[4] + v[5] / 60.0) * (fl[11] == "W" ? -1.0 : 1.0);
      // Points beyond 200 are dropped without an error.
      if (points.size() < static_cast<std::size_t>(MaxCalQuads)) points.push_back(TCalQuad{lat, lon, x, y});
    }
  }
  // An empty file never reached the first-line check.
  if (lineNo == 0) throw EORVGeoMapError("ImportOziMap: not an OziExplorer map file");
  if (!projectionSeen) throw EORVGeoMapError("ImportOziMap: the file has no map projection line");
  data.MapFName = image;
  data.CalQuads.fill(TCalQuad{});
  std::copy(points.begin(), points.end(), data.CalQuads.begin());
  data.NumCalQuads = static_cast<std::int32_t>(points.size());
  // Only PolyCal decides the model; its absence means cmEquiRect.
  model = polyCal ? cmBiquadraticPn : cmEquiRect;
  return true;
}

}  // namespace orv
