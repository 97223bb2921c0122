// DrawFrame: rings of top-left and bottom-right colours, each pixel painted once.
#include "platform/gui/frame.h"

#include "platform/gui/canvas.h"

#include <cstdint>

namespace orv {

namespace {
// One ring inset by k: top and left edges in tl, bottom and right in br (corners once each).
void Ring(TCanvas& c, const TRect& R, std::int32_t k, TColor tl, TColor br) {
  const std::int64_t l = std::int64_t{R.Left} + k, t = std::int64_t{R.Top} + k, r = std::int64_t{R.Right} - k,
                     b = std::int64_t{R.Bottom} - k;
  if (r < l || b < t) return;
  auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
  c.Pen().SetColor(tl);
  c.MoveTo(i32(l), i32(b));
  c.LineTo(i32(l), i32(t));  // left edge, bottom-left corner painted, top-left not yet
  c.LineTo(i32(r), i32(t));  // top edge from the top-left corner
  c.Pen().SetColor(br);
  c.LineTo(i32(r), i32(b));  // right edge from the top-right corner
  c.LineTo(i32(l), i32(b));  // bottom edge from the bottom-right corner, bottom-left excluded
}
}  // namespace

void DrawFrame(TCanvas& Canvas, TFrameStyle Style, const TRect& R, TColor Light, TColor Face, TColor Shadow,
               TColor Dark, TColor Line) {
  switch (Style) {
    case fstNone:
      return;
    case fstSimple:
      Ring(Canvas, R, 0, Line, Line);
      return;
    case fstLowered:
      Ring(Canvas, R, 0, Shadow, Light);
      Ring(Canvas, R, 1, Dark, Face);
      return;
    case fstRaised:
      Ring(Canvas, R, 0, Face, Dark);
      Ring(Canvas, R, 1, Light, Shadow);
      return;
    case fstEngraved:
      Ring(Canvas, R, 0, Shadow, Light);
      Ring(Canvas, R, 1, Light, Shadow);
      return;
    case fstEmbossed:
      Ring(Canvas, R, 0, Light, Shadow);
      Ring(Canvas, R, 1, Shadow, Light);
      return;
  }
}

}  // namespace orv
