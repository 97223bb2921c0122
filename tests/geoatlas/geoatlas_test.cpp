// Tests of the atlas control (headless): registering, selecting and removing maps, zooming between
// maps, the drop-down list, the buttons and cursors, forwarded events and the outlines.
#include "atlasfiles.h"
#include "pictures.h"
#include "qtapp.h"

#include <geoatlas/geoatlas.h>
#include <platform/core/inouterror.h>
#include <platform/gui/cursors.h>

#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace orv {
namespace {

using test::TTestMap;

const TShiftState kNone{};

class Atlas : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::EnsureApp();
    TempDirTest::SetUp();
    atlas = std::make_unique<TGeoAtlas>(nullptr);
  }
  void TearDown() override {
    atlas.reset();
    TempDirTest::TearDown();
  }
  /// Writes the map image (filled with colour) and the calibration file name.xml; returns the
  /// calibration file's path.
  std::string MakeMap(const std::string& name, TTestMap m, TColor colour = RGBColor(220, 220, 200)) {
    m.Image = name + ".bmp";
    TBitmap img(m.W, m.H, pf24bit);
    img.Canvas().Brush().SetColor(colour);
    img.Canvas().FillRect(TRect{0, 0, m.W, m.H});
    img.SaveToFile(PathOf(m.Image));
    const std::string cal = PathOf(name + ".xml");
    test::WriteTestCalibration(cal, m);
    return cal;
  }
  TGeoMap& Map() { return *atlas->CurrentMap(); }
  std::unique_ptr<TGeoAtlas> atlas;
};

// Three nested maps around (45, 5): resolutions 100, 50 and 45, and a coarse one of 200.
const TTestMap kCoarse{"Coarse", "", 50, 0, 40, 10, 1000, 1000, 200};
const TTestMap kR100{"Region", "", 48, 2, 42, 8, 600, 600, 100};
const TTestMap kR50{"Detail", "", 46, 4, 44, 6, 400, 400, 50};
const TTestMap kR45{"", "", 45.5, 4.5, 44.5, 5.5, 300, 300, 45};

TEST_F(Atlas, BuiltAsDescribed) {
  EXPECT_EQ(atlas->Left(), 100);
  EXPECT_EQ(atlas->Top(), 50);
  EXPECT_EQ(atlas->Width(), 480);
  EXPECT_EQ(atlas->Height(), 320);
  EXPECT_EQ(atlas->CmdPanel()->Height(), 33);
  EXPECT_EQ(atlas->CmdPanel()->Width(), 480);
  EXPECT_TRUE(atlas->CmdPanelVisible());
  struct Row {
    TControl* c;
    int l, t, w;
  };
  const Row rows[] = {{atlas->PointerButton(), 3, 3, 26},
                      {atlas->ZoomButton(), 32, 3, 26},
                      {atlas->MapSelector(), 68, 5, 300}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.c->Parent(), atlas->CmdPanel());
    EXPECT_EQ(r.c->Left(), r.l);
    EXPECT_EQ(r.c->Top(), r.t);
    EXPECT_EQ(r.c->Width(), r.w);
  }
  EXPECT_EQ(atlas->PointerButton()->Height(), 26);
  for (TSpeedButton* b : {atlas->PointerButton(), atlas->ZoomButton()}) {
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->GroupIndex(), 999);
    EXPECT_EQ(b->NumGlyphs(), 2);
  }
  EXPECT_TRUE(atlas->PointerButton()->Down());
  EXPECT_FALSE(atlas->ZoomButton()->Down());
  // The inner map fills what the panel leaves.
  EXPECT_EQ(Map().Left(), 0);
  EXPECT_EQ(Map().Top(), 33);
  EXPECT_EQ(Map().Width(), 480);
  EXPECT_EQ(Map().Height(), 287);
  EXPECT_EQ(Map().EmptyMsg(), "TGeoAtlas: Empty");
  EXPECT_EQ(atlas->NumRegMaps(), 0);
  EXPECT_EQ(atlas->CurrentMapIndex(), 0);
  EXPECT_EQ(atlas->MapOutlineColor(), 0xFF0000u);
  EXPECT_TRUE(atlas->MapOutlineVisible());
  EXPECT_EQ(atlas->MinResDiff(), 10.0);
  EXPECT_TRUE(CursorRegistered(crGeoZoom));
  EXPECT_TRUE(CursorRegistered(crGeoHand));

  // Hiding the panel gives its space to the map.
  atlas->SetCmdPanelVisible(false);
  EXPECT_FALSE(atlas->CmdPanelVisible());
  EXPECT_EQ(Map().Top(), 0);
  EXPECT_EQ(Map().Height(), 320);
}

