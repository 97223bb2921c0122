// Checks the pictures of orvgeo-atlas's tour: size, colours, and that coasts, relief colours,
// graticule lines and capitals lie where their coordinates put them.
//
// Usage: orvgeo-atlas-pngcheck DIR WIDTH HEIGHT
//
// The geometry is computed here from the maps' published extents, not taken from the demo: the
// atlas's panel is 33 pixels high and the map fills the window's width whenever the window is
// tall enough (world map: map area at least WIDTH/2 high; the 675-pixel relief tiles: at least
// WIDTH high), because a map switch fits the whole map into the window.
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPanel = 33;
const QRgb kGraticule = qRgb(255, 255, 0);  // the demo's graticule colour
const QRgb kCapital = qRgb(255, 0, 0);      // the capital symbols' colour
int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++failures;
}

// A picture with its geographic frame: pixel = (x0 + (lon − west) · sx, y0 + (north − lat) · sy).
struct TPicture {
  std::string Name;
  QImage Img;
  double West = 0, North = 0, PixelsPerDegree = 0;

  QPoint At(double lat, double lon) const {
    return {static_cast<int>(std::floor((lon - West) * PixelsPerDegree)),
            kPanel + static_cast<int>(std::floor((North - lat) * PixelsPerDegree))};
  }
  // Mean colour of the 5 × 5 pixels around the position.
  QColor Mean(double lat, double lon) const {
    const QPoint p = At(lat, lon);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        if (!Img.valid(p.x() + dx, p.y() + dy)) continue;
        const QColor c = Img.pixelColor(p.x() + dx, p.y() + dy);
        r += c.red(), g += c.green(), b += c.blue(), ++n;
      }
    if (n == 0) return QColor(0, 0, 0);
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
  }
  bool ColourNear(double lat, double lon, QRgb colour, int radius) const {
    const QPoint p = At(lat, lon);
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        if (Img.valid(p.x() + dx, p.y() + dy) &&
            (Img.pixel(p.x() + dx, p.y() + dy) & 0xFFFFFF) == (colour & 0xFFFFFF))
          return true;
    return false;
  }
};

std::string Where(const TPicture& p, double lat, double lon) {
  const QPoint q = p.At(lat, lon);
  const QColor c = p.Mean(lat, lon);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s at %.2f, %.2f (pixel %d, %d; rgb %d %d %d)", p.Name.c_str(), lat, lon,
                q.x(), q.y(), c.red(), c.green(), c.blue());
  return buf;
}

void ExpectSea(const TPicture& p, double lat, double lon) {
  const QColor c = p.Mean(lat, lon);
  if (!(c.blue() > c.red() + 10 && c.blue() >= c.green() && c.red() < 100))
    Fail("sea expected: " + Where(p, lat, lon));
}

void ExpectLand(const TPicture& p, double lat, double lon) {
  const QColor c = p.Mean(lat, lon);
  if (!(c.red() + c.green() > 2 * c.blue() + 20)) Fail("land expected: " + Where(p, lat, lon));
}

int Luminance(const QColor& c) { return (c.red() * 30 + c.green() * 59 + c.blue() * 11) / 100; }

// Colour relief: water is clearly blue, lowland clearly green, mountains brown to grey (neither
// blue nor green), the highest land light grey to white.
void ExpectWater(const TPicture& p, double lat, double lon) {
  const QColor c = p.Mean(lat, lon);
  if (!(c.blue() > c.red() + 40 && c.blue() > c.green())) Fail("blue water expected: " + Where(p, lat, lon));
}

void ExpectLowland(const TPicture& p, double lat, double lon) {
  const QColor c = p.Mean(lat, lon);
  if (!(c.green() > c.red() && c.green() > c.blue() + 20))
    Fail("green lowland expected: " + Where(p, lat, lon));
}

void ExpectMountains(const TPicture& p, double lat, double lon) {
  const QColor c = p.Mean(lat, lon);
  if (!(c.red() + 10 >= c.green() && c.red() + 10 >= c.blue() && c.green() + 20 >= c.blue()))
    Fail("brown or grey mountains expected: " + Where(p, lat, lon));
}

void ExpectHighest(const TPicture& p, double lat, double lon) {
  const QColor c = p.Mean(lat, lon);
  const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
  if (!(Luminance(c) > 150 && hi - lo < 50))
    Fail("light grey or white heights expected: " + Where(p, lat, lon));
}

