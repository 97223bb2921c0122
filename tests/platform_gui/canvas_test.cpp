// Text, copies, stretches, frames and a rendered sampler of the canvas.
#include "qtapp.h"
#include "tempdir.h"

#include <platform/gui/canvas.h>
#include <platform/gui/frame.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

class CanvasText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

struct Box {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  void Add(int x, int y) {
    minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  }
};

Box PaintedBox(const TBitmap& b, TColor background) {
  Box box;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) != background) box.Add(x, y);
  return box;
}

TEST_F(CanvasText, BackgroundBoxFollowsTheBrush) {
  TBitmap b(200, 60);
  TCanvas& c = b.Canvas();
  c.Font().SetSize(12);
  const std::string text = "GeoMap: empty";
  const int w = c.TextWidth(text), h = c.TextHeight(text);
  ASSERT_GT(w, 40);
  ASSERT_GT(h, 8);
  c.Brush().SetColor(clYellow);
  c.TextOut(10, 10, text);
  // Solid brush: the whole text box is yellow or glyph, nothing outside it changes.
  const Box box = PaintedBox(b, clWhite);
  EXPECT_EQ(box.minX, 10);
  EXPECT_EQ(box.minY, 10);
  EXPECT_EQ(box.maxX, 10 + w - 1);
  EXPECT_EQ(box.maxY, 10 + h - 1);
  EXPECT_EQ(b.Pixel(10, 10), clYellow);
  EXPECT_EQ(c.PenPos(), (TPoint{10 + w, 10}));
  // Clear brush: only glyph pixels change, all inside the box, none at its top-left corner.
  TBitmap t(200, 60);
  t.Canvas().Font().SetSize(12);
  t.Canvas().Font().SetColor(clRed);
  t.Canvas().Brush().SetStyle(bsClear);
  t.Canvas().TextOut(10, 10, text);
  const Box g = PaintedBox(t, clWhite);
  EXPECT_GE(g.minX, 10);
  EXPECT_GE(g.minY, 10);
  EXPECT_LE(g.maxX, 10 + w);
  EXPECT_LE(g.maxY, 10 + h);
  EXPECT_GT(g.maxX - g.minX, w / 2);
  EXPECT_EQ(t.Pixel(10, 10), clWhite);
}

// The pixels of text drawn alone in black on white.
std::vector<TColor> TextPixels(const std::string& text) {
  TBitmap b(90, 40);
  TCanvas& c = b.Canvas();
  c.Font().SetSize(16);
  c.Brush().SetStyle(bsClear);
  c.TextOut(5, 5, text);
  std::vector<TColor> pixels;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) pixels.push_back(b.Pixel(x, y));
  return pixels;
}

// Texts are UTF-8 and every script is drawn with its own glyphs: two different letters of a
// script give different pictures (a missing glyph draws the same box for both, and a text cut to
// 8 bits draws "?" for both), and neither is the picture of "?". Needs the fonts the setup
// installs (DejaVu for Latin, Greek, Cyrillic, Hebrew and Arabic; Droid Sans Fallback for CJK).
TEST_F(CanvasText, EveryScriptIsDrawnWithItsOwnGlyphs) {
  struct TCase {
    const char* Script;
    const char* First;
    const char* Second;
  };
  const TCase cases[] = {
      {"Polish", "Ł", "ź"}, {"Greek", "Α", "θ"},     {"Cyrillic", "Ж", "Я"},        {"Hebrew", "ש", "ל"},
      {"Arabic", "ق", "ه"}, {"Chinese", "東", "京"}, {"Japanese kana", "ひ", "カ"},
  };
  const std::vector<TColor> question = TextPixels("?");
  const std::vector<TColor> blank = TextPixels("");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    const std::vector<TColor> first = TextPixels(c.First), second = TextPixels(c.Second);
    EXPECT_TRUE(first != blank) << "nothing drawn";
    EXPECT_TRUE(first != second) << "the same picture for two letters: no glyphs for the script";
    EXPECT_TRUE(first != question);
    EXPECT_TRUE(second != question);
  }
}

