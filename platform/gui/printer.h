// TPrinter: the print job the components print on (Qt's printing support, PDF output headless).
#pragma once

#include <base/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class TBitmap;

/// The application's printer: the system's default printer, or a PDF file when OutputFileName
/// is set. Without either, BeginDoc raises EORVError ("no printer is available"). Page
/// coordinates are printer pixels at Resolution dots per inch.
class TPrinter {
 public:
  /// The one printer of the application (created on first use; needs a Qt application).
  static TPrinter& Printer();
  /// Ends an open job.
  ~TPrinter();

  /// PDF file the pages go to; empty: the system's default printer.
  const std::string& OutputFileName() const noexcept { return FOutputFileName; }
  /// Sets the PDF file (before BeginDoc).
  void SetOutputFileName(const std::string& value);
  /// Dots per inch of page coordinates (initially 300).
  std::int32_t Resolution() const noexcept { return FResolution; }
  /// Sets the resolution (before BeginDoc; values below 1 become 1).
  void SetResolution(std::int32_t dpi);

  /// Starts a print job; EORVError when one is open or the printer cannot start.
  void BeginDoc();
  /// Ends the job and sends it; nothing when none is open.
  void EndDoc();
  /// Starts a new page of the open job.
  void NewPage();
  /// True while a job is open.
  bool Printing() const noexcept { return FPainterActive; }
  /// Width of the printable page in printer pixels (0 when no job is open).
  std::int32_t PageWidth() const;
  /// Height of the printable page in printer pixels (0 when no job is open).
  std::int32_t PageHeight() const;
  /// Draws the rectangle source of bmp into dest (printer pixels), smoothed; EORVError when no
  /// job is open.
  void StretchDraw(const TRect& dest, const TBitmap& bmp, const TRect& source);

 private:
  TPrinter();
  struct Impl;
  const std::unique_ptr<Impl> d;
  std::string FOutputFileName;
  std::int32_t FResolution = 300;
  bool FPainterActive = false;
};

}  // namespace orv