TEST_F(Atlas, ResourcesAreTheLibrarysPictures) {
  struct Row {
    const char* name;
    int w, h;
  };
  for (const Row& r :
       {Row{"POINTR", 40, 20}, Row{"ZOOMIN", 40, 20}, Row{"CURGEOZOOM", 32, 32}, Row{"CURGEOHAND", 32, 32}}) {
    TBitmap b;
    LoadResourceBitmap(r.name, b);
    EXPECT_EQ(b.Width(), r.w) << r.name;
    EXPECT_EQ(b.Height(), r.h) << r.name;
  }
  TBitmap cursor;
  LoadResourceBitmap("CURGEOZOOM", cursor);
  EXPECT_EQ(cursor.Pixel(31, 31), clFuchsia);  // see-through away from the lens
  EXPECT_EQ(cursor.Pixel(6, 6), clBlack);      // the hot spot is the lens's centre (plus sign)
  TBitmap none;
  EXPECT_THROW(LoadResourceBitmap("NOSUCH", none), EInvalidGraphic);
  EXPECT_TRUE(none.Empty());
}

TEST_F(Atlas, RegisterSelectAndRefuse) {
  const std::string a = MakeMap("a", kR100), b = MakeMap("b", kR50), c = MakeMap("c", kR45);
  EXPECT_TRUE(atlas->RegisterMap(a));
  EXPECT_TRUE(atlas->RegisterMap(b));
  EXPECT_TRUE(atlas->RegisterMap(c));
  EXPECT_EQ(atlas->NumRegMaps(), 3);
  // Registering again refreshes the slot.
  std::string reason;
  EXPECT_EQ(atlas->RegisterMapChecked(b, reason), rmRefreshed);
  EXPECT_EQ(atlas->NumRegMaps(), 3);

  const TMapDefinition d = atlas->Maps(2);
  EXPECT_EQ(d.MapFName, b);
  EXPECT_EQ(d.Caption, "Detail");
  EXPECT_EQ(d.Resolution, 50);
  EXPECT_EQ(d.Corners[gcoTopLeft], (TCoords{46, 4}));
  EXPECT_EQ(d.Corners[gcoBottomRight], (TCoords{44, 6}));
  for (std::int32_t ix : {0, 4, 200, 201, -5}) EXPECT_EQ(atlas->Maps(ix), TMapDefinition{}) << ix;

  // The list: captions, the file name where there is none, nothing selected yet.
  TComboBox& list = *atlas->MapSelector();
  ASSERT_EQ(list.ItemCount(), 3);
  EXPECT_EQ(list.Item(0), "Region");
  EXPECT_EQ(list.Item(1), "Detail");
  EXPECT_EQ(list.Item(2), c);
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_TRUE(Map().MapImgFile().empty()) << "registering does not show the map";

  for (std::int32_t ix : {0, 4, -1}) EXPECT_FALSE(atlas->SelectMap(ix)) << ix;
  EXPECT_EQ(atlas->CurrentMapIndex(), 0);
  EXPECT_TRUE(atlas->SelectMap(2));
  EXPECT_EQ(atlas->CurrentMapIndex(), 2);
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(Map().MapImgWidth(), kR50.W);
  EXPECT_EQ(Map().Caption(), "Detail");

  // Registering more keeps the selection on the map on display.
  EXPECT_TRUE(atlas->RegisterMap(MakeMap("d", kCoarse)));
  EXPECT_EQ(list.ItemCount(), 4);
  EXPECT_EQ(list.ItemIndex(), 1);

  // Refusals change nothing and say why.
  WriteBytes(
      "bad.xml",
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"\" model=\"equirect\" map=\"x.bmp\" caption=\"X\">\r\n"
      "<calquads npoints=\"3\">\r\n[1,2,3,4] \r\n</calquads>\r\n</geomap>\r\n");
  WriteBytes("empty.xml", "");
  struct Row {
    std::string file;
    TRegisterMapResult expected;
  };
  const Row rows[] = {{PathOf("missing.xml"), rmCannotOpen},
                      {PathOf("empty.xml"), rmNoCalibration},
                      {PathOf("bad.xml"), rmMalformed},
                      {Dir.string(), rmCannotOpen}};
  for (const Row& r : rows) {
    EXPECT_FALSE(atlas->RegisterMap(r.file)) << r.file;
    EXPECT_EQ(atlas->RegisterMapChecked(r.file, reason), r.expected) << r.file;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(atlas->NumRegMaps(), 4);
    EXPECT_EQ(list.ItemCount(), 4);
    EXPECT_EQ(list.ItemIndex(), 1);
  }
  EXPECT_NE(reason.find("Is a directory"), std::string::npos) << reason;
}

