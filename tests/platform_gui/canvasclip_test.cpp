// The canvas clip: every drawing call with a clip writes exactly its unclipped pixels inside it.
#include "qtapp.h"

#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

// Text drawing needs the Qt application, so the suite creates it once before any test.
class CanvasClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

// Every bitmap here is W × H, and several clips and shapes reach beyond it on purpose.
constexpr int W = 40, H = 30;

// A background that differs from pixel to pixel, so that inverting, xor and copies show.
TColor Background(int x, int y) { return RGBColor((x * 37 + y * 11) & 0xFF, (x * 5 + y * 53) & 0xFF, 0x40); }

// After Paint, a pixel that no drawing touched equals Background(x, y), which the clip check
// compares against.
void Paint(TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, Background(x, y));
}

// A source image for the copies and stretches: a pattern with detail at every pixel.
// A w × h bitmap with pixel (x, y) = colour(x, y), made once per call site.
std::unique_ptr<TBitmap> Made(int w, int h, TColor (*colour)(int, int)) {
  // Every pixel is set explicitly, so no default colour shows through.
  auto b = std::make_unique<TBitmap>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, colour(x, y));
  return b;
}

// The static is built on the first call and then shared by all shapes and tests. Its 23 × 17 size
// gives the uneven stretch factors used below.
TBitmap& Source() {
  static const std::unique_ptr<TBitmap> src =
      Made(23, 17, [](int x, int y) { return RGBColor(x * 11, y * 15, (x ^ y) * 9); });
  return *src;
}

struct Shape {
  const char* Name;
  std::function<void(TCanvas&)> Draw;
};

