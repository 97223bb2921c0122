// The atlas when the map it switches to cannot be loaded (image removed or damaged, calibration file
// removed or damaged): zooming in or out and removing the shown map give a clear error or false, and
// the atlas stays usable.
#include "atlasfiles.h"
#include "qtapp.h"

#include <base/errors.h>
#include <geoatlas/geoatlas.h>
#include <platform/core/inouterror.h>

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace orv {
namespace {

using test::TTestMap;

// Three nested maps around (45.2, 5.1): resolutions 200, 100 and 50.
const TTestMap kCoarse{"Coarse", "", 50, 0, 40, 10, 1000, 1000, 200};
const TTestMap kRegion{"Region", "", 48, 2, 42, 8, 600, 600, 100};
const TTestMap kDetail{"Detail", "", 46, 4, 44, 6, 400, 400, 50};
constexpr double kLat = 45.2, kLon = 5.1;

class AtlasFailedLoad : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::EnsureApp();
    atlas = std::make_unique<TGeoAtlas>(nullptr);
    // Registered as 1 coarse, 2 region, 3 detail; each image in its own colour.
    for (const auto& [name, m, colour] : {std::tuple{"coarse", kCoarse, RGBColor(200, 0, 0)},
                                          std::tuple{"region", kRegion, RGBColor(0, 200, 0)},
                                          std::tuple{"detail", kDetail, RGBColor(0, 0, 200)}}) {
      TTestMap def = m;
      def.Image = std::string(name) + ".bmp";
      TBitmap img(def.W, def.H, pf24bit);
      img.Canvas().Brush().SetColor(colour);
      img.Canvas().FillRect(TRect{0, 0, def.W, def.H});
      img.SaveToFile(PathOf(def.Image));
      test::WriteTestCalibration(PathOf(std::string(name) + ".xml"), def);
      ASSERT_TRUE(atlas->RegisterMap(PathOf(std::string(name) + ".xml")));
    }
    ASSERT_TRUE(atlas->SelectMap(2));
  }
  void TearDown() override { atlas.reset(); }
  TGeoMap& Map() { return *atlas->CurrentMap(); }
  std::unique_ptr<TGeoAtlas> atlas;
};

// What an operation did: its result, or the message of the error it raised.
struct Outcome {
  bool threw = false;
  bool result = false;
  std::string message;
};

Outcome Attempt(const std::function<bool()>& op) {
  Outcome o;
  try {
    o.result = op();
  } catch (const std::exception& e) {
    o.threw = true;
    o.message = e.what();
  }
  return o;
}

TEST_F(AtlasFailedLoad, ZoomToAMapThatCannotBeLoadedKeepsTheMapShown) {
  struct Row {
    const char* what;
    const char* damaged;  // file of the map zoomed to
    bool remove;          // removed, else overwritten with text that is no image and no calibration
    bool zoomIn;          // into the detail map, else out to the coarse map
    bool raises;          // a clear error naming the file, else false
  };
  const Row rows[] = {
      {"in, image removed", "detail.bmp", true, true, true},
      {"in, image damaged", "detail.bmp", false, true, true},
      {"in, calibration removed", "detail.xml", true, true, false},
      {"in, calibration damaged", "detail.xml", false, true, false},
      {"out, image removed", "coarse.bmp", true, false, true},
      {"out, image damaged", "coarse.bmp", false, false, true},
      {"out, calibration removed", "coarse.xml", true, false, false},
      {"out, calibration damaged", "coarse.xml", false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetUp();
    const QImage before = Map().AuxBitmap().Image().copy();
    ASSERT_EQ(Map().MapImgWidth(), kRegion.W);
    if (r.remove) {
      ASSERT_TRUE(std::filesystem::remove(PathOf(r.damaged)));
    } else {
      WriteBytes(r.damaged, "this is not what the name says\n");
    }
    const Outcome o = Attempt([&] {
      return r.zoomIn ? atlas->ZoomIn(kLat, kLon, kRegion.Resolution)
                      : atlas->ZoomOut(kLat, kLon, kRegion.Resolution);
    });
    EXPECT_EQ(o.threw, r.raises) << o.message;
    if (o.threw) {
      EXPECT_NE(o.message.find(r.damaged), std::string::npos) << o.message;
    } else {
      EXPECT_FALSE(o.result);
    }
    // The region map is still shown, selected and painted as before.
    EXPECT_EQ(atlas->CurrentMapIndex(), 2);
    EXPECT_EQ(atlas->MapSelector()->ItemIndex(), 1);
    EXPECT_EQ(Map().MapImgWidth(), kRegion.W);
    EXPECT_EQ(Map().AuxBitmap().Image(), before);
    // And the atlas goes on working: the other direction loads its map.
    EXPECT_TRUE(r.zoomIn ? atlas->ZoomOut(kLat, kLon, kRegion.Resolution)
                         : atlas->ZoomIn(kLat, kLon, kRegion.Resolution));
    EXPECT_EQ(atlas->CurrentMapIndex(), r.zoomIn ? 1 : 3);
    EXPECT_EQ(Map().MapImgWidth(), r.zoomIn ? kCoarse.W : kDetail.W);
    TearDown();
  }
}

TEST_F(AtlasFailedLoad, RemovingTheShownMapWhenTheNextCannotBeLoaded) {
  const QImage before = Map().AuxBitmap().Image().copy();
  ASSERT_TRUE(std::filesystem::remove(PathOf("detail.bmp")));
  // Map 3 moves into the place of map 2 and fails to load: the error passes on, the removal stands,
  // no registered map counts as shown and the picture stays.
  const Outcome o = Attempt([&] {
    atlas->UnregisterMap(2);
    return true;
  });
  EXPECT_TRUE(o.threw);
  EXPECT_NE(o.message.find("detail.bmp"), std::string::npos) << o.message;
  EXPECT_EQ(atlas->NumRegMaps(), 2);
  EXPECT_EQ(atlas->Maps(2).MapFName, PathOf("detail.xml"));
  EXPECT_EQ(atlas->CurrentMapIndex(), 0);
  EXPECT_EQ(atlas->MapSelector()->ItemIndex(), -1);
  EXPECT_EQ(atlas->MapSelector()->ItemCount(), 2);
  EXPECT_EQ(Map().MapImgWidth(), kRegion.W);
  EXPECT_EQ(Map().AuxBitmap().Image(), before);
  // Still usable: the coarse map loads, and removing the broken map leaves a consistent list.
  EXPECT_TRUE(atlas->SelectMap(1));
  EXPECT_EQ(atlas->CurrentMapIndex(), 1);
  EXPECT_EQ(Map().MapImgWidth(), kCoarse.W);
  atlas->UnregisterMap(2);
  EXPECT_EQ(atlas->NumRegMaps(), 1);
  EXPECT_EQ(atlas->CurrentMapIndex(), 1);
  EXPECT_EQ(atlas->MapSelector()->ItemIndex(), 0);
}

}  // namespace
}  // namespace orv
