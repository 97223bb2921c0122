// The raster module's own helpers: GDAL's registration, the per-thread collector of GDAL's messages, the
// private part of TGeoRaster.
#pragma once

#include <georaster/georaster.h>

#include <gdal.h>

#include <array>
#include <string>
#include <vector>

namespace orv {

// Registers GDAL's drivers once per process (thread-safe).
void EnsureGdalRegistered();

// Collects GDAL's messages of the calling thread while it lives, so that none reaches stderr, and
// keeps the last failure's text. GDAL's handler stack is per thread, so scopes on different
// threads never see each other's messages.
class TGdalErrorScope {
 public:
  TGdalErrorScope();
  ~TGdalErrorScope();
  TGdalErrorScope(const TGdalErrorScope&) = delete;
  TGdalErrorScope& operator=(const TGdalErrorScope&) = delete;
  // The last error (CE_Failure or worse) reported in the scope, else the last warning; empty when none.
  std::string LastMessage() const;
  // ": <LastMessage>" or empty, to append to an error text.
  std::string Suffix() const;
  // Number of errors (CE_Failure or worse) reported in the scope so far.
  int ErrorCount() const noexcept { return FErrors; }

 private:
  static void CPL_STDCALL Handler(CPLErr cls, CPLErrorNum num, const char* msg);
  std::string FLastError;
  std::string FLastWarning;
  int FErrors = 0;
};

// Raises EORVGeoMapError "TGeoRaster: <what> \"<file>\"<: GDAL message>".
[[noreturn]] void RasterFail(const std::string& what, const std::string& file, const TGdalErrorScope& scope);
// The same without a GDAL message.
[[noreturn]] void RasterFail(const std::string& what, const std::string& file);

class TGeoRasterPrivate {
 public:
  static TGeoRasterPrivate* get(const TGeoRaster& r) { return r.d.get(); }
  ~TGeoRasterPrivate();

  std::string FileName;
  GDALDatasetH DS = nullptr;
  int Width = 0, Height = 0, Bands = 0;
  // Minimum and maximum per band (non-8-bit data), computed on first use.
  std::vector<std::array<double, 2>> MinMax;
  std::vector<bool> MinMaxDone;
};

}  // namespace orv