TEST_F(Atlas, LetterCaseOfTheFileName) {
  const std::string lower = MakeMap("case", kR100);
  const std::string upper = PathOf("CASE.xml");
  const bool caseIgnored = std::filesystem::exists(upper);
  EXPECT_TRUE(atlas->RegisterMap(lower));
  if (caseIgnored) {
    // One file: the second spelling refreshes the same map.
    EXPECT_TRUE(atlas->RegisterMap(upper));
    EXPECT_EQ(atlas->NumRegMaps(), 1);
  } else {
    // Letter case matters (Linux): CASE.xml does not exist until written, and then is a map of its own.
    EXPECT_FALSE(atlas->RegisterMap(upper));
    test::WriteTestCalibration(upper, kR50);
    EXPECT_TRUE(atlas->RegisterMap(upper));
    EXPECT_EQ(atlas->NumRegMaps(), 2);
    EXPECT_EQ(atlas->Maps(2).Caption, "Detail");
  }
  // The name is kept as given, case and all.
  EXPECT_EQ(atlas->Maps(1).MapFName, lower);
}

TEST_F(Atlas, TwoHundredMapsAtMost) {
  for (int i = 1; i <= 201; ++i) {
    TTestMap m = kR100;
    m.Caption = "map " + std::to_string(i);
    m.Image = "none.bmp";
    test::WriteTestCalibration(PathOf("m" + std::to_string(i) + ".xml"), m);
  }
  for (int i = 1; i <= 200; ++i)
    ASSERT_TRUE(atlas->RegisterMap(PathOf("m" + std::to_string(i) + ".xml"))) << i;
  std::string reason;
  EXPECT_EQ(atlas->RegisterMapChecked(PathOf("m201.xml"), reason), rmAtlasFull);
  EXPECT_NE(reason.find("200"), std::string::npos);
  EXPECT_EQ(atlas->NumRegMaps(), 200);
  EXPECT_EQ(atlas->MapSelector()->ItemCount(), 200);
  EXPECT_EQ(atlas->MapSelector()->Item(199), "map 200");
  EXPECT_EQ(atlas->Maps(200).MapFName, PathOf("m200.xml"));
  // A registered map is still refreshed.
  EXPECT_EQ(atlas->RegisterMapChecked(PathOf("m7.xml"), reason), rmRefreshed);
  // Once a slot is free the refused map fits.
  atlas->UnregisterMap(1);
  EXPECT_TRUE(atlas->RegisterMap(PathOf("m201.xml")));
  EXPECT_EQ(atlas->Maps(200).Caption, "map 201");
}

