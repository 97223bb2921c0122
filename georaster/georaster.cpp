// TGeoRaster: opening through GDAL, levels, overviews and windowed reads into 32-bit pixels.
#include <georaster/georaster.h>
#include <georaster/georaster_p.h>

#include <base/errors.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_priv.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

void EnsureGdalRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    TGdalErrorScope scope;
    GDALAllRegister();
  });
}

TGdalErrorScope::TGdalErrorScope() { CPLPushErrorHandlerEx(&TGdalErrorScope::Handler, this); }

TGdalErrorScope::~TGdalErrorScope() { CPLPopErrorHandler(); }

void CPL_STDCALL TGdalErrorScope::Handler(CPLErr cls, CPLErrorNum, const char* msg) {
  auto* self = static_cast<TGdalErrorScope*>(CPLGetErrorHandlerUserData());
  if (self == nullptr) return;
  const std::string text = msg != nullptr ? msg : "";
  if (cls >= CE_Failure) {
    self->FLastError = text;
    ++self->FErrors;
  } else if (cls == CE_Warning) {
    self->FLastWarning = text;
  }
}

std::string TGdalErrorScope::LastMessage() const { return FLastError.empty() ? FLastWarning : FLastError; }

std::string TGdalErrorScope::Suffix() const {
  const std::string m = LastMessage();
  return m.empty() ? std::string() : ": " + m;
}

void RasterFail(const std::string& what, const std::string& file, const TGdalErrorScope& scope) {
  throw EORVGeoMapError("TGeoRaster: " + what + " \"" + file + "\"" + scope.Suffix());
}

void RasterFail(const std::string& what, const std::string& file) {
  throw EORVGeoMapError("TGeoRaster: " + what + " \"" + file + "\"");
}

TGeoRasterPrivate::~TGeoRasterPrivate() {
  if (DS != nullptr) {
    TGdalErrorScope scope;
    GDALClose(DS);
  }
}

namespace {

// Band `b` (from 1) of the level (0 = full resolution); null when the level does not exist.
GDALRasterBandH LevelBand(GDALDatasetH ds, int b, int level) {
  GDALRasterBandH band = GDALGetRasterBand(ds, b);
  if (band == nullptr || level == 0) return band;
  return GDALGetOverview(band, level - 1);
}

// Red, green and blue planes of n pixels into words 0xFFRRGGBB (blue in the low byte).
void InterleaveRgb(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::uint32_t* out,
                   std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 pixels a step: blue with green and red with alpha paired as bytes, the pairs as words.
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  for (; i + 16 <= n; i += 16) {
    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
    const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i bgLo = _mm_unpacklo_epi8(vb, vg), bgHi = _mm_unpackhi_epi8(vb, vg);
    const __m128i raLo = _mm_unpacklo_epi8(vr, alpha), raHi = _mm_unpackhi_epi8(vr, alpha);
    auto* o = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
  }
#endif
  for (; i < n; ++i)
    out[i] = 0xFF000000u | (std::uint32_t{r[i]} << 16) | (std::uint32_t{g[i]} << 8) | std::uint32_t{b[i]};
}

// A window that is exactly one block of each of the three bands (blue, green, red; their blocks of
// one size), interleaved into rgb32 straight from GDAL's blocks; false when the window is not one
// block. A block that cannot be read raises.
bool ReadOneBlock(GDALRasterBandH const (&bands)[3], int x, int y, int w, int h, std::uint32_t* rgb32,
                  const std::string& file, const TGdalErrorScope& scope) {
  int bw = 0, bh = 0;
  GDALGetBlockSize(bands[0], &bw, &bh);
  for (int i = 1; i < 3; ++i) {
    int cw = 0, ch = 0;
    GDALGetBlockSize(bands[i], &cw, &ch);
    if (cw != bw || ch != bh) return false;
  }
  if (bw < 1 || bh < 1 || x % bw != 0 || y % bh != 0) return false;
  const int lw = GDALGetRasterBandXSize(bands[0]), lh = GDALGetRasterBandYSize(bands[0]);
  if (w != std::min(bw, lw - x) || h != std::min(bh, lh - y)) return false;
  struct TLocked {
    GDALRasterBlock* Block = nullptr;
    ~TLocked() {
      if (Block != nullptr) Block->DropLock();
    }
  } locked[3];
  const std::uint8_t* data[3] = {};
  for (int i = 0; i < 3; ++i) {
    // The first band decodes the pixel-interleaved block for all three; the others find theirs.
    locked[i].Block = GDALRasterBand::FromHandle(bands[i])->GetLockedBlockRef(x / bw, y / bh);
    if (locked[i].Block == nullptr || locked[i].Block->GetDataRef() == nullptr)
      RasterFail("ReadWindow: cannot read", file, scope);
    data[i] = static_cast<const std::uint8_t*>(locked[i].Block->GetDataRef());
  }
  const auto stride = static_cast<std::size_t>(bw), width = static_cast<std::size_t>(w);
  for (std::size_t r = 0; r < static_cast<std::size_t>(h); ++r)
    InterleaveRgb(data[2] + r * stride, data[1] + r * stride, data[0] + r * stride, rgb32 + r * width, width);
  return true;
}

// Alpha a over white: (c·a + 255·(255 − a)) / 255, rounded.
inline std::uint32_t OverWhite(std::uint32_t c, std::uint32_t a) {
  return (c * a + 255u * (255u - a) + 127u) / 255u;
}

}  // namespace

