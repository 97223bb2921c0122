// Cursors registered by number, as the components set them on controls.
#pragma once

#include <base/types.h>
#include <platform/gui/color.h>
#include <platform/gui/control.h>

namespace orv {

class TBitmap;

/// Registers image as cursor number (a positive number; 0 and the negative standard numbers are
/// refused with EORVError). Pixels of transparentColor are see-through; HotSpot is the pixel that
/// points. A number registered again takes the new picture.
void RegisterCursor(TCursor number, const TBitmap& image, TPoint hotSpot,
                    TColor transparentColor = clFuchsia);
/// True when number is a registered cursor.
bool CursorRegistered(TCursor number) noexcept;
/// Forgets every registered cursor (at shutdown).
void ClearRegisteredCursors() noexcept;

}  // namespace orv