TEST_F(Atlas, ZoomInAndOutByResolution) {
  const std::string coarse = MakeMap("coarse", kCoarse), r100 = MakeMap("r100", kR100),
                    r50 = MakeMap("r50", kR50), r45 = MakeMap("r45", kR45);
  // Registered out of order so that the choice cannot follow the positions.
  for (const std::string& f : {r45, coarse, r50, r100}) ASSERT_TRUE(atlas->RegisterMap(f));
  const double lat = 45.2, lon = 5.1;
  struct Row {
    const char* what;
    bool in;
    double r;
    bool result;
    std::string shown;  // calibration file on display afterwards
  };
  const Row rows[] = {
      {"in from 200 takes 100", true, 200, true, r100},
      {"in from 100 takes 50", true, 100, true, r50},
      {"in from 50 refuses 45 (only 10 % finer)", true, 50, false, r50},
      {"in from resolution 0 does nothing", true, 0, false, r50},
      {"out from 50 takes 100, not another 50", false, 50, true, r100},
      {"out from 100 takes 200", false, 100, true, coarse},
      {"out from 200 has nowhere to go", false, 200, false, coarse},
  };
  for (const Row& row : rows) {
    const bool got = row.in ? atlas->ZoomIn(lat, lon, row.r) : atlas->ZoomOut(lat, lon, row.r);
    EXPECT_EQ(got, row.result) << row.what;
    ASSERT_GE(atlas->CurrentMapIndex(), 1) << row.what;
    EXPECT_EQ(atlas->Maps(atlas->CurrentMapIndex()).MapFName, row.shown) << row.what;
    EXPECT_EQ(atlas->MapSelector()->ItemIndex(), atlas->CurrentMapIndex() - 1) << row.what;
  }
  // A margin of 9 % lets 45 follow 50.
  atlas->SetMinResDiff(9);
  ASSERT_TRUE(atlas->SelectMap(3));
  EXPECT_TRUE(atlas->ZoomIn(lat, lon, 50));
  EXPECT_EQ(atlas->Maps(atlas->CurrentMapIndex()).MapFName, r45);
  // NaN is ignored, negative margins count as none.
  atlas->SetMinResDiff(std::nan(""));
  EXPECT_EQ(atlas->MinResDiff(), 9);
  atlas->SetMinResDiff(-20);
  EXPECT_EQ(atlas->MinResDiff(), 0);
}

TEST_F(Atlas, ZoomClicksCentreTheClickedPosition) {
  // The detailed map is larger than the view, so that the position can be centred.
  const TTestMap detail{"Detail", "", 46, 4, 44, 6, 1000, 1000, 50};
  const std::string r100 = MakeMap("r100", kR100), r50 = MakeMap("r50", detail);
  ASSERT_TRUE(atlas->RegisterMap(r100));
  ASSERT_TRUE(atlas->RegisterMap(r50));
  ASSERT_TRUE(atlas->SelectMap(1));
  // (45.2, 5.1) on the 100 map, at the view's top-left (0, 0) and magnification 1.
  const double lat = 45.2, lon = 5.1;
  const int cx = static_cast<int>(std::lround(kR100.X(lon))),
            cy = static_cast<int>(std::lround(kR100.Y(lat)));
  ASSERT_LT(cx, Map().Width());
  ASSERT_LT(cy, Map().Height());

  // With the pointer button down a click does not zoom.
  Map().MouseDown(mbLeft, kNone, cx, cy);
  Map().MouseUp(mbLeft, kNone, cx, cy);
  EXPECT_EQ(atlas->CurrentMapIndex(), 1);

  atlas->ZoomButton()->Click();
  ASSERT_TRUE(atlas->ZoomButton()->Down());
  Map().MouseDown(mbLeft, kNone, cx, cy);
  Map().MouseUp(mbLeft, kNone, cx, cy);
  ASSERT_EQ(atlas->CurrentMapIndex(), 2);
  // The clicked position now sits in the middle of the view of the detailed map.
  const TPoint p = Map().MapImageToControl(
      TPoint{static_cast<int>(std::lround(detail.X(lon))), static_cast<int>(std::lround(detail.Y(lat)))});
  EXPECT_NEAR(p.x, Map().Width() / 2, 1);
  EXPECT_NEAR(p.y, Map().Height() / 2, 1);

  // Any other button zooms out again.
  Map().MouseDown(mbRight, kNone, p.x, p.y);
  Map().MouseUp(mbRight, kNone, p.x, p.y);
  EXPECT_EQ(atlas->CurrentMapIndex(), 1);
}

