// Vector files through OGR's translation to and from GeoJSON in memory.
#include <georaster/vectorfile.h>

#include <georaster/georaster_p.h>

#include <base/errors.h>

#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <type_traits>

namespace orv {

namespace {

namespace fs = std::filesystem;

// Closes a dataset through GDALClose when its owning TDataset goes, so every exit, including each
// throw from fail, releases the dataset.
struct TDsCloser {
  void operator()(GDALDatasetH h) const { GDALClose(h); }
};
using TDataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, TDsCloser>;

// Destroys a feature taken from OGR_L_GetNextFeature, which the caller owns.
struct TFeatureDeleter {
  void operator()(OGRFeatureH h) const { OGR_F_Destroy(h); }
};

// Goes through unsigned char because tolower on a negative char, such as a UTF-8 byte, is
// undefined; this makes ".SHP" and ".shp" name the same format.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name unique to the process and the call.
std::string UniqueTag() {
  // The counter is atomic so concurrent calls get distinct numbers, and the process id keeps
  // processes apart, e.g. "1234_0", then "1234_1".
  static std::atomic<unsigned> counter{0};
  return std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

// A file in GDAL's memory file system, removed with this object.
class TMemFile {
 public:
  // The tag keeps concurrent calls from sharing a memory file, e.g.
  // "/vsimem/orv_vector_1234_7.geojson".
  explicit TMemFile(const std::string& ext) : Path("/vsimem/orv_vector_" + UniqueTag() + ext) {}
  // Unlinking frees the memory buffer, so its bytes must be copied out before this object is
  // destroyed.
  ~TMemFile() { VSIUnlink(Path.c_str()); }
  TMemFile(const TMemFile&) = delete;
  TMemFile& operator=(const TMemFile&) = delete;
  const std::string Path;
};

// The arguments as GDAL's null-terminated list (valid while args lives).
std::vector<char*> Argv(std::vector<std::string>& args) {
  // The pointers point into args' strings, so args must not change or be destroyed while the list
  // is used; an empty args gives a list holding only the terminating nullptr.
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

// GDALVectorTranslate of src into dest with the ogr2ogr arguments args; false on failure.
bool Translate(const std::string& dest, GDALDatasetH src, std::vector<std::string> args,
               const TGdalErrorScope& scope) {
  // args is taken by value, so argv points into this call's own copy.
  std::vector<char*> argv = Argv(args);
  std::unique_ptr<GDALVectorTranslateOptions, void (*)(GDALVectorTranslateOptions*)> options(
      GDALVectorTranslateOptionsNew(argv.data(), nullptr), GDALVectorTranslateOptionsFree);
  if (!options) return false;
  int usageError = FALSE;
  // GDALVectorTranslate takes an array of source handles; here it is one handle, with a count of
  // 1.
  GDALDatasetH in = src;
  TDataset out(GDALVectorTranslate(dest.c_str(), nullptr, 1, &in, options.get(), &usageError));
  if (!out || usageError) return false;
  // Closing flushes (a GeoPackage or a FlatGeobuf writes its index then): check that it succeeds.
  const int errorsBefore = scope.ErrorCount();
  out.reset();
  // Any error raised during the close counts as a failed translation, even when
  // GDALVectorTranslate itself succeeded.
  return scope.ErrorCount() == errorsBefore;
}

}  // namespace

// Maps the lower-cased extension to a GDAL driver name, e.g. "Roads.JSON" to "GeoJSON"; it returns
// empty for an unknown extension or none.
std::string VectorFormatForFile(const std::string& FileName) {
  const std::string ext = Lower(fs::path(FileName).extension().string());
  if (ext == ".gpkg") return "GPKG";
  if (ext == ".shp") return "ESRI Shapefile";
  if (ext == ".kml") return "KML";
  if (ext == ".csv") return "CSV";
  if (ext == ".fgb") return "FlatGeobuf";
  if (ext == ".geojson" || ext == ".json") return "GeoJSON";
  if (ext == ".gml") return "GML";
  if (ext == ".sqlite") return "SQLite";
  if (ext == ".gpx") return "GPX";
  return {};
}

// Opens the file, then for each layer in dataset order writes a GeoJSON copy into a memory file
// and copies its text out; any failure throws and names the layer.
std::vector<TVectorLayerText> ReadVectorAsGeoJSON(const std::string& FileName, const std::string& Format) {
  EnsureGdalRegistered();
  TGdalErrorScope scope;
  auto fail = [&](const std::string& what) {
    throw EORVGeoMapError("ReadVector: \"" + FileName + "\" " + what + scope.Suffix());
  };
  // The inferred format only chooses the CSV options; only an explicit Format restricts the
  // drivers GDAL tries.
  const std::string format = Format.empty() ? VectorFormatForFile(FileName) : Format;
  std::vector<std::string> openOptions;
  // Takes geometry from a WKT/geometry/geom column or from lon/lat-style columns, and drops those
  // columns from the attributes.
  if (format == "CSV")
    openOptions = {"GEOM_POSSIBLE_NAMES=WKT,geometry,geom", "X_POSSIBLE_NAMES=lon,long,longitude,x",
                   "Y_POSSIBLE_NAMES=lat,latitude,y", "KEEP_GEOM_COLUMNS=NO"};
  std::vector<char*> oo = Argv(openOptions);
  std::vector<std::string> drivers;
  if (!Format.empty()) drivers.push_back(Format);
  std::vector<char*> dv = Argv(drivers);
  TDataset ds(GDALOpenEx(FileName.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                         drivers.empty() ? nullptr : dv.data(), oo.data(), nullptr));
  if (!ds)
    fail("cannot be opened as a vector file" + std::string(Format.empty() ? "" : " of format " + Format));
  const int n = GDALDatasetGetLayerCount(ds.get());
  if (n < 1) fail("has no vector layer");
  std::vector<TVectorLayerText> layers;
  for (int i = 0; i < n; ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), i);
    const std::string name = OGR_L_GetName(layer);
    TMemFile mem(".geojson");
    // The layer name as the last argument selects just that layer; WRITE_NAME=NO leaves the layer
    // name out of the GeoJSON.
    std::vector<std::string> args = {"-f", "GeoJSON", "-lco", "WRITE_NAME=NO"};
    // A layer without a spatial reference is copied with its coordinates unchanged.
    if (OGR_L_GetSpatialRef(layer) != nullptr) args.insert(args.end(), {"-t_srs", "EPSG:4326"});
    args.push_back(name);
    if (!Translate(mem.Path, ds.get(), args, scope))
      fail("layer \"" + name + "\" cannot be converted to GeoJSON in WGS 84");
    vsi_l_offset size = 0;
    // FALSE leaves the buffer owned by the memory file; it is copied into the string before mem is
    // unlinked at the end of the iteration.
    GByte* bytes = VSIGetMemFileBuffer(mem.Path.c_str(), &size, FALSE);
    if (bytes == nullptr) fail("layer \"" + name + "\" gave no GeoJSON");
    layers.push_back(
        {name, std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))});
  }
  return layers;
}