TGeoRaster::TGeoRaster(const std::string& FileName) : d(std::make_unique<TGeoRasterPrivate>()) {
  EnsureGdalRegistered();
  d->FileName = FileName;
  TGdalErrorScope scope;
  VSIStatBufL st;
  if (VSIStatL(FileName.c_str(), &st) != 0) RasterFail("cannot open: no such file", FileName);
  if (VSI_ISDIR(st.st_mode)) RasterFail("cannot open: a folder, not a raster file", FileName);
  d->DS = GDALOpenEx(FileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (d->DS == nullptr) RasterFail("cannot open: not a raster GDAL can read, or damaged", FileName, scope);
  d->Width = GDALGetRasterXSize(d->DS);
  d->Height = GDALGetRasterYSize(d->DS);
  d->Bands = GDALGetRasterCount(d->DS);
  if (d->Width < 1 || d->Height < 1 || d->Bands < 1)
    RasterFail("cannot open: the raster has no pixels", FileName);
  d->MinMax.assign(static_cast<std::size_t>(d->Bands), {0.0, 0.0});
  d->MinMaxDone.assign(static_cast<std::size_t>(d->Bands), false);
}

TGeoRaster::~TGeoRaster() = default;
TGeoRaster::TGeoRaster(TGeoRaster&& other) noexcept = default;
TGeoRaster& TGeoRaster::operator=(TGeoRaster&& other) noexcept = default;

TGeoRaster TGeoRaster::Reopen() const { return TGeoRaster(d->FileName); }

bool TGeoRaster::IsOpen() const noexcept { return d != nullptr && d->DS != nullptr; }
const std::string& TGeoRaster::FileName() const noexcept { return d->FileName; }

std::string TGeoRaster::DriverName() const {
  TGdalErrorScope scope;
  GDALDriverH drv = GDALGetDatasetDriver(d->DS);
  const char* name = drv != nullptr ? GDALGetDriverShortName(drv) : nullptr;
  return name != nullptr ? name : "";
}

int TGeoRaster::Width() const noexcept { return d->Width; }
int TGeoRaster::Height() const noexcept { return d->Height; }
int TGeoRaster::BandCount() const noexcept { return d->Bands; }

bool TGeoRaster::IsPaletted() const {
  TGdalErrorScope scope;
  GDALRasterBandH band = GDALGetRasterBand(d->DS, 1);
  return GDALGetRasterColorInterpretation(band) == GCI_PaletteIndex &&
         GDALGetRasterColorTable(band) != nullptr;
}

bool TGeoRaster::IsEightBit() const {
  TGdalErrorScope scope;
  return GDALGetRasterDataType(GDALGetRasterBand(d->DS, 1)) == GDT_Byte;
}

int TGeoRaster::LevelCount() const {
  TGdalErrorScope scope;
  return 1 + std::max(0, GDALGetOverviewCount(GDALGetRasterBand(d->DS, 1)));
}

TRasterLevelSize TGeoRaster::LevelSize(int Level) const {
  if (Level < 0 || Level >= LevelCount())
    RasterFail(
        "level " + std::to_string(Level) + " out of range 0.." + std::to_string(LevelCount() - 1) + " of",
        d->FileName);
  TGdalErrorScope scope;
  GDALRasterBandH band = LevelBand(d->DS, 1, Level);
  if (band == nullptr) RasterFail("cannot read level " + std::to_string(Level) + " of", d->FileName, scope);
  return {GDALGetRasterBandXSize(band), GDALGetRasterBandYSize(band)};
}

TRasterLevelSize TGeoRaster::BlockSize(int Level) const {
  (void)LevelSize(Level);  // checks the level
  TGdalErrorScope scope;
  int bw = 0, bh = 0;
  GDALGetBlockSize(LevelBand(d->DS, 1, Level), &bw, &bh);
  return {bw, bh};
}

void TGeoRaster::ReleaseCachedBlocks(int Level) const {
  if (Level < 0 || Level >= LevelCount()) return;
  TGdalErrorScope scope;
  // A read-only band has no dirty blocks: flushing only frees the cached ones.
  for (int b = 1; b <= d->Bands; ++b)
    if (GDALRasterBandH band = LevelBand(d->DS, b, Level)) GDALFlushRasterCache(band);
}

void TGeoRaster::ReleaseCachedBlocks(int Level, int x, int y, int w, int h) const {
  if (Level < 0 || Level >= LevelCount() || w < 1 || h < 1) return;
  TGdalErrorScope scope;
  for (int b = 1; b <= d->Bands; ++b) {
    GDALRasterBandH band = LevelBand(d->DS, b, Level);
    if (band == nullptr) continue;
    int bw = 0, bh = 0;
    GDALGetBlockSize(band, &bw, &bh);
    const std::int64_t lw = GDALGetRasterBandXSize(band), lh = GDALGetRasterBandYSize(band);
    if (bw < 1 || bh < 1) continue;
    // The window cut to the level, in 64 bits: x + w may not fit an int.
    const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + w, lw),
                       y1 = std::min<std::int64_t>(std::int64_t{y} + h, lh);
    if (x0 >= x1 || y0 >= y1) continue;
    // One block at a time: flushing the band walks every block slot of the level.
    for (std::int64_t by = y0 / bh; by <= (y1 - 1) / bh; ++by)
      for (std::int64_t bx = x0 / bw; bx <= (x1 - 1) / bw; ++bx)
        GDALRasterBand::FromHandle(band)->FlushBlock(static_cast<int>(bx), static_cast<int>(by));
  }
}

