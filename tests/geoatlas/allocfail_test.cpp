// Registering a map whose calibration file cannot be read into memory: the allocation of a long
// line fails (simulated: this program's operator new refuses large blocks while a test asks it to).
#include "qtapp.h"
#include "tempdir.h"

#include <geoatlas/geoatlas.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {
// Blocks of more than this many bytes are refused; 0: no limit.
std::atomic<std::size_t> gRefuseAbove{0};
}  // namespace

void* operator new(std::size_t size) {
  const std::size_t limit = gRefuseAbove.load(std::memory_order_relaxed);
  if (limit != 0 && size > limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orv {
namespace {

// Refuses large blocks for its lifetime.
struct TRefuseLargeBlocks {
  explicit TRefuseLargeBlocks(std::size_t limit) { gRefuseAbove = limit; }
  ~TRefuseLargeBlocks() { gRefuseAbove = 0; }
};

class AtlasMemory : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::EnsureApp();
    TempDirTest::SetUp();
  }
};

TEST_F(AtlasMemory, RegisterMapCheckedReportsAFileThatCannotBeReadIntoMemory) {
  // A calibration file whose first line is 4 MB long.
  const std::string file = PathOf("long.xml");
  {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<geomap " << std::string(4u << 20, 'x') << ">\n</geomap>\n";
  }
  TGeoAtlas atlas(nullptr);
  TRegisterMapResult r = rmAdded;
  std::string reason = "old text";
  {
    const TRefuseLargeBlocks refuse(1u << 20);
    EXPECT_NO_THROW(r = atlas.RegisterMapChecked(file, reason));
  }
  EXPECT_EQ(r, rmCannotOpen);
  EXPECT_NE(reason.find(file), std::string::npos) << reason;
  EXPECT_EQ(atlas.NumRegMaps(), 0);
  {
    const TRefuseLargeBlocks refuse(1u << 20);
    bool ok = true;
    EXPECT_NO_THROW(ok = atlas.RegisterMap(file));
    EXPECT_FALSE(ok);
  }
  // Without the limit the file reads (as a file without a valid set); the refusal was memory.
  EXPECT_NE(atlas.RegisterMapChecked(file, reason), rmCannotOpen) << reason;
  // Even the text of the reason cannot be made when every block is refused: an empty reason,
  // still no exception.
  {
    const TRefuseLargeBlocks refuse(1);
    EXPECT_NO_THROW(r = atlas.RegisterMapChecked(file, reason));
  }
  EXPECT_FALSE(RegisterMapSucceeded(r));
  EXPECT_EQ(atlas.NumRegMaps(), 0);
}

}  // namespace
}  // namespace orv
