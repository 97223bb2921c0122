// The registry of numbered cursors and the Qt shapes of the standard cursor numbers.
#include "platform/gui/cursors.h"

#include "platform/gui/graphics.h"
#include "platform/gui/internal.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>

#include <map>

namespace orv {

namespace {
// A function-local static, so the map is built on first use and every caller shares one registry.
std::map<TCursor, QCursor>& Registry() {
  static std::map<TCursor, QCursor> registry;
  return registry;
}
}  // namespace

void RegisterCursor(TCursor number, const TBitmap& image, TPoint hotSpot, TColor transparentColor) {
  // Zero and negative numbers are refused, so a registered cursor is only looked up after
  // QtCursorOf's switch has found no standard case.
  if (number <= 0) throw EORVError("Cursor number " + std::to_string(number) + " is reserved");
  if (image.Empty()) throw EORVError("Cursor " + std::to_string(number) + " has an empty image");
  // ARGB32 gives exactly one QRgb per pixel, so each scan line can be walked as an array.
  QImage img = image.Image().convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ColorToPixel(transparentColor);
  for (int y = 0; y < img.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    // OR-ing in 0xFF000000 compares with the alpha byte forced to full, so a pixel matches the key
    // whatever its own alpha; matching pixels become 0, fully transparent.
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] | 0xFF000000u) == key) row[x] = 0;
  }
  // operator[] overwrites an existing entry, which is how a number registered again takes the new
  // picture.
  Registry()[number] = QCursor(QPixmap::fromImage(img), hotSpot.x, hotSpot.y);
}

bool CursorRegistered(TCursor number) noexcept { return Registry().count(number) != 0; }

void ClearRegisteredCursors() noexcept { Registry().clear(); }

QCursor QtCursorOf(std::int16_t cursor) {
  switch (cursor) {
    case crDefault:
    case crArrow:
      return QCursor(Qt::ArrowCursor);
    case crCross:
      return QCursor(Qt::CrossCursor);
    case crIBeam:
      return QCursor(Qt::IBeamCursor);
    case crSizeAll:
      return QCursor(Qt::SizeAllCursor);
    case crHourGlass:
      return QCursor(Qt::WaitCursor);
    case crHandPoint:
      return QCursor(Qt::PointingHandCursor);
    case crDrag:
      return QCursor(Qt::DragMoveCursor);
    case crNo:
      return QCursor(Qt::ForbiddenCursor);
    default:
      break;
  }
  // Numbers neither standard nor registered fall back to the arrow.
  const auto it = Registry().find(cursor);
  return it != Registry().end() ? it->second : QCursor(Qt::ArrowCursor);
}

}  // namespace orv