// A relief map in colour: at least a tenth of the map area's pixels are clearly coloured.
void ExpectColoured(const TPicture& p) {
  long coloured = 0, all = 0;
  for (int y = kPanel; y < p.Img.height(); ++y)
    for (int x = 0; x < p.Img.width(); ++x) {
      const QColor c = p.Img.pixelColor(x, y);
      const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
      ++all;
      coloured += hi - lo > 40;
    }
  if (coloured * 10 < all) Fail(p.Name + ": the relief is not in colour");
}

// Relief: the first position must be brighter (higher) than the second by a clear margin.
void ExpectHigher(const TPicture& p, double lat1, double lon1, double lat2, double lon2) {
  const int a = Luminance(p.Mean(lat1, lon1)), b = Luminance(p.Mean(lat2, lon2));
  if (!(a > b + 40))
    Fail("relief: " + Where(p, lat1, lon1) + " should be higher than " + Where(p, lat2, lon2));
}

void ExpectCapital(const TPicture& p, const char* name, double lat, double lon) {
  if (!p.ColourNear(lat, lon, kCapital, 4))
    Fail(std::string("capital ") + name + " missing: " + Where(p, lat, lon));
}

// Graticule lines: the columns (meridians) and rows (parallels) of the map area of which at
// least half the pixels have the graticule colour. Every line must lie on a multiple of Spacing
// (within a pixel and a half) and the lines Must must be there.
void ExpectGraticule(const TPicture& p, int mapWidth, int mapHeight, double spacing,
                     std::vector<double> mustLong, std::vector<double> mustLat) {
  const auto lines = [&](bool columns) {
    std::vector<double> values;
    const int n = columns ? mapWidth : mapHeight, m = columns ? mapHeight : mapWidth;
    for (int i = 1; i < n - 1; ++i) {  // the frame takes the outermost pixels
      int hits = 0;
      for (int j = 0; j < m; ++j) {
        const int x = columns ? i : j, y = kPanel + (columns ? j : i);
        if ((p.Img.pixel(x, y) & 0xFFFFFF) == (kGraticule & 0xFFFFFF)) ++hits;
      }
      if (2 * hits >= m)
        values.push_back(columns ? p.West + (i + 0.5) / p.PixelsPerDegree
                                 : p.North - (i + 0.5) / p.PixelsPerDegree);
    }
    return values;
  };
  const double tol = 1.5 / p.PixelsPerDegree;
  for (int pass = 0; pass < 2; ++pass) {
    const bool columns = pass == 0;
    const std::vector<double> found = lines(columns);
    std::set<long> at;
    for (double v : found) {
      const double k = std::round(v / spacing);
      if (std::abs(v - k * spacing) > tol) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "%s: graticule %s at %.3f is not on a multiple of %g", p.Name.c_str(),
                      columns ? "meridian" : "parallel", v, spacing);
        Fail(buf);
      }
      at.insert(std::lround(k * spacing * 1000));
    }
    for (double v : columns ? mustLong : mustLat)
      if (at.count(std::lround(v * 1000)) == 0) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "%s: no graticule %s at %g", p.Name.c_str(),
                      columns ? "meridian" : "parallel", v);
        Fail(buf);
      }
  }
}

