// Georeferencing of rasters: geotransform or ground control points to a calibration, and the GeoTIFF export.
#include <georaster/georaster.h>
#include <georaster/georaster_p.h>

#include <base/errors.h>
#include <platform/core/files.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace orv {

namespace {

// Points per side of the grid that samples a non-affine georeferencing.
constexpr int kGridSide = 7;

// Lets a unique_ptr release a spatial reference through OSRDestroySpatialReference, so every early
// GeorefFail or ExportFail throw still frees the TSrs it owns.
struct TSrsDeleter {
  void operator()(OGRSpatialReferenceH h) const { OSRDestroySpatialReference(h); }
};
using TSrs = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, TSrsDeleter>;

// The same for a coordinate transformation: TCt frees it through
// OCTDestroyCoordinateTransformation however ReadGeoreferenceForSize leaves.
struct TCtDeleter {
  void operator()(OGRCoordinateTransformationH h) const { OCTDestroyCoordinateTransformation(h); }
};
using TCt = std::unique_ptr<std::remove_pointer_t<OGRCoordinateTransformationH>, TCtDeleter>;

// The same for the opaque GCP transformer that GDALCreateGCPTransformer returns, freed through
// GDALDestroyGCPTransformer.
struct TGcpTransformerDeleter {
  void operator()(void* h) const { GDALDestroyGCPTransformer(h); }
};
using TGcpTransformer = std::unique_ptr<void, TGcpTransformerDeleter>;

[[noreturn]] void GeorefFail(const std::string& what, const std::string& file,
                             const std::string& detail = {}) {
  throw EORVGeoMapError("ReadGeoreference: \"" + file + "\" " + what + (detail.empty() ? "" : ": " + detail));
}

// WGS 84 longitude/latitude in that order.
TSrs Wgs84() {
  // The traditional GIS axis order makes x the longitude and y the latitude, which toWgs relies on
  // when it assigns lon = x and lat = y.
  TSrs s(OSRNewSpatialReference(nullptr));
  OSRImportFromEPSG(s.get(), 4326);
  OSRSetAxisMappingStrategy(s.get(), OAMS_TRADITIONAL_GIS_ORDER);
  return s;
}

// Lower-cases and also turns underscores into spaces, so a datum attribute such as WGS_1984
// matches the search text "wgs 1984" in KnownDatum.
std::string Lower(std::string s) {
  for (char& c : s) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// 1 for WGS 84, 2 for ETRS89, 0 for any other datum of the system.
int KnownDatum(OGRSpatialReferenceH srs) {
  // A system without a DATUM attribute gives an empty string, which matches nothing and yields 0.
  const char* datum = OSRGetAttrValue(srs, "DATUM", 0);
  const std::string d = Lower(datum != nullptr ? datum : "");
  if (d.find("wgs 1984") != std::string::npos || d.find("wgs 84") != std::string::npos ||
      d.find("world geodetic system 1984") != std::string::npos)
    return 1;
  if (d.find("european terrestrial reference system 1989") != std::string::npos ||
      d.find("etrs89") != std::string::npos)
    return 2;
  return 0;
}

// The system's name, then its authority and code in brackets, or the projection name when it has
// no authority code. It is used in error details and in the georeference's Description.
std::string SrsDescription(OGRSpatialReferenceH srs) {
  const char* name = OSRGetName(srs);
  std::string text = name != nullptr ? name : "unnamed coordinate system";
  const char* auth = OSRGetAuthorityName(srs, nullptr);
  const char* code = OSRGetAuthorityCode(srs, nullptr);
  if (auth != nullptr && code != nullptr) {
    text += std::string(" (") + auth + ":" + code + ")";
  } else {
    const char* proj = OSRGetAttrValue(srs, "PROJECTION", 0);
    if (proj != nullptr) text += std::string(" (") + proj + ")";
  }
  return text;
}

// The world file GDAL would look for beside the raster, if one exists; empty otherwise.
std::string FindWorldFile(const std::string& file) {
  // Candidates for map.tif are tfw, tifw and wld, each tried in lower case and then in upper case;
  // the first that is a regular file wins. A one-letter extension gives only "<ext>w" and wld, and
  // no extension gives only wld.
  const std::filesystem::path p(file);
  std::string ext = p.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::vector<std::string> candidates;
  if (ext.size() >= 2) candidates.push_back(std::string() + ext.front() + ext.back() + "w");
  if (!ext.empty()) candidates.push_back(ext + "w");
  candidates.push_back("wld");
  for (const std::string& c : candidates) {
    // Iterates over the candidate and an upper-case copy of it, built in place by the lambda.
    for (const std::string& e : {c, [&] {
                                   std::string u = c;
                                   for (char& ch : u)
                                     ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                                   return u;
                                 }()}) {
      std::filesystem::path w = p;
      w.replace_extension(e);
      // The error_code overload makes a path that cannot be examined count as absent instead of
      // throwing.
      std::error_code ec;
      if (std::filesystem::is_regular_file(w, ec)) return w.string();
    }
  }
  return {};
}

// Raises the error that explains why a world file beside the raster was not used.
void ExplainWorldFile(const std::string& file) {
  // Returns only when there is no world file; otherwise it always throws. The message names the
  // first problem found: a value that is not a finite number, a zero determinant of the first four
  // values, or, failing both, a plain refusal.
  const std::string wf = FindWorldFile(file);
  if (wf.empty()) return;
  std::ifstream in(wf);
  std::array<double, 6> v{};
  for (double& x : v) {
    if (!(in >> x) || !std::isfinite(x)) GeorefFail("has a world file that is not six numbers", file, wf);
  }
  if (v[0] * v[3] - v[1] * v[2] == 0) GeorefFail("has a world file with a zero pixel size", file, wf);
  GeorefFail("has a world file that GDAL did not accept", file, wf);
}

// The engine fitted with a georeference, for the residuals.
TCalibrationEngine FitEngine(const TRasterGeoreference& g) {
  // Fits a fresh engine to the georeference's points so that its residuals can be measured.
  TCalibrationEngine engine;
  ApplyGeoreference(g, engine);
  return engine;
}

}  // namespace

// Georeferences the full-resolution image.
TRasterGeoreference ReadGeoreference(const TGeoRaster& Raster, const std::string& AssumedCRS) {
  return ReadGeoreferenceAtLevel(Raster, 0, AssumedCRS);
}

TRasterGeoreference ReadGeoreferenceAtLevel(const TGeoRaster& Raster, int Level,
                                            const std::string& AssumedCRS) {
  // The size of the level is what the points are placed in, so reading a coarser level gives
  // points in that level's pixels.
  const TRasterLevelSize level = Raster.LevelSize(Level);  // raises for a level out of range
  return ReadGeoreferenceForSize(Raster, level.Width, level.Height, AssumedCRS);
}

TRasterGeoreference ReadGeoreferenceForSize(const TGeoRaster& Raster, int Width, int Height,
                                            const std::string& AssumedCRS) {
  // d is null for a moved-from handle, and DS is null after a failed reopen; either case is
  // reported instead of dereferenced.
  const TGeoRasterPrivate* p = TGeoRasterPrivate::get(Raster);
  if (p == nullptr || p->DS == nullptr) throw EORVGeoMapError("ReadGeoreference: the raster is not open");
  const std::string& file = p->FileName;
  if (Width < 1 || Height < 1)
    GeorefFail("cannot be georeferenced for an image of " + std::to_string(Width) + " x " +
                   std::to_string(Height) + " pixels",
               file);
  // Pixels of the image are placed through the full-resolution pixel they cover, so each point
  // is exact in the image's own pixels.
  TGdalErrorScope scope;
  GDALDatasetH ds = p->DS;
  const int W = Width, H = Height;
  // The factors from image pixels to level-0 pixels. For a level-0 width of 4000 and W = 1000, sx
  // is 4, so image pixel 250 becomes level-0 pixel 1000 before the geotransform is applied.
  const double sx = static_cast<double>(p->Width) / W, sy = static_cast<double>(p->Height) / H;

  // The identity is only a default; GDAL overwrites gt when the dataset has a geotransform.
  std::array<double, 6> gt{0, 1, 0, 0, 0, 1};
  const bool hasGT = GDALGetGeoTransform(ds, gt.data()) == CE_None;
  const int nGCP = GDALGetGCPCount(ds);
  // With neither source, ExplainWorldFile throws the more specific error when a world file exists;
  // otherwise the generic one follows.
  if (!hasGT && nGCP <= 0) {
    ExplainWorldFile(file);
    GeorefFail("has no georeferencing (no geotransform, no ground control points, no world file)", file);
  }
  // A geotransform takes precedence over ground control points when the file has both.
  const bool useGT = hasGT;
  if (useGT) {
    // The determinant of the geotransform's linear part. Zero or non-finite means pixels collapse
    // onto a line, and any non-finite coefficient is rejected as well.
    const double det = gt[1] * gt[5] - gt[2] * gt[4];
    if (!std::isfinite(det) || det == 0 ||
        !std::all_of(gt.begin(), gt.end(), [](double v) { return std::isfinite(v); }))
      GeorefFail("has a degenerate geotransform (zero pixel size)", file);
  } else if (nGCP < 3) {
    GeorefFail("has fewer than three ground control points", file);
  }

  // The coordinate system of the geotransform or of the points; else the assumed one.
  OGRSpatialReferenceH own = useGT ? GDALGetSpatialRef(ds) : GDALGetGCPSpatialRef(ds);
  // Owns the system used for every conversion below; it is either cloned from the dataset or built
  // from AssumedCRS.
  TSrs srs;
  if (own != nullptr) {
    // Cloned because the dataset keeps ownership of the reference it returns, while TSrs destroys
    // its own and the axis mapping is changed below.
    srs.reset(OSRClone(own));
  } else if (!AssumedCRS.empty()) {
    srs.reset(OSRNewSpatialReference(nullptr));
    // AssumedCRS is parsed by GDAL's general user-input reader (for example an EPSG:code string or
    // WKT); a parse failure names the string in the error.
    if (OSRSetFromUserInput(srs.get(), AssumedCRS.c_str()) != OGRERR_NONE)
      GeorefFail("has no coordinate system, and the assumed one is not understood", file, AssumedCRS);
  } else {
    GeorefFail("has no coordinate reference system (a world file without an .aux.xml; assume one)", file);
  }
  // Forces easting or longitude first, so toCrs's X and Y feed toWgs in the right order.
  OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
  // A local engineering system cannot be placed on the Earth, so it is refused with its
  // description.
  if (OSRIsLocal(srs.get()))
    GeorefFail("has an engineering (local) coordinate system, unknown on the Earth", file,
               SrsDescription(srs.get()));
  if (!OSRIsGeographic(srs.get()) && !OSRIsProjected(srs.get()))
    GeorefFail("has a coordinate system that is neither geographic nor projected", file,
               SrsDescription(srs.get()));

  // Pixel to the raster's coordinate system.
  TGcpTransformer gcpT;
  if (!useGT) {
    // Order 0 lets GDAL choose the polynomial order from the number of points; FALSE asks for the
    // pixel-to-georeferenced direction.
    gcpT.reset(GDALCreateGCPTransformer(nGCP, GDALGetGCPs(ds), 0, FALSE));
    if (!gcpT) GeorefFail("has ground control points GDAL cannot fit", file, scope.LastMessage());
  }
  // Maps an image pixel first to a level-0 pixel through sx and sy, then to the raster's system
  // through the affine geotransform or the GCP polynomial. A GCP failure throws, so callers never
  // see unset X and Y.
  auto toCrs = [&](double lx, double ly, double& X, double& Y) {
    const double px = lx * sx, py = ly * sy;
    if (useGT) {
      X = gt[0] + gt[1] * px + gt[2] * py;
      Y = gt[3] + gt[4] * px + gt[5] * py;
      return;
    }
    double z = 0;
    int ok = FALSE;
    X = px;
    Y = py;
    // One point is transformed with bDstToSrc FALSE; both the call's return value and the point's
    // own success flag must be true.
    if (!GDALGCPTransform(gcpT.get(), FALSE, 1, &X, &Y, &z, &ok) || !ok)
      GeorefFail("has ground control points GDAL cannot apply", file, scope.LastMessage());
  };

  TSrs wgs = Wgs84();
  // OCTNewCoordinateTransformation returns null when PROJ has no path to WGS 84; GDAL's message is
  // appended to the description.
  TCt ct(OCTNewCoordinateTransformation(srs.get(), wgs.get()));
  if (!ct)
    GeorefFail("has a coordinate system that cannot be converted to WGS 84", file,
               SrsDescription(srs.get()) + (scope.LastMessage().empty() ? "" : "; " + scope.LastMessage()));
  // Converts one point in the raster's system to WGS 84 and rejects a failure or a non-finite
  // result, so every stored point is a real position.
  auto toWgs = [&](double X, double Y, double& lat, double& lon) {
    double x = X, y = Y, z = 0;
    int ok = FALSE;
    if (!OCTTransformEx(ct.get(), 1, &x, &y, &z, &ok) || !ok || !std::isfinite(x) || !std::isfinite(y))
      GeorefFail("has a projection PROJ cannot invert to WGS 84 here", file,
                 SrsDescription(srs.get()) + (scope.LastMessage().empty() ? "" : "; " + scope.LastMessage()));
    lon = x;
    lat = y;
  };

  TRasterGeoreference g;
  g.Width = W;
  g.Height = H;
  // Resets the record before add starts filling CalQuads through NumCalQuads.
  ClearCalibRecord(g.CalibData);
  g.CalibData.MapFName = file;
  const std::string source =
      useGT ? std::string("geotransform") : std::to_string(nGCP) + " ground control points";
  // Appends at index NumCalQuads and then raises it: five points in the two affine branches, 7 × 7
  // = 49 in the grid branch.
  auto add = [&](double lat, double lon, int px, int py) {
    TCalQuad& q = g.CalibData.CalQuads[static_cast<std::size_t>(g.CalibData.NumCalQuads++)];
    q.Latitude = lat;
    q.Longitude = lon;
    q.MapX = px;
    q.MapY = py;
  };
  // The four corners sit at the outer pixel edges, since W and H are one past the last pixel, and
  // the fifth point is the centre. For 1000 × 600 the points are (0,0), (1000,0), (0,600),
  // (1000,600) and (500,300).
  const std::array<std::array<int, 2>, 5> five{{{0, 0}, {W, 0}, {0, H}, {W, H}, {W / 2, H / 2}}};

  int north = 0;
  // OSRGetUTMZone gives 0 for a system that is not UTM and sets north to nonzero for a northern
  // zone.
  const int zone = OSRIsProjected(srs.get()) ? OSRGetUTMZone(srs.get(), &north) : 0;
  const int datum = KnownDatum(srs.get());
  // A geographic geotransform is affine in degrees, so five points and the equirectangular model
  // describe it.
  if (useGT && OSRIsGeographic(srs.get())) {
    g.Model = cmEquiRect;
    for (const auto& pt : five) {
      double X = 0, Y = 0, lat = 0, lon = 0;
      toCrs(pt[0], pt[1], X, Y);
      toWgs(X, Y, lat, lon);
      add(lat, lon, pt[0], pt[1]);
    }
  } else if (useGT && zone >= 1 && zone <= 60 && datum != 0 && OSRGetLinearUnits(srs.get(), nullptr) == 1.0) {
    g.Model = cmUTM;
    g.CalibData.UTMZone = zone;
    g.CalibData.UTMSouth = north == 0;
    g.CalibData.Ellipsoid = datum == 1 ? gelWGS84 : gelGRS80;
    for (const auto& pt : five) {
      double X = 0, Y = 0, lat = 0, lon = 0;
      toCrs(pt[0], pt[1], X, Y);
      toWgs(X, Y, lat, lon);  // checks that PROJ knows the system
      // Stores the northing and easting themselves in the Latitude and Longitude fields. toWgs
      // runs only to fail early when PROJ cannot convert the system.
      add(Y, X, pt[0], pt[1]);
    }
  } else {
    const char* proj = OSRGetAttrValue(srs.get(), "PROJECTION", 0);
    const std::string projName = proj != nullptr ? proj : "";
    // rfind(..., 0) == 0 is a prefix test, so any Lambert_Conformal_Conic variant selects the
    // conic model; every other case uses the biquadratic model fitted to the grid.
    g.Model = projName.rfind("Lambert_Conformal_Conic", 0) == 0 ? cmConicConformal : cmBiquadraticPn;
    for (int j = 0; j < kGridSide; ++j) {
      for (int i = 0; i < kGridSide; ++i) {
        // Rounded grid positions across the image edges; for W = 1000 they are 0, 167, 333, 500,
        // 667, 833 and 1000.
        const int px = static_cast<int>(std::lround(static_cast<double>(W) * i / (kGridSide - 1)));
        const int py = static_cast<int>(std::lround(static_cast<double>(H) * j / (kGridSide - 1)));
        double X = 0, Y = 0, lat = 0, lon = 0;
        toCrs(px, py, X, Y);
        toWgs(X, Y, lat, lon);
        add(lat, lon, px, py);
      }
    }
  }
  // The system's description followed by the source, such as "geotransform" or "12 ground control
  // points".
  g.Description = SrsDescription(srs.get()) + ", " + source;
  // The RMS error of the model fitted to its own sample points; it shows how well a non-affine
  // system is approximated.
  g.ResidualRMS = FitEngine(g).CalibResiduals().RMSE;
  return g;
}

// Sets the points first and then the model with the image size, the order ExportGeoTIFF also
// follows.
void ApplyGeoreference(const TRasterGeoreference& Georef, TCalibrationEngine& Engine) {
  Engine.SetCalibData(Georef.CalibData);
  Engine.SetCalibModel(Georef.Model, Georef.Width, Georef.Height);
}

// ---- Export ------------------------------------------------------------------------------------

namespace {

[[noreturn]] void ExportFail(const std::string& what, const std::string& file,
                             const std::string& detail = {}) {
  throw EORVGeoMapError("ExportGeoTIFF: \"" + file + "\" " + what + (detail.empty() ? "" : ": " + detail));
}

// A temporary name beside the target, unique to the process and the call.
std::string TempNameBeside(const std::string& target) {
  // The process id separates processes, and the atomic counter separates concurrent calls in one
  // process. /maps/a.tif with pid 1234 and a first call gives /maps/.a.tif.1234.0.tmp.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(target);
  const std::string name = "." + p.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
  return (p.parent_path() / name).string();
}

// Closing a GDAL dataset also writes out what it still holds, so reset() on a written dataset
// completes the file.
struct TDsCloser {
  void operator()(GDALDatasetH h) const { GDALClose(h); }
};

}  // namespace

void ExportGeoTIFF(const std::string& FileName, int Width, int Height, const TRasterRowSource& Rows,
                   const TCalibData& Data, TCalibModel Model) {
  EnsureGdalRegistered();
  if (Width < 1 || Height < 1)
    ExportFail("size " + std::to_string(Width) + " x " + std::to_string(Height) + " is empty", FileName);
  if (!Rows) ExportFail("has no row source", FileName);

  // The engine built from Data and Model supplies the corner check, the affine coefficients and
  // the grid points.
  TCalibrationEngine engine;
  engine.SetCalibData(Data);
  engine.SetCalibModel(Model, Width, Height);
  {
    // All four outer corners must convert; an undefined model is refused before the engine is even
    // asked.
    double lat = 0, lon = 0;
    for (const auto& c :
         std::array<std::array<int, 2>, 4>{{{0, 0}, {Width, 0}, {0, Height}, {Width, Height}}})
      if (Model == cmUndefined || !engine.CalcGeoCoords(c[0], c[1], lat, lon))
        ExportFail("cannot be georeferenced: the calibration does not convert the corners", FileName);
  }

  std::string target;
  try {
    // Any exception from resolving the target is reported as ExportFail with its text.
    target = ResolveWriteTarget(FileName);
  } catch (const std::exception& e) {
    ExportFail("cannot be written", FileName, e.what());
  }
  // The temporary file sits in the target's own folder, so the final ReplaceFile stays within one
  // directory.
  const std::string temp = TempNameBeside(target);

  TGdalErrorScope scope;
  GDALDriverH drv = GDALGetDriverByName("GTiff");
  if (drv == nullptr) ExportFail("cannot be written: GDAL has no GTiff driver", FileName);
  // Deflate compression, RGB photometric interpretation, and BigTIFF only when GDAL judges a
  // classic TIFF might overflow.
  char** opts = nullptr;
  opts = CSLSetNameValue(opts, "COMPRESS", "DEFLATE");
  opts = CSLSetNameValue(opts, "PHOTOMETRIC", "RGB");
  opts = CSLSetNameValue(opts, "BIGTIFF", "IF_SAFER");
  // Three byte bands, matching the red, green and blue unpacked from each row below.
  std::unique_ptr<void, TDsCloser> ds(GDALCreate(drv, temp.c_str(), Width, Height, 3, GDT_Byte, opts));
  CSLDestroy(opts);
  // Closes the dataset before removing the temporary file and any .aux.xml beside it. Every
  // failure after creation calls this.
  auto cleanup = [&] {
    ds.reset();
    VSIUnlink(temp.c_str());
    VSIUnlink((temp + ".aux.xml").c_str());
  };
  if (!ds) {
    // The message is taken before cleanup, whose GDAL calls could add messages of their own to the
    // scope.
    const std::string msg = scope.LastMessage();
    cleanup();
    ExportFail("cannot be written", FileName, msg);
  }

  // Georeferencing: a geotransform for the affine models, ground control points otherwise.
  TSrs srs(OSRNewSpatialReference(nullptr));
  OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
  const std::array<double, 6>& P = engine.EquRectPLSP();
  int utmEpsg = 0;
  // WGS 84 zone 33 gives 32633 north and 32733 south; GRS80 in northern zones 28 to 38 gives 25828
  // to 25838. Any other case stays 0 and falls to ground control points.
  if (Model == cmUTM && Data.UTMZone >= 1 && Data.UTMZone <= 60) {
    if (Data.Ellipsoid == gelWGS84)
      utmEpsg = (Data.UTMSouth ? 32700 : 32600) + Data.UTMZone;
    else if (Data.Ellipsoid == gelGRS80 && !Data.UTMSouth && Data.UTMZone >= 28 && Data.UTMZone <= 38)
      utmEpsg = 25800 + Data.UTMZone;
  }
  CPLErr err = CE_None;
  // Affine models get an exact geotransform and an EPSG system.
  if (Model == cmEquiRect || utmEpsg != 0) {
    OSRImportFromEPSG(srs.get(), Model == cmEquiRect ? 4326 : utmEpsg);
    // x (longitude, easting) from P[3..5], y (latitude, northing) from P[0..2].
    std::array<double, 6> gt{P[3], P[4], P[5], P[0], P[1], P[2]};
    // A zero determinant means the coefficients map the image onto a line, which a geotransform
    // cannot express.
    const double det = gt[1] * gt[5] - gt[2] * gt[4];
    if (!std::isfinite(det) || det == 0) {
      cleanup();
      ExportFail("cannot be georeferenced: the calibration is degenerate (points on one line)", FileName);
    }
    err = GDALSetGeoTransform(ds.get(), gt.data());
    // The system is set only when the geotransform was accepted, so err holds the first failure.
    if (err == CE_None) err = GDALSetSpatialRef(ds.get(), srs.get());
  } else {
    // Non-affine models are written as a 7 × 7 grid of points in WGS 84 longitude and latitude,
    // the same grid size that reading uses.
    OSRImportFromEPSG(srs.get(), 4326);
    std::vector<GDAL_GCP> gcps(kGridSide * kGridSide);
    // pszId points into these strings, so they must outlive the GDALSetGCPs2 call.
    std::vector<std::string> ids(gcps.size());
    std::size_t k = 0;
    for (int j = 0; j < kGridSide; ++j) {
      for (int i = 0; i < kGridSide; ++i, ++k) {
        // Unlike the reading grid, positions stay unrounded, so a point can fall between pixels.
        const double px = static_cast<double>(Width) * i / (kGridSide - 1);
        const double py = static_cast<double>(Height) * j / (kGridSide - 1);
        double lat = 0, lon = 0;
        if (!engine.CalcGeoCoords(px, py, lat, lon)) {
          cleanup();
          ExportFail("cannot be georeferenced: the calibration does not convert every pixel", FileName);
        }
        ids[k] = std::to_string(k + 1);
        gcps[k].pszId = ids[k].data();
        gcps[k].pszInfo = const_cast<char*>("");
        gcps[k].dfGCPPixel = px;
        gcps[k].dfGCPLine = py;
        gcps[k].dfGCPX = lon;
        gcps[k].dfGCPY = lat;
        gcps[k].dfGCPZ = 0;
      }
    }
    err = GDALSetGCPs2(ds.get(), static_cast<int>(gcps.size()), gcps.data(), srs.get());
  }
  if (err != CE_None) {
    const std::string msg = scope.LastMessage();
    cleanup();
    ExportFail("cannot be georeferenced", FileName, msg);
  }

  std::vector<std::uint32_t> line(static_cast<std::size_t>(Width));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Width) * 3);
  for (int row = 0; row < Height; ++row) {
    // Cleared before each row, so pixels the row source leaves unwritten come out black.
    std::fill(line.begin(), line.end(), 0u);
    try {
      Rows(row, line.data());
    } catch (...) {
      cleanup();
      throw;
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Unpacks 0xAARRGGBB into red from bits 16 to 23, green from bits 8 to 15 and blue from the
      // low byte; alpha is dropped.
      rgb[i * 3] = static_cast<std::uint8_t>(line[i] >> 16);
      rgb[i * 3 + 1] = static_cast<std::uint8_t>(line[i] >> 8);
      rgb[i * 3 + 2] = static_cast<std::uint8_t>(line[i]);
    }
    // With a pixel spacing of 3, a line spacing of 3 × Width and a band spacing of 1, the
    // interleaved buffer fills bands 1 to 3 in order, one row per call.
    if (GDALDatasetRasterIO(ds.get(), GF_Write, 0, row, Width, 1, rgb.data(), Width, 1, GDT_Byte, 3, nullptr,
                            3, 3 * Width, 1) != CE_None) {
      const std::string msg = scope.LastMessage();
      cleanup();
      ExportFail("cannot be written", FileName, msg);
    }
  }
  // Closing writes the rest; a failure there (a full disk) shows as an error message of the scope.
  const int errorsBefore = scope.ErrorCount();
  GDALFlushCache(ds.get());
  ds.reset();
  VSIStatBufL st;
  // A missing or empty temporary file also counts as a failed write.
  if (scope.ErrorCount() != errorsBefore || VSIStatL(temp.c_str(), &st) != 0 || st.st_size == 0) {
    const std::string msg = scope.LastMessage();
    cleanup();
    ExportFail("cannot be written", FileName, msg);
  }
  // Removed even on success, since all the georeferencing is stored in the TIFF's own tags.
  VSIUnlink((temp + ".aux.xml").c_str());  // everything is in the GeoTIFF's own tags
  std::error_code ec;
  // An existing target's permissions are copied to the temporary file, so replacing it keeps them;
  // a new target keeps the defaults.
  const auto oldPerms = std::filesystem::status(target, ec).permissions();
  if (!ec && std::filesystem::exists(target, ec)) std::filesystem::permissions(temp, oldPerms, ec);
  try {
    // On failure the temporary file is removed and the target is left as it was before the export.
    ReplaceFile(temp, target);
  } catch (const std::exception& e) {
    VSIUnlink(temp.c_str());
    ExportFail("cannot be written", FileName, e.what());
  }
}

// Adapts a contiguous buffer of Height rows of Width words to the row-source form.
void ExportGeoTIFF(const std::string& FileName, int Width, int Height, const std::uint32_t* Pixels,
                   const TCalibData& Data, TCalibModel Model) {
  if (Pixels == nullptr) ExportFail("has no pixels to write", FileName);
  if (Width < 1 || Height < 1)
    ExportFail("size " + std::to_string(Width) + " x " + std::to_string(Height) + " is empty", FileName);
  ExportGeoTIFF(
      FileName, Width, Height,
      [&](int row, std::uint32_t* out) {
        // The offset is computed in size_t, so rows beyond the int range of row × Width are still
        // addressed correctly.
        const std::uint32_t* src = Pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(Width);
        std::copy(src, src + Width, out);
      },
      Data, Model);
}

}  // namespace orv
