// Calibration files of small equirectangular test maps, written by the calibration engine's writer.
#pragma once

#include "tempdir.h"

#include <geomap/calib/calibration.h>
#include <platform/core/textfile.h>

#include <string>

namespace orv::test {

/// A map of W × H pixels whose top-left pixel corner lies at (LatTop, LongLeft) and whose
/// bottom-right corner (W, H) at (LatBottom, LongRight), degrees varying linearly with pixels.
struct TTestMap {
  std::string Caption;
  std::string Image;  ///< map image file name as written in the calibration file
  double LatTop, LongLeft, LatBottom, LongRight;
  int W, H;
  double Resolution;

  /// Pixel column of a longitude, computed from the definition alone.
  double X(double lon) const { return (lon - LongLeft) / (LongRight - LongLeft) * W; }
  /// Pixel row of a latitude.
  double Y(double lat) const { return (LatTop - lat) / (LatTop - LatBottom) * H; }
};

/// Writes m as an equirectangular calibration (three calibration points at pixel corners, the
/// four corners and the resolution) to the file path; EInOutError when the file cannot be written
/// (Close reports what the writes could not do).
inline void WriteTestCalibration(const std::string& path, const TTestMap& m) {
  TCalibData d;
  d.MapFName = m.Image;
  d.Caption = m.Caption;
  d.Corners[gcoTopLeft] = {m.LatTop, m.LongLeft};
  d.Corners[gcoBottomLeft] = {m.LatBottom, m.LongLeft};
  d.Corners[gcoBottomRight] = {m.LatBottom, m.LongRight};
  d.Corners[gcoTopRight] = {m.LatTop, m.LongRight};
  d.Resolution = m.Resolution;
  d.NumCalQuads = 3;
  d.CalQuads[0] = {m.LatTop, m.LongLeft, 0, 0};
  d.CalQuads[1] = {m.LatTop, m.LongRight, m.W, 0};
  d.CalQuads[2] = {m.LatBottom, m.LongLeft, 0, m.H};
  TTextFile f;
  f.OpenWrite(path);
  WriteRawCalDataToOpenXMLFile(f, true, "", d, cmEquiRect);
  f.Close();
}

}  // namespace orv::test
