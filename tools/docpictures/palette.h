// Reduction of a picture to at most 256 colours, for small PNG files of photographic maps.
#pragma once

#include <QImage>

#include <vector>

namespace orv::docpictures {

/// The picture as an 8-bit palette image (Format_Indexed8) of at most MaxColours colours (2..256),
/// without dithering. A picture of that many colours or fewer keeps them exactly. Otherwise the
/// colours of Keep
/// that occur in the picture (the flat colours of lines, symbols and caption boxes drawn over a
/// photograph; at most 64 are kept) keep their exact values, and the other colours share the
/// remaining entries by median cut, each pixel taking the nearest of those.
QImage ToPalette(const QImage& Picture, const std::vector<QRgb>& Keep, int MaxColours = 256);

}  // namespace orv::docpictures
