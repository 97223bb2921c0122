// Colour relief with hillshading from marble's grey SRTM tiles, made and checked through GDAL's library.
#include "relief.h"

#include "atlasmaps.h"

#include <platform/core/files.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace orv::demo {

namespace fs = std::filesystem;

namespace {

// The ramp: grey value and colour. Sea level lies between 91 and 92 (the Netherlands' coast reads
// 93, the North Sea 82..87, the deep Pacific below 30, Tibet 220..230, Everest 242).
constexpr const char* kRamp =
    "0 8 30 90\n"
    "30 20 62 135\n"
    "60 45 100 172\n"
    "80 95 152 208\n"
    "91 160 200 232\n"
    "92 70 135 70\n"
    "110 100 155 80\n"
    "130 160 185 105\n"
    "150 220 205 135\n"
    "170 195 155 95\n"
    "190 155 110 70\n"
    "205 135 112 95\n"
    "218 165 160 155\n"
    "228 215 215 215\n"
    "238 255 255 255\n"
    "255 255 255 255\n";
// Part of the colour that stays in full shadow: the hillshade multiplies by a + (1 − a)·s/s_flat.
constexpr double kAmbient = 0.3;
// Metadata item that marks a finished relief file and the recipe it was made with.
constexpr const char* kMarkItem = "ORVGEO_RELIEF";
// Edge in pixels of the GeoTIFF's square blocks; ReliefFileProblem requires exactly this block
// size, and OverviewFactors stops before a level would be narrower than one block.
constexpr int kBlock = 256;
// Output rows made at once: whole rows of tiles, so each tile is compressed once.
constexpr int kBandRows = 4 * kBlock;
// Source pixels read around each band: the hillshade needs one, the cubic kernel two.
constexpr int kMargin = 3;
// Horizontal metres per degree, for the hillshade of a raster in degrees.
constexpr double kMetresPerDegree = 111120.0;

// Converts through the UTF-8 form, so names reach GDAL and error messages as UTF-8 bytes whatever
// the platform's native path encoding is.
std::string PathText(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// GDALAllRegister runs once per process, even when several threads enter the public functions at
// once; each public function calls this before it opens or creates a dataset.
void RegisterDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// Collects GDAL's errors of one operation on this thread instead of printing them.
class TGdalErrors {
 public:
  // Pushes a handler with this object as its user data; handlers stack per thread, so the
  // destructor's pop must match this push, which is why the object is not copyable and lives in
  // one scope.
  TGdalErrors() { CPLPushErrorHandlerEx(&Handler, this); }
  ~TGdalErrors() { CPLPopErrorHandler(); }
  TGdalErrors(const TGdalErrors&) = delete;
  TGdalErrors& operator=(const TGdalErrors&) = delete;
  bool Failed() const noexcept { return !FMessage.empty(); }
  const std::string& Message() const noexcept { return FMessage; }
  // The message of a failure, or What when GDAL said nothing.
  std::string Reason(const std::string& What) const { return FMessage.empty() ? What : FMessage; }

 private:
  // Keeps only the first message of class CE_Failure or worse; warnings and debug output are
  // dropped, and later failures never overwrite the first reason.
  static void CPL_STDCALL Handler(CPLErr Class, CPLErrorNum, const char* Msg) {
    auto* self = static_cast<TGdalErrors*>(CPLGetErrorHandlerUserData());
    if (self != nullptr && Class >= CE_Failure && self->FMessage.empty()) self->FMessage = Msg ? Msg : "?";
  }
  std::string FMessage;
};

// Lets a TDataset close its handle on every exit path, including exceptions; a null handle is
// skipped.
struct TDatasetCloser {
  void operator()(void* h) const noexcept {
    if (h != nullptr) GDALClose(static_cast<GDALDatasetH>(h));
  }
};
using TDataset = std::unique_ptr<void, TDatasetCloser>;

// Hands the raw handle to GDAL's C API without giving up ownership.
GDALDatasetH H(const TDataset& d) { return static_cast<GDALDatasetH>(d.get()); }

// A NULL-terminated argument list for GDAL's utilities.
class TArgs {
 public:
  // Each string is copied into a CSL list, which stays NULL-terminated as GDAL's option parsers
  // expect; with no arguments FList stays null.
  TArgs(std::initializer_list<std::string> Args) {
    for (const std::string& a : Args) FList = CSLAddString(FList, a.c_str());
  }
  ~TArgs() { CSLDestroy(FList); }
  TArgs(const TArgs&) = delete;
  TArgs& operator=(const TArgs&) = delete;
  char** List() const noexcept { return FList; }

 private:
  char** FList = nullptr;
};

// Sets GDAL configuration options on this thread for a scope.
class TThreadConfig {
 public:
  // Saves each option's previous thread-local value, or its absence, before setting the new one;
  // the destructor restores exactly those, so code that runs later on this thread sees the old
  // settings.
  TThreadConfig(std::initializer_list<std::pair<const char*, const char*>> Options) {
    for (const auto& [key, value] : Options) {
      const char* old = CPLGetThreadLocalConfigOption(key, nullptr);
      FOld.emplace_back(key, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      CPLSetThreadLocalConfigOption(key, value);
    }
  }
  ~TThreadConfig() {
    for (const auto& [key, old] : FOld)
      CPLSetThreadLocalConfigOption(key.c_str(), old ? old->c_str() : nullptr);
  }
  TThreadConfig(const TThreadConfig&) = delete;
  TThreadConfig& operator=(const TThreadConfig&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FOld;
};

// GDAL's progress callbacks report into a part [From, From + Span] of the whole.
struct TProgressPart {
  // Progress may be null or hold an empty function; From and Span place GDAL's 0..1 inside the
  // caller's overall fraction.
  const TReliefProgress* Progress;
  double From, Span;
};

int CPL_STDCALL PartProgress(double Done, const char*, void* Data) {
  const auto* p = static_cast<const TProgressPart*>(Data);
  if (p->Progress != nullptr && *p->Progress) (*p->Progress)(p->From + p->Span * std::clamp(Done, 0.0, 1.0));
  return TRUE;
}

// Level 0 tiles span 180 degrees and each level halves them: level 3 gives 22.5 degrees.
double TileDegrees(int Level) { return 180.0 / std::ldexp(1.0, Level); }

// The rectangle of Recipe in tiles of its level: rows R0..R1 − 1, columns C0..C1 − 1.
struct TTileRect {
  int R0, R1, C0, C1;
};

// Rows are counted down from 90° N and columns east from 180° W. Each edge must lie within 1e-9 of
// a tile on the grid; for example, level 2 (45° tiles) with North 45, South 0, West 0 and East 90
// gives R0 = 1, R1 = 2, C0 = 4, C1 = 6.
TTileRect TilesOf(const TReliefRecipe& s) {
  if (s.Level < 0 || s.Level > 10)
    throw std::runtime_error("relief: no SRTM level " + std::to_string(s.Level));
  const double t = TileDegrees(s.Level);
  const auto index = [t](double v) {
    const double k = std::round(v / t);
    if (std::abs(v / t - k) > 1e-9) throw std::runtime_error("relief: an edge is not on the tile grid");
    return static_cast<int>(k);
  };
  const TTileRect r{index(90 - s.North), index(90 - s.South), index(s.West + 180), index(s.East + 180)};
  // At each level the world is 2^Level rows by twice as many columns, matching the 360 by 180
  // degree extent.
  const int rows = 1 << s.Level, cols = 2 << s.Level;
  if (!(0 <= r.R0 && r.R0 < r.R1 && r.R1 <= rows && 0 <= r.C0 && r.C0 < r.C1 && r.C1 <= cols))
    throw std::runtime_error("relief: the rectangle lies outside the world or is empty");
  // Scale is tested only after the rectangle, so a recipe with both faults reports the rectangle.
  if (s.Scale < 1 || s.Scale > 4) throw std::runtime_error("relief: scale must be 1..4");
  return r;
}

// Builds "srtm/<level>/<row>/<row>_<col>.jpg" with six-digit zero padding under the normalized
// absolute marble directory; when making it absolute fails, the directory is used as given.
std::string TileFile(const std::string& MarbleDir, int Level, int Row, int Col) {
  char rel[64];
  std::snprintf(rel, sizeof rel, "srtm/%d/%06d/%06d_%06d.jpg", Level, Row, Row, Col);
  std::error_code ec;
  fs::path dir = fs::absolute(fs::u8path(MarbleDir), ec);
  if (ec) dir = fs::u8path(MarbleDir);
  return PathText(dir.lexically_normal() / rel);
}

// Any filesystem error counts as no file, so an unreadable neighbour simply stays out of the ring.
bool IsFile(const std::string& Name) {
  std::error_code ec;
  return fs::is_regular_file(fs::u8path(Name), ec);
}

// The tiles read for Recipe: its own and, on each side where all of them exist, one ring more.
TTileRect ReadRect(const std::string& MarbleDir, const TReliefRecipe& s) {
  // The top and bottom rows are tested across the map's own columns only. The side columns are
  // then tested over the possibly extended rows, so the corner tiles come in only together with
  // their whole side column. A missing neighbour leaves that side at the map's edge.
  const TTileRect own = TilesOf(s);
  TTileRect r = own;
  const int rows = 1 << s.Level, cols = 2 << s.Level;
  const auto allExist = [&](int r0, int r1, int c0, int c1) {
    for (int i = r0; i < r1; ++i)
      for (int j = c0; j < c1; ++j)
        if (!IsFile(TileFile(MarbleDir, s.Level, i, j))) return false;
    return true;
  };
  if (own.R0 > 0 && allExist(own.R0 - 1, own.R0, own.C0, own.C1)) r.R0 = own.R0 - 1;
  if (own.R1 < rows && allExist(own.R1, own.R1 + 1, own.C0, own.C1)) r.R1 = own.R1 + 1;
  if (own.C0 > 0 && allExist(r.R0, r.R1, own.C0 - 1, own.C0)) r.C0 = own.C0 - 1;
  if (own.C1 < cols && allExist(r.R0, r.R1, own.C1, own.C1 + 1)) r.C1 = own.C1 + 1;
  return r;
}

// Escapes the characters that would break the XML text of the VRT; every other byte, including
// UTF-8 sequences, is copied unchanged.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// The mosaic of the tiles of Rect as a virtual raster (VRT text), each tile checked first.
std::string MosaicVrt(const std::string& MarbleDir, int Level, const TTileRect& Rect) {
  // The mosaic's pixel size is the tile size divided by SrtmTileEdge, and its upper-left corner is
  // the corner of tile (R0, C0), with a negative y step for north-up rows.
  const double px = TileDegrees(Level) / SrtmTileEdge;
  const int w = (Rect.C1 - Rect.C0) * SrtmTileEdge, h = (Rect.R1 - Rect.R0) * SrtmTileEdge;
  char head[512];
  std::snprintf(head, sizeof head,
                "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\"><GeoTransform>%.17g, %.17g, 0, %.17g, 0, "
                "%.17g</GeoTransform><VRTRasterBand dataType=\"Byte\" band=\"1\">",
                w, h, -180 + Rect.C0 * TileDegrees(Level), px, 90 - Rect.R0 * TileDegrees(Level), -px);
  std::string xml = head;
  for (int r = Rect.R0; r < Rect.R1; ++r)
    for (int c = Rect.C0; c < Rect.C1; ++c) {
      const std::string file = TileFile(MarbleDir, Level, r, c);
      {
        // Each tile is opened and its size checked before the VRT refers to it, so a missing or
        // malformed tile fails with its own name rather than later, inside the translation of the
        // whole mosaic.
        TGdalErrors errors;
        const TDataset tile(GDALOpen(file.c_str(), GA_ReadOnly));
        if (!tile) throw std::runtime_error("cannot read the SRTM tile " + file + ": " + errors.Reason("?"));
        if (GDALGetRasterXSize(H(tile)) != SrtmTileEdge || GDALGetRasterYSize(H(tile)) != SrtmTileEdge ||
            GDALGetRasterCount(H(tile)) < 1)
          throw std::runtime_error("the SRTM tile " + file + " is not a grey image of 675 x 675 pixels");
      }
      // Completes the source element opened below: the whole tile is copied unscaled to its offset
      // in the mosaic, for example column C0 + 2 at x = 2 · SrtmTileEdge.
      char src[256];
      std::snprintf(
          src, sizeof src,
          "</SourceFilename><SourceBand>1</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%d\" "
          "ySize=\"%d\"/><DstRect xOff=\"%d\" yOff=\"%d\" xSize=\"%d\" ySize=\"%d\"/></SimpleSource>",
          SrtmTileEdge, SrtmTileEdge, (c - Rect.C0) * SrtmTileEdge, (r - Rect.R0) * SrtmTileEdge,
          SrtmTileEdge, SrtmTileEdge);
      // relativeToVRT="0" because the VRT is opened from its XML text and has no folder of its
      // own; the tile names are already absolute whenever fs::absolute succeeded.
      xml += "<SimpleSource><SourceFilename relativeToVRT=\"0\">" + XmlEscaped(file) + src;
    }
  xml += "</VRTRasterBand></VRTDataset>";
  return xml;
}

// GDALTranslate into memory; raises with GDAL's reason.
TDataset TranslateToMemory(GDALDatasetH Src, std::initializer_list<std::string> Args,
                           const std::string& What) {
  // An empty output name with "-of MEM" keeps the result in memory; a dataset that comes back
  // while a failure was reported is still rejected.
  TGdalErrors errors;
  TArgs args(Args);
  GDALTranslateOptions* o = GDALTranslateOptionsNew(args.List(), nullptr);
  if (o == nullptr) throw std::runtime_error(What + ": " + errors.Reason("bad options"));
  int usage = 0;
  TDataset out(GDALTranslate("", Src, o, &usage));
  GDALTranslateOptionsFree(o);
  if (!out || errors.Failed()) throw std::runtime_error(What + ": " + errors.Reason("GDALTranslate failed"));
  return out;
}

// Multidirectional hillshade of a grey raster in degrees, in memory, edges computed.
TDataset Hillshade(GDALDatasetH Grey, double ZFactor, const std::string& What) {
  // -s with metres per degree makes the slope of pixels measured in degrees come out in metres; -z
  // scales the grey values as heights; -compute_edges gives border pixels a shade instead of
  // nodata.
  TGdalErrors errors;
  char z[32], s[32];
  std::snprintf(z, sizeof z, "%.9g", ZFactor);
  std::snprintf(s, sizeof s, "%.9g", kMetresPerDegree);
  TArgs args({"-of", "MEM", "-multidirectional", "-compute_edges", "-z", z, "-s", s});
  GDALDEMProcessingOptions* o = GDALDEMProcessingOptionsNew(args.List(), nullptr);
  if (o == nullptr) throw std::runtime_error(What + ": " + errors.Reason("bad hillshade options"));
  int usage = 0;
  TDataset out(GDALDEMProcessing("", Grey, "hillshade", nullptr, o, &usage));
  GDALDEMProcessingOptionsFree(o);
  if (!out || errors.Failed()) throw std::runtime_error(What + ": " + errors.Reason("hillshade failed"));
  return out;
}

// A grey raster of w × h pixels in memory, with the geotransform given, filled from Values.
TDataset MemoryGrey(int w, int h, const double Transform[6], const std::vector<std::uint8_t>& Values) {
  // Values must hold w · h bytes, row after row; the const_cast exists only because GDALRasterIO
  // takes a non-const pointer, and a GF_Write call only reads from it.
  GDALDriverH mem = GDALGetDriverByName("MEM");
  if (mem == nullptr) throw std::runtime_error("GDAL has no MEM driver");
  TDataset ds(GDALCreate(mem, "", w, h, 1, GDT_Byte, nullptr));
  if (!ds) throw std::runtime_error("cannot create a raster in memory");
  double t[6];
  std::copy(Transform, Transform + 6, t);
  GDALSetGeoTransform(H(ds), t);
  if (GDALRasterIO(GDALGetRasterBand(H(ds), 1), GF_Write, 0, 0, w, h,
                   const_cast<std::uint8_t*>(Values.data()), w, h, GDT_Byte, 0, 0) != CE_None)
    throw std::runtime_error("cannot fill a raster in memory");
  return ds;
}

// The hillshade of level ground: the brightness the blend leaves unchanged.
double FlatShade(double PixelDegrees, double ZFactor) {
  // Shades a uniform 5 × 5 raster with the same pixel size and z factor as the real run and reads
  // its centre pixel, so the blend's divisor follows whatever the hillshade gives level ground;
  // zero is rejected because it becomes a divisor.
  const double t[6] = {0, PixelDegrees, 0, 0, 0, -PixelDegrees};
  const TDataset flat = MemoryGrey(5, 5, t, std::vector<std::uint8_t>(25, 100));
  const TDataset shade = Hillshade(H(flat), ZFactor, "hillshade of level ground");
  std::uint8_t v = 0;
  if (GDALRasterIO(GDALGetRasterBand(H(shade), 1), GF_Read, 2, 2, 1, 1, &v, 1, 1, GDT_Byte, 0, 0) !=
          CE_None ||
      v == 0)
    throw std::runtime_error("hillshade of level ground failed");
  return v;
}

// A 3 × 3 box blur of a w × h raster in place (edges repeated).
void BoxBlur3(std::vector<float>& v, int w, int h) {
  // The blur is separable: a horizontal pass through a line buffer, then a vertical pass. Edges
  // repeat their own value, so at x = 0 the result is (v0 + v0 + v1) / 3.
  std::vector<float> line(static_cast<std::size_t>(std::max(w, h)));
  for (int y = 0; y < h; ++y) {
    float* row = v.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x)
      line[static_cast<std::size_t>(x)] =
          (row[std::max(0, x - 1)] + row[x] + row[std::min(w - 1, x + 1)]) / 3;
    std::copy(line.begin(), line.begin() + w, row);
  }
  // In the vertical pass, prev keeps the unblurred copy of the row above, which is already
  // overwritten, while next has not been touched yet; at y = 0, prev is row 0 itself.
  std::vector<float> prev(static_cast<std::size_t>(w)), cur(static_cast<std::size_t>(w));
  std::copy(v.begin(), v.begin() + w, prev.begin());
  for (int y = 0; y < h; ++y) {
    float* row = v.data() + static_cast<std::size_t>(y) * w;
    const float* next = v.data() + static_cast<std::size_t>(std::min(h - 1, y + 1)) * w;
    std::copy(row, row + w, cur.begin());
    for (int x = 0; x < w; ++x)
      row[x] = (prev[static_cast<std::size_t>(x)] + cur[static_cast<std::size_t>(x)] + next[x]) / 3;
    prev.swap(cur);
  }
}

// FNV-1a over the ramp text, so any edit to the ramp changes the mark, and files made with the old
// ramp no longer pass ReliefFileProblem.
std::uint32_t RampHash() {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const char* p = kRamp; *p != 0; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

// Records the recipe's level, scale and z factor with the ambient share and the ramp hash;
// ReliefFileProblem requires an exact text match.
std::string MarkOf(const TReliefRecipe& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "orvgeo-atlas relief 2; level %d; scale %d; z %.6g; ambient %.3g; ramp %08x",
                s.Level, s.Scale, s.ZFactor, kAmbient, static_cast<unsigned>(RampHash()));
  return buf;
}

// Factors 2, 4, 8, … are taken while the larger side divided by the factor still covers one block:
// a larger side of 2700 gives 2, 4, 8 (2700 / 16 = 168 is too small). A side below 512 gives none.
std::vector<int> OverviewFactors(const TReliefRecipe& s) {
  std::vector<int> f;
  if (!s.Overviews) return f;
  for (int k = 2; std::max(ReliefWidth(s), ReliefHeight(s)) / k >= kBlock; k *= 2) f.push_back(k);
  return f;
}

// The pixel size is the source pixel divided by Scale, and the origin is the recipe's north-west
// corner, matching the rectangle that TilesOf checked.
void ExpectedTransform(const TReliefRecipe& s, double t[6]) {
  const double px = TileDegrees(s.Level) / SrtmTileEdge / s.Scale;
  t[0] = s.West, t[1] = px, t[2] = 0, t[3] = s.North, t[4] = 0, t[5] = -px;
}

// The WKT of EPSG:4326.
std::string Wgs84Wkt() {
  // OGRSpatialReference is a local object, and the WKT string GDAL allocated is freed with CPLFree
  // after it has been copied.
  OGRSpatialReference srs;
  if (srs.importFromEPSG(4326) != OGRERR_NONE) throw std::runtime_error("GDAL does not know EPSG:4326");
  char* wkt = nullptr;
  srs.exportToWkt(&wkt);
  std::string s = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  return s;
}

// Why the blocks of Band do not all lie within a file of Size bytes; empty when they do.
std::string BlocksProblem(GDALRasterBandH Band, vsi_l_offset Size, const char* Level) {
  // Reads the TIFF driver's BLOCK_OFFSET_x_y and BLOCK_SIZE_x_y items for each block. A missing
  // item means the block was never written, and a size of zero or an end past Size means a
  // truncated file. Block counts round up: a width of 1000 with 256-pixel blocks gives 4.
  int bw = 0, bh = 0;
  GDALGetBlockSize(Band, &bw, &bh);
  if (bw <= 0 || bh <= 0) return std::string("its ") + Level + " has no blocks";
  const int nx = (GDALGetRasterBandXSize(Band) + bw - 1) / bw,
            ny = (GDALGetRasterBandYSize(Band) + bh - 1) / bh;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      char key[64];
      std::snprintf(key, sizeof key, "BLOCK_OFFSET_%d_%d", x, y);
      const char* off = GDALGetMetadataItem(Band, key, "TIFF");
      std::snprintf(key, sizeof key, "BLOCK_SIZE_%d_%d", x, y);
      const char* len = GDALGetMetadataItem(Band, key, "TIFF");
      char where[96];
      std::snprintf(where, sizeof where, "tile %d, %d of its %s", x, y, Level);
      if (off == nullptr || len == nullptr) return std::string(where) + " was never written";
      const unsigned long long o = std::strtoull(off, nullptr, 10), n = std::strtoull(len, nullptr, 10);
      if (n == 0 || o + n > Size) return std::string(where) + " lies beyond the end of the file";
    }
  return {};
}

}  // namespace

// Throws through TilesOf for an invalid recipe, as does ReliefHeight.
int ReliefWidth(const TReliefRecipe& Recipe) {
  const TTileRect r = TilesOf(Recipe);
  return (r.C1 - r.C0) * SrtmTileEdge * Recipe.Scale;
}

int ReliefHeight(const TReliefRecipe& Recipe) {
  const TTileRect r = TilesOf(Recipe);
  return (r.R1 - r.R0) * SrtmTileEdge * Recipe.Scale;
}

// Lists only the map's own tiles, row by row, not the ring that ReadRect may add for the edges.
std::vector<std::string> ReliefSourceTiles(const std::string& MarbleDir, const TReliefRecipe& Recipe) {
  const TTileRect r = TilesOf(Recipe);
  std::vector<std::string> files;
  for (int i = r.R0; i < r.R1; ++i)
    for (int j = r.C0; j < r.C1; ++j) files.push_back(TileFile(MarbleDir, Recipe.Level, i, j));
  return files;
}

// Runs gdaldem's color-relief on a one-row raster holding 0..255, so lut[grey] is exactly the
// colour GDAL interpolates between the ramp's entries for that grey.
std::array<std::array<std::uint8_t, 3>, 256> ReliefColours() {
  RegisterDrivers();
  // Every grey value once, through GDAL's colour relief: the ramp as gdaldem reads it.
  std::vector<std::uint8_t> values(256);
  for (int i = 0; i < 256; ++i) values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const double t[6] = {0, 1, 0, 0, 0, -1};
  const TDataset grey = MemoryGrey(256, 1, t, values);
  static std::atomic<unsigned> serial{0};
  // The serial gives each call its own memory file, so concurrent calls never write or unlink each
  // other's ramp; the file is removed again once the relief is made.
  const std::string rampFile = "/vsimem/orvgeo-atlas-ramp-" + std::to_string(serial.fetch_add(1)) + ".txt";
  VSILFILE* f = VSIFOpenL(rampFile.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write the colour ramp to GDAL's memory files");
  VSIFWriteL(kRamp, 1, std::string_view(kRamp).size(), f);
  VSIFCloseL(f);
  TGdalErrors errors;
  TArgs args({"-of", "MEM"});
  GDALDEMProcessingOptions* o = GDALDEMProcessingOptionsNew(args.List(), nullptr);
  int usage = 0;
  const TDataset coloured(
      o != nullptr ? GDALDEMProcessing("", H(grey), "color-relief", rampFile.c_str(), o, &usage) : nullptr);
  if (o != nullptr) GDALDEMProcessingOptionsFree(o);
  VSIUnlink(rampFile.c_str());
  // Fewer than three bands means no colour image came back, which counts as a failure.
  if (!coloured || GDALGetRasterCount(H(coloured)) < 3)
    throw std::runtime_error("colour relief failed: " + errors.Reason("?"));
  std::array<std::array<std::uint8_t, 3>, 256> lut{};
  for (int b = 0; b < 3; ++b) {
    std::uint8_t row[256];
    if (GDALRasterIO(GDALGetRasterBand(H(coloured), b + 1), GF_Read, 0, 0, 256, 1, row, 256, 1, GDT_Byte, 0,
                     0) != CE_None)
      throw std::runtime_error("colour relief failed: " + errors.Reason("?"));
    for (int i = 0; i < 256; ++i) lut[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)] = row[i];
  }
  return lut;
}

// Returns an empty string when the file fits the recipe, or otherwise a reason phrased to follow
// "it". The tests run from the quick ones to the decoding ones, and an exception becomes a reason
// instead of escaping.
std::string ReliefFileProblem(const TReliefRecipe& Recipe, const std::string& FileName) {
  try {
    RegisterDrivers();
    TGdalErrors errors;
    // Only the GeoTIFF driver may open the file, so a file of another format under this name is
    // reported instead of accepted.
    const char* const drivers[] = {"GTiff", nullptr};
    const TDataset ds(
        GDALOpenEx(FileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!ds) return "it does not open as a GeoTIFF (" + errors.Reason("unknown format") + ")";
    const int w = ReliefWidth(Recipe), h = ReliefHeight(Recipe);
    if (GDALGetRasterXSize(H(ds)) != w || GDALGetRasterYSize(H(ds)) != h || GDALGetRasterCount(H(ds)) != 3)
      return "it is not a colour image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    const char* mark = GDALGetMetadataItem(H(ds), kMarkItem, nullptr);
    if (mark == nullptr || MarkOf(Recipe) != mark) return "it was not made by this version of the program";
    double t[6], e[6];
    ExpectedTransform(Recipe, e);
    if (GDALGetGeoTransform(H(ds), t) != CE_None) return "it has no geotransform";
    // The tolerance is relative, 1e-9 of the expected value, but never below 1e-9 itself.
    for (int i = 0; i < 6; ++i)
      if (std::abs(t[i] - e[i]) > 1e-9 * std::max(1.0, std::abs(e[i])))
        return "its geotransform is not the map's";
    const OGRSpatialReferenceH srs = GDALGetSpatialRef(H(ds));
    const char* code = srs != nullptr ? OSRGetAuthorityCode(srs, nullptr) : nullptr;
    if (code == nullptr || std::string_view(code) != "4326") return "its coordinate system is not EPSG:4326";
    GDALRasterBandH band = GDALGetRasterBand(H(ds), 1);
    int bw = 0, bh = 0;
    GDALGetBlockSize(band, &bw, &bh);
    if (bw != kBlock || bh != kBlock) return "it is not tiled in 256 x 256 pixels";
    const std::vector<int> factors = OverviewFactors(Recipe);
    if (GDALGetOverviewCount(band) != static_cast<int>(factors.size()))
      return "it has " + std::to_string(GDALGetOverviewCount(band)) + " overviews instead of " +
             std::to_string(factors.size());
    VSIStatBufL st;
    if (VSIStatL(FileName.c_str(), &st) != 0) return "its size cannot be read";
    const vsi_l_offset size = static_cast<vsi_l_offset>(st.st_size);
    if (std::string p = BlocksProblem(band, size, "full resolution"); !p.empty()) return p;
    // Ends as the last overview GDAL lists, or the full-resolution band when there are none.
    GDALRasterBandH smallest = band;
    for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
      GDALRasterBandH o = GDALGetOverview(band, i);
      if (o == nullptr) return "an overview cannot be read";
      if (std::string p = BlocksProblem(o, size, ("overview " + std::to_string(i + 1)).c_str()); !p.empty())
        return p;
      smallest = o;
    }
    // The corner tiles and the whole smallest level decode: a file with garbage there is remade.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kBlock) * kBlock * 3);
    // The four corner reads are at most one block each; on an image smaller than a block they
    // overlap.
    const int cx = std::min(kBlock, w), cy = std::min(kBlock, h);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{w - cx, 0}, std::pair{0, h - cy}, std::pair{w - cx, h - cy}})
      if (GDALDatasetRasterIO(H(ds), GF_Read, x, y, cx, cy, buf.data(), cx, cy, GDT_Byte, 3, nullptr, 3,
                              3 * cx, 1) != CE_None)
        return "a corner tile does not decode (" + errors.Reason("?") + ")";
    const int sw = GDALGetRasterBandXSize(smallest), sh = GDALGetRasterBandYSize(smallest);
    buf.resize(static_cast<std::size_t>(sw) * sh);
    if (GDALRasterIO(smallest, GF_Read, 0, 0, sw, sh, buf.data(), sw, sh, GDT_Byte, 0, 0) != CE_None)
      return "its smallest level does not decode (" + errors.Reason("?") + ")";
    // A failure GDAL reported while a read still returned CE_None also makes the file count as
    // bad.
    if (errors.Failed()) return "GDAL reports " + errors.Message();
    return {};
  } catch (const std::exception& e) {
    return std::string("it cannot be checked: ") + e.what();
  }
}

