// TGeoMap composition with a map image, the clipboard picture, CopyToBMP, printing and the trace.
#include "pictures.h"
#include "tempdir.h"
#include "testmap.h"

#include <geomap/geomap.h>
#include <platform/gui/clipboard.h>
#include <platform/gui/printer.h>

#include <QPrinterInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <platform/gui/jpeg.h>
#include <limits>

namespace orv {
namespace {

using test::TestMap;

class GeoMapExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

TEST_F(GeoMapExport, ClipboardPictureIsTheScreenInsideABlackOutline) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 800, 600);
  m.SetMapBitmap(img);
  m.CopyToClipboard();
  TBitmap clip;
  ASSERT_TRUE(ClipboardGetBitmap(clip));
  ASSERT_EQ(clip.Width(), 500);
  ASSERT_EQ(clip.Height(), 400);
  for (int y = 2; y <= 397; y += 11)
    for (int x = 2; x <= 497; x += 13) ASSERT_EQ(clip.Pixel(x, y), m.Canvas().Pixel(x, y)) << x << "," << y;
  for (int x = 1; x <= 498; ++x) {
    ASSERT_EQ(clip.Pixel(x, 1), clBlack);
    ASSERT_EQ(clip.Pixel(x, 398), clBlack);
  }
  for (int y = 1; y <= 398; ++y) {
    ASSERT_EQ(clip.Pixel(1, y), clBlack);
    ASSERT_EQ(clip.Pixel(498, y), clBlack);
  }
  // The map shows 1:1 from TopLeft (0, 0) inside the frame.
  EXPECT_EQ(clip.Pixel(120, 30), img.Pixel(120, 30));
  const test::TempDir tmp("geomap");
  clip.SaveToPngFile(tmp.Path("clipboard.png"));
}

TEST_F(GeoMapExport, SuppressedPaintingKeepsTheOldPictureAndAShrunkPictureIsClipped) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 800, 600);
  m.SetMapBitmap(img);
  const TColor shown = m.Canvas().Pixel(100, 100);
  m.SetSuppressPaint(true);
  m.SetTopLeft({200, 200});
  m.CopyToClipboard();
  TBitmap clip;
  ASSERT_TRUE(ClipboardGetBitmap(clip));
  EXPECT_EQ(clip.Pixel(100, 100), shown);
  // A resize while suppressed leaves a composed picture smaller than the control.
  m.ResizeMap(0.25);  // 200 × 150
  ASSERT_EQ(m.AuxBitmap().Width(), 200);
  m.CopyToClipboard();
  ASSERT_TRUE(ClipboardGetBitmap(clip));
  EXPECT_EQ(clip.Width(), 500);
  EXPECT_EQ(clip.Pixel(100, 100), shown);
  EXPECT_EQ(clip.Pixel(300, 300), clWhite);  // beyond the picture: a new bitmap's white
  EXPECT_EQ(clip.Pixel(498, 300), clBlack);
}

TEST_F(GeoMapExport, CacheIsBuiltOnlyBelowTheLimit) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 800, 600);
  m.SetMapBitmap(img);
  // The cache is built by the composition, which runs when the picture is read (Canvas here).
  m.SetMagnification(0.5);
  EXPECT_NEAR(GetRValue(m.Canvas().Pixel(100, 50)), 200, 2);  // map x 200
  EXPECT_EQ(m.CacheMag(), 0.5);
  m.SetMagnification(0.7);
  (void)m.AuxBitmap();
  EXPECT_EQ(m.CacheMag(), 0.5);  // not rebuilt at 0.7
  m.SetMagnification(1.0);
  (void)m.AuxBitmap();
  m.SetAntiAlias(false);
  m.SetMagnification(0.5);  // rebuilt for the new smoothing setting
  EXPECT_EQ(m.Canvas().Pixel(100, 50), img.Pixel(200, 100));
  EXPECT_EQ(m.CacheMag(), 0.5);
}