int DistinctColours(const QImage& img) {
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y) & 0xFFFFFF);
  return static_cast<int>(colours.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvgeo-atlas-pngcheck DIR WIDTH HEIGHT\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const int W = std::atoi(argv[2]), H = std::atoi(argv[3]);
  if (H - kPanel - 60 < W) {
    std::fprintf(
        stderr,
        "pngcheck: the window must be at least WIDTH + 93 high for the relief maps to fill its width\n");
    return 2;
  }

  struct TExpect {
    const char* File;
    double West, North, DegreesAcross;
    int MinColours;
  };
  const std::vector<TExpect> expected = {
      {"01-world", -180, 90, 360, 5000},         {"02-europe-arctic", 0, 90, 45, 100},
      {"03-central-europe", 0, 67.5, 22.5, 100}, {"04-alps", 0, 0, 0, 100},
      {"05-world-again", -180, 90, 360, 5000},   {"06-himalaya", 67.5, 45, 22.5, 100},
      {"07-central-andes", -90, 0, 22.5, 100},   {"08-world-relief", -180, 90, 360, 5000},
      {"09-alps-relief", 0, 0, 0, 5000},         {"10-himalaya-relief", 0, 0, 0, 5000},
  };
  std::vector<TPicture> pics;
  for (const TExpect& e : expected) {
    TPicture p;
    p.Name = e.File;
    p.Img = QImage(dir + "/" + e.File + ".png").convertToFormat(QImage::Format_RGB32);
    p.West = e.West, p.North = e.North, p.PixelsPerDegree = e.DegreesAcross > 0 ? W / e.DegreesAcross : 0;
    if (p.Img.isNull()) {
      Fail(std::string(e.File) + ".png missing or unreadable");
      return 1;
    }
    if (p.Img.width() != W || p.Img.height() != H) {
      Fail(std::string(e.File) + ": size " + std::to_string(p.Img.width()) + "x" +
           std::to_string(p.Img.height()));
      return 1;
    }
    const int n = DistinctColours(p.Img);
    if (n < e.MinColours) Fail(std::string(e.File) + ": only " + std::to_string(n) + " colours");
    pics.push_back(p);
  }
  const TPicture &world = pics[0], &arctic = pics[1], &europe = pics[2], &worldAgain = pics[4],
                 &himalaya = pics[5], &andes = pics[6], &worldRelief = pics[7];

  // World: coasts on both sides of the lines the graticule marks, on the Blue Marble image and on
  // the world relief.
  const TPicture* const worlds[] = {&world, &worldRelief};
  for (const TPicture* p : worlds) {
    ExpectSea(*p, -33, -137);  // South Pacific
    ExpectSea(*p, -20, 80);    // Indian Ocean
    ExpectSea(*p, -2, -10);    // Gulf of Guinea, near where the equator meets the prime meridian
    ExpectLand(*p, 9, 2);      // Benin
    ExpectSea(*p, 15, -21);    // off Dakar
    ExpectLand(*p, 15, -13);   // Senegal
    ExpectSea(*p, -10, -82);   // off Peru
    ExpectLand(*p, -10, -74);  // Peru
    ExpectLand(*p, 23, 12);    // Sahara
    ExpectLand(*p, -25, 133);  // Australia
    ExpectGraticule(*p, W, W / 2, 30, {0, -90, 90}, {0, 30, -30, 60, -60});
    ExpectCapital(*p, "Paris", 48.8566, 2.3522);
    ExpectCapital(*p, "Canberra", -35.2835, 149.1281);
  }
  ExpectHighest(worldRelief, 33, 88);  // Tibet
  ExpectColoured(worldRelief);

  // Zooming back out gives the first view again.
  int same = 0;
  for (int y = kPanel; y < kPanel + W / 2; ++y)
    for (int x = 0; x < W; ++x) same += world.Img.pixel(x, y) == worldAgain.Img.pixel(x, y);
  if (same < W * (W / 2) * 99 / 100) Fail("05-world-again differs from 01-world in the map");

  // Relief maps in colour: blue sea, green lowland, brown to grey mountains, light heights.
  const TPicture* const coloured[] = {&arctic, &europe, &himalaya, &andes, &pics[8], &pics[9]};
  for (const TPicture* p : coloured) ExpectColoured(*p);
  ExpectWater(arctic, 75.5, 25.5);     // Barents Sea
  ExpectMountains(arctic, 61.5, 8.5);  // Scandinavian mountains
  ExpectWater(europe, 56.5, 3.0);      // North Sea
  ExpectWater(europe, 55.5, 17.0);     // Baltic
  ExpectMountains(europe, 46.5, 9.5);  // Alps
  ExpectMountains(europe, 61.5, 8.5);  // Scandinavian mountains
  ExpectLowland(europe, 52.5, 9.5);    // the North German plain
  ExpectCapital(europe, "Paris", 48.8566, 2.3522);
  ExpectCapital(europe, "Vienna", 48.2085, 16.3721);
  ExpectGraticule(europe, W, W, 2, {10, 20}, {50, 60});
  ExpectHighest(himalaya, 31.5, 85.5);  // Tibet
  ExpectLowland(himalaya, 26.5, 81.5);  // the Ganges plain
  ExpectHigher(himalaya, 31.5, 85.5, 26.5, 81.5);
  ExpectCapital(himalaya, "Kathmandu", 27.7017, 85.3206);
  ExpectHighest(andes, -17.0, -68.5);  // Altiplano
  ExpectWater(andes, -15.0, -79.0);    // Pacific
  ExpectHigher(andes, -17.0, -68.5, -15.0, -79.0);
  ExpectCapital(andes, "Lima", -12.0464, -77.0428);
  ExpectGraticule(andes, W, W, 2, {-80, -70}, {-10, -20});

  if (failures == 0) std::printf("pngcheck: %zu pictures good\n", pics.size());
  return failures == 0 ? 0 : 1;
}
