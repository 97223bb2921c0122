// Writing a landmark or symbol file does not gather the file in memory: the largest single
// allocation while saving stays far below the file's size.
#include <geomap/core/landmarkfile.h>
#include <geomap/core/symbolrepository.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {

// While set, every allocation through operator new records its size in gLargest.
std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gLargest{0};

void* Allocate(std::size_t size) {
  if (gWatching.load(std::memory_order_relaxed)) {
    std::size_t seen = gLargest.load(std::memory_order_relaxed);
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace orv {
namespace {

// The largest single allocation made while f runs.
template <typename F>
std::size_t LargestAllocation(F&& f) {
  gLargest = 0;
  gWatching = true;
  f();
  gWatching = false;
  return gLargest;
}

class FileMemory : public test::TempDirTest {};

TEST_F(FileMemory, SavingLandmarksWritesAsItGoes) {
  TLandMarkList list;
  for (int i = 0; i < 20000; ++i) {
    TLandMark lm;
    lm.Latitude = i * 1e-3;
    lm.Caption.Text = "landmark number " + std::to_string(i);
    list.Append(lm);
  }
  const std::size_t largest = LargestAllocation([&] { SaveLandMarksToFile(PathOf("lm.xml"), "x", list); });
  const auto size = std::filesystem::file_size(PathOf("lm.xml"));
  ASSERT_GT(size, 4u << 20);  // the file is several megabytes
  EXPECT_LT(largest, std::size_t{1} << 20)
      << "an allocation of " << largest << " bytes for a file of " << size;
  TLandMarkList back;
  ASSERT_TRUE(LoadLandMarksFromFile(PathOf("lm.xml"), "x", back));
  EXPECT_EQ(back.Count(), 20000);
}

TEST_F(FileMemory, StoringSymbolsWritesAsItGoes) {
  TSymbolRepository repo;
  repo.SetNEntries(50000);
  const std::size_t largest = LargestAllocation([&] { repo.StoreOnFile(PathOf("sym.xml"), "x"); });
  const auto size = std::filesystem::file_size(PathOf("sym.xml"));
  ASSERT_GT(size, 4u << 20);
  EXPECT_LT(largest, std::size_t{1} << 20)
      << "an allocation of " << largest << " bytes for a file of " << size;
}

}  // namespace
}  // namespace orv