TEST_F(GeoMapExport, CopyToBmpAndTheWholeMap) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 640, 480);
  m.SetMapBitmap(img);
  int hooks = 0;
  m.OnBeforeRenderData = [&](TComponent* s, TCanvas& c) {
    EXPECT_EQ(s, &m);
    ++hooks;
    c.Pen().SetColor(clRed);
    c.MoveTo(0, 0);
    c.LineTo(5, 0);
  };
  TBitmap dest(100, 100);
  m.CopyToBMP(dest, TPoint{300, 200}, 1.0, 10, 20, 50, 40);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(dest.Pixel(9, 30), clWhite);
  EXPECT_EQ(dest.Pixel(10, 20), clRed);  // drawn by the hook at the window's corner
  EXPECT_EQ(dest.Pixel(12, 25), img.Pixel(302, 205));
  EXPECT_EQ(dest.Pixel(59, 59), img.Pixel(349, 239));
  EXPECT_EQ(dest.Pixel(60, 59), clWhite);
  m.CopyToBMP(dest, TPoint{0, 0}, 2.0, 0, 0, 20, 20);
  EXPECT_EQ(dest.Pixel(7, 9), img.Pixel(3, 4));
  EXPECT_THROW(m.CopyToBMP(dest, TPoint{0, 0}, std::numeric_limits<double>::quiet_NaN(), 0, 0, 5, 5),
               EORVGeoMapError);
  EXPECT_THROW(m.CopyToBMP(dest, TPoint{0, 0}, 1.0, 0, 0, 0, 5), EORVGeoMapError);
  m.CopyEntireMapToClipboard();
  TBitmap clip;
  ASSERT_TRUE(ClipboardGetBitmap(clip));
  EXPECT_EQ(clip.Width(), 640);
  EXPECT_EQ(clip.Height(), 480);
  EXPECT_EQ(clip.Pixel(600, 470), img.Pixel(600, 470));
  TestMap empty(nullptr);
  EXPECT_THROW(empty.CopyEntireMapToClipboard(), EORVGeoMapError);
}