TEST_F(Atlas, UnregisterKeepsAConsistentState) {
  const std::string a = MakeMap("a", kR100), b = MakeMap("b", kR50), c = MakeMap("c", kCoarse);
  for (const std::string& f : {a, b, c}) ASSERT_TRUE(atlas->RegisterMap(f));
  TComboBox& list = *atlas->MapSelector();

  atlas->UnregisterMap(0);
  atlas->UnregisterMap(4);
  EXPECT_EQ(atlas->NumRegMaps(), 3);

  // Removing the map on display shows the one that moves into its place.
  ASSERT_TRUE(atlas->SelectMap(2));
  atlas->UnregisterMap(2);
  EXPECT_EQ(atlas->NumRegMaps(), 2);
  EXPECT_EQ(atlas->CurrentMapIndex(), 2);
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(Map().MapImgWidth(), kCoarse.W);
  EXPECT_EQ(atlas->Maps(2).MapFName, c);
  EXPECT_EQ(atlas->Maps(3), TMapDefinition{});

  // Removing a map before it keeps the same map selected at its new position.
  atlas->UnregisterMap(1);
  EXPECT_EQ(atlas->CurrentMapIndex(), 1);
  EXPECT_EQ(list.ItemCount(), 1);
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(list.Item(0), "Coarse");

  // Removing the last map on display leaves its picture but no registered map as shown.
  ASSERT_TRUE(atlas->RegisterMap(a));
  ASSERT_TRUE(atlas->SelectMap(2));
  const std::string shown = Map().MapImgFile();
  atlas->UnregisterMap(2);
  EXPECT_EQ(atlas->NumRegMaps(), 1);
  EXPECT_EQ(atlas->CurrentMapIndex(), 0);
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(Map().MapImgFile(), shown);
  EXPECT_EQ(Map().MapImgWidth(), kR100.W);
}

