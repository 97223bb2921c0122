// TPrinter over QPrinter and QPainter.
#include "platform/gui/printer.h"

#include "platform/gui/graphics.h"

#include <base/errors.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace orv {

// Holds the QPrinter only while a job is open: BeginDoc creates it, and EndDoc or a failed start
// resets it. The painter lives as long as the TPrinter.
struct TPrinter::Impl {
  std::unique_ptr<QPrinter> printer;
  QPainter painter;
};

TPrinter::TPrinter() : d(std::make_unique<Impl>()) {}

TPrinter::~TPrinter() {
  if (FPainterActive) d->painter.end();
}

TPrinter& TPrinter::Printer() {
  // The check runs before the static is built, so when it throws no printer is created and a later
  // call can try again.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw EORVError("Printing needs a Qt application");
  static TPrinter printer;
  return printer;
}

void TPrinter::SetOutputFileName(const std::string& value) { FOutputFileName = value; }
void TPrinter::SetResolution(std::int32_t dpi) { FResolution = std::max(dpi, 1); }

void TPrinter::BeginDoc() {
  if (FPainterActive) throw EORVError("Printing: a print job is already open");
  // A fresh QPrinter for each job, so the resolution and output file set since the last job take
  // effect.
  d->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& p = *d->printer;
  p.setResolution(FResolution);
  if (!FOutputFileName.empty()) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(FOutputFileName));
  } else if (!p.isValid()) {
    d->printer.reset();
    throw EORVError("Printing: no printer is available (set an output file name to print to PDF)");
  }
  // If the painter cannot start, FPainterActive stays false, so the next BeginDoc may try again.
  if (!d->painter.begin(&p)) {
    d->printer.reset();
    throw EORVError(
        "Printing: no printer is available or it cannot start a job (set an output file name to print to "
        "PDF)");
  }
  FPainterActive = true;
}

void TPrinter::EndDoc() {
  if (!FPainterActive) return;
  d->painter.end();
  FPainterActive = false;
  // The painter is ended before its device is destroyed.
  d->printer.reset();
}

void TPrinter::NewPage() {
  if (FPainterActive) d->printer->newPage();
}

std::int32_t TPrinter::PageWidth() const { return FPainterActive ? d->printer->width() : 0; }
std::int32_t TPrinter::PageHeight() const { return FPainterActive ? d->printer->height() : 0; }

void TPrinter::StretchDraw(const TRect& dest, const TBitmap& bmp, const TRect& source) {
  if (!FPainterActive) throw EORVError("Printing: no print job is open");
  // Empty or inverted rectangles draw nothing and raise no error.
  if (dest.Width() <= 0 || dest.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0) return;
  d->painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  d->painter.drawImage(
      QRectF(dest.Left, dest.Top, static_cast<double>(dest.Width()), static_cast<double>(dest.Height())),
      bmp.Image(),
      QRectF(source.Left, source.Top, static_cast<double>(source.Width()),
             static_cast<double>(source.Height())));
}

}  // namespace orv