std::int64_t TGeoRaster::CachedBlockBytes() {
  EnsureGdalRegistered();
  return static_cast<std::int64_t>(GDALGetCacheUsed64());
}

std::vector<TRasterLevelSize> TGeoRaster::LevelSizes() const {
  std::vector<TRasterLevelSize> sizes;
  const int n = LevelCount();
  for (int i = 0; i < n; ++i) sizes.push_back(LevelSize(i));
  return sizes;
}

namespace {

struct TProgressBridge {
  const TRasterProgress* Progress = nullptr;
  double Last = -1;
  bool Aborted = false;
};

int CPL_STDCALL ProgressThunk(double complete, const char*, void* arg) {
  auto* bridge = static_cast<TProgressBridge*>(arg);
  const double pct = std::clamp(complete * 100.0, 0.0, 100.0);
  if (pct <= bridge->Last) return TRUE;  // reports rise
  bridge->Last = pct;
  if (bridge->Progress != nullptr && *bridge->Progress && !(*bridge->Progress)(pct)) {
    bridge->Aborted = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void TGeoRaster::BuildOverviews(const TRasterProgress& Progress) {
  if (HasOverviews()) return;
  // Halve while the smaller side of the last level exceeds 256 pixels.
  std::vector<int> factors;
  for (int f = 2; f <= (1 << 30); f *= 2) {
    const int prev = f / 2;
    if (std::min((d->Width + prev - 1) / prev, (d->Height + prev - 1) / prev) <= 256) break;
    factors.push_back(f);
  }
  TProgressBridge bridge;
  bridge.Progress = &Progress;
  if (factors.empty()) {
    ProgressThunk(0, nullptr, &bridge);
    ProgressThunk(1, nullptr, &bridge);
    return;
  }
  const std::string ovr = d->FileName + ".ovr";
  VSIStatBufL st;
  const bool ovrExisted = VSIStatL(ovr.c_str(), &st) == 0;
  TGdalErrorScope scope;
  ProgressThunk(0, nullptr, &bridge);
  const char* resampling = IsPaletted() ? "NEAREST" : "AVERAGE";
  // The dataset is read-only, so GDAL writes the levels to FILE.ovr and never touches the file.
  const CPLErr err = GDALBuildOverviews(d->DS, resampling, static_cast<int>(factors.size()), factors.data(),
                                        0, nullptr, &ProgressThunk, &bridge);
  if (err != CE_None || bridge.Aborted || !HasOverviews()) {
    if (!ovrExisted) {
      // A partial side file must not be found as overviews by the next open.
      GDALClose(d->DS);
      d->DS = nullptr;
      VSIUnlink(ovr.c_str());
      d->DS = GDALOpenEx(d->FileName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
      if (d->DS == nullptr) RasterFail("cannot open again after failed overviews:", d->FileName, scope);
    }
    if (bridge.Aborted) RasterFail("building the overviews aborted for", d->FileName);
    RasterFail("cannot write the overviews \"" + ovr + "\" of", d->FileName, scope);
  }
  ProgressThunk(1, nullptr, &bridge);
}

int TGeoRaster::LevelForMagnification(double m) const {
  if (!std::isfinite(m) || m <= 0 || m >= 1) return 0;
  const double maxFactor = 1.0 / m;
  int best = 0;
  const int n = LevelCount();
  for (int i = 1; i < n; ++i) {
    const TRasterLevelSize s = LevelSize(i);
    if (s.Width < 1) continue;
    const double factor = static_cast<double>(d->Width) / s.Width;
    if (factor <= maxFactor * (1 + 1e-9)) best = i;
  }
  return best;
}

void TGeoRaster::ReadWindow(int Level, int x, int y, int w, int h, int outW, int outH,
                            std::uint32_t* rgb32) const {
  const TRasterLevelSize size = LevelSize(Level);
  if (rgb32 == nullptr) RasterFail("ReadWindow: no output buffer for", d->FileName);
  if (w < 1 || h < 1 || x < 0 || y < 0 || x > size.Width - w || y > size.Height - h)
    RasterFail("ReadWindow: window (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                   std::to_string(w) + ", " + std::to_string(h) + ") not inside level " +
                   std::to_string(Level) + " (" + std::to_string(size.Width) + " x " +
                   std::to_string(size.Height) + ") of",
               d->FileName);
  if (outW < 1 || outH < 1 || outW > 65536 || outH > 65536)
    RasterFail("ReadWindow: output size " + std::to_string(outW) + " x " + std::to_string(outH) +
                   " out of range for",
               d->FileName);

  TGdalErrorScope scope;
  const bool paletted = IsPaletted();
  const std::size_t n = static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH);

  // Which bands give red, green, blue and alpha (0 = none).
  int bR = 1, bG = 1, bB = 1, bA = 0;
  if (d->Bands == 2) {
    bA = 2;
  } else if (d->Bands >= 3) {
    bG = 2;
    bB = 3;
    if (d->Bands >= 4 && GDALGetRasterColorInterpretation(GDALGetRasterBand(d->DS, 4)) == GCI_AlphaBand)
      bA = 4;
  }

  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = (paletted || (outW >= w && outH >= h)) ? GRIORA_NearestNeighbour : GRIORA_Average;

  // Reads one band of the window as 8-bit values; no-data and NaN of scaled bands flagged in `blank`.
  auto readBand = [&](int b, std::vector<std::uint8_t>& out, std::vector<bool>* blank) {
    GDALRasterBandH band = LevelBand(d->DS, b, Level);
    if (band == nullptr) RasterFail("ReadWindow: missing band " + std::to_string(b) + " in", d->FileName);
    out.resize(n);
    if (GDALGetRasterDataType(band) == GDT_Byte) {
      if (GDALRasterIOEx(band, GF_Read, x, y, w, h, out.data(), outW, outH, GDT_Byte, 0, 0, &extra) !=
          CE_None)
        RasterFail("ReadWindow: cannot read", d->FileName, scope);
      return;
    }
    const std::size_t bi = static_cast<std::size_t>(b - 1);
    GDALRasterBandH full = GDALGetRasterBand(d->DS, b);
    if (!d->MinMaxDone[bi]) {
      double mm[2] = {0, 0};
      if (GDALComputeRasterMinMax(full, FALSE, mm) != CE_None) mm[0] = mm[1] = 0;
      d->MinMax[bi] = {mm[0], mm[1]};
      d->MinMaxDone[bi] = true;
    }
    std::vector<double> v(n);
    if (GDALRasterIOEx(band, GF_Read, x, y, w, h, v.data(), outW, outH, GDT_Float64, 0, 0, &extra) != CE_None)
      RasterFail("ReadWindow: cannot read", d->FileName, scope);
    int hasNoData = FALSE;
    const double noData = GDALGetRasterNoDataValue(full, &hasNoData);
    const double lo = d->MinMax[bi][0], range = d->MinMax[bi][1] - lo;
    for (std::size_t i = 0; i < n; ++i) {
      const double val = v[i];
      if (std::isnan(val) || (hasNoData && val == noData)) {
        out[i] = 255;
        if (blank != nullptr) (*blank)[i] = true;
        continue;
      }
      const double s = range > 0 ? (val - lo) / range * 255.0 : 0.0;
      out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 255.0)));
    }
  };

  // Three or more 8-bit bands without alpha: each band is read straight into its byte of the
  // output words (blue, green, red in memory order), with no intermediate buffers.
  if (std::endian::native == std::endian::little && !paletted && d->Bands >= 3 && bA == 0) {
    GDALRasterBandH bands[3] = {LevelBand(d->DS, bB, Level), LevelBand(d->DS, bG, Level),
                                LevelBand(d->DS, bR, Level)};
    bool bytes = true;
    for (GDALRasterBandH band : bands)
      bytes = bytes && band != nullptr && GDALGetRasterDataType(band) == GDT_Byte;
    if (bytes) {
      // A window of one block at full size (the tiled map's decoders read those) from the blocks
      // themselves, interleaved here: measured on a JPEG GeoTIFF, a windowed RasterIO of the same
      // block costs markedly more (some 3 ms more for the 40 blocks of a 1920 × 1080 view).
      if (outW == w && outH == h && ReadOneBlock(bands, x, y, w, h, rgb32, d->FileName, scope)) return;
      auto* out = reinterpret_cast<std::uint8_t*>(rgb32);
      const GSpacing line = static_cast<GSpacing>(outW) * 4;
      // The level's own dataset reads the three bands in one request, each block decoded once
      // for all of them (an overview's bands belong to a dataset of their own).
      GDALDatasetH ds = Level == 0 ? d->DS : GDALGetBandDataset(bands[0]);
      int map[3] = {bB, bG, bR};
      bool whole = ds != nullptr;
      for (int i = 0; i < 3 && whole; ++i)
        whole = map[i] <= GDALGetRasterCount(ds) && GDALGetRasterBand(ds, map[i]) == bands[i];
      if (whole) {
        if (GDALDatasetRasterIOEx(ds, GF_Read, x, y, w, h, out, outW, outH, GDT_Byte, 3, map, 4, line, 1,
                                  &extra) != CE_None)
          RasterFail("ReadWindow: cannot read", d->FileName, scope);
      } else {
        for (int i = 0; i < 3; ++i)
          if (GDALRasterIOEx(bands[i], GF_Read, x, y, w, h, out + i, outW, outH, GDT_Byte, 4, line, &extra) !=
              CE_None)
            RasterFail("ReadWindow: cannot read", d->FileName, scope);
      }
      for (std::size_t i = 0; i < n; ++i) rgb32[i] |= 0xFF000000u;
      return;
    }
  }

  std::vector<bool> blank(n, false);
  std::vector<std::uint8_t> r, g, b, a;
  if (paletted) {
    // Palette indices are read as they are, whatever their data type (never scaled).
    GDALRasterBandH band = LevelBand(d->DS, 1, Level);
    std::vector<std::int32_t> idx(n);
    if (band == nullptr ||
        GDALRasterIOEx(band, GF_Read, x, y, w, h, idx.data(), outW, outH, GDT_Int32, 0, 0, &extra) != CE_None)
      RasterFail("ReadWindow: cannot read", d->FileName, scope);
    GDALColorTableH ct = GDALGetRasterColorTable(GDALGetRasterBand(d->DS, 1));
    const int count = std::clamp(GDALGetColorEntryCount(ct), 0, 65536);
    std::vector<std::uint32_t> lut(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      GDALColorEntry e{255, 255, 255, 255};
      GDALGetColorEntryAsRGB(ct, i, &e);
      const auto alpha = static_cast<std::uint32_t>(std::clamp<short>(e.c4, 0, 255));
      const std::uint32_t cr = OverWhite(static_cast<std::uint32_t>(std::clamp<short>(e.c1, 0, 255)), alpha);
      const std::uint32_t cg = OverWhite(static_cast<std::uint32_t>(std::clamp<short>(e.c2, 0, 255)), alpha);
      const std::uint32_t cb = OverWhite(static_cast<std::uint32_t>(std::clamp<short>(e.c3, 0, 255)), alpha);
      lut[static_cast<std::size_t>(i)] = 0xFF000000u | (cr << 16) | (cg << 8) | cb;
    }
    // An index without a table entry shows as white, like a transparent entry.
    for (std::size_t i = 0; i < n; ++i)
      rgb32[i] = idx[i] >= 0 && idx[i] < count ? lut[static_cast<std::size_t>(idx[i])] : 0xFFFFFFFFu;
    return;
  }
  readBand(bR, r, &blank);
  if (bG != bR) readBand(bG, g, &blank);
  if (bB != bR) readBand(bB, b, &blank);
  if (bA != 0) readBand(bA, a, nullptr);
  const std::vector<std::uint8_t>& G = bG != bR ? g : r;
  const std::vector<std::uint8_t>& B = bB != bR ? b : r;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t cr = r[i], cg = G[i], cb = B[i];
    if (blank[i]) {
      cr = cg = cb = 255;
    } else if (bA != 0) {
      cr = OverWhite(cr, a[i]);
      cg = OverWhite(cg, a[i]);
      cb = OverWhite(cb, a[i]);
    }
    rgb32[i] = 0xFF000000u | (cr << 16) | (cg << 8) | cb;
  }
}

}  // namespace orv
