// The documentation's pictures: each is drawn by the library's controls offscreen, and its check
// computes where lines, symbols and outlines must be from the maps' geometry alone.
#include "pictures.h"

#include "relief.h"

#include <geoatlas/geoatlas.h>
#include <geobasics/countries.h>
#include <geobasics/tmutm.h>
#include <geomap/geomap.h>
#include <platform/gui/color.h>
#include <tools/demo/atlasmaps.h>

#include <QImageReader>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string_view>

namespace orv::docpictures {

namespace {

namespace fs = std::filesystem;

// ---- Shared helpers ------------------------------------------------------------------------

constexpr const char* kFont = "DejaVu Sans";

// The picture the control composed last, at its logical size.
QImage Snapshot(TGeoMap& Map) {
  Map.SetSuppressPaint(false);
  Map.Paint();
  return Map.AuxBitmap().Image().copy(0, 0, Map.Width(), Map.Height());
}

QRgb Rgb(TColor c) { return ColorToPixel(c); }

// True when a pixel within Radius (a square) of (x, y) has exactly the colour c.
bool ColourNear(const QImage& img, int x, int y, QRgb c, int Radius) {
  for (int dy = -Radius; dy <= Radius; ++dy)
    for (int dx = -Radius; dx <= Radius; ++dx)
      if (img.valid(x + dx, y + dy) && (img.pixel(x + dx, y + dy) | 0xFF000000u) == (c | 0xFF000000u))
        return true;
  return false;
}

// Number of pixels of colour c in the rectangle (all of the picture by default).
int CountColour(const QImage& img, QRgb c, QRect r = {}) {
  if (r.isNull()) r = img.rect();
  r = r.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (img.pixel(x, y) | 0xFF000000u) == (c | 0xFF000000u);
  return n;
}

// Number of dark pixels (text, whatever its smoothing) in the rectangle.
int CountDark(const QImage& img, QRect r) {
  r = r.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 110;
  return n;
}

// Number of distinct colours, up to Limit.
int DistinctColours(const QImage& img, int Limit) {
  std::vector<QRgb> seen;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) {
      const QRgb c = img.pixel(x, y) | 0xFF000000u;
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
        seen.push_back(c);
        if (static_cast<int>(seen.size()) >= Limit) return Limit;
      }
    }
  return static_cast<int>(seen.size());
}

