// The system clipboard as the components use it: put a bitmap, read one back.
#pragma once

namespace orv {

class TBitmap;

/// Puts a copy of bmp on the system clipboard (the caller keeps bmp). Raises EORVError when no Qt
/// application exists.
void ClipboardAssignBitmap(const TBitmap& bmp);
/// Reads the clipboard's picture into bmp; returns false (bmp unchanged) when it holds none.
bool ClipboardGetBitmap(TBitmap& bmp);

}  // namespace orv
