// Drawings recorded once and replayed anywhere (TCanvas::Record, TCanvas::Replay) against the same
// calls made in place: pixels and state, clipped at every edge; the drawings Record must refuse.
#include "qtapp.h"

#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr int W = 80, H = 60;

using Drawing = std::function<void(TCanvas&, std::int32_t, std::int32_t)>;

// A bitmap whose every pixel differs from its neighbours, with the canvas state both sides start
// from: a far current point, a clear lime brush, a font of its own.
void Background(TBitmap& b) {
  b.SetSize(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) b.SetPixel(x, y, RGBColor(x * 3, y * 4, (x * y) & 0xFF));
  TCanvas& c = b.Canvas();
  c.Pen().SetColor(clTeal);
  c.Brush().SetColor(clLime);
  c.Brush().SetStyle(bsClear);
  c.Font().SetSize(11);
  c.MoveTo(TPoint64{-700, 900});
}

std::string Differences(const TBitmap& a, const TBitmap& b) {
  int n = 0;
  std::string first;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y) && n++ == 0)
        first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return n == 0 ? std::string() : std::to_string(n) + " pixels differ," + first;
}

void ExpectSameState(TCanvas& a, TCanvas& b) {
  EXPECT_EQ(a.Pen().Color(), b.Pen().Color());
  EXPECT_EQ(a.Pen().Style(), b.Pen().Style());
  EXPECT_EQ(a.Pen().Mode(), b.Pen().Mode());
  EXPECT_EQ(a.Brush().Color(), b.Brush().Color());
  EXPECT_EQ(a.Brush().Style(), b.Brush().Style());
  EXPECT_EQ(a.PenPos64(), b.PenPos64());
  EXPECT_EQ(a.PenPos(), b.PenPos());
}

// Every kind of drawing a recording keeps, replayed in the middle, across each edge and corner,
// wholly outside, and near the 32-bit limits: the pixels and the state of drawing in place. The
// dotted line checks the pattern position left behind by drawing on from it.
TEST(CanvasRecording, ReplayEqualsDrawingInPlace) {
  struct Row {
    const char* what;
    std::int32_t reach;
    Drawing draw;
  };
  const Row rows[] = {
      {"lines", 12,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetColor(clRed);
         c.MoveTo(x - 10, y - 3);
         c.LineTo(x + 9, y + 7);
         c.LineTo(x - 2, y - 10);
       }},
      {"rectangle filled, then a line", 8,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetColor(clBlue);
         c.Brush().SetColor(clYellow);
         c.Rectangle(x - 6, y - 5, x + 7, y + 4);
         c.MoveTo(x - 7, y + 6);
         c.LineTo(x + 7, y + 6);
       }},
      {"ellipse, clear brush", 9,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetColor(clNavy);
         c.Brush().SetStyle(bsClear);
         c.Ellipse(x - 8, y - 5, x + 9, y + 6);
       }},
      {"polygon", 10,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetColor(clMaroon);
         c.Brush().SetColor(clAqua);
         const TPoint pts[] = {{x, y - 9}, {x + 8, y + 6}, {x - 7, y + 3}};
         c.Polygon(pts);
       }},
      {"fill only (the current point stays)", 5,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Brush().SetColor(clPurple);
         c.FillRect(TRect{x - 4, y - 4, x + 5, y + 3});
       }},
      {"dotted line", 15,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetStyle(psDot);
         c.Pen().SetColor(clBlack);
         c.MoveTo(x - 14, y);
         c.LineTo(x + 13, y + 2);
       }},
      {"state only", 3,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetColor(clGreen);
         c.MoveTo(x + 3, y - 2);
       }},
  };
  const TPoint places[] = {
      {40, 30},    {0, 0},      {-6, 20},       {W - 1, 35},          {30, H + 4},
      {W + 3, -2}, {-200, 500}, {W - 3, H - 2}, {INT32_MAX - 20, 10}, {7, INT32_MIN + 20}};
  for (const Row& row : rows) {
    TBitmap rec;
    Background(rec);
    TCanvasRecording recording;
    ASSERT_TRUE(rec.Canvas().Record(recording, row.reach, row.draw)) << row.what;
    EXPECT_FALSE(recording.Empty());
    for (const TPoint& at : places) {
      SCOPED_TRACE(::testing::Message() << row.what << " at " << at.x << ", " << at.y);
      TBitmap replayed, drawn;
      Background(replayed);
      Background(drawn);
      replayed.Canvas().Replay(at.x, at.y, recording);
      row.draw(drawn.Canvas(), at.x, at.y);
      EXPECT_EQ(Differences(replayed, drawn), "");
      ExpectSameState(replayed.Canvas(), drawn.Canvas());
      // Drawing on from the state left behind (a dotted line continues its pattern).
      for (TBitmap* b : {&replayed, &drawn}) {
        b->Canvas().Pen().SetStyle(psDot);
        b->Canvas().LineTo(40, 30);
      }
      EXPECT_EQ(Differences(replayed, drawn), "");
    }
  }
}

// Drawings that a replay could not repeat are refused, and the recording stays empty: an empty
// recording replays as nothing.
TEST(CanvasRecording, RefusesWhatReplayCannotRepeat) {
  test::EnsureApp();
  struct Row {
    const char* what;
    std::int32_t reach;
    Drawing draw;
  };
  const Row rows[] = {
      {"inverting pen", 10,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Pen().SetMode(pmNot);
         c.MoveTo(x - 5, y);
         c.LineTo(x + 5, y);
       }},
      {"line from the current point", 10, [](TCanvas& c, std::int32_t x, std::int32_t y) { c.LineTo(x, y); }},
      {"beyond its reach", 4,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.MoveTo(x - 5, y);
         c.LineTo(x + 2, y);
       }},
      {"text blended over the destination", 60,
       [](TCanvas& c, std::int32_t x, std::int32_t y) {
         c.Brush().SetStyle(bsClear);
         c.TextOut(x, y, "Ag");
       }},
      {"font changed", 10, [](TCanvas& c, std::int32_t, std::int32_t) { c.Font().SetSize(30); }},
      {"negative reach", -1, [](TCanvas&, std::int32_t, std::int32_t) {}},
      {"reach above the limit", TCanvas::MaxRecordReach + 1, [](TCanvas&, std::int32_t, std::int32_t) {}},
      {"no drawing", 5, Drawing()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TBitmap b, before;
    Background(b);
    Background(before);
    TCanvasRecording recording;
    EXPECT_FALSE(b.Canvas().Record(recording, row.reach, row.draw));
    EXPECT_TRUE(recording.Empty());
    b.Canvas().Replay(40, 30, recording);
    EXPECT_EQ(Differences(b, before), "");
    ExpectSameState(b.Canvas(), before.Canvas());
  }
}

}  // namespace
}  // namespace orv