TEST_F(Atlas, DropDownListSelectsAndReportsFailures) {
  const std::string a = MakeMap("a", kR100), b = MakeMap("b", kR50);
  ASSERT_TRUE(atlas->RegisterMap(a));
  ASSERT_TRUE(atlas->RegisterMap(b));
  int changes = 0;
  atlas->OnCBoxMapsChange = [&](TComponent* s) {
    EXPECT_EQ(s, atlas.get());
    ++changes;
  };
  atlas->MapSelector()->SelectByUser(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(atlas->CurrentMapIndex(), 2);
  EXPECT_EQ(Map().MapImgWidth(), kR50.W);

  // A map whose image has gone: the error reaches OnInputError, the atlas stays on map 2.
  std::filesystem::remove(PathOf("a.bmp"));
  std::string error;
  atlas->OnInputError = [&](TComponent*, const std::exception& e) { error = e.what(); };
  atlas->MapSelector()->SelectByUser(0);
  EXPECT_NE(error.find("a.bmp"), std::string::npos) << error;
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(atlas->CurrentMapIndex(), 2);
  EXPECT_EQ(atlas->MapSelector()->ItemIndex(), 1);
  EXPECT_EQ(Map().MapImgWidth(), kR50.W);
  // Without a handler the error coming from the window system's signal ends in Qt's log, not in
  // its event loop.
  atlas->OnInputError = nullptr;
  auto* box = static_cast<QComboBox*>(atlas->MapSelector()->Widget());
  box->setCurrentIndex(0);
  emit box->activated(0);
  EXPECT_EQ(atlas->CurrentMapIndex(), 2);
  EXPECT_EQ(atlas->MapSelector()->ItemIndex(), 1);
  // SelectMap passes the same error to its caller, with the state kept.
  EXPECT_THROW(atlas->SelectMap(1), EInOutError);
  EXPECT_EQ(atlas->CurrentMapIndex(), 2);
  EXPECT_EQ(atlas->MapSelector()->ItemIndex(), 1);
}

TEST_F(Atlas, ImageIsFoundBesideItsCalibrationFile) {
  // The calibration names its image by a path that no longer exists; the image beside the
  // calibration file is shown.
  TTestMap m = kR50;
  m.Image = "/old/place/moved.bmp";
  TBitmap img(m.W, m.H, pf24bit);
  img.SaveToFile(PathOf("moved.bmp"));
  test::WriteTestCalibration(PathOf("moved.xml"), m);
  ASSERT_TRUE(atlas->RegisterMap(PathOf("moved.xml")));
  EXPECT_TRUE(atlas->SelectMap(1));
  EXPECT_EQ(Map().MapImgWidth(), kR50.W);
}

TEST_F(Atlas, EventsAreForwardedWithTheAtlasAsSender) {
  std::vector<std::string> log;
  auto put = [&](const std::string& s, TComponent* sender) {
    EXPECT_EQ(sender, atlas.get()) << s;
    log.push_back(s);
  };
  atlas->OnMouseDown = [&](TComponent* s, TMouseButton b, TShiftState sh, std::int32_t x, std::int32_t y) {
    put("down " + std::to_string(b) + " " + std::to_string(sh.Contains(ssCtrl)) + " " + std::to_string(x) +
            "," + std::to_string(y),
        s);
  };
  atlas->OnMouseUp = [&](TComponent* s, TMouseButton b, TShiftState, std::int32_t x, std::int32_t y) {
    put("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y), s);
  };
  atlas->OnMouseMove = [&](TComponent* s, TShiftState, std::int32_t x, std::int32_t y) {
    put("move " + std::to_string(x) + "," + std::to_string(y), s);
  };
  atlas->OnClick = [&](TComponent* s) { put("click", s); };
  atlas->OnDblClick = [&](TComponent* s) { put("dblclick", s); };
  atlas->OnZoomButClick = [&](TComponent* s) { put("zoombut", s); };
  atlas->OnPointerButClick = [&](TComponent* s) { put("pointerbut", s); };

  Map().MouseDown(mbMiddle, TShiftState{ssCtrl}, 12, 34);
  Map().MouseMove(kNone, 15, 36);
  Map().MouseUp(mbMiddle, kNone, 16, 37);
  Map().Click();
  Map().DblClick();
  const std::vector<std::string> inner = {"down 2 1 12,34", "move 15,36", "up 2 16,37", "click", "dblclick"};
  EXPECT_EQ(log, inner);

  // The buttons: cursor and panning first, then OnClick, then the button's own event.
  log.clear();
  atlas->ZoomButton()->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"click", "zoombut"}));
  EXPECT_EQ(atlas->Cursor(), crGeoZoom);
  EXPECT_EQ(Map().Cursor(), crGeoZoom);
  EXPECT_FALSE(Map().AllowPan());
  EXPECT_FALSE(atlas->PointerButton()->Down());
  log.clear();
  atlas->PointerButton()->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"click", "pointerbut"}));
  EXPECT_EQ(atlas->Cursor(), crHandPoint);
  EXPECT_TRUE(Map().AllowPan());
  EXPECT_TRUE(Map().ModeCursor());
  EXPECT_FALSE(atlas->ZoomButton()->Down());
}