// Progress goes from 0 to 0.05 for the mosaic, then through the bands, then through the overviews,
// and ends at 1. The image is written to a temporary file that replaces FileName only after it is
// complete; on any exception the temporary file is removed and the exception rethrown.
void MakeReliefFile(const std::string& MarbleDir, const TReliefRecipe& Recipe, const std::string& FileName,
                    const TReliefProgress& Progress) {
  RegisterDrivers();
  const auto report = [&Progress](double done) {
    if (Progress) Progress(done);
  };
  const bool overviews = !OverviewFactors(Recipe).empty();
  // With overviews, the bands cover 0.05..0.80 and the overviews 0.80..1; without them, the bands
  // reach 1.00.
  const double bandsShare = overviews ? 0.75 : 0.95;
  report(0);

  // The tiles, with their neighbours for the edges' hillshade, as one grey raster in memory.
  const TTileRect own = TilesOf(Recipe), read = ReadRect(MarbleDir, Recipe);
  const std::string vrt = MosaicVrt(MarbleDir, Recipe.Level, read);
  TDataset mosaic;
  {
    TGdalErrors errors;
    const TDataset v(GDALOpen(vrt.c_str(), GA_ReadOnly));
    if (!v) throw std::runtime_error("cannot build the SRTM mosaic: " + errors.Reason("?"));
    mosaic = TranslateToMemory(H(v), {"-of", "MEM"}, "cannot read the SRTM tiles");
  }
  report(0.05);
  const int mosaicW = GDALGetRasterXSize(H(mosaic)), mosaicH = GDALGetRasterYSize(H(mosaic));
  // The map's rectangle in mosaic pixels.
  const int mx0 = (own.C0 - read.C0) * SrtmTileEdge, my0 = (own.R0 - read.R0) * SrtmTileEdge;
  const int s = Recipe.Scale, outW = ReliefWidth(Recipe), outH = ReliefHeight(Recipe);

  const auto lut = ReliefColours();
  // Uses the output pixel size, because the hillshade runs on the raster after it has been
  // resampled by Scale.
  const double flat = FlatShade(TileDegrees(Recipe.Level) / SrtmTileEdge / s, Recipe.ZFactor);
  // Shade factor of each hillshade value.
  std::array<double, 256> factor{};
  // A shade equal to flat gives 1 and a shade of 0 gives kAmbient. With flat = 180, a shade of 90
  // gives 0.3 + 0.7 · 0.5 = 0.65, and shades brighter than flat go above 1.
  for (int v = 0; v < 256; ++v) factor[static_cast<std::size_t>(v)] = kAmbient + (1 - kAmbient) * v / flat;

  const std::string tmp = TemporaryFileName(FileName);
  try {
    TGdalErrors errors;
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    if (gtiff == nullptr) throw std::runtime_error("GDAL has no GeoTIFF driver");
    // 256-pixel tiles match kBlock, which ReliefFileProblem checks.
    const TArgs create({"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=JPEG", "PHOTOMETRIC=YCBCR",
                        "JPEG_QUALITY=90", "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"});
    TDataset out(GDALCreate(gtiff, tmp.c_str(), outW, outH, 3, GDT_Byte, create.List()));
    if (!out) throw std::runtime_error("cannot create " + tmp + ": " + errors.Reason("?"));
    double t[6];
    ExpectedTransform(Recipe, t);
    GDALSetGeoTransform(H(out), t);
    GDALSetProjection(H(out), Wgs84Wkt().c_str());
    GDALSetMetadataItem(H(out), kMarkItem, MarkOf(Recipe).c_str(), nullptr);

    std::vector<std::uint8_t> rgb;
    // Each pass covers kBandRows output rows, and the last one may be shorter.
    for (int oy0 = 0; oy0 < outH; oy0 += kBandRows) {
      const int oy1 = std::min(outH, oy0 + kBandRows);
      // Source rows and columns of the band with a margin, within the mosaic.
      const int sy0 = std::max(0, my0 + oy0 / s - kMargin),
                sy1 = std::min(mosaicH, my0 + (oy1 + s - 1) / s + kMargin);
      // The columns always span the full width of the map plus its margins.
      const int sx0 = std::max(0, mx0 - kMargin), sx1 = std::min(mosaicW, mx0 + outW / s + kMargin);
      // The heights as floats: the cubic spline interpolates between grey levels, and a light
      // blur of the hillshade's input turns the 8-bit steps of flat land and sea floor into slopes
      // too gentle to show, where shading the raw levels would draw terraces.
      const TDataset grey = TranslateToMemory(
          H(mosaic),
          {"-of", "MEM", "-ot", "Float32", "-srcwin", std::to_string(sx0), std::to_string(sy0),
           std::to_string(sx1 - sx0), std::to_string(sy1 - sy0), "-outsize", std::to_string((sx1 - sx0) * s),
           std::to_string((sy1 - sy0) * s), "-r", "cubicspline"},
          "cannot resample the SRTM tiles");
      GDALRasterBandH greyBand = GDALGetRasterBand(H(grey), 1);
      const int gw = GDALGetRasterXSize(H(grey)), gh = GDALGetRasterYSize(H(grey));
      std::vector<float> z(static_cast<std::size_t>(gw) * gh);
      if (GDALRasterIO(greyBand, GF_Read, 0, 0, gw, gh, z.data(), gw, gh, GDT_Float32, 0, 0) != CE_None)
        throw std::runtime_error("cannot read the resampled band: " + errors.Reason("?"));
      // The band's rows in the resampled window.
      const int wx = (mx0 - sx0) * s, wy = oy0 - (sy0 - my0) * s, rows = oy1 - oy0;
      std::vector<std::uint8_t> g(static_cast<std::size_t>(outW) * rows), sh(g.size());
      // The colour index is taken from the resampled heights before the blur, so only the shading
      // sees the smoothed values.
      for (int r = 0; r < rows; ++r)
        for (int x = 0; x < outW; ++x) {
          const float v = z[static_cast<std::size_t>(wy + r) * gw + static_cast<std::size_t>(wx + x)];
          g[static_cast<std::size_t>(r) * outW + static_cast<std::size_t>(x)] =
              static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
      // Scale is also the number of blur passes, because larger outputs stretch each grey step
      // over more pixels.
      for (int pass = 0; pass < s; ++pass) BoxBlur3(z, gw, gh);
      // The smoothed values are written back so that Hillshade reads them from the grey dataset.
      if (GDALRasterIO(greyBand, GF_Write, 0, 0, gw, gh, z.data(), gw, gh, GDT_Float32, 0, 0) != CE_None)
        throw std::runtime_error("cannot smooth the resampled band: " + errors.Reason("?"));
      const TDataset shade = Hillshade(H(grey), Recipe.ZFactor, "cannot shade the SRTM tiles");
      // Only the band's own rows and columns are read, so the margin pixels, which are the ones
      // shaded from missing neighbours, are dropped.
      if (GDALRasterIO(GDALGetRasterBand(H(shade), 1), GF_Read, wx, wy, outW, rows, sh.data(), outW, rows,
                       GDT_Byte, 0, 0) != CE_None)
        throw std::runtime_error("cannot read the shaded band: " + errors.Reason("?"));
      rgb.resize(g.size() * 3);
      for (std::size_t i = 0; i < g.size(); ++i) {
        // Each channel is the ramp colour times the shade factor, rounded and capped at 255 where
        // the factor exceeds 1.
        const auto& c = lut[g[i]];
        const double f = factor[sh[i]];
        for (int k = 0; k < 3; ++k)
          rgb[3 * i + static_cast<std::size_t>(k)] =
              static_cast<std::uint8_t>(std::min(255.0, std::round(c[static_cast<std::size_t>(k)] * f)));
      }
      // The write is pixel-interleaved: 3 bytes per pixel, 3 · outW per line, and 1 between bands.
      if (GDALDatasetRasterIO(H(out), GF_Write, 0, oy0, outW, rows, rgb.data(), outW, rows, GDT_Byte, 3,
                              nullptr, 3, 3 * outW, 1) != CE_None)
        throw std::runtime_error("cannot write " + tmp + ": " + errors.Reason("?"));
      report(0.05 + bandsShare * oy1 / outH);
    }
    if (overviews) {
      const std::vector<int> factors = OverviewFactors(Recipe);
      GDALFlushCache(H(out));
      // These options hold only on this thread until the scope ends, and they make the overviews
      // JPEG in YCbCr like the main image.
      const TThreadConfig config({{"COMPRESS_OVERVIEW", "JPEG"},
                                  {"PHOTOMETRIC_OVERVIEW", "YCBCR"},
                                  {"INTERLEAVE_OVERVIEW", "PIXEL"},
                                  {"JPEG_QUALITY_OVERVIEW", "90"},
                                  {"GDAL_NUM_THREADS", "ALL_CPUS"}});
      // Maps overview progress onto the share the bands leave, ending at 1.
      TProgressPart part{&Progress, 0.05 + bandsShare, 1 - 0.05 - bandsShare};
      if (GDALBuildOverviews(H(out), "AVERAGE", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                             PartProgress, &part) != CE_None)
        throw std::runtime_error("cannot build the overviews of " + tmp + ": " + errors.Reason("?"));
    }
    out.reset();  // closes: everything is written now
    // Errors that appear while the file is closed are caught here, before the temporary file
    // replaces the target.
    if (errors.Failed()) throw std::runtime_error("cannot write " + tmp + ": " + errors.Message());
    FlushFileToDisk(tmp);
    ReplaceFile(tmp, FileName);
  } catch (...) {
    std::error_code ec;
    fs::remove(fs::u8path(tmp), ec);
    throw;
  }
  FlushFolderOf(FileName);
  report(1);
}

// Looks in Target's folder for "<name>.<pid>-<…>.tmp" files and deletes one only when kill(pid, 0)
// fails with ESRCH, that is, no such process exists. Any other error, such as EPERM, keeps the
// file; an exception ends the scan and returns the count so far.
int RemoveStaleTemporaries(const std::string& Target) {
  int removed = 0;
  try {
    const fs::path target = fs::u8path(Target);
    const std::string prefix = PathText(target.filename()) + ".";
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(target.parent_path(), ec)) {
      const std::string name = PathText(e.path().filename());
      // The name must be longer than the prefix plus ".tmp", so something stands between them.
      if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - 4, 4, ".tmp") != 0)
        continue;
      // "<target>.<process id>-<random>.tmp": a file of a process that still runs is in use.
      char* end = nullptr;
      const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
      // The digits must be followed directly by '-'; a name with no digits leaves pid at 0 and is
      // skipped.
      if (end == nullptr || *end != '-' || pid <= 0) continue;
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      std::error_code rc;
      if (fs::remove(e.path(), rc)) ++removed;
    }
  } catch (...) {
  }
  return removed;
}

}  // namespace orv::demo
