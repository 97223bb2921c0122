// Files for the designer tests: small map images, their calibration files and landmark files.
#pragma once

#include <geomap/calib/calibration.h>
#include <platform/core/textfile.h>

#include <QColor>
#include <QImage>

#include <stdexcept>
#include <string>

namespace orv::test {

/// Writes a W × H BMP of one colour with a black 1-pixel border to path.
inline void WriteMapImage(const std::string& path, int W, int H, QColor colour) {
  QImage img(W, H, QImage::Format_RGB32);
  img.fill(Qt::black);
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) img.setPixelColor(x, y, colour);
  if (!img.save(QString::fromStdString(path), "BMP")) throw std::runtime_error("cannot write " + path);
}

/// Writes an equirectangular calibration of a W × H map image named Image (relative to the
/// calibration file's folder) whose pixel corners (0, 0) and (W, H) lie at (LatTop, LongLeft) and
/// (LatBottom, LongRight), with Caption and Resolution, to path.
inline void WriteCalibration(const std::string& path, const std::string& Image, const std::string& Caption,
                             double LatTop, double LongLeft, double LatBottom, double LongRight, int W, int H,
                             double Resolution) {
  TCalibData d;
  d.MapFName = Image;
  d.Caption = Caption;
  d.Corners[gcoTopLeft] = {LatTop, LongLeft};
  d.Corners[gcoBottomLeft] = {LatBottom, LongLeft};
  d.Corners[gcoBottomRight] = {LatBottom, LongRight};
  d.Corners[gcoTopRight] = {LatTop, LongRight};
  d.Resolution = Resolution;
  d.NumCalQuads = 3;
  d.CalQuads[0] = {LatTop, LongLeft, 0, 0};
  d.CalQuads[1] = {LatTop, LongRight, W, 0};
  d.CalQuads[2] = {LatBottom, LongLeft, 0, H};
  TTextFile f;
  f.OpenWrite(path);
  WriteRawCalDataToOpenXMLFile(f, true, "", d, cmEquiRect);
  f.Close();
}

}  // namespace orv::test