std::string At(int x, int y) { return " at (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

const TCountryData& Country(std::string_view Iso3) {
  for (const TCountryData& c : CountryData)
    if (c.ISO3166_3 == Iso3) return c;
  throw std::runtime_error("no country " + std::string(Iso3) + " in the country table");
}

// A landmark with a symbol and a caption in the pictures' font; Caption may be empty.
TLandMark Mark(double Lat, double Long, TLandMarkElement Kind, std::int32_t Size, TColor Fg, TColor Bg,
               const std::string& Caption) {
  TLandMark lm = DefaultLandMark();
  lm.Latitude = Lat;
  lm.Longitude = Long;
  lm.SymbolProps = {Kind, Size, Fg, Bg, false, 0, 0};
  lm.Caption.Text = Caption;
  lm.Caption.Size = 8;
  lm.Caption.FontName = kFont;
  lm.Caption.FGColor = clBlack;
  lm.Caption.BGColor = 0xE0FFFF;  // pale yellow
  lm.Caption.Transparent = false;
  lm.Caption.dx = 0;
  lm.Caption.dy = Size + 3;
  lm.Caption.HAlignment = taCenter;
  lm.Caption.VAlignment = vaTop;
  return lm;
}

void Add(TGeoMap& Map, const TLandMark& lm) {
  Map.SetLandMarkDefault(lm);
  Map.AddLandMark(lm.Latitude, lm.Longitude, lm.Altitude);
}

bool ReadImageSize(const std::string& FileName, int& Width, int& Height) {
  const QSize s = QImageReader(QString::fromStdString(FileName)).size();
  Width = s.width();
  Height = s.height();
  return s.isValid();
}

// The calibration files of the demo's maps (Blue Marble and SRTM relief of marble-qt-data), written
// once into the work folder.
std::vector<std::string> MarbleCalibrations(const TPictureContext& Ctx) {
  std::vector<std::string> written;
  return demo::PrepareCalibrationFiles(Ctx.MarbleDir, Ctx.WorkDir + "/calib", ReadImageSize, written);
}

// ---- The world map -----------------------------------------------------------------------------

// Blue Marble (or a generated map of the same geometry): 2700 × 1350 pixels for the whole world,
// 7.5 pixels per degree, shown at magnification 1 from 30° W and 76° N.
constexpr int kWorldW = 900, kWorldH = 560;
constexpr double kWorldPx = 7.5;
constexpr double kWorldWest = -30, kWorldNorth = 76;
constexpr double kGeneratedNorth = 84;  // the generated world map spans 84° S to 84° N
constexpr TColor kGraticule = clYellow;
constexpr TColor kCapital = clRed;
constexpr TColor kPeak = 0x1E5AA0;  // brown (160, 90, 30)

// Control pixel of a position on the world map.
QPoint WorldPixel(double Lat, double Long) {
  return {static_cast<int>(std::lround((Long - kWorldWest) * kWorldPx)),
          static_cast<int>(std::lround((kWorldNorth - Lat) * kWorldPx))};
}

constexpr std::array<std::string_view, 30> kCapitals = {
    "isl", "gbr", "esp", "prt", "ita", "deu", "pol", "swe", "nor", "rus", "ukr", "grc", "tur", "egy", "sau",
    "irn", "irq", "afg", "ind", "uzb", "dza", "mar", "lby", "sdn", "eth", "yem", "mli", "sen", "tcd", "omn"};

QImage RenderWorld(const TPictureContext& Ctx) {
  TGeoMap map(nullptr);
  map.SetName("WorldMap");
  map.SetSuppressPaint(true);
  map.SetBounds(0, 0, kWorldW, kWorldH);
  map.SetMaxMapImagePixels(4'000'000);  // the world at 7.5 pixels per degree has 3.6 megapixels
  if (!Ctx.MarbleDir.empty()) {
    // The calibration file names the image; loading it loads both.
    if (!map.LoadCalDataFromXML(MarbleCalibrations(Ctx).front(), ""))
      throw std::runtime_error("cannot load the world map's calibration");
  } else {
    // A generated map at the same 7.5 pixels per degree, sea blue, with the graticule drawn by
    // the control. It stops short of the poles: a fit through points at exactly 90° can put the
    // top edge a rounding error beyond 90°, where no latitude is given.
    map.CreateEmptyMapInMemory(
        -kGeneratedNorth, -180, kGeneratedNorth, 180, 30, 30, 2700,
        static_cast<std::int32_t>(2 * kGeneratedNorth * kWorldPx), false,
        [](TComponent*, TCanvas& c, double, double, double, double, std::int32_t w, std::int32_t h) {
          c.Brush().SetColor(RGBColor(70, 110, 170));
          c.FillRect(TRect{0, 0, w, h});
        });
  }
  map.SetAntiAlias(true);
  map.SetColorGraticule(kGraticule);
  map.SetGratLineDist(15);
  map.SetShowGraticule(sgLines);
  map.SetMagnification(1);
  const double mapNorth = Ctx.MarbleDir.empty() ? kGeneratedNorth : 90;
  map.SetTopLeft(TPoint{static_cast<std::int32_t>((kWorldWest + 180) * kWorldPx),
                        static_cast<std::int32_t>((mapNorth - kWorldNorth) * kWorldPx)});
  for (std::string_view iso : kCapitals) {
    const TCountryData& c = Country(iso);
    Add(map, Mark(c.CapLat, c.CapLong, lmCircle, 4, kCapital, clWhite, std::string(c.Capital)));
  }
  Add(map, Mark(43.3499, 42.4453, lmTriangle, 6, kPeak, clWhite, "Elbrus"));
  // At the right edge: the caption above the peak, ending beside it.
  TLandMark everest = Mark(27.9881, 86.9250, lmTriangle, 6, kPeak, clWhite, "Mount Everest");
  everest.Caption.HAlignment = taRightJustify;
  everest.Caption.VAlignment = vaBottom;
  everest.Caption.dx = 6;
  everest.Caption.dy = -8;
  Add(map, everest);
  return Snapshot(map);
}

void CheckWorld(const QImage& img, const TPictureContext&, TChecks& checks) {
  checks.Expect(img.size() == QSize(kWorldW, kWorldH), "map.png has the control's size");
  checks.Expect(DistinctColours(img, 100) >= 100, "map.png shows a map, not a few flat colours");
  // The graticule: meridian 0 and 60° E, parallel 30° N, away from landmarks.
  for (const auto& [lat, lon] :
       {std::pair{18.0, 0.0}, {62.0, 0.0}, {5.0, 60.0}, {30.0, -20.0}, {30.0, 75.0}}) {
    const QPoint p = WorldPixel(lat, lon);
    checks.Expect(ColourNear(img, p.x(), p.y(), Rgb(kGraticule), 1),
                  "map.png: graticule colour at latitude " + std::to_string(lat) + ", longitude " +
                      std::to_string(lon) + At(p.x(), p.y()));
  }
  // Capitals: the red circle at the table's position.
  for (std::string_view iso : {"egy", "ita", "ind"}) {
    const TCountryData& c = Country(iso);
    const QPoint p = WorldPixel(c.CapLat, c.CapLong);
    checks.Expect(ColourNear(img, p.x(), p.y(), Rgb(kCapital), 4),
                  "map.png: capital symbol of " + std::string(c.Capital) + At(p.x(), p.y()));
  }
}

// ---- The regional map in UTM -------------------------------------------------------------------

// The Alps in UTM zone 32 (9° E), 500 km × 450 km at 1 km per pixel, shown at magnification 1.8.
const TUTMExtent kAlps{32, 260000, 5380000, 1000, 500, 450};
constexpr double kAlpsMag = 1.8;
constexpr int kAlpsW = 900, kAlpsH = 810;
constexpr TColor kUTMGrid = clNavy;

struct TPlace {
  const char* Name;
  double Lat, Long;
  TLandMarkElement Kind;
};
constexpr std::array<TPlace, 12> kPlaces = {{
    {"Bern", 46.9480, 7.4474, lmCircle},
    {"Vaduz", 47.1410, 9.5215, lmCircle},
    {"Zurich", 47.3769, 8.5417, lmSquare},
    {"Geneva", 46.2044, 6.1432, lmSquare},
    {"Milan", 45.4642, 9.1900, lmSquare},
    {"Turin", 45.0703, 7.6869, lmSquare},
    {"Munich", 48.1351, 11.5820, lmSquare},
    {"Innsbruck", 47.2692, 11.4041, lmSquare},
    {"Mont Blanc", 45.8326, 6.8652, lmTriangle},
    {"Matterhorn", 45.9763, 7.6586, lmTriangle},
    {"Piz Bernina", 46.3823, 9.9080, lmTriangle},
    {"Zugspitze", 47.4211, 10.9853, lmTriangle},
}};

// Map-image pixel (unrounded) of a position in zone 32, from the projection alone.
void AlpsImagePixel(double Lat, double Long, double& x, double& y) {
  double tx = 0, ty = 0;
  LatLongToTM(Lat * std::numbers::pi / 180, Long * std::numbers::pi / 180, 9 * std::numbers::pi / 180,
              gelWGS84, tx, ty);
  x = (UTMScaleFactor * tx + UTMFalseEasting - kAlps.West) / kAlps.Metres;
  y = (kAlps.North - UTMScaleFactor * ty) / kAlps.Metres;
}

// A control showing the UTM relief of the Alps at magnification 1.8 from its top-left corner.
void LoadAlps(TGeoMap& map, const TPictureContext& Ctx) {
  TReliefSource relief(Ctx.MarbleDir);
  TBitmap bmp;
  bmp.SetImage(MakeUTMRelief(relief, kAlps));
  map.SetSuppressPaint(true);
  map.SetBounds(0, 0, kAlpsW, kAlpsH);
  map.SetAntiAlias(true);
  map.SetMapBitmap(bmp);
  map.SetMagnification(kAlpsMag);
  map.SetTopLeft(TPoint{0, 0});
}

// The places as landmarks with captions; without symbols (lmUserDef, which the control leaves to
// the host) when the picture marks them otherwise.
void AddPlaces(TGeoMap& map, bool Symbols) {
  for (const TPlace& p : kPlaces) {
    const bool peak = p.Kind == lmTriangle;
    TLandMark lm = Mark(p.Lat, p.Long, p.Kind, peak ? 6 : 4, peak ? kPeak : kCapital, clWhite, p.Name);
    if (!Symbols) {
      lm.SymbolProps.Kind = lmUserDef;
      lm.Caption.dy = 13;
    }
    Add(map, lm);
  }
}

QImage RenderUTM(const TPictureContext& Ctx) {
  TGeoMap map(nullptr);
  map.SetName("AlpsUTM");
  LoadAlps(map, Ctx);
  // Calibrated in UTM: the four corners with their eastings and northings.
  map.SetUTMZone(kAlps.Zone);
  map.SetUTMHemisphere(hemiNorth);
  map.SetCalibModel(cmUTM);
  const double east = kAlps.West + kAlps.Width * kAlps.Metres,
               south = kAlps.North - kAlps.Height * kAlps.Metres;
  map.AddCalibPoint(kAlps.North, kAlps.West, kAlps.Zone, hemiNorth, 0, 0);
  map.AddCalibPoint(kAlps.North, east, kAlps.Zone, hemiNorth, kAlps.Width, 0);
  map.AddCalibPoint(south, kAlps.West, kAlps.Zone, hemiNorth, 0, kAlps.Height);
  map.AddCalibPoint(south, east, kAlps.Zone, hemiNorth, kAlps.Width, kAlps.Height);
  map.SetColorGraticule(kUTMGrid);
  map.SetUTMGridDist(50000);
  map.SetShowGraticule(sgUTMGrid);
  AddPlaces(map, true);
  return Snapshot(map);
}

void CheckUTM(const QImage& img, const TPictureContext&, TChecks& checks) {
  checks.Expect(img.size() == QSize(kAlpsW, kAlpsH), "utm-grid.png has the control's size");
  checks.Expect(DistinctColours(img, 60) >= 60, "utm-grid.png shows a relief");
  // Easting lines every 50 km and northing lines every 50 km are straight on a UTM map.
  for (double e : {300000.0, 500000.0, 700000.0}) {
    const int x = static_cast<int>(std::lround((e - kAlps.West) / kAlps.Metres * kAlpsMag));
    for (int y : {40, 400, 770})
      checks.Expect(ColourNear(img, x, y, Rgb(kUTMGrid), 1),
                    "utm-grid.png: easting line " + std::to_string(static_cast<int>(e)) + At(x, y));
  }
  for (double n : {5000000.0, 5300000.0}) {
    const int y = static_cast<int>(std::lround((kAlps.North - n) / kAlps.Metres * kAlpsMag));
    for (int x : {40, 830})
      checks.Expect(ColourNear(img, x, y, Rgb(kUTMGrid), 1),
                    "utm-grid.png: northing line " + std::to_string(static_cast<int>(n)) + At(x, y));
  }
  // The peaks' triangles where the projection puts them.
  for (const TPlace& p : kPlaces) {
    if (p.Kind != lmTriangle) continue;
    double x = 0, y = 0;
    AlpsImagePixel(p.Lat, p.Long, x, y);
    const int cx = static_cast<int>(std::lround(x * kAlpsMag)),
              cy = static_cast<int>(std::lround(y * kAlpsMag));
    checks.Expect(ColourNear(img, cx, cy, Rgb(kPeak), 6),
                  std::string("utm-grid.png: symbol of ") + p.Name + At(cx, cy));
  }
}

// ---- The landmark symbol kinds -------------------------------------------------------------------

// A white generated map of 96° × 33° at 10 pixels per degree: a table of one column per kind.
constexpr int kSymW = 1000, kSymH = 330;
constexpr double kSymLabel = 14;  // degrees of longitude for the row labels on the left
constexpr double kSymColumn = 8.6;
constexpr std::array<double, 3> kSymRowLat = {24.5, 14.5, 5.0};
constexpr std::array<const char*, 3> kSymRowText = {"opaque", "transparent", "turned 60°, larger"};
constexpr TColor kSymFg = clNavy, kSymBg = clYellow, kSymFill = RGBColor(170, 230, 170);
constexpr std::array<std::string_view, LandMarkElementCount> kKindNames = {
    "lmPlus",    "lmSquare",   "lmTriangle", "lmCircle", "lmArrowFrom",
    "lmArrowTo", "lmCrossBox", "lmSpade",    "lmCross",  "lmUserDef"};

QPoint SymbolCell(int Kind, int Row) {
  return {static_cast<int>(std::lround((kSymLabel + (Kind + 0.5) * kSymColumn) * 10)),
          static_cast<int>(std::lround((33 - kSymRowLat[static_cast<std::size_t>(Row)]) * 10))};
}

QImage RenderSymbols(const TPictureContext&) {
  TGeoMap map(nullptr);
  map.SetName("Symbols");
  map.SetSuppressPaint(true);
  map.SetBounds(0, 0, kSymW, kSymH);
  map.CreateEmptyMapInMemory(0, 0, 33, 100, 1, 1, kSymW, kSymH, false);
  map.SetMagnification(1);
  map.SetTopLeft(TPoint{0, 0});
  for (int k = 0; k < LandMarkElementCount; ++k) {
    const auto kind = static_cast<TLandMarkElement>(k);
    const double lon = kSymLabel + (k + 0.5) * kSymColumn;
    TLandMark lm = Mark(kSymRowLat[0], lon, kind, 10, kSymFg, kSymBg, std::string(kKindNames[k]));
    lm.SymbolProps.Length = 26;
    lm.Caption.dy = -26;  // the kind's name above the symbol, as a column heading
    lm.Caption.VAlignment = vaBottom;
    lm.Caption.Transparent = true;
    Add(map, lm);
    lm = Mark(kSymRowLat[1], lon, kind, 10, kSymFg, kSymBg, "");
    lm.SymbolProps.Length = 26;
    lm.SymbolProps.Transparent = true;
    Add(map, lm);
    lm = Mark(kSymRowLat[2], lon, kind, 14, clRed, kSymFill, "");
    lm.SymbolProps.Length = 30;
    lm.SymbolProps.Direction = 60;
    Add(map, lm);
  }
  // lmUserDef draws nothing of its own: the host draws it, here a five-pointed star.
  map.OnDrawLandmark = [](TComponent*, bool&, TCanvas& c, TPoint p, const TLandMark& lm) {
    if (lm.SymbolProps.Kind != lmUserDef) return;
    const double r = lm.SymbolProps.Size, a0 = lm.SymbolProps.Direction * std::numbers::pi / 180;
    std::array<TPoint, 10> star;
    for (std::size_t i = 0; i < star.size(); ++i) {
      const double rr = i % 2 == 0 ? r : r * 0.45, a = a0 + static_cast<double>(i) * std::numbers::pi / 5;
      star[i] = {p.x + static_cast<std::int32_t>(std::lround(rr * std::sin(a))),
                 p.y - static_cast<std::int32_t>(std::lround(rr * std::cos(a)))};
    }
    c.Pen().SetColor(lm.SymbolProps.FGColor);
    c.Brush().SetColor(lm.SymbolProps.BGColor);
    if (lm.SymbolProps.Transparent) c.Brush().SetStyle(bsClear);
    c.Polygon(star);
  };
  // The row labels, drawn by the host after the landmarks.
  map.OnDataRendered = [](TComponent*, TCanvas& c) {
    c.Font().SetName(kFont);
    c.Font().SetSize(9);
    c.Font().SetStyle(TFontStyles{fsBold});
    c.Font().SetColor(clBlack);
    c.Font().SetOrientation(0);
    c.Brush().SetStyle(bsClear);
    for (int row = 0; row < 3; ++row) {
      const QPoint p = SymbolCell(0, row);
      c.TextOut(8, p.y() - c.TextHeight("X") / 2, kSymRowText[static_cast<std::size_t>(row)]);
    }
  };
  return Snapshot(map);
}

void CheckSymbols(const QImage& img, const TPictureContext&, TChecks& checks) {
  checks.Expect(img.size() == QSize(kSymW, kSymH), "symbols.png has the control's size");
  // The plus: its centre pixel is on both bars, in the line colour.
  const QPoint plus = SymbolCell(lmPlus, 0);
  checks.Expect(ColourNear(img, plus.x(), plus.y(), Rgb(kSymFg), 0),
                "symbols.png: centre of the plus" + At(plus.x(), plus.y()));
  // The opaque square is filled with the fill colour, the transparent one is not.
  const QPoint sq = SymbolCell(lmSquare, 0), sqt = SymbolCell(lmSquare, 1);
  checks.Expect(ColourNear(img, sq.x() + 3, sq.y() + 3, Rgb(kSymBg), 0),
                "symbols.png: opaque square filled" + At(sq.x() + 3, sq.y() + 3));
  checks.Expect(ColourNear(img, sqt.x() + 3, sqt.y() + 3, Rgb(clWhite), 0),
                "symbols.png: transparent square not filled" + At(sqt.x() + 3, sqt.y() + 3));
  // The host's star of lmUserDef, and a caption over every column.
  const QPoint star = SymbolCell(lmUserDef, 0);
  checks.Expect(ColourNear(img, star.x(), star.y(), Rgb(kSymBg), 1),
                "symbols.png: the host's star" + At(star.x(), star.y()));
  for (int k = 0; k < LandMarkElementCount; ++k) {
    const QPoint p = SymbolCell(k, 0);
    checks.Expect(CountDark(img, QRect(p.x() - 40, p.y() - 45, 80, 25)) > 10,
                  "symbols.png: caption over column " + std::string(kKindNames[static_cast<std::size_t>(k)]));
  }
}

// ---- The atlas -----------------------------------------------------------------------------------

// The atlas 900 × 483: its panel is 33 pixels high, the world map (2700 × 1350) fitted into the
// remaining 900 × 450 at magnification 1/3.
constexpr int kAtlasW = 900, kAtlasH = 483, kPanel = 33;
constexpr TColor kOutline = RGBColor(255, 170, 0);  // orange, seen on sea and land

std::vector<std::string> GeneratedAtlasMaps(const TPictureContext& Ctx) {
  // Without marble-qt-data: three generated maps, the world and two regions inside it.
  struct TGen {
    const char* Name;
    double LatLow, LongLow, LatHigh, LongHigh, Spacing;
    int W, H;
  };
  const TGen gens[] = {{"world", -90, -180, 90, 180, 30, 1080, 540},
                       {"europe", 35, -10, 70, 40, 5, 900, 630},
                       {"alps", 44, 5, 49, 17, 1, 960, 400}};
  std::vector<std::string> files;
  TGeoMap maker(nullptr);
  maker.SetSuppressPaint(true);
  fs::create_directories(Ctx.WorkDir + "/generated");
  for (const TGen& g : gens) {
    const std::string f = Ctx.WorkDir + "/generated/" + g.Name + ".xml";
    maker.CreateAndLoadEmptyMap(f, g.LatLow, g.LongLow, g.LatHigh, g.LongHigh, g.Spacing, g.Spacing, g.W,
                                g.H);
    files.push_back(f);
  }
  return files;
}

QImage RenderAtlas(const TPictureContext& Ctx) {
  const std::vector<std::string> files =
      Ctx.MarbleDir.empty() ? GeneratedAtlasMaps(Ctx) : MarbleCalibrations(Ctx);
  TGeoAtlas atlas(nullptr);
  atlas.SetName("Atlas");
  atlas.Widget()->setAttribute(Qt::WA_DontShowOnScreen);
  atlas.SetBounds(0, 0, kAtlasW, kAtlasH);
  TGeoMap& map = *atlas.CurrentMap();
  map.SetMaxMapImagePixels(4'000'000);
  map.SetAntiAlias(true);
  atlas.SetMapOutlineColor(kOutline);
  for (const std::string& f : files) {
    std::string reason;
    if (!RegisterMapSucceeded(atlas.RegisterMapChecked(f, reason)))
      throw std::runtime_error("cannot register " + f + ": " + reason);
  }
  if (!atlas.SelectMap(1)) throw std::runtime_error("cannot show the atlas's first map");
  map.ZoomFitPage();
  atlas.ZoomButton()->Click();  // the zoom button down, as when the user is about to zoom in
  atlas.Show();
  const QImage img = atlas.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  atlas.SetVisible(false);
  return img;
}

void CheckAtlas(const QImage& img, const TPictureContext& Ctx, TChecks& checks) {
  checks.Expect(img.size() == QSize(kAtlasW, kAtlasH), "atlas.png has the atlas's size");
  const QRgb outline = Rgb(kOutline);
  if (Ctx.MarbleDir.empty()) {
    checks.Expect(CountColour(img, outline, QRect(0, kPanel, kAtlasW, kAtlasH - kPanel)) > 200,
                  "atlas.png: outlines of the other maps");
    return;
  }
  // The outlines of the relief tiles at their longitudes and latitudes on the world map (7.5
  // pixels per degree at magnification 1/3), inside the map below the panel.
  const auto x = [](double lon) { return static_cast<int>(std::lround((lon + 180) * 2.5)); };
  const auto y = [](double lat) { return kPanel + static_cast<int>(std::lround((90 - lat) * 2.5)); };
  for (const demo::TDemoMap& m : demo::DemoMaps) {
    if (m.East - m.West >= 360) continue;  // a world map's edges are the picture's
    const double midLat = (m.North + m.South) / 2, midLong = (m.West + m.East) / 2;
    checks.Expect(ColourNear(img, x(m.East), y(midLat), outline, 1),
                  "atlas.png: east edge of " + std::string(m.Id) + At(x(m.East), y(midLat)));
    checks.Expect(ColourNear(img, x(midLong), y(m.South), outline, 1),
                  "atlas.png: south edge of " + std::string(m.Id) + At(x(midLong), y(m.South)));
  }
}

// ---- Live georeferencing --------------------------------------------------------------------------

// The Alps in UTM calibrated with the affine latitude/longitude model from twelve places clicked a
// few pixels off: the residuals show the clicking errors and what an affine fit in degrees cannot
// follow of the projection. The picture is taken while Zurich is dragged.
constexpr std::array<std::array<int, 2>, 12> kClickError = {{{2, -1},
                                                             {-1, 2},
                                                             {-12, -9},
                                                             {-2, 0},
                                                             {1, 1},
                                                             {0, -2},
                                                             {2, 2},
                                                             {-1, -1},
                                                             {1, -2},
                                                             {-2, 1},
                                                             {0, 0},
                                                             {1, 0}}};
constexpr int kDragged = 3;  // Zurich, clicked 15 pixels off, is being dragged towards its place
constexpr int kDragX = 14, kDragY = 10;

TPoint ClickedPixel(std::size_t i) {
  double x = 0, y = 0;
  AlpsImagePixel(kPlaces[i].Lat, kPlaces[i].Long, x, y);
  return {static_cast<std::int32_t>(std::lround(x)) + kClickError[i][0],
          static_cast<std::int32_t>(std::lround(y)) + kClickError[i][1]};
}

QImage RenderGeoref(const TPictureContext& Ctx) {
  TGeoMap map(nullptr);
  map.SetName("Georef");
  LoadAlps(map, Ctx);
  map.SetCalibModel(cmEquiRect);
  for (std::size_t i = 0; i < kPlaces.size(); ++i) {
    const TPoint p = ClickedPixel(i);
    map.AddCalibPoint(kPlaces[i].Lat, kPlaces[i].Long, p.x, p.y);
  }
  AddPlaces(map, false);
  map.SetMouseAction(maLiveGeoref);
  map.SetSuppressPaint(false);
  TPoint p;
  if (!map.GetCalibPointPos(kDragged, p)) throw std::runtime_error("no calibration point to drag");
  const TPoint c = map.MapImageToControl(p);
  const TShiftState left{ssLeft};
  map.MouseDown(mbLeft, left, c.x, c.y);
  map.MouseMove(left, c.x + kDragX / 2, c.y + kDragY / 2);
  map.MouseMove(left, c.x + kDragX, c.y + kDragY);
  return Snapshot(map);
}

void CheckGeoref(const QImage& img, const TPictureContext&, TChecks& checks) {
  checks.Expect(img.size() == QSize(kAlpsW, kAlpsH), "georef.png has the control's size");
  // Every point but the dragged one carries its marker (a cross with diamonds) at its pixel.
  for (std::size_t i = 0; i < kPlaces.size(); ++i) {
    if (static_cast<int>(i) + 1 == kDragged) continue;
    const TPoint p = ClickedPixel(i);
    const int cx = static_cast<int>(std::lround(p.x * kAlpsMag)),
              cy = static_cast<int>(std::lround(p.y * kAlpsMag));
    checks.Expect(ColourNear(img, cx + 5, cy, Rgb(ResidualArrowColor), 1),
                  std::string("georef.png: marker of ") + kPlaces[i].Name + At(cx + 5, cy));
  }
  // The dragged point's marker in the drag colour where the mouse took it.
  const TPoint d = ClickedPixel(kDragged - 1);
  const int dx = static_cast<int>(std::lround(d.x * kAlpsMag)) + kDragX,
            dy = static_cast<int>(std::lround(d.y * kAlpsMag)) + kDragY;
  checks.Expect(ColourNear(img, dx, dy, Rgb(GeorefDragColor), 10), "georef.png: dragged marker" + At(dx, dy));
  // The RMSE legend in the top-right corner.
  checks.Expect(CountColour(img, Rgb(ResidualArrowColor), QRect(kAlpsW - 260, 0, 260, 80)) > 30,
                "georef.png: the RMSE legend");
}

}  // namespace

