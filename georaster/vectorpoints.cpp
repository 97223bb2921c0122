// Point features of a vector file through OGR, converted to WGS 84.
#include <georaster/vectorpoints.h>

#include <georaster/georaster_p.h>

#include <base/errors.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <type_traits>

namespace orv {

namespace {

// Every failure of ReadVectorPoints goes through here, so all its messages start with the same
// prefix and file name; being noreturn, a call ends its branch, so a null handle checked just
// before it is never used afterwards.
[[noreturn]] void PointsFail(const std::string& file, const std::string& what) {
  throw EORVGeoMapError("ReadVectorPoints: \"" + file + "\" " + what);
}

// These deleters let unique_ptr release the dataset, features, spatial references and
// transformation on every path, including when PointsFail throws in the middle of the feature
// loop.
struct TDsCloser {
  void operator()(GDALDatasetH h) const { GDALClose(h); }
};
struct TFeatureDeleter {
  void operator()(OGRFeatureH h) const { OGR_F_Destroy(h); }
};
struct TSrsDeleter {
  void operator()(OGRSpatialReferenceH h) const { OSRDestroySpatialReference(h); }
};
struct TCtDeleter {
  void operator()(OGRCoordinateTransformationH h) const { OCTDestroyCoordinateTransformation(h); }
};

// Appends every point of g (a point or a collection of points) to out; false for any other kind.
bool CollectPoints(OGRGeometryH g, std::vector<std::array<double, 2>>& out) {
  // wkbFlatten drops the Z and M flags, so a 3D point or multi-point is treated like a 2D one and
  // only X and Y are kept.
  const OGRwkbGeometryType t = wkbFlatten(OGR_G_GetGeometryType(g));
  if (t == wkbPoint) {
    if (OGR_G_IsEmpty(g)) return false;
    out.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0)});
    return true;
  }
  // Members are gathered in a separate vector, so a collection adds all of its points or none:
  // GEOMETRYCOLLECTION(POINT(1 2), LINESTRING(0 0, 1 1)) returns false and leaves out unchanged,
  // and the whole feature is then counted as skipped.
  if (t == wkbMultiPoint || t == wkbGeometryCollection) {
    const int n = OGR_G_GetGeometryCount(g);
    std::vector<std::array<double, 2>> members;
    for (int i = 0; i < n; ++i)
      if (!CollectPoints(OGR_G_GetGeometryRef(g, i), members)) return false;
    if (members.empty()) return false;
    out.insert(out.end(), members.begin(), members.end());
    return true;
  }
  return false;
}

}  // namespace

