// TGeoMap printing on the application's printer (Qt's printing support).
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>
#include <platform/gui/printer.h>

#include <cmath>

namespace orv {

void TGeoMap::PrintIt(double ScaleF) {
  TPrinter& p = TPrinter::Printer();
  p.BeginDoc();
  try {
    std::int32_t x = 0, y = 0;
    CopyToOpenPrinter(x, y, ScaleF);
  } catch (...) {
    p.EndDoc();
    throw;
  }
  p.EndDoc();
}

// Draws the whole current picture with its top-left at (x, y), scaled by ScaleF, then moves y down
// past it so that a following call prints below. Example: Height 200 at ScaleF 1.5 gives ph 300,
// so y goes from 0 to 300. The source rectangle is in surface pixels, so a high-density picture is
// stretched to the logical size times ScaleF.
void TGeoMap::CopyToOpenPrinter(std::int32_t& x, std::int32_t& y, double ScaleF) {
  if (!std::isfinite(ScaleF) || ScaleF <= 0) d->Fail("invalid print scale " + std::to_string(ScaleF));
  TPrinter& p = TPrinter::Printer();
  if (!p.Printing()) d->Fail("no print job is open");
  d->UpdatePicture();
  const std::int32_t w = Width(), h = Height();
  const std::int32_t pw = NRound(w * ScaleF), ph = NRound(h * ScaleF);
  p.StretchDraw(TRect{x, y, NRound(static_cast<double>(x) + pw), NRound(static_cast<double>(y) + ph)},
                d->images.AuxBmp, TRect{0, 0, d->SurfacePixels(w), d->SurfacePixels(h)});
  y = NRound(static_cast<double>(y) + ph);
}

void TGeoMap::CopyToOpenPrinter(const TRect& MapWindow, std::int32_t Scale, std::int32_t PosHoriz,
                                std::int32_t PosVert) {
  // Negative window sizes clamp to 0, which the overload below then prints as nothing.
  CopyToOpenPrinter(TPoint{MapWindow.Left, MapWindow.Top}, Scale, PosHoriz, PosVert,
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(MapWindow.Width(), 0, INT32_MAX)),
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(MapWindow.Height(), 0, INT32_MAX)));
}

void TGeoMap::CopyToOpenPrinter(TPoint TopLeft, std::int32_t Scale, std::int32_t PosHoriz,
                                std::int32_t PosVert, std::int32_t Width, std::int32_t Height) {
  if (Scale <= 0) d->Fail("invalid print scale " + std::to_string(Scale));
  TPrinter& p = TPrinter::Printer();
  if (!p.Printing()) d->Fail("no print job is open");
  // An empty window prints nothing and is not an error.
  if (Width <= 0 || Height <= 0) return;
  std::int32_t pw = 0, ph = 0;
  CalcExtentsOfPrint(TRect{0, 0, Width, Height}, Scale, pw, ph);
  // The window is composed at the magnification that fills the printed size, at most 1:1 with
  // the printer, and stretched to it.
  const double mag = std::min(1.0, static_cast<double>(pw) / Width);
  // Example: Width 1000 at Scale 50 gives pw 500, mag 0.5 and cw 500. At Scale 200, pw is 2000 and
  // mag stays 1, so 1000 composed pixels are stretched to 2000. max(1, …) keeps a tiny window at
  // least one pixel.
  const std::int32_t cw = std::max(1, NRound(Width * mag)), ch = std::max(1, NRound(Height * mag));
  TBitmap window;
  // The composed size is capped at MaxBitmapEdge, but the stretch below still fills pw by ph.
  window.SetSize(std::min(cw, MaxBitmapEdge), std::min(ch, MaxBitmapEdge));
  d->Compose(window, TViewSpec{window.Width(), window.Height(), TopLeft, mag, false});
  p.StretchDraw(TRect{PosHoriz, PosVert, NRound(static_cast<double>(PosHoriz) + pw),
                      NRound(static_cast<double>(PosVert) + ph)},
                window, TRect{0, 0, window.Width(), window.Height()});
}

// Scale is a percentage: a window 640 wide at Scale 150 gives Width 960.
void TGeoMap::CalcExtentsOfPrint(const TRect& MapWindow, std::int32_t Scale, std::int32_t& Width,
                                 std::int32_t& Height) const {
  Width = NRound(static_cast<double>(MapWindow.Width()) * Scale / 100.0);
  Height = NRound(static_cast<double>(MapWindow.Height()) * Scale / 100.0);
}

}  // namespace orv