bool TChecks::Expect(bool Ok, const std::string& What) {
  if (!Ok) FFailures.push_back(What);
  return Ok;
}

std::vector<QRgb> OverlayColours() {
  std::vector<QRgb> c;
  for (TColor t : {kGraticule, kCapital, kPeak, kUTMGrid, kSymFg, kSymBg, clBlack, clWhite, TColor{0xE0FFFF},
                   clBlue, ResidualArrowColor, GeorefDragColor})
    c.push_back(Rgb(t));
  return c;
}

bool MarbleAvailable(const std::string& MarbleDir) {
  if (MarbleDir.empty()) return false;
  return demo::MissingImages(MarbleDir).empty() && fs::is_directory(fs::u8path(MarbleDir + "/srtm/3/000001"));
}

std::vector<TPicture> Pictures() {
  return {
      {"map.png", "a calibrated world map with graticule and capitals", RenderWorld, CheckWorld, 160},
      {"utm-grid.png", "the UTM grid over a regional map in UTM", RenderUTM, CheckUTM},
      {"symbols.png", "the landmark symbol kinds", RenderSymbols, CheckSymbols},
      {"atlas.png", "the atlas with the outlines of its other maps", RenderAtlas, CheckAtlas},
      {"georef.png", "live georeferencing with residual arrows", RenderGeoref, CheckGeoref},
  };
}

}  // namespace orv::docpictures