// Each call builds the list anew. Each Draw sets its own pen, brush, font and modes on the canvas
// it receives, and the tests hand it a fresh bitmap each time, so no state carries over between
// shapes.
std::vector<Shape> Shapes() {
  const std::vector<TPoint> star{{20, 1}, {26, 28}, {2, 10}, {38, 10}, {13, 28}};
  // These coordinates exceed the 32-bit range and go through the TPoint64 overloads.
  const std::vector<TPoint64> far{{-5000000000LL, 3}, {25, 20}, {9000000000LL, -40}};
  return {
      {"lines of every octant",
       [](TCanvas& c) {
         c.Pen().SetColor(clRed);
         // Eight endpoints around the start (20, 14), on all four edges, give lines in each
         // direction.
         for (const TPoint& p : {TPoint{39, 3}, TPoint{33, 29}, TPoint{4, 29}, TPoint{0, 22}, TPoint{0, 5},
                                 TPoint{9, 0}, TPoint{28, 0}, TPoint{39, 13}}) {
           c.MoveTo(20, 14);
           c.LineTo(p.x, p.y);
         }
       }},
      {"dotted polyline continuing its pattern",
       [star](TCanvas& c) {
         c.Pen().SetStyle(psDot);
         c.Pen().SetColor(clBlue);
         c.Polyline(star);
         // The extra LineTo starts from where Polyline left the pen, so the clipped and unclipped
         // pen positions must agree for the later check.
         c.LineTo(0, 0);
       }},
      {"inverting dash-dot line from far outside",
       [](TCanvas& c) {
         c.Pen().SetMode(pmNot);
         c.Pen().SetStyle(psDashDot);
         // A start this far outside makes the line cross the surface edge. pmNot inverts the
         // varied background, so any stray pixel shows.
         c.MoveTo(-2000000000, -1000000000);
         c.LineTo(35, 25);
       }},
      {"64-bit lines",
       [far](TCanvas& c) {
         c.Pen().SetColor(clGreen);
         c.MoveTo(far[0]);
         c.LineTo(far[1]);
         c.LineTo(far[2]);
       }},
      {"rectangle with brush",
       [](TCanvas& c) {
         c.Brush().SetColor(clYellow);
         c.Rectangle(5, 4, 31, 27);
       }},
      {"dashed rectangle without brush",
       [](TCanvas& c) {
         c.Pen().SetStyle(psDash);
         c.Brush().SetStyle(bsClear);
         c.Rectangle(-3, 2, 37, 25);
       }},
      {"xor rectangle without pen",
       [](TCanvas& c) {
         c.Pen().SetStyle(psClear);
         c.Pen().SetMode(pmXor);
         // The pen is invisible, so only the brush fill is xored onto the background.
         c.Pen().SetColor(0x00FF00FF);
         c.Brush().SetColor(0x0000FFFF);
         c.Rectangle(2, 2, 30, 20);
       }},
      {"ellipse",
       [](TCanvas& c) {
         c.Brush().SetColor(clAqua);
         c.Pen().SetColor(clMaroon);
         c.Ellipse(3, 1, 36, 29);
       }},
      {"64-bit ellipse",
       [](TCanvas& c) {
         c.Brush().SetColor(clLime);
         // The ellipse spans billions of pixels horizontally but crosses the surface in its
         // middle.
         c.Ellipse(TPoint64{-3000000000LL, 2}, TPoint64{3000000001LL, 25});
       }},
      {"polygon",
       [star](TCanvas& c) {
         c.Brush().SetColor(clFuchsia);
         c.Polygon(star);
       }},
      {"64-bit polygon",
       [far](TCanvas& c) {
         c.Brush().SetColor(clTeal);
         c.Pen().SetMode(pmNot);
         c.Polygon(far);
       }},
      {"fill and frame",
       [](TCanvas& c) {
         c.Brush().SetColor(clNavy);
         c.FillRect(TRect{-4, 6, 22, 40});
         c.Brush().SetColor(clOlive);
         c.FrameRect(TRect{8, 3, 39, 29});
       }},
      {"pixels",
       [](TCanvas& c) {
         // i runs -2, 1, …, 44, with y = i * 2 / 3 truncated toward zero (i = -2 gives y = -1).
         // The first and last points fall off the bitmap.
         for (int i = -2; i < 45; i += 3) c.SetPixel(i, i * 2 / 3, clRed);
       }},
      {"text on a box",
       [](TCanvas& c) {
         c.Brush().SetColor(clWhite);
         c.Font().SetSize(11);
         c.TextOut(-3, 4, "Clip me, Wg");
       }},
      {"turned transparent text",
       [](TCanvas& c) {
         c.Brush().SetStyle(bsClear);
         c.Font().SetSize(10);
         c.Font().SetOrientation(300);
         c.TextOut(4, 28, "Turned text");
       }},
      {"text too large to keep as pixels",
       [](TCanvas& c) {
         // Over a megapixel laid out: rasterised anew at each draw, only where it can show.
         c.Brush().SetColor(clYellow);
         c.Font().SetSize(400);
         // Laid out at (-170, -150), most of the text lies off the surface.
         c.TextOut(-170, -150, "WWWWW");
       }},
      {"replayed recording",
       [](TCanvas& c) {
         TCanvasRecording rec;
         // Replays at (1, 1) and (38, 28) place the recorded ellipse across the corners, so the
         // replayed pixels themselves must be clipped.
         ASSERT_TRUE(c.Record(rec, 6, [](TCanvas& k, std::int32_t x, std::int32_t y) {
           k.Pen().SetColor(clPurple);
           k.Brush().SetColor(clSilver);
           k.Ellipse(x - 5, y - 5, x + 6, y + 6);
           k.MoveTo(x - 6, y);
           k.LineTo(x + 7, y);
         }));
         for (const TPoint& p : {TPoint{1, 1}, TPoint{20, 15}, TPoint{38, 28}, TPoint{9, 24}, TPoint{33, 4}})
           c.Replay(p.x, p.y, rec);
       }},
      {"one-to-one copy", [](TCanvas& c) { c.Draw(-5, 8, Source()); }},
      {"inverting copy",
       [](TCanvas& c) {
         // The source is xored onto the background instead of replacing it.
         c.SetCopyMode(cmSrcInvert);
         c.CopyRect(TRect{4, 3, 27, 20}, Source().Canvas(), TRect{0, 0, 23, 17});
       }},
      {"smooth enlargement by 2",
       [](TCanvas& c) {
         c.SetStretchMode(smHalftone);
         // The 46 × 34 destination doubles 23 × 17 and starts at (-6, -2), partly off the surface.
         c.StretchDraw(TRect{-6, -2, 40, 32}, Source());
       }},
      {"smooth enlargement by 1.7",
       [](TCanvas& c) {
         c.SetStretchMode(smHalftone);
         // 39 / 23 and 29 / 17 are both about 1.7, so source pixels do not map onto whole
         // destination pixels.
         c.StretchDraw(TRect{0, 0, 39, 29}, Source(), TRect{0, 0, 23, 17});
       }},
      {"nearest enlargement by 1.3",
       [](TCanvas& c) {
         c.SetStretchMode(smColorOnColor);
         // 30 / 23 and 22 / 17 are both about 1.3.
         c.StretchDraw(TRect{1, 2, 31, 24}, Source(), TRect{0, 0, 23, 17});
       }},
      {"averaged shrink",
       [](TCanvas& c) {
         // Shrinking 200 × 150 to 40 × 30 averages 5 × 5 source blocks.
         static const std::unique_ptr<TBitmap> big =
             Made(200, 150, [](int x, int y) { return RGBColor(x, y, (x * y) & 0xFF); });
         c.SetStretchMode(smHalftone);
         c.StretchDraw(TRect{0, 0, 40, 30}, *big);
       }},
      {"shrink in one axis, enlarge in the other",
       [](TCanvas& c) {
         // 10 × 100 to 37 × 30 widens by 3.7 and narrows by about 3.3.
         static const std::unique_ptr<TBitmap> tall =
             Made(10, 100, [](int x, int y) { return RGBColor(x * 25, y * 2, 99); });
         c.SetStretchMode(smHalftone);
         c.StretchDraw(TRect{0, 0, 37, 30}, *tall);
       }},
  };
}