TEST_F(GeoMapExport, PrintingGoesToAPdfFile) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 300, 200);
  m.SetMapBitmap(img);
  const test::TempDir tmp("geomap");
  const std::filesystem::path pdf = tmp.Path("print.pdf");
  std::filesystem::remove(pdf);
  TPrinter& p = TPrinter::Printer();
  p.SetOutputFileName("");
  // Without a PDF file name and without a printer, printing says so. (Where the machine has a
  // printer this part is left out: it would receive a real job.)
  if (QPrinterInfo::availablePrinters().isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
    try {
      m.PrintIt(1.0);
      ADD_FAILURE() << "printed without a printer";
    } catch (const EORVError& e) {
      EXPECT_NE(std::string(e.what()).find("no printer"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(p.Printing());
  }
  p.SetOutputFileName(pdf.string());
  m.PrintIt(2.0);
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 500u);
  std::int32_t x = 0, y = 0;
  EXPECT_THROW(m.CopyToOpenPrinter(x, y, 1.0), EORVGeoMapError);  // no job open
  p.BeginDoc();
  m.CopyToOpenPrinter(x, y, 1.5);
  EXPECT_EQ(y, 600);  // below the 400-pixel picture at 1.5
  m.CopyToOpenPrinter(TRect{10, 10, 110, 60}, 200, 0, y);
  p.EndDoc();
  std::int32_t w = 0, h = 0;
  m.CalcExtentsOfPrint(TRect{10, 10, 110, 60}, 250, w, h);
  EXPECT_EQ(w, 250);
  EXPECT_EQ(h, 125);
}

TEST_F(GeoMapExport, MouseTraceIsDrawnOverTheEmptyControl) {
  TestMap m(nullptr);
  auto& t = m.MouseTraceStore();
  t[0] = {50, 60, 0, clRed};
  t[1] = {150, 60, 1, clRed};  // ends the stroke
  t[2] = {50, 200, 0, clRed};
  t[3] = {150, 200, 2, clWhite};  // the segment ending here is drawn inverted
  m.SetNumMTrace(4);
  m.Paint();
  EXPECT_EQ(m.AuxBitmap().Pixel(100, 60), clRed);
  EXPECT_EQ(m.AuxBitmap().Pixel(100, 130), clSilver);   // no segment from 2 to 3
  EXPECT_EQ(m.AuxBitmap().Pixel(100, 200), 0x3F3F3Fu);  // inverted silver, by point 4's bit
  EXPECT_EQ(m.MouseTrace(1).x, 50);                     // no calibration: pixels
  EXPECT_EQ(m.MouseTrace(9).Flags, 0xFFFF);             // no such point
  m.AuxBitmap().SaveToPngFile(::test::PicturePath("geomap_trace.png"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(GeoMapExport, MapImageFilesLoadThroughTheRequestHook) {
  namespace fs = std::filesystem;
  const test::TempDir tmp("geomap");
  const fs::path& dir = tmp.Dir();
  TBitmap img;
  test::Pattern(img, 320, 240);
  img.SetPixelFormat(pf24bit);
  img.SaveToFile((dir / "a.bmp").string());
  TJPEGImage jpg;
  jpg.Assign(img);
  jpg.SaveToFile((dir / "MAP.JPEG").string());
  TBitmap huge(1733, 1732, pf24bit);
  huge.SaveToFile((dir / "huge.bmp").string());
  TestMap m(nullptr);
  m.SetName("GeoMap1");
  int progress = 0;
  m.OnDataLoading = [&](TGraphic*, TProgressStage, std::uint8_t, bool, const TRect&, const std::string&) {
    ++progress;
  };
  m.SetMapImgName((dir / "MAP.JPEG").string());  // extension compared in lower case
  EXPECT_EQ(m.MapImgWidth(), 320);
  EXPECT_GT(progress, 1);
  // The hook substitutes another file; the property keeps the name assigned.
  m.OnMapImageRequest = [&](TComponent*, std::string& name) {
    if (name == "remote.bmp") name = (dir / "a.bmp").string();
  };
  m.SetMapImgName("remote.bmp");
  EXPECT_EQ(m.MapImgFile(), "remote.bmp");
  EXPECT_EQ(m.MapBitmap().Pixel(100, 50), img.Pixel(100, 50));
  m.SetTopLeft({3, 3});
  try {
    m.SetMapImgName((dir / "huge.bmp").string());
    ADD_FAILURE() << "the oversize image was accepted";
  } catch (const EORVGeoMapError& e) {
    EXPECT_STREQ(
        e.what(),
        "Component \"GeoMap1\": Cannot use map image, maximum of 3000000 pixels exceeded (size of map is "
        "1733 x 1732); SetMaxMapImagePixels raises the limit");
  }
  EXPECT_EQ(m.MapImgFile(), "remote.bmp");
  EXPECT_EQ(m.TopLeft(), (TPoint{3, 3}));
  // A corrupt file passes the reader's error on and changes nothing.
  {
    std::ofstream bad(dir / "bad.jpg", std::ios::binary);
    bad << "not a jpeg at all";
  }
  EXPECT_THROW(m.SetMapImgName((dir / "bad.jpg").string()), EInvalidGraphic);
  EXPECT_EQ(m.MapImgWidth(), 320);
  // A missing file empties the control.
  m.SetMapImgName((dir / "missing.bmp").string());
  EXPECT_TRUE(m.MapImgFile().empty());
  EXPECT_EQ(m.MapImgWidth(), 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(GeoMapExport, CalibDataFileLoadsTheCalibrationAndItsMapImage) {
  namespace fs = std::filesystem;
  const test::TempDir tmp("geomap");
  const fs::path& dir = tmp.Dir();
  TBitmap img;
  test::Pattern(img, 200, 100);
  img.SetPixelFormat(pf24bit);
  const std::string mapName = (dir / "map.bmp").string();  // lower case: the reader lower-cases it
  img.SaveToFile(mapName);
  TCalibrationEngine e;
  TCalibData cd;
  cd.MapFName = mapName;
  cd.Caption = "Test map";
  cd.NumCalQuads = 3;
  cd.CalQuads[0] = {48.0, 16.0, 0, 0};
  cd.CalQuads[1] = {48.0, 17.0, 200, 0};
  cd.CalQuads[2] = {47.0, 16.0, 0, 100};
  e.SetCalibData(cd);
  e.SetCalibModel(cmEquiRect, 200, 100);
  const std::string calName = (dir / "map.xml").string();
  e.SaveCalDataAsXML(calName, "set1");

  TestMap m(nullptr);
  int requests = 0;
  m.OnMapImageRequest = [&](TComponent*, std::string&) { ++requests; };
  m.SetCalibDataFile(calName);
  EXPECT_EQ(m.CalibDataFile(), calName);
  EXPECT_EQ(m.MapImgFile(), mapName);
  EXPECT_EQ(m.MapImgWidth(), 200);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(m.CalibModel(), cmEquiRect);
  EXPECT_EQ(m.Caption(), "Test map");
  EXPECT_EQ(m.CalibData().NumCalQuads, 3);
  EXPECT_TRUE(m.IsPositionWithinMap(47.5, 16.5));
  EXPECT_FALSE(m.IsPositionWithinMap(50.0, 16.5));
  // A missing file empties the map but keeps the name of the last file loaded.
  m.SetCalibDataFile((dir / "nothing.xml").string());
  EXPECT_TRUE(m.MapImgFile().empty());
  EXPECT_EQ(m.MapImgWidth(), 0);
  EXPECT_EQ(m.CalibDataFile(), calName);
}

}  // namespace
}  // namespace orv