TVectorPoints ReadVectorPoints(const std::string& FileName, const std::string& LayerName,
                               const std::string& NameField) {
  EnsureGdalRegistered();
  // scope supplies the GDAL error text that Suffix() appends to the messages below; its
  // ErrorCount() is checked once more after the loop.
  TGdalErrorScope scope;
  // A CSV file takes its points from a WKT column or from longitude and latitude columns.
  std::string ext = std::filesystem::path(FileName).extension().string();
  // The extension is lowercased so that "X.CSV" also gets the CSV open options.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A null-terminated option list, as GDALOpenEx expects; it is passed only for .csv files, and
  // KEEP_GEOM_COLUMNS=NO keeps the coordinate columns out of the layer's fields.
  std::array<const char*, 5> csv = {"GEOM_POSSIBLE_NAMES=WKT,geometry,geom",
                                    "X_POSSIBLE_NAMES=lon,long,longitude,x",
                                    "Y_POSSIBLE_NAMES=lat,latitude,y", "KEEP_GEOM_COLUMNS=NO", nullptr};
  std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, TDsCloser> ds(
      GDALOpenEx(FileName.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                 ext == ".csv" ? csv.data() : nullptr, nullptr));
  if (!ds) PointsFail(FileName, "cannot be opened as a vector file" + scope.Suffix());
  const int layers = GDALDatasetGetLayerCount(ds.get());
  if (layers < 1) PointsFail(FileName, "has no vector layer");
  OGRLayerH layer = nullptr;
  if (LayerName.empty()) {
    layer = GDALDatasetGetLayer(ds.get(), 0);
  } else {
    layer = GDALDatasetGetLayerByName(ds.get(), LayerName.c_str());
    if (layer == nullptr) {
      std::string names;
      for (int i = 0; i < layers; ++i)
        names += (i ? ", " : "") + std::string(OGR_L_GetName(GDALDatasetGetLayer(ds.get(), i)));
      PointsFail(FileName, "has no layer \"" + LayerName + "\" (layers: " + names + ")");
    }
  }
  TVectorPoints result;
  result.LayerName = OGR_L_GetName(layer);
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  // A missing name field fails the whole read, even when every feature would have been skipped.
  const int nameIndex = OGR_FD_GetFieldIndex(defn, NameField.c_str());
  if (nameIndex < 0) {
    std::string names;
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
      names += (i ? ", " : "") + std::string(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i)));
    PointsFail(FileName, "has no field \"" + NameField + "\" in layer \"" + result.LayerName +
                             "\" (fields: " + (names.empty() ? std::string("none") : names) + ")");
  }

  // The layer's coordinate system to WGS 84 longitude and latitude (in that order).
  std::unique_ptr<std::remove_pointer_t<OGRCoordinateTransformationH>, TCtDeleter> ct;
  // With no spatial reference, ct stays null and the coordinates are used unchanged as longitude
  // and latitude.
  OGRSpatialReferenceH own = OGR_L_GetSpatialRef(layer);
  if (own != nullptr) {
    // The layer's reference is cloned so that changing the axis mapping does not alter the layer's
    // own object.
    std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, TSrsDeleter> src(OSRClone(own));
    std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, TSrsDeleter> wgs(
        OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(wgs.get(), 4326);
    // Without traditional GIS order, EPSG:4326 would use latitude-then-longitude axes, and x and y
    // below would be swapped.
    OSRSetAxisMappingStrategy(wgs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(src.get(), OAMS_TRADITIONAL_GIS_ORDER);
    if (OSRIsLocal(src.get()))
      PointsFail(FileName, "has an engineering (local) coordinate system, unknown on the Earth");
    ct.reset(OCTNewCoordinateTransformation(src.get(), wgs.get()));
    if (!ct)
      PointsFail(FileName, "has a coordinate system that cannot be converted to WGS 84" + scope.Suffix());
  }

  // Reading restarts from the first feature.
  OGR_L_ResetReading(layer);
  for (;;) {
    std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, TFeatureDeleter> f(OGR_L_GetNextFeature(layer));
    if (!f) break;
    OGRGeometryH g = OGR_F_GetGeometryRef(f.get());
    std::vector<std::array<double, 2>> pts;
    if (g == nullptr || !CollectPoints(g, pts)) {
      ++result.Skipped;
      continue;
    }
    // The pointer is copied into a std::string by push_back before f is destroyed; an unset or
    // null field gives an empty name.
    const char* name =
        OGR_F_IsFieldSetAndNotNull(f.get(), nameIndex) ? OGR_F_GetFieldAsString(f.get(), nameIndex) : "";
    for (auto& p : pts) {
      double x = p[0], y = p[1], z = 0;
      int ok = TRUE;
      // The transformation takes a z value, which is not used afterwards; ok reports whether this
      // single point was converted.
      if (ct && (!OCTTransformEx(ct.get(), 1, &x, &y, &z, &ok) || !ok))
        PointsFail(FileName, "has a point that cannot be converted to WGS 84 (feature " +
                                 std::to_string(OGR_F_GetFID(f.get())) + ")" + scope.Suffix());
      // This check also catches coordinates taken unchanged: a layer without a coordinate system
      // holding x = 500000 fails here because 500000 > 180.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(y) > 90 || std::fabs(x) > 180)
        PointsFail(FileName, "has a point outside the Earth's coordinates (feature " +
                                 std::to_string(OGR_F_GetFID(f.get())) + ")");
      // The order matches TVectorPoint: Name, Latitude (y), Longitude (x).
      result.Points.push_back({name, y, x});
    }
  }
  // Any GDAL error recorded while reading fails the call, so a partly read layer is never
  // returned.
  if (scope.ErrorCount() > 0) PointsFail(FileName, "could not be read whole" + scope.Suffix());
  return result;
}

}  // namespace orv
