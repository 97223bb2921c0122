// The pictures of the documentation: what the map control and the atlas draw, rendered offscreen,
// written as PNG files and checked pixel by pixel.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace orv::docpictures {

/// Where the pictures come from and go to.
struct TPictureContext {
  std::string OutDir;     ///< folder the PNG files are written to (exists)
  std::string MarbleDir;  ///< marble-qt-data's Earth maps folder; empty: generated maps only
  std::string WorkDir;    ///< scratch folder for calibration files and generated map images
};

/// Collects the failed checks of the pictures.
class TChecks {
 public:
  /// Records a failure described by What when Ok is false; returns Ok.
  bool Expect(bool Ok, const std::string& What);
  /// The failures so far.
  const std::vector<std::string>& Failures() const noexcept { return FFailures; }

 private:
  std::vector<std::string> FFailures;
};

/// One picture: its file name, a line on what it shows, and how it is made and checked. Render
/// returns the picture; Check looks at it as read back from its PNG file.
struct TPicture {
  std::string FileName;                                                        ///< e.g. "map.png"
  std::string Title;                                                           ///< what it shows
  std::function<QImage(const TPictureContext&)> Render;                        ///< draws it
  std::function<void(const QImage&, const TPictureContext&, TChecks&)> Check;  ///< checks it
  int Colours = 256;  ///< palette entries of the PNG file (fewer make a smaller file)
};

/// The documentation's pictures, in the order they are made: the calibrated world map with
/// graticule and capitals (map.png, the README's picture), the UTM grid over a regional map, the
/// landmark symbol kinds, the atlas with the outlines of its other maps, and live georeferencing
/// with its residual arrows.
std::vector<TPicture> Pictures();

/// The colours the pictures' lines, symbols, outlines and caption boxes use: a picture reduced to
/// a palette keeps them exact, so that the checks can find them.
std::vector<QRgb> OverlayColours();

/// True when marble-qt-data's images that the pictures use exist under MarbleDir.
bool MarbleAvailable(const std::string& MarbleDir);

}  // namespace orv::docpictures
