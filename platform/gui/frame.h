// DrawFrame: the frames of the controls (simple line or 3-D borders) drawn on a canvas.
#pragma once

#include <base/types.h>
#include <platform/gui/color.h>

namespace orv {

class TCanvas;

/// Draws a frame of Style around R, whose Right and Bottom are the last column and row of the
/// frame (inclusive: a control passes Width − 1 and Height − 1). Colours: Light (highlight),
/// Face, Shadow, Dark (dark shadow) and Line (the simple frame):
/// - fstNone: nothing; fstSimple: one line in Line around R;
/// - fstLowered: outer ring Shadow on top and left, Light on bottom and right; inner ring Dark
///   top-left, Face bottom-right;
/// - fstRaised: outer ring Face top-left, Dark bottom-right; inner ring Light top-left, Shadow
///   bottom-right;
/// - fstEngraved: outer ring Shadow top-left, Light bottom-right; inner ring Light top-left,
///   Shadow bottom-right;
/// - fstEmbossed: outer ring Light top-left, Shadow bottom-right; inner ring Shadow top-left,
///   Light bottom-right.
/// The 3-D frames cover the two outermost pixel rings. The canvas's pen colour is left at the
/// last colour used and its mode is not changed (frames are drawn in the current pen mode).
void DrawFrame(TCanvas& Canvas, TFrameStyle Style, const TRect& R, TColor Light, TColor Face, TColor Shadow,
               TColor Dark, TColor Line);

}  // namespace orv