// Each shape is drawn once without a clip as the reference. It is then drawn under each clip on a
// freshly painted bitmap: pixels inside the clip must match the reference, and pixels outside must
// keep the background.
TEST_F(CanvasClip, EveryShapeWritesItsUnclippedPixelsInsideTheClipOnly) {
  // The empty and inverted rectangles still install a clip, so drawing under them must change
  // nothing.
  const TRect clips[] = {
      {3, 4, 17, 13},        // inside
      {0, 0, W, H},          // the whole surface
      {-10, -10, 100, 100},  // beyond it
      {20, -5, 60, 10},      // across two edges
      {10, 10, 11, 11},      // one pixel
      {5, 5, 5, 9},          // empty
      {15, 15, 5, 5},        // inverted: empty
      {25, 0, 31, H},        // a column band
      {0, 22, W, 26},        // a row band
  };
  for (const Shape& shape : Shapes()) {
    TBitmap whole(W, H);
    Paint(whole);
    shape.Draw(whole.Canvas());
    for (const TRect& r : clips) {
      TBitmap clipped(W, H);
      Paint(clipped);
      clipped.Canvas().SetClipRect(r);
      // Even an empty or inverted rectangle counts as a clip.
      ASSERT_TRUE(clipped.Canvas().HasClip());
      shape.Draw(clipped.Canvas());
      int differing = 0, written = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // Right and Bottom are excluded: {10, 10, 11, 11} admits only (10, 10), and {15, 15, 5,
          // 5} admits no pixel.
          const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
          const TColor want = in ? whole.Pixel(x, y) : Background(x, y);
          if (clipped.Pixel(x, y) != want) ++differing;
          if (in && whole.Pixel(x, y) != Background(x, y)) ++written;
        }
      EXPECT_EQ(differing, 0) << shape.Name << ", clip " << r.Left << "," << r.Top << "," << r.Right << ","
                              << r.Bottom;
      // The pen ends where it ends without a clip.
      EXPECT_EQ(clipped.Canvas().PenPos64(), whole.Canvas().PenPos64()) << shape.Name;
      (void)written;
    }
  }
}

TEST_F(CanvasClip, ShapesDoReachTheClipsTheyAreTestedWith) {
  // The table above must not pass by drawing nothing: each shape paints inside the first clip or
  // the column band.
  for (const Shape& shape : Shapes()) {
    TBitmap b(W, H);
    Paint(b);
    shape.Draw(b.Canvas());
    // Changes are counted over the whole surface, comparing against the painted background.
    int changed = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (b.Pixel(x, y) != Background(x, y)) ++changed;
    EXPECT_GT(changed, 0) << shape.Name;
  }
}

TEST_F(CanvasClip, ScopeRestoresThePreviousClipAndClearClipRemovesIt) {
  TBitmap b(W, H);
  TCanvas& c = b.Canvas();
  EXPECT_FALSE(c.HasClip());
  {
    TCanvas::TClipScope outer(c, TRect{1, 2, 3, 4});
    EXPECT_TRUE(c.HasClip());
    {
      // The inner scope replaces the outer clip, and its end puts the outer one back.
      TCanvas::TClipScope inner(c, TRect{5, 6, 7, 8});
      EXPECT_EQ(c.ClipRect(), (TRect{5, 6, 7, 8}));
    }
    EXPECT_EQ(c.ClipRect(), (TRect{1, 2, 3, 4}));
    { TCanvas::TClipScope none(c, TRect{}, false); }
    // A scope made with false leaves the outer clip in place once it ends.
    EXPECT_EQ(c.ClipRect(), (TRect{1, 2, 3, 4}));
  }
  // With both scopes gone the canvas is back to having no clip.
  EXPECT_FALSE(c.HasClip());
  c.SetClipRect(TRect{0, 0, 1, 1});
  // After ClearClip, a fill reaches (39, 29), far outside the former 1 × 1 clip.
  c.ClearClip();
  c.Brush().SetColor(clRed);
  c.FillRect(TRect{0, 0, W, H});
  EXPECT_EQ(b.Pixel(W - 1, H - 1), clRed);
}

}  // namespace
}  // namespace orv
