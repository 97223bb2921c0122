// orvgeo-render: renders a view of a georeferenced map to a PNG file without a display and prints its
// corners.
#include <base/errors.h>
#include <geomap/geomap.h>
#include <georaster/georaster.h>
#include <platform/core/inouterror.h>

#include <QApplication>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orv;

// Exit status for a failed load, render or write; 0 (success) is returned by Render itself.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Printed as it stands by main. The limits it names (1..32767, 64 megapixels) are literal text and
// are not read from MaxBitmapEdge or the values passed in Render.
constexpr const char* kHelp =
    R"(Usage: orvgeo-render MAP [--calibration FILE | --assume-crs CRS] --center LAT,LON --zoom M --size WxH
                     [--graticule] [--utm-grid] [--landmarks FILE] --out VIEW.png

Renders a view of a map to a PNG file, as the map control draws it, without a display, and prints
the geographic coordinates of the picture's four corners.

MAP is a raster GDAL reads with its georeferencing (GeoTIFF, or any raster with a world file or
an .aux.xml beside it); with --calibration, MAP is the image of the calibration file FILE (a JPEG
or BMP; the file's own image name is replaced by MAP).

Options:
  --calibration FILE  calibration file (XML) of the image MAP.
  --assume-crs CRS    the coordinate system of a raster whose georeferencing names none (a bare
                      world file), e.g. EPSG:4326 or EPSG:32632; a system the file names wins.
  --center LAT,LON    the position at the centre of the picture, decimal degrees (WGS 84).
  --zoom M            picture pixels per pixel of MAP (1: full size, 0.25: a quarter). A raster
                      with overviews above 3 megapixels is drawn from tiles of the level that
                      suits M (full resolution at M >= 1); one without overviews is read whole up
                      to 64 megapixels; a larger one gets its overviews built into MAP.ovr
                      first (where that file cannot be written, its tiles all come from the
                      full resolution). M always counts the pixels of MAP itself.
  --size WxH          size of the picture in pixels (each 1..32767).
  --graticule         draw the graticule.
  --utm-grid          draw the UTM grid (maps calibrated in UTM only; not with --graticule).
  --landmarks FILE    landmarks to draw: a landmark XML file (.xml), or a vector file OGR reads
                      (GeoPackage, Shapefile, GeoJSON, KML, CSV, FlatGeobuf ...) whose point
                      features become landmarks captioned with their "name" field.
  --out VIEW.png      the picture to write (replaced whole).
  -h, --help          show this text.

Output: four lines, the picture's corners (the outer corners of the corner pixels) in the order
upper-left, upper-right, lower-left, lower-right, each "NAME LATITUDE LONGITUDE" with the
coordinates in decimal degrees on WGS 84 (8 decimals), or "NAME - -" when the calibration cannot
place the corner.

Exit status: 0 on success, 1 on an error (a message on the error output; a tile of a tiled raster
that cannot be decoded is one, and no picture is written), 2 on a usage error.
Without a QT_QPA_PLATFORM in the environment the program uses Qt's offscreen platform.
)";

// Thrown only by argument parsing; main turns it into exit status kExitUsage before any Qt object
// exists.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Empty strings mean "not given". Lat, Lon and Zoom are optional so that a missing value is told
// apart from 0. A Width of 0 means --size was missing, since ParseEdge never returns 0.
struct TOptions {
  std::string Map, Calibration, AssumedCRS, Landmarks, Out;
  std::optional<double> Lat, Lon, Zoom;
  int Width = 0, Height = 0;
  bool Graticule = false, UTMGrid = false;
};

// std::stod throws on text with no number or on overflow ("1e400"); both end with used = 0. used
// != size refuses trailing text ("12abc"), and isfinite refuses "inf" and "nan". Leading blanks
// and hexadecimal forms that stod accepts pass through.
double ParseNumber(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !std::isfinite(v))
    throw TUsageError(what + " is not a number: \"" + text + "\"");
  return v;
}

// "640.0" is accepted as 640, while "0.5", "0" and anything above MaxBitmapEdge are refused. The
// range check keeps the int cast defined.
int ParseEdge(const std::string& text, const std::string& what) {
  const double v = ParseNumber(text, what);
  if (v != std::floor(v) || v < 1 || v > MaxBitmapEdge)
    throw TUsageError(what + " must be a whole number 1.." + std::to_string(MaxBitmapEdge) + ": \"" + text +
                      "\"");
  return static_cast<int>(v);
}