// The outline of map B (lat 49.5..48, long 11..13) on map A (lat 50..47, long 10..14, 100 pixels a
// degree) is the box from pixel (100, 50) to (300, 200).
class Outlines : public Atlas {
 protected:
  void SetUp() override {
    Atlas::SetUp();
    ASSERT_TRUE(atlas->RegisterMap(MakeMap("a", kA)));
    ASSERT_TRUE(atlas->RegisterMap(MakeMap("b", kB, RGBColor(200, 230, 200))));
    ASSERT_TRUE(atlas->SelectMap(1));
  }
  // Pixels of the picture on the box l..r × t..b (map-image pixels of A) at magnification m.
  void ExpectBox(double m, TColor colour, bool drawn) {
    const TBitmap& pic = Map().AuxBitmap();
    auto at = [&](double x, double y) {
      return TPoint{static_cast<int>(std::lround(x * m)), static_cast<int>(std::lround(y * m))};
    };
    const double l = kA.X(kB.LongLeft), r = kA.X(kB.LongRight), t = kA.Y(kB.LatTop), b = kA.Y(kB.LatBottom);
    ASSERT_EQ(l, 100);
    ASSERT_EQ(b, 200);
    for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const TPoint pts[] = {at(l + f * (r - l), t), at(l + f * (r - l), b), at(l, t + f * (b - t)),
                            at(r, t + f * (b - t))};
      for (const TPoint& p : pts)
        EXPECT_EQ(pic.Pixel(p.x, p.y) == colour, drawn) << "m " << m << " at " << p.x << "," << p.y;
    }
    // Just inside and outside the box the map shows through.
    const TPoint tl = at(l, t), br = at(r, b);
    for (const TPoint& p :
         {TPoint{tl.x + 2, tl.y + 2}, TPoint{br.x + 2, br.y + 2}, TPoint{tl.x - 2, tl.y - 2}})
      EXPECT_NE(pic.Pixel(p.x, p.y), colour) << p.x << "," << p.y;
  }
  const TTestMap kA{"A", "", 50, 10, 47, 14, 400, 300, 300};
  const TTestMap kB{"B", "", 49.5, 11, 48, 13, 200, 150, 100};
};

TEST_F(Outlines, OtherMapsAreOutlinedAtTheirPixels) {
  ExpectBox(1.0, clBlue, true);
  // The map on display has no outline of its own: its corner (0, 0) of the picture is not blue
  // along the top row away from the frame.
  EXPECT_NE(Map().AuxBitmap().Pixel(50, 2), clBlue);

  atlas->SetMapOutlineColor(clRed);
  ExpectBox(1.0, clRed, true);
  // Magnification is applied: at 0.5 the box is half as far from the corner.
  Map().SetMagnification(0.5);
  ExpectBox(0.5, clRed, true);
  atlas->SetMapOutlineVisible(false);
  ExpectBox(0.5, clRed, false);
}

TEST_F(Outlines, PictureOfAnAtlasWithTwoMaps) {
  atlas->SetMapOutlineColor(clBlue);
  atlas->ZoomButton()->Click();
  atlas->Show();
  const std::filesystem::path out = ::test::PicturePath("geoatlas_two_maps.png");
  const QPixmap shot = atlas->Widget()->grab();
  ASSERT_TRUE(shot.save(QString::fromStdString(out.string())));
  const QImage img = shot.toImage();
  // The outline of map B at (100, 50) of the map, which starts 33 pixels down.
  EXPECT_EQ(img.pixelColor(200, 33 + 50), QColor(0, 0, 255));
  atlas->SetVisible(false);
}

}  // namespace
}  // namespace orv
