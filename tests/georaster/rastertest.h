// Helpers of the raster tests: running GDAL's programs and writing small rasters with GDAL's C API.
#pragma once

#include "gdaltools.h"

#include <gtest/gtest.h>

#include <cpl_error.h>
#include <gdal.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test {

/// Writes a raster with GDAL's `driver` ("GTiff", "PNG" ...) through a MEM dataset: value(band,
/// x, y) gives each sample (bands from 1); `setup` may add a colour table, interpretations, a
/// no-data value or georeferencing to the MEM dataset before it is copied.
inline void WriteRaster(const std::string& path, const char* driver, int w, int h, int bands,
                        GDALDataType type, const std::function<double(int, int, int)>& value,
                        const std::function<void(GDALDatasetH)>& setup = {}) {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, bands, type, nullptr);
  ASSERT_NE(mem, nullptr);
  std::vector<double> row(static_cast<std::size_t>(w));
  for (int b = 1; b <= bands; ++b)
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = value(b, x, y);
      ASSERT_EQ(
          GDALRasterIO(GDALGetRasterBand(mem, b), GF_Write, 0, y, w, 1, row.data(), w, 1, GDT_Float64, 0, 0),
          CE_None);
    }
  if (setup) setup(mem);
  GDALDatasetH out =
      GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
  ASSERT_NE(out, nullptr) << path << ": " << CPLGetLastErrorMsg();
  GDALClose(out);
  GDALClose(mem);
  CPLPopErrorHandler();
}

}  // namespace orv::test