// Options may come in any order; a repeated one overwrites the earlier value. `value` takes the
// next argument whatever it holds, so "--out --zoom" names the output "--zoom".
TOptions ParseArgs(const std::vector<std::string>& args) {
  TOptions o;
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw TUsageError(args[i] + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--calibration") {
      o.Calibration = value(i);
    } else if (a == "--assume-crs") {
      o.AssumedCRS = value(i);
    } else if (a == "--center") {
      const std::string& v = value(i);
      // Splits at the first comma: "48.2,16.3,5" leaves "16.3,5" as the longitude, which
      // ParseNumber refuses.
      const std::size_t comma = v.find(',');
      if (comma == std::string::npos) throw TUsageError("--center needs LAT,LON: \"" + v + "\"");
      o.Lat = ParseNumber(v.substr(0, comma), "--center latitude");
      o.Lon = ParseNumber(v.substr(comma + 1), "--center longitude");
      if (std::fabs(*o.Lat) > 90 || std::fabs(*o.Lon) > 180)
        throw TUsageError("--center lies outside -90..90, -180..180: \"" + v + "\"");
    } else if (a == "--zoom") {
      o.Zoom = ParseNumber(value(i), "--zoom");
      if (*o.Zoom <= 0) throw TUsageError("--zoom must be positive");
    } else if (a == "--size") {
      const std::string& v = value(i);
      const std::size_t x = v.find_first_of("xX");
      if (x == std::string::npos) throw TUsageError("--size needs WxH: \"" + v + "\"");
      o.Width = ParseEdge(v.substr(0, x), "--size width");
      o.Height = ParseEdge(v.substr(x + 1), "--size height");
    } else if (a == "--graticule") {
      o.Graticule = true;
    } else if (a == "--utm-grid") {
      o.UTMGrid = true;
    } else if (a == "--landmarks") {
      o.Landmarks = value(i);
    } else if (a == "--out") {
      o.Out = value(i);
    } else if (a.size() > 1 && a[0] == '-') {
      throw TUsageError("unknown option " + a);
    } else if (o.Map.empty()) {
      o.Map = a;
    } else {
      throw TUsageError("more than one MAP given: \"" + a + "\"");
    }
  }
  // Only Lat is tested because --center sets Lat and Lon together.
  if (o.Map.empty()) throw TUsageError("MAP is missing");
  if (!o.Lat) throw TUsageError("--center is missing");
  if (!o.Zoom) throw TUsageError("--zoom is missing");
  if (o.Width == 0) throw TUsageError("--size is missing");
  if (o.Out.empty()) throw TUsageError("--out is missing");
  if (o.Graticule && o.UTMGrid) throw TUsageError("--graticule and --utm-grid exclude each other");
  if (!o.Calibration.empty() && !o.AssumedCRS.empty())
    throw TUsageError("--assume-crs is for rasters, not with --calibration");
  return o;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int Render(const TOptions& o) {
  TGeoMap map(nullptr);
  map.SetName("orvgeo-render");
  map.SetFrameStyle(fstNone);
  // Tiles that cannot be decoded (a damaged part of the file) would leave coarser data in the
  // picture: collected here and reported as an error.
  std::vector<std::string> tileErrors;
  // Tile errors may arrive while drawing or in WaitForTiles; they are only collected here and
  // turned into one error after drawing.
  map.OnTileError = [&](TComponent*, const std::string& message) { tileErrors.push_back(message); };
  // Map-image pixels per pixel of MAP (below 1 when a raster is read at a coarser level).
  double imageScale = 1;
  if (o.Calibration.empty()) {
    // A raster with overviews is drawn from tiles when it exceeds the control's default limit:
    // only the tiles of the view are decoded. One without overviews is read whole up to 64
    // megapixels, as tiling it would first write its overviews beside it.
    bool overviews = false;
    int rasterWidth = 0;
    // The raster is opened once on its own to learn its width and whether it has overviews before
    // the drawing limit is set. An open error is swallowed here so that LoadGeoRaster reports it.
    try {
      const TGeoRaster raster(o.Map);
      overviews = raster.HasOverviews();
      rasterWidth = raster.Width();
    } catch (const EORVGeoMapError&) {
      // LoadGeoRaster reports it, in the control's words.
    }
    map.SetMaxMapImagePixels(overviews ? TGeoMap::DefaultMaxMapImagePixels : 64000000);
    map.LoadGeoRaster(o.Map, o.AssumedCRS);
    // If LoadGeoRaster returned without an error although the probe failed, a width of 0 would
    // make imageScale a division by zero.
    if (rasterWidth <= 0) throw EORVGeoMapError("cannot open \"" + o.Map + "\"");
    // Example: a raster 40000 pixels wide loaded as a 10000-pixel map image gives 0.25.
    imageScale = static_cast<double>(map.MapImgWidth()) / rasterWidth;
  } else {
    map.SetMaxMapImagePixels(64000000);
    // The image is MAP, whatever name the calibration file gives it.
    map.OnMapImageRequest = [&](TComponent*, std::string& name) { name = o.Map; };
    if (!map.LoadCalDataFromXML(o.Calibration, ""))
      throw EORVGeoMapError("\"" + o.Calibration + "\" holds no calibration");
    if (map.MapImgWidth() <= 0 || map.MapImgHeight() <= 0)
      throw EORVGeoMapError("the map image \"" + o.Map + "\" was not loaded");
  }
  if (!o.Landmarks.empty()) {
    // ".XML" also counts as XML; any other name goes to the vector reader.
    if (Lower(o.Landmarks).ends_with(".xml")) {
      if (!map.LoadLandMarks(o.Landmarks, "")) throw EORVGeoMapError("cannot open \"" + o.Landmarks + "\"");
    } else {
      map.LoadLandMarksFromVector(o.Landmarks);
    }
  }
  if (o.Graticule)
    map.SetShowGrat(sgLines);
  else if (o.UTMGrid)
    map.SetShowGrat(sgUTMGrid);

  const TCalibrationEngine& calib = map.Calibration();
  // Example: --zoom 1 on a map image at a quarter of the raster's size (imageScale 0.25) gives 4
  // picture pixels per map-image pixel.
  const double mag = *o.Zoom / imageScale;  // picture pixels per map-image pixel
  double cx = 0, cy = 0;
  if (!calib.CalcPixelCoordsF(*o.Lat, *o.Lon, cx, cy))
    throw EORVGeoMapError("the calibration cannot place the centre " + std::to_string(*o.Lat) + ", " +
                          std::to_string(*o.Lon));
  // The map-image pixel at the picture's top-left: centre minus half the picture in map-image
  // pixels, rounded. Example: cx 5000, width 800, mag 2 gives 4800. Because of the rounding, the
  // centre may lie up to half a map-image pixel from the picture's middle.
  const double lx = std::round(cx - o.Width / (2 * mag)), ly = std::round(cy - o.Height / (2 * mag));
  // Written as !(a && b) so that NaN fails too; it keeps the int32_t casts below defined.
  if (!(std::fabs(lx) < 2e9 && std::fabs(ly) < 2e9))
    throw EORVGeoMapError("the view lies too far off the map");
  const TPoint topLeft{static_cast<std::int32_t>(lx), static_cast<std::int32_t>(ly)};

  TBitmap picture(o.Width, o.Height, pf24bit);
  map.CopyToBMP(picture, topLeft, mag, 0, 0, o.Width, o.Height);
  // A tiled map: CopyToBMP decodes the tiles it draws at once; WaitForTiles reports the ones that
  // failed (through OnTileError) before anything is written.
  map.WaitForTiles();
  if (!tileErrors.empty())
    throw EORVGeoMapError(
        tileErrors.front() +
        (tileErrors.size() > 1 ? " (and " + std::to_string(tileErrors.size() - 1) + " more tiles)" : ""));
  // Written only after every tile drew, so an error leaves no picture behind.
  picture.SaveToPngFile(o.Out);  // replaced whole or not at all

  struct TCorner {
    const char* Name;
    double X, Y;  // picture pixels
  };
  // Width and Height rather than Width - 1, because the corners are the outer edges of the corner
  // pixels.
  const TCorner corners[] = {{"upper-left", 0, 0},
                             {"upper-right", static_cast<double>(o.Width), 0},
                             {"lower-left", 0, static_cast<double>(o.Height)},
                             {"lower-right", static_cast<double>(o.Width), static_cast<double>(o.Height)}};
  for (const TCorner& c : corners) {
    double lat = 0, lon = 0;
    // Picture pixels are turned back into map-image pixels with the same topLeft and mag that drew
    // the picture, so the printed corners match the picture.
    if (calib.CalcGeoCoords(topLeft.x + c.X / mag, topLeft.y + c.Y / mag, lat, lon))
      std::printf("%s %.8f %.8f\n", c.Name, lat, lon);
    else
      std::printf("%s - -\n", c.Name);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help is looked for before parsing, so it wins over every other error, even as the value of
  // another option ("--out --help").
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return 0;
    }
  TOptions options;
  try {
    options = ParseArgs(args);
  } catch (const TUsageError& e) {
    std::cerr << "orvgeo-render: " << e.what() << "\n(orvgeo-render --help shows the usage)\n";
    return kExitUsage;
  }
  // QApplication needs a platform; without a display the offscreen one draws all the same.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Created after parsing, so usage errors need no platform, and before Render, whose drawing
  // needs it.
  QApplication app(argc, argv);
  try {
    return Render(options);
  } catch (const std::exception& e) {
    std::cerr << "orvgeo-render: " << e.what() << '\n';
    return kExitError;
  }
}
