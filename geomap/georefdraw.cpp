// The live georeferencing overlay of a composed picture: residual arrows, calibration point
// markers (the dragged one ringed) and the RMSE legend.
#include "geomap/composer_p.h"

#include "geomap/geomap_p.h"
#include "geomap/georefpoints_p.h"
#include "geomap/modes/mousemode_p.h"

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace orv {

namespace {

// Control coordinates are drawn as 32-bit pixels; positions far outside any picture are cut to a
// range the canvas clips without overflow.
std::int32_t Px(double v) noexcept { return NRound(std::clamp(v, -1.0e7, 1.0e7)); }

// An arrow from (x0, y0) to (x1, y1): the shaft and two barbs at ±25° of up to 7 logical pixels
// (7 × ratio picture pixels).
void Arrow(TCanvas& c, double x0, double y0, double x1, double y1, double ratio) {
  c.MoveTo(Px(x0), Px(y0));
  c.LineTo(Px(x1), Px(y1));
  const double len = std::hypot(x1 - x0, y1 - y0);
  if (!(len >= 3)) return;
  const double barb = std::min(7.0 * ratio, len / 2), a = std::atan2(y0 - y1, x0 - x1);
  for (double s : {-1.0, 1.0}) {
    const double b = a + s * 0.436;  // 25°
    c.MoveTo(Px(x1), Px(y1));
    c.LineTo(Px(x1 + barb * std::cos(b)), Px(y1 + barb * std::sin(b)));
  }
}

// "12.3" with two significant decimals for small values.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.2f" : "%.1f", v);
  return buf;
}

// Restores the font of a canvas when it goes out of scope (TPenBrushKeeper does the pen and brush).
struct TFontKeeper {
  TCanvas& Canvas;
  TFont Font;
  ~TFontKeeper() { Canvas.Font() = Font; }
};

}  // namespace

void TMapComposer::DrawLiveGeoref(TCanvas& c, const TViewSpec& v) {
  const TGeoMapGeoref& georef = FScene.Georef;
  const TCalibrationEngine& calib = FScene.Calib;
  if (!georef.ShowResiduals && !FFlags.LiveGeorefMode) return;
  if (FScene.View.MapImgName.empty() || FFlags.Designing) return;
  const std::int32_t n = CalibPointCount(calib);
  if (n == 0) return;
  const TCalibResiduals res = GeorefResidualsOf(calib);
  TPenBrushKeeper keepPenBrush(c);
  const TFontKeeper keepFont{c, c.Font()};
  c.Pen().SetMode(pmCopy);
  c.Pen().SetStyle(psSolid);
  c.Brush().SetStyle(bsClear);
  const double k = georef.ResidualScale * v.View.Magnify;
  const std::int32_t draggedIndex = DraggedCalibPoint(georef, calib);
  for (std::int32_t i = 1; i <= n; ++i) {
    TPoint p;
    if (!CalibPointPosition(calib, i, p)) continue;
    double cx = 0, cy = 0;
    v.View.MapImageToControlF(p.x, p.y, cx, cy);
    const bool dragged = i == draggedIndex;
    // Radii in logical pixels, scaled to the picture's ratio; the rings stay one pixel apart.
    const std::int32_t r = RatioPixels(dragged ? 6 : 4, v.Ratio);
    if (dragged) {
      // The dragged point's marker is ringed in black so that it shows on light maps too.
      c.Pen().SetColor(clBlack);
      c.Ellipse(Px(cx) - r - 1, Px(cy) - r - 1, Px(cx) + r + 2, Px(cy) + r + 2);
      c.Ellipse(Px(cx) - r + 1, Px(cy) - r + 1, Px(cx) + r, Px(cy) + r);
    }
    c.Pen().SetColor(dragged ? GeorefDragColor : ResidualArrowColor);
    c.Ellipse(Px(cx) - r, Px(cy) - r, Px(cx) + r + 1, Px(cy) + r + 1);
    const std::size_t ri = static_cast<std::size_t>(i - 1);
    if (ri < res.Points.size() && res.Points[ri].Valid) {
      c.Pen().SetColor(ResidualArrowColor);
      Arrow(c, cx, cy, cx + res.Points[ri].ErrorX * k, cy + res.Points[ri].ErrorY * k, v.Ratio);
    }
  }
  // Legend in the top-right corner: RMSE and a bar of 40 control pixels with the error it stands
  // for. Text, bar and margins keep their logical size on a high-density picture.
  const auto px = [&](std::int32_t logical) { return RatioPixels(logical, v.Ratio); };
  const std::string l1 = "RMSE " + Num(res.RMSE) + " px (x " + Num(res.RMSEX) + ", y " + Num(res.RMSEY) + ")";
  const std::int32_t bar = px(40);
  const std::string l2 = "= " + Num(bar / k) + " px error (arrows x" + Num(georef.ResidualScale) + ")";
  c.Font().SetColor(clBlack);
  c.Font().SetSize(px(c.Font().Size()));
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clWhite);
  const std::int32_t th = c.TextHeight(l1);
  const std::int32_t w = std::max(c.TextWidth(l1), bar + px(6) + c.TextWidth(l2));
  const std::int32_t x0 = v.Width - w - px(12), y0 = px(6);
  c.Pen().SetColor(clBlack);
  c.Rectangle(x0 - px(4), y0 - px(3), x0 + w + px(4), y0 + 2 * th + px(6));
  c.TextOut(x0, y0, l1);
  c.Pen().SetColor(ResidualArrowColor);
  const std::int32_t by = y0 + th + px(2) + th / 2;
  Arrow(c, x0, by, x0 + bar, by, v.Ratio);
  c.TextOut(x0 + bar + px(6), y0 + th + px(2), l2);
}

}  // namespace orv
