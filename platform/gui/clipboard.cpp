// Clipboard access through QGuiApplication::clipboard().
#include "platform/gui/clipboard.h"

#include "platform/gui/graphics.h"

#include <base/errors.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace orv {

namespace {
QClipboard* Board() {
  // A plain QCoreApplication fails this cast too, because only a GUI application has a clipboard.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw EORVError("The clipboard needs a Qt application");
  return QGuiApplication::clipboard();
}
}  // namespace

// copy() detaches the pixels, so later drawing on bmp cannot change what the clipboard holds.
void ClipboardAssignBitmap(const TBitmap& bmp) { Board()->setImage(bmp.Image().copy()); }

bool ClipboardGetBitmap(TBitmap& bmp) {
  const QImage img = Board()->image();
  // A clipboard without a picture reads as a null image, and bmp is left unchanged.
  if (img.isNull()) return false;
  bmp.SetImage(img);
  return true;
}

}  // namespace orv
