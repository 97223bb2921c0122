// Relief heights from marble-qt-data's SRTM tiles (or a generated landscape), tinted and reprojected.
#include "relief.h"

#include <geobasics/tmutm.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::docpictures {

namespace {

// Marble's SRTM tiles of level 3: 16 columns from 180° W and 8 rows from 90° N, 22.5° each.
constexpr double kTileDegrees = 22.5;
constexpr int kTilePixels = 675;

}  // namespace

TReliefSource::TReliefSource(std::string MarbleDir) : FMarbleDir(std::move(MarbleDir)) {}

const QImage* TReliefSource::Tile(int Row, int Column) {
  const int key = Row * 100 + Column;
  auto it = FTiles.find(key);
  if (it == FTiles.end()) {
    char name[64];
    std::snprintf(name, sizeof name, "/srtm/3/%06d/%06d_%06d.jpg", Row, Row, Column);
    QImage img(QString::fromStdString(FMarbleDir + name));
    if (!img.isNull()) img = img.convertToFormat(QImage::Format_Grayscale8);
    it = FTiles.emplace(key, std::move(img)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

double TReliefSource::Sample(double Latitude, double Longitude) {
  if (FMarbleDir.empty()) {
    // A generated landscape: a ridge running south-west to north-east with valleys across it, and
    // lowlands towards the corners.
    const double a = Latitude * 1.9, b = Longitude * 1.3;
    const double ridge = std::exp(-std::pow((Latitude - 46.5) - 0.35 * (Longitude - 9.0), 2) / 1.2);
    const double hills =
        0.5 + 0.25 * std::sin(a * 3.1 + b) * std::cos(b * 2.3 - a) + 0.15 * std::sin(b * 7.7);
    return std::clamp(95.0 + 70.0 * ridge * hills + 40.0 * ridge + 18.0 * hills, 0.0, 255.0);
  }
  const double fx = (Longitude + 180.0) / kTileDegrees * kTilePixels - 0.5;
  const double fy = (90.0 - Latitude) / kTileDegrees * kTilePixels - 0.5;
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  double v[2][2] = {};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const long gx = static_cast<long>(x0) + dx, gy = static_cast<long>(y0) + dy;
      const QImage* t = Tile(static_cast<int>(gy / kTilePixels), static_cast<int>(gx / kTilePixels));
      if (t == nullptr || gx < 0 || gy < 0) continue;
      v[dy][dx] = qGray(t->pixel(static_cast<int>(gx % kTilePixels), static_cast<int>(gy % kTilePixels)));
    }
  const double tx = fx - x0, ty = fy - y0;
  return (v[0][0] * (1 - tx) + v[0][1] * tx) * (1 - ty) + (v[1][0] * (1 - tx) + v[1][1] * tx) * ty;
}

QRgb TintRelief(double Grey) noexcept {
  // Below the coast value the sea darkens with depth; above it the land runs through stops of
  // grey value and colour. The coast is a step, so sea and land never blend into a muddy band.
  constexpr double kCoast = 100;
  struct TStop {
    double Grey;
    int R, G, B;
  };
  static constexpr TStop kLand[] = {
      {kCoast, 150, 196, 120}, {125, 120, 170, 95},  {150, 196, 186, 120}, {172, 160, 120, 80},
      {192, 140, 110, 95},     {215, 235, 232, 228}, {255, 255, 255, 255},
  };
  const auto mix = [](int p, int q, double t) { return static_cast<int>(std::lround(p + (q - p) * t)); };
  const double g = std::clamp(Grey, 0.0, 255.0);
  if (g < kCoast) {
    const double t = g / kCoast;
    return qRgb(mix(28, 96, t), mix(58, 150, t), mix(110, 200, t));
  }
  for (std::size_t i = 1; i < std::size(kLand); ++i) {
    if (g > kLand[i].Grey) continue;
    const TStop& a = kLand[i - 1];
    const TStop& b = kLand[i];
    const double t = (g - a.Grey) / (b.Grey - a.Grey);
    return qRgb(mix(a.R, b.R, t), mix(a.G, b.G, t), mix(a.B, b.B, t));
  }
  return qRgb(255, 255, 255);
}

QImage MakeUTMRelief(TReliefSource& Relief, const TUTMExtent& Extent) {
  QImage img(Extent.Width, Extent.Height, QImage::Format_RGB32);
  for (int y = 0; y < Extent.Height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    const double northing = Extent.North - (y + 0.5) * Extent.Metres;
    for (int x = 0; x < Extent.Width; ++x) {
      double lat = 0, lon = 0;
      UTMToLatLong(Extent.West + (x + 0.5) * Extent.Metres, northing, Extent.Zone, false, gelWGS84, lat, lon);
      row[x] = TintRelief(Relief.Sample(lat, lon));
    }
  }
  return img;
}

}  // namespace orv::docpictures