TEST_F(CanvasText, RotatedTextTurnsCounterClockwise) {
  TBitmap b(100, 200);
  TCanvas& c = b.Canvas();
  c.Font().SetSize(10);
  c.Font().SetOrientation(900);  // 90°: the text runs upwards from (30, 150)
  c.Brush().SetColor(clAqua);
  const std::string text = "Rotated";
  const int w = c.TextWidth(text), h = c.TextHeight(text);
  c.TextOut(30, 150, text);
  const Box box = PaintedBox(b, clWhite);
  EXPECT_NEAR(box.minX, 30, 1);
  EXPECT_NEAR(box.maxX, 30 + h - 1, 1);
  EXPECT_NEAR(box.maxY, 149, 1);
  EXPECT_NEAR(box.minY, 150 - w, 1);
}

TEST(CanvasCopy, OneToOneCopyModesAndClipping) {
  TBitmap src(10, 10), dst(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.SetPixel(x, y, RGBColor(x * 20, y * 20, 7));
  dst.Canvas().CopyRect(TRect{-3, -3, 5, 5}, src.Canvas(), TRect{0, 0, 8, 8});
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(3, 3));
  EXPECT_EQ(dst.Pixel(4, 4), src.Pixel(7, 7));
  EXPECT_EQ(dst.Pixel(5, 5), clWhite);
  // Source beyond the bitmap: the destination keeps its pixels there.
  TBitmap d2(10, 10);
  d2.Canvas().CopyRect(TRect{0, 0, 10, 10}, src.Canvas(), TRect{5, 5, 15, 15});
  EXPECT_EQ(d2.Pixel(0, 0), src.Pixel(5, 5));
  EXPECT_EQ(d2.Pixel(6, 6), clWhite);
  // Copy modes.
  struct M {
    TCopyMode mode;
    TColor src, dst, want;
  };
  const M modes[] = {{cmSrcCopy, 0x123456, 0xABCDEF, 0x123456}, {cmSrcInvert, 0x0F0F0F, 0xFF00FF, 0xF00FF0},
                     {cmSrcAnd, 0x0F0F0F, 0xFF00FF, 0x0F000F},  {cmSrcPaint, 0x0F0F0F, 0xF000F0, 0xFF0FFF},
                     {cmNotSrcCopy, 0x00FF00, 0, 0xFF00FF},     {cmDstInvert, 0, 0x00FFFF, 0xFF0000},
                     {cmBlackness, 0x123456, 0xFFFFFF, 0},      {cmWhiteness, 0x123456, 0, 0xFFFFFF}};
  for (const M& m : modes) {
    TBitmap a(2, 2), b(2, 2);
    a.SetPixel(0, 0, m.src);
    b.SetPixel(0, 0, m.dst);
    b.Canvas().SetCopyMode(m.mode);
    b.Canvas().CopyRect(TRect{0, 0, 1, 1}, a.Canvas(), TRect{0, 0, 1, 1});
    EXPECT_EQ(b.Pixel(0, 0), m.want) << "mode " << int(m.mode);
    // Stretching honours the mode as well.
    TBitmap c(4, 4);
    c.Canvas().SetCopyMode(m.mode);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) c.SetPixel(x, y, m.dst);
    c.Canvas().CopyRect(TRect{0, 0, 2, 2}, a.Canvas(), TRect{0, 0, 1, 1});
    EXPECT_EQ(c.Pixel(1, 1), m.want) << "stretched mode " << int(m.mode);
  }
}

// A copy someone takes of a bitmap's image shares its pixels (QImage is implicitly shared): the
// canvas's next drawing call must detach the bitmap, never draw into the copy, whichever call
// comes first after the copy was taken (the canvas had drawn before, so its rows were cached).
using CanvasSurface = CanvasText;  // TextOut needs the Qt application