// Checks the driver, exposes GeoJSON as a memory file, translates it into a temporary folder
// beside the target, calls Check on every final name, then renames each file into place and
// returns the final names sorted.
std::vector<std::string> WriteGeoJSONAsVector(const std::string& GeoJSON, const std::string& FileName,
                                              const std::string& Format, const TVectorTargetCheck& Check) {
  EnsureGdalRegistered();
  TGdalErrorScope scope;
  auto fail = [&](const std::string& what) {
    throw EORVGeoMapError("WriteVector: \"" + FileName + "\" " + what + scope.Suffix());
  };
  const std::string format = Format.empty() ? VectorFormatForFile(FileName) : Format;
  if (format.empty()) fail("has an extension that names no vector format (give the format)");
  GDALDriverH driver = GDALGetDriverByName(format.c_str());
  if (driver == nullptr) fail("cannot be written: GDAL has no driver \"" + format + "\"");
  if (GDALGetMetadataItem(driver, GDAL_DCAP_VECTOR, nullptr) == nullptr ||
      GDALGetMetadataItem(driver, GDAL_DCAP_CREATE, nullptr) == nullptr)
    fail("cannot be written: the driver \"" + format + "\" does not write vector files");

  // The features in memory, dates kept as texts.
  TMemFile src(".geojson");
  // FALSE means the memory file does not own the buffer: it is GeoJSON's own storage and is only
  // read, so GeoJSON must outlive `in`. Closing the handle keeps the file until src is destroyed.
  VSILFILE* f = VSIFileFromMemBuffer(
      src.Path.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(GeoJSON.data())), GeoJSON.size(), FALSE);
  if (f == nullptr) fail("cannot be prepared in memory");
  VSIFCloseL(f);
  std::vector<std::string> openOptions = {"DATE_AS_STRING=YES"};
  std::vector<char*> oo = Argv(openOptions);
  std::vector<std::string> gj = {"GeoJSON"};
  std::vector<char*> gjv = Argv(gj);
  TDataset in(
      GDALOpenEx(src.Path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, gjv.data(), oo.data(), nullptr));
  // Exactly one layer is required, because only layer 0 is scanned and translated.
  if (!in || GDALDatasetGetLayerCount(in.get()) != 1) fail("cannot be written: the features are not GeoJSON");
  OGRLayerH layer = GDALDatasetGetLayer(in.get(), 0);

  const fs::path target = fs::u8path(FileName);
  const std::string stem = target.stem().string();
  const std::string ext = target.extension().string();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // For "out/roads.shp" this gives e.g. "out/.roads.shp.1234_5.tmp", in the same folder, so the
  // later renames do not cross file systems.
  const fs::path tmpDir = folder / ("." + target.filename().string() + "." + UniqueTag() + ".tmp");
  std::error_code ec;
  if (!fs::create_directory(tmpDir, ec) || ec)
    throw EORVGeoMapError("WriteVector: \"" + FileName +
                          "\" cannot be written: cannot create a folder beside it: " + ec.message());
  // Removes the folder and anything left in it on every exit, including throws from fail or from
  // Check; after all renames it is empty.
  struct TRemoveDir {
    fs::path Dir;
    ~TRemoveDir() {
      std::error_code e;
      fs::remove_all(Dir, e);
    }
  } cleanup{tmpDir};

  // -a_srs assigns EPSG:4326 to the output without reprojecting, and -nln names the layer after
  // the target's stem.
  std::vector<std::string> base = {"-f", format, "-a_srs", "EPSG:4326", "-nln", stem};
  // Each translation: output name (in the temporary folder) and extra arguments.
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  if (format == "ESRI Shapefile") {
    // One geometry type per file: the kinds present decide the files.
    std::set<int> kinds;  // 0 points, 1 lines, 2 polygons
    // Makes one pass over the features and skips those without geometry; every type other than
    // point or line kinds, collections included, counts as 2.
    OGR_L_ResetReading(layer);
    for (;;) {
      std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, TFeatureDeleter> feat(OGR_L_GetNextFeature(layer));
      if (!feat) break;
      OGRGeometryH g = OGR_F_GetGeometryRef(feat.get());
      if (g == nullptr) continue;
      const OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
      kinds.insert(t == wkbPoint || t == wkbMultiPoint             ? 0
                   : t == wkbLineString || t == wkbMultiLineString ? 1
                                                                   : 2);
    }
    const char* where[] = {"OGR_GEOMETRY='POINT' OR OGR_GEOMETRY='MULTIPOINT'",
                           "OGR_GEOMETRY='LINESTRING' OR OGR_GEOMETRY='MULTILINESTRING'",
                           "OGR_GEOMETRY='POLYGON' OR OGR_GEOMETRY='MULTIPOLYGON'"};
    const char* suffix[] = {"_points", "_lines", "_polygons"};
    // With no geometry at all, a single points file is still written.
    if (kinds.empty()) kinds.insert(0);
    for (int k : kinds) {
      // E.g. "roads.shp" holding lines and polygons gives "roads_lines.shp" and
      // "roads_polygons.shp", while a single kind keeps "roads.shp".
      const std::string name = kinds.size() == 1 ? stem : stem + suffix[k];
      runs.push_back({name + (ext.empty() ? ".shp" : ext),
                      {"-where", where[k], "-lco", "ENCODING=UTF-8", "-nln", name}});
    }
  } else if (format == "CSV") {
    // Writes the geometry as a WKT column, plus a .csvt file giving the column types.
    runs.push_back({target.filename().string(), {"-lco", "GEOMETRY=AS_WKT", "-lco", "CREATE_CSVT=YES"}});
  } else if (format == "FlatGeobuf") {
    // Without the spatial index the features keep their order (the index sorts them).
    runs.push_back({target.filename().string(), {"-lco", "SPATIAL_INDEX=NO"}});
  } else if (format == "KML") {
    // The feature attribute "name" becomes each placemark's name.
    runs.push_back({target.filename().string(), {"-dsco", "NameField=name"}});
  } else {
    runs.push_back({target.filename().string(), {}});
  }
  for (auto& [name, extra] : runs) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    // On any failure the cleanup removes the partial output, and no target has been touched yet.
    if (!Translate((tmpDir / name).string(), in.get(), args, scope)) fail("cannot be written as " + format);
  }

  // Every file written, renamed into place after the check.
  std::vector<fs::path> written;
  // Collects every file the drivers produced, including sidecar files such as a shapefile's .dbf,
  // .shx and .prj, so all of them are moved.
  for (const auto& entry : fs::directory_iterator(tmpDir, ec)) written.push_back(entry.path());
  if (ec || written.empty()) fail("cannot be written as " + format + ": no file was produced");
  std::sort(written.begin(), written.end());
  std::vector<std::string> finals;
  for (const fs::path& p : written)
    finals.push_back((target.has_parent_path() ? folder / p.filename() : p.filename()).string());
  // Every name is checked before any rename, so a throwing Check leaves all targets unchanged.
  if (Check)
    for (const std::string& name : finals) Check(name);
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Through a symbolic link its target is replaced; an existing file keeps its permissions.
    fs::path place = fs::u8path(finals[i]);
    std::error_code lec;
    // A symbolic link stays in place and the file it points to is replaced.
    if (fs::is_symlink(place, lec)) {
      const fs::path resolved = fs::weakly_canonical(place, lec);
      if (!lec) place = resolved;
    }
    const fs::file_status old = fs::status(place, lec);
    // The new file takes the old file's permissions; errors here are ignored.
    if (!lec && fs::is_regular_file(old)) fs::permissions(written[i], old.permissions(), lec);
    fs::rename(written[i], place, ec);
    // Files renamed before a failing rename stay in place.
    if (ec)
      throw EORVGeoMapError("WriteVector: \"" + finals[i] + "\" cannot be put in place: " + ec.message());
  }
  return finals;
}

}  // namespace orv
