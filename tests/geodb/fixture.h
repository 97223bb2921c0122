// Shared helpers of the database tests: a temporary folder per test and file inspection.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <geodb/detail_p.h>
#include <geodb/geodb_p.h>
#include <platform/core/inouterror.h>

#include "tempdir.h"

namespace orv::test {

/// A fresh temporary folder for each test, removed afterwards.
class GeoDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = std::make_unique<TempDir>("geodb");
    dir = tmp->Dir().string();
    base = dir + "/db";
  }
  void TearDown() override { tmp.reset(); }

  std::unique_ptr<TempDir> tmp;
  std::string dir;
  std::string base;
};

/// The whole content of a file; a file that is missing or cannot be read fails the test (and gives
/// no bytes), so that a comparison never passes on two files that could not be read.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (f.bad()) ADD_FAILURE() << "error reading " << path;
  return bytes;
}

/// Writes bytes to a file, created or replaced; a file that cannot be written fails the test.
inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

inline std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

inline std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t off) {
  std::int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

inline float F32At(const std::vector<std::uint8_t>& b, std::size_t off) {
  float v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

inline const char* kIndexExt[5] = {".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"};

/// Adds a town with position (lat, lon) and returns its entry number.
inline std::int32_t Town(TGeoDB& db, const std::string& name, float lat, float lon) {
  return db.AddTown(name, 45000.0, 0, TSCoords{lat, lon}, 0.0f, 1, 0);
}

/// Adds a border with the given outline and returns its entry number.
inline std::int32_t Border(TGeoDB& db, const std::string& name, const TgdbPolygon& poly) {
  return db.AddBorder(name, poly, true, 45000.0, 0, 0, 0, 0, 0, 0.0f, 2, 0);
}

/// Checks every invariant of the in-memory indexes against the summary: n records per index,
/// each entry once, keys equal to the records' fields bit for bit, keys ascending.
inline void ExpectConsistent(const TGeoDB& db) {
  const std::int32_t n = db.NumEntries();
  const auto get = [&db](int k, std::int32_t i) {
    switch (k) {
      case 0:
        return db.IxLatLow(i);
      case 1:
        return db.IxLatHigh(i);
      case 2:
        return db.IxLongLow(i);
      default:
        return db.IxLongHigh(i);
    }
  };
  std::vector<int> seen(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    const TIxItemIDRec r = db.IxItemID(i);
    ASSERT_GE(r.index, 1);
    ASSERT_LE(r.index, n);
    ++seen[static_cast<std::size_t>(r.index)];
    EXPECT_EQ(db.Data(r.index).ItemId, r.ItemID);
    if (i > 1) {
      EXPECT_LE(db.IxItemID(i - 1).ItemID, r.ItemID);
    }
  }
  for (std::int32_t e = 1; e <= n; ++e)
    EXPECT_EQ(seen[static_cast<std::size_t>(e)], 1) << "index 0 entry " << e;
  for (int k = 0; k < 4; ++k) {
    std::fill(seen.begin(), seen.end(), 0);
    for (std::int32_t i = 1; i <= n; ++i) {
      const TIxLLRec r = get(k, i);
      ASSERT_GE(r.index, 1);
      ASSERT_LE(r.index, n);
      ++seen[static_cast<std::size_t>(r.index)];
      const TgdbData d = db.Data(r.index);
      const float want[4] = {d.LatLow, d.LatHigh, d.LongLow, d.LongHigh};
      EXPECT_EQ(std::memcmp(&want[k], &r.LLValue, 4), 0) << "index " << k + 1 << " position " << i;
      if (i > 1) {
        EXPECT_LE(get(k, i - 1).LLValue, r.LLValue);
      }
    }
    for (std::int32_t e = 1; e <= n; ++e)
      EXPECT_EQ(seen[static_cast<std::size_t>(e)], 1) << "index " << k + 1 << " entry " << e;
  }
}

}  // namespace orv::test