TEST_F(CanvasSurface, ACopyOfTheImageKeepsItsPixels) {
  struct Op {
    const char* name;
    void (*draw)(TCanvas&);
  };
  const Op ops[] = {
      {"LineTo", [](TCanvas& c) { c.MoveTo(0, 5), c.LineTo(20, 5); }},
      {"dotted LineTo", [](TCanvas& c) { c.Pen().SetStyle(psDot), c.MoveTo(0, 5), c.LineTo(20, 5); }},
      {"FillRect",
       [](TCanvas& c) {
         c.FillRect(TRect{2, 2, 8, 8});
       }},
      {"Rectangle", [](TCanvas& c) { c.Rectangle(2, 2, 8, 8); }},
      {"Ellipse", [](TCanvas& c) { c.Ellipse(2, 2, 12, 12); }},
      {"SetPixel", [](TCanvas& c) { c.SetPixel(3, 3, clRed); }},
      {"TextOut", [](TCanvas& c) { c.TextOut(1, 1, "Ab"); }},
      {"Replay",
       [](TCanvas& c) {
         TCanvasRecording rec;
         ASSERT_TRUE(c.Record(rec, 4, [](TCanvas& r, std::int32_t x, std::int32_t y) {
           r.FillRect(TRect{x, y, x + 4, y + 4});
         }));
         c.Replay(5, 5, rec);
       }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    TBitmap b(20, 20);
    TCanvas& c = b.Canvas();
    c.Pen().SetColor(clBlue);
    c.Brush().SetColor(clGreen);
    c.MoveTo(0, 0);
    c.LineTo(1, 0);  // the canvas holds its rows now
    const QImage copy = std::as_const(b).Image();
    const QImage before = copy.copy();
    op.draw(c);
    EXPECT_EQ(copy, before) << "the copy was drawn on";
    EXPECT_NE(b.Image(), before) << "the bitmap was not drawn on";
    // A copy taken after a call that detached the image keeps its pixels too.
    const QImage second = std::as_const(b).Image();
    const QImage secondBefore = second.copy();
    c.SetPixel(0, 19, clRed);
    c.MoveTo(0, 15);
    c.LineTo(20, 15);
    EXPECT_EQ(second, secondBefore) << "the second copy was drawn on";
  }
}

TEST(CanvasCopy, StretchModesAverageOrPick) {
  // A 2-pixel checkerboard shrunk by 2: halftone averages to grey, colour-on-colour keeps
  // pure black or white.
  TBitmap src(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src.SetPixel(x, y, ((x + y) & 1) ? clBlack : clWhite);
  TBitmap half(32, 32), nearest(32, 32);
  half.Canvas().SetStretchMode(smHalftone);
  half.Canvas().StretchDraw(TRect{0, 0, 32, 32}, src);
  nearest.Canvas().SetStretchMode(smColorOnColor);
  nearest.Canvas().StretchDraw(TRect{0, 0, 32, 32}, src);
  for (int y = 2; y < 30; y += 7)
    for (int x = 2; x < 30; x += 5) {
      EXPECT_NEAR(GetRValue(half.Pixel(x, y)), 128, 3) << x << "," << y;
      const TColor n = nearest.Pixel(x, y);
      EXPECT_TRUE(n == clBlack || n == clWhite);
    }
  // Enlarging by 3 with nearest: blocks of 3 × 3 equal pixels.
  TBitmap big(192, 192);
  big.Canvas().StretchDraw(TRect{0, 0, 192, 192}, src);
  for (int y = 0; y < 192; y += 13)
    for (int x = 0; x < 192; x += 11) ASSERT_EQ(big.Pixel(x, y), src.Pixel(x / 3, y / 3)) << x << "," << y;
  // A destination far beyond the target, with a source partly outside the bitmap: no crash,
  // only the visible part drawn.
  TBitmap d(20, 20);
  d.Canvas().SetStretchMode(smHalftone);
  d.Canvas().StretchDraw(TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, src, TRect{-10, -10, 70, 70});
  d.Canvas().StretchDraw(TRect{-5, -5, 2147483647, 10}, src, TRect{0, 0, 64, 64});
  TBitmap e(20, 20);
  e.Canvas().StretchDraw(TRect{0, 0, 20, 20}, src, TRect{100, 100, 120, 120});  // nothing to copy
  EXPECT_EQ(e.Pixel(10, 10), clWhite);
}

TEST(CanvasFrame, StylesPaintTheTwoOuterRings) {
  struct F {
    TFrameStyle style;
    TColor outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  };
  const TColor L = 0x0000F1, Fc = 0x0000F2, S = 0x0000F3, D = 0x0000F4, Ln = 0x0000F5;
  const F cases[] = {{fstSimple, Ln, Ln, clWhite, clWhite},
                     {fstLowered, S, L, D, Fc},
                     {fstRaised, Fc, D, L, S},
                     {fstEngraved, S, L, L, S},
                     {fstEmbossed, L, S, S, L},
                     {fstNone, clWhite, clWhite, clWhite, clWhite}};
  for (const F& f : cases) {
    TBitmap b(20, 10);
    DrawFrame(b.Canvas(), f.style, TRect{0, 0, 19, 9}, L, Fc, S, D, Ln);
    EXPECT_EQ(b.Pixel(5, 0), f.outerTopLeft) << int(f.style);
    EXPECT_EQ(b.Pixel(0, 5), f.outerTopLeft) << int(f.style);
    EXPECT_EQ(b.Pixel(19, 5), f.outerBottomRight) << int(f.style);
    EXPECT_EQ(b.Pixel(5, 9), f.outerBottomRight) << int(f.style);
    EXPECT_EQ(b.Pixel(5, 1), f.innerTopLeft) << int(f.style);
    EXPECT_EQ(b.Pixel(18, 5), f.innerBottomRight) << int(f.style);
    EXPECT_EQ(b.Pixel(5, 5), clWhite);
  }
}

TEST_F(CanvasText, SamplerRendersToPng) {
  TBitmap b(420, 300);
  TCanvas& c = b.Canvas();
  c.Brush().SetColor(clSilver);
  c.FillRect(TRect{0, 0, 420, 300});
  c.Pen().SetColor(clBlue);
  c.Brush().SetColor(clYellow);
  c.Rectangle(10, 10, 110, 70);
  c.Brush().SetColor(clAqua);
  c.Ellipse(120, 10, 220, 70);
  const TPoint star[] = {{280, 5}, {305, 75}, {240, 30}, {320, 30}, {255, 75}};
  c.Brush().SetColor(clLime);
  c.Polygon(star);
  c.Pen().SetColor(clRed);
  for (int k = 0; k < 16; ++k) {
    c.MoveTo(380, 40);
    c.LineTo(380 + static_cast<int>(35 * std::cos(k * 0.3927)),
             40 + static_cast<int>(35 * std::sin(k * 0.3927)));
  }
  const TPenStyle styles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot};
  for (int k = 0; k < 5; ++k) {
    c.Pen().SetStyle(styles[k]);
    c.Pen().SetColor(clBlack);
    c.MoveTo(10, 90 + k * 8);
    c.LineTo(200, 90 + k * 8);
  }
  c.Pen().SetStyle(psSolid);
  c.Pen().SetMode(pmNot);
  c.Brush().SetStyle(bsClear);
  c.Rectangle(60, 40, 260, 140);
  c.Pen().SetMode(pmCopy);
  c.Font().SetSize(12);
  c.Font().SetColor(clNavy);
  c.Brush().SetColor(clWhite);
  c.TextOut(10, 150, "Text with background");
  c.Brush().SetStyle(bsClear);
  c.Font().SetStyle({fsBold, fsItalic});
  c.TextOut(10, 175, "Bold italic, clear brush");
  c.Font().SetStyle({});
  c.Font().SetOrientation(300);
  c.TextOut(230, 280, "Rotated 30 degrees");
  c.Font().SetOrientation(0);
  TBitmap small(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) small.SetPixel(x, y, ((x / 5 + y / 5) & 1) ? clRed : clWhite);
  c.SetStretchMode(smHalftone);
  c.StretchDraw(TRect{10, 200, 110, 290}, small);
  c.SetStretchMode(smColorOnColor);
  c.StretchDraw(TRect{120, 200, 220, 290}, small);
  DrawFrame(c, fstLowered, TRect{0, 0, 419, 299}, clWhite, clSilver, clGray, clBlack, clBlack);
  const test::TempDir tmp("canvas");
  const std::filesystem::path out = tmp.Path("sampler.png");
  b.SaveToPngFile(out.string());
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(b.Pixel(60, 10), clBlue);
}

}  // namespace
}  // namespace orv
