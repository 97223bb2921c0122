// The demo's main window: the atlas, the capitals as landmarks, zooming across maps and the status bar.
#include "atlaswindow.h"

#include "positiontext.h"

#include <base/rounding.h>
#include <geobasics/countries.h>

#include <QCursor>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QShortcut>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace orv::demo {

namespace {

// Landmark classes of the capitals: named on every map; named on the regional maps only; the
// same capitals without a name, for the world map, where every name would crowd Europe.
constexpr std::uint8_t kNamedEverywhere = 1, kNamedRegional = 2, kUnnamedWorld = 3;
// Pixel limit of the map images: the world image has 3.6 megapixels.
constexpr std::int64_t kDemoPixelLimit = 16'000'000;
// Above this ground distance per screen pixel (metres) the view counts as a world map.
constexpr double kWorldResolution = 10000.0;
// On the world map a capital is named only this far (degrees) from every capital named before it.
constexpr double kWorldNameSpacingLong = 18.0, kWorldNameSpacingLat = 6.0;
// Whether the map control draws rasters above its pixel limit from tiles (MapIsTiled): it then
// holds only a preview in memory and takes the detail from the file as the view needs it.
template <typename TMap>
concept TTiledDrawing = requires(const TMap& m) {
  m.MapIsTiled();
};
constexpr bool kTiledDrawing = TTiledDrawing<TGeoMap>;
// Pixel limit for the image of a GeoTIFF map. Drawn from tiles, the world relief (21600 × 10800)
// needs no more than the demo's limit for its preview; otherwise it shows its 10800 × 5400
// overview, the finest level that fits 64 megapixels, whose detail shows at magnification 1 to 2.
constexpr std::int64_t kRasterPixelLimit = kTiledDrawing ? kDemoPixelLimit : 64'000'000;
// Least distance of graticule lines on the screen, pixels.
constexpr double kGraticuleSpacingPixels = 80.0;

bool IsGeoTIFFName(const std::string& FileName) {
  std::string ext = std::filesystem::u8path(FileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".tif" || ext == ".tiff";
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

TAtlasWindow::TAtlasWindow(const std::vector<std::string>& CalibFiles, int Width, int Height) {
  if (CalibFiles.empty()) throw std::runtime_error("no maps for the atlas");
  FWindow.setWindowTitle("OrvGeo atlas");
  FAtlas = std::make_unique<TGeoAtlas>(nullptr);
  FAtlas->SetName("Atlas");
  FWindow.setCentralWidget(FAtlas->Widget());
  FPositionLabel = new QLabel(&FWindow);
  FMapLabel = new QLabel(&FWindow);
  FWindow.statusBar()->addWidget(FPositionLabel, 1);
  FWindow.statusBar()->addPermanentWidget(FMapLabel);
  FWindow.resize(Width, Height);

  TGeoMap& map = *FAtlas->CurrentMap();
  map.SetName("Map");
  map.SetMaxMapImagePixels(kDemoPixelLimit);
  map.SetSuppressPaint(true);
  map.SetAntiAlias(true);
  map.SetConfinePanToMapImage(true);
  map.SetColorGraticule(DemoGraticuleColor);
  map.SetShowGraticule(sgLines);
  map.SetCaptionsAvoidOverlap(true);  // the capitals' names never cover each other or a capital
  // The atlas loads a map through its calibration file, and the control reads the image that the
  // file names as JPEG or BMP. A GeoTIFF (the relief maps) is opened here instead, with
  // LoadGeoRaster, which takes the raster's own georeferencing as the calibration; the name
  // "$unknown$" then tells the control to keep the picture in place. The atlas's own request
  // (the image beside the calibration file) runs first.
  const TMapImgRequestEvent atlasRequest = map.OnMapImageRequest;
  map.OnMapImageRequest = [this, atlasRequest](TComponent* Sender, std::string& FileName) {
    if (atlasRequest) atlasRequest(Sender, FileName);
    if (!IsGeoTIFFName(FileName)) return;
    TGeoMap& m = *FAtlas->CurrentMap();
    const std::int64_t limit = m.MaxMapImagePixels();
    m.SetMaxMapImagePixels(kRasterPixelLimit);
    try {
      m.LoadGeoRaster(FileName);
    } catch (...) {
      m.SetMaxMapImagePixels(limit);
      throw;
    }
    m.SetMaxMapImagePixels(limit);
    const std::int32_t ix = FAtlas->CurrentMapIndex();
    if (ix >= 1 && ix <= FAtlas->NumRegMaps()) m.SetCaption(FAtlas->Maps(ix).Caption);
    FileName = "$unknown$";
  };
  for (const std::string& f : CalibFiles) {
    std::string reason;
    if (!RegisterMapSucceeded(FAtlas->RegisterMapChecked(f, reason)))
      throw std::runtime_error("cannot register the map " + f + ": " + reason);
  }
  AddCapitals();
  map.SetSuppressPaint(false);

  // The press is converted with the calibration of the map it happened on, before the atlas
  // switches maps; the release then fits the new map around that position.
  FAtlas->OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, std::int32_t X, std::int32_t Y) {
    FIndexAtPress = FAtlas->CurrentMapIndex();
    FPressValid = PositionAt(X, Y, FPressLat, FPressLong);
  };
  FAtlas->OnMouseUp = [this](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    if (FAtlas->CurrentMapIndex() != FIndexAtPress && FPressValid) MapSwitched(FPressLat, FPressLong);
  };
  FAtlas->OnMouseMove = [this](TComponent*, TShiftState, std::int32_t, std::int32_t) {
    UpdatePositionStatus();
  };
  FAtlas->OnCBoxMapsChange = [this](TComponent*) {
    TGeoMap& m = *FAtlas->CurrentMap();
    bool v1 = false, v2 = false;
    const double lat = m.CalcLatitude(m.MapImgWidth() / 2, m.MapImgHeight() / 2, v1);
    const double lon = m.CalcLongitude(m.MapImgWidth() / 2, m.MapImgHeight() / 2, v2);
    MapSwitched(v1 && v2 ? lat : 0, v1 && v2 ? lon : 0);
  };
  // A calibration extrapolates beyond its image: capitals off the map are not drawn there.
  map.OnDrawLandmark = [this](TComponent*, bool& Handled, TCanvas&, TPoint, const TLandMark& lm) {
    if (!FAtlas->CurrentMap()->IsPositionWithinMap(lm.Latitude, lm.Longitude)) Handled = true;
  };
  map.OnZoomPan = [this](TComponent*) {
    UpdateCapitalClasses();
    UpdateGraticule();
    UpdatePositionStatusAtCursor();
    UpdateMapStatus();
  };
  map.OnInputError = [this](TComponent*, const std::exception& e) {
    FWindow.statusBar()->showMessage(QString("Error: ") + e.what(), 10000);
  };
  // The wheel beyond the magnification limits changes maps.
  map.OnMouseWheel = [this](TComponent*, TShiftState, std::int32_t Delta, TPoint Pos, bool& Handled) {
    TGeoMap& m = *FAtlas->CurrentMap();
    double lat = 0, lon = 0;
    if (Delta == 0 || !PositionAt(Pos.x, Pos.y, lat, lon)) return;
    if (Delta > 0 && m.Magnification() >= 2.0 - 1e-9) {
      Handled = SwitchKeepingPoint(true, lat, lon, Pos);
    } else if (Delta < 0 && m.Magnification() <= 0.5 + 1e-9) {
      SwitchKeepingPoint(false, lat, lon, Pos);
      Handled = true;  // nothing to zoom out to on this map: stay
    }
  };
  const auto atCentre = [this](bool in) {
    TGeoMap& m = *FAtlas->CurrentMap();
    double lat = 0, lon = 0;
    if (PositionAt(m.Width() / 2, m.Height() / 2, lat, lon)) in ? ZoomInAt(lat, lon) : ZoomOutAt(lat, lon);
  };
  QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), &FWindow), &QShortcut::activated,
                   [atCentre] { atCentre(true); });
  QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &FWindow), &QShortcut::activated,
                   [atCentre] { atCentre(true); });
  QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), &FWindow), &QShortcut::activated,
                   [atCentre] { atCentre(false); });

  FAtlas->ZoomButton()->SetHint(
      "Zoom: a left click shows the next more detailed map, a right click the next less detailed one");
  FAtlas->PointerButton()->SetHint("Pointer: drag to pan, wheel to zoom");
  FAtlas->SetShowHint(true);
  FPositionLabel->setText("Move the mouse over the map");
  bool shown = false;
  try {
    shown = ShowMap(1);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot load the map " + CalibFiles.front() + ": " + e.what());
  }
  if (!shown) throw std::runtime_error("cannot load the map " + CalibFiles.front());
}

TAtlasWindow::~TAtlasWindow() {
  // The window holds the atlas's widget; the atlas goes first and takes its widget with it.
  FAtlas.reset();
}

void TAtlasWindow::AddCapitals() {
  TGeoMap& map = *FAtlas->CurrentMap();
  TLandMark lm = map.LandMarkDefault();
  lm.SymbolProps = {lmCircle, 3, DemoCapitalColor, 0xFFFFFF, false, 0, 0};
  lm.Caption.Size = 7;
  lm.Caption.FontName = "Sans Serif";
  lm.Caption.FGColor = 0x000000;
  lm.Caption.BGColor = 0xE0FFFF;
  lm.Caption.Transparent = false;
  lm.Caption.dx = 0;
  lm.Caption.dy = 5;
  lm.Caption.HAlignment = taCenter;
  lm.Caption.VAlignment = vaTop;
  std::vector<const TCountryData*> named;
  for (const TCountryData& c : CountryData) {
    if (c.Capital.empty()) continue;  // Antarctica
    const bool roomOnWorld = std::none_of(named.begin(), named.end(), [&c](const TCountryData* o) {
      return std::abs(o->CapLong - c.CapLong) < kWorldNameSpacingLong &&
             std::abs(o->CapLat - c.CapLat) < kWorldNameSpacingLat;
    });
    if (roomOnWorld) named.push_back(&c);
    TLandMark capital = lm;
    capital.Latitude = c.CapLat;
    capital.Longitude = c.CapLong;
    capital.Altitude = c.CapAlt;
    capital.Caption.Text = std::string(c.Capital);
    capital.Identifier = std::string(c.ISO3166_3);
    capital.ClassFlag = roomOnWorld ? kNamedEverywhere : kNamedRegional;
    map.SetLandMarkDefault(capital);
    map.AddLandMark(c.CapLat, c.CapLong, c.CapAlt);
    if (!roomOnWorld) {
      capital.ClassFlag = kUnnamedWorld;
      capital.Caption.Text = "";
      map.SetLandMarkDefault(capital);
      map.AddLandMark(c.CapLat, c.CapLong, c.CapAlt);
    }
  }
  lm.Caption.Text = "";
  map.SetLandMarkDefault(lm);
}

void TAtlasWindow::UpdateCapitalClasses() {
  // What counts is the ground a screen pixel shows: the world relief fitted into the window is a
  // world map, zoomed in it is a regional one.
  TGeoMap& map = *FAtlas->CurrentMap();
  const double mag = map.Magnification();
  const bool world = mag > 0 && map.CalibData().Resolution / mag > kWorldResolution;
  if (map.LMClassVisible(kUnnamedWorld) == world && map.LMClassVisible(kNamedRegional) == !world) return;
  const bool suppressed = map.SuppressPaint();
  map.SetSuppressPaint(true);
  map.SetLMClassVisible(kNamedRegional, !world);
  map.SetLMClassVisible(kUnnamedWorld, world);
  map.SetSuppressPaint(suppressed);
}

void TAtlasWindow::AlignResolution() {
  // The atlas compares the resolution of the map on display with the registered ones when it
  // zooms. A GeoTIFF map's resolution comes from its georeferencing and can differ from the one
  // registered from its calibration file in the last digits; a map a hair more detailed than its
  // registration would be its own zoom-out candidate, and zooming out would stay on it.
  TGeoMap& map = *FAtlas->CurrentMap();
  const std::int32_t ix = FAtlas->CurrentMapIndex();
  if (ix < 1 || ix > FAtlas->NumRegMaps()) return;
  const double registered = FAtlas->Maps(ix).Resolution, own = map.CalibData().Resolution;
  if (!(registered > 0) || !(own > 0) || own == registered || !(std::abs(own / registered - 1) < 0.01))
    return;
  TCalibData data = map.CalibData();
  data.Resolution = registered;
  map.SetCalibData(data);
}

void TAtlasWindow::Refit() {
  double lat = 0, lon = 0;
  const TGeoMap& map = *FAtlas->CurrentMap();
  if (!PositionAt(map.Width() / 2, map.Height() / 2, lat, lon)) lat = lon = 0;
  MapSwitched(lat, lon);
}

bool TAtlasWindow::ShowMap(int Index) {
  if (!FAtlas->SelectMap(Index)) return false;
  MapSwitched(0, 0);
  return true;
}

bool TAtlasWindow::ZoomInAt(double Latitude, double Longitude) {
  if (!FAtlas->ZoomIn(Latitude, Longitude, FAtlas->CurrentMap()->CalibData().Resolution)) return false;
  MapSwitched(Latitude, Longitude);
  return true;
}

bool TAtlasWindow::ZoomOutAt(double Latitude, double Longitude) {
  if (!FAtlas->ZoomOut(Latitude, Longitude, FAtlas->CurrentMap()->CalibData().Resolution)) return false;
  MapSwitched(Latitude, Longitude);
  return true;
}

bool TAtlasWindow::SwitchKeepingPoint(bool In, double Latitude, double Longitude, TPoint At) {
  TGeoMap& map = *FAtlas->CurrentMap();
  const double oldRes = map.CalibData().Resolution, oldMag = map.Magnification();
  const bool switched =
      In ? FAtlas->ZoomIn(Latitude, Longitude, oldRes) : FAtlas->ZoomOut(Latitude, Longitude, oldRes);
  if (!switched) return false;
  map.SetSuppressPaint(true);
  AlignResolution();
  // The new map shows the same ground distance per screen pixel as the old one did, as far as
  // the magnification limits allow, so that the wheel zooms on smoothly across maps.
  const double newRes = map.CalibData().Resolution;
  double mag = newRes * oldMag / oldRes;
  mag = std::isfinite(mag) ? std::clamp(mag, 0.5, 2.0) : 1.0;
  map.SetMagnification(mag);
  UpdateCapitalClasses();
  // The position stays under the cursor: the map pixel of the position becomes the one that
  // control point At shows (ControlToMapImage(At) = TopLeft + N(At / mag)).
  std::int32_t x = 0, y = 0;
  if (map.CalcPixelCoords(Latitude, Longitude, x, y))
    map.SetTopLeft(TPoint{NRound(static_cast<double>(x) - NRound(At.x / mag)),
                          NRound(static_cast<double>(y) - NRound(At.y / mag))});
  else
    map.BringLocationToCenter(Latitude, Longitude);
  map.ClearZoomHistory();
  UpdateGraticule();
  map.SetSuppressPaint(false);
  UpdatePositionStatusAtCursor();
  UpdateMapStatus();
  return true;
}

void TAtlasWindow::MagnifyAt(double Magnification, double Latitude, double Longitude) {
  TGeoMap& map = *FAtlas->CurrentMap();
  map.SetSuppressPaint(true);
  map.SetMagnification(Magnification);
  map.BringLocationToCenter(Latitude, Longitude);
  UpdateCapitalClasses();
  UpdateGraticule();
  map.SetSuppressPaint(false);
  UpdatePositionStatusAtCursor();
  UpdateMapStatus();
}

void TAtlasWindow::FitAround(double Latitude, double Longitude) {
  TGeoMap& map = *FAtlas->CurrentMap();
  map.ZoomFitPage();
  map.BringLocationToCenter(Latitude, Longitude);
  map.ClearZoomHistory();
}

void TAtlasWindow::UpdateGraticule() {
  // The automatic spacing is 1 degree, a line every 3 pixels on the world map: choose the
  // smallest of the usual spacings that keeps the lines about 80 pixels apart.
  TGeoMap& map = *FAtlas->CurrentMap();
  const TCornerArray& c = map.CalibData().Corners;
  const double span = std::abs(c[gcoTopRight].Longit - c[gcoTopLeft].Longit);
  if (!(span > 0) || map.MapImgWidth() <= 0) return;
  const double pixelsPerDegree = map.MapImgWidth() / span * map.Magnification();
  double spacing = 30;
  for (double s : {0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0}) {
    if (s * pixelsPerDegree >= kGraticuleSpacingPixels) {
      spacing = s;
      break;
    }
  }
  if (spacing != map.GratLineDist()) map.SetGratLineDist(spacing);
}

void TAtlasWindow::MapSwitched(double Latitude, double Longitude) {
  TGeoMap& map = *FAtlas->CurrentMap();
  map.SetSuppressPaint(true);
  AlignResolution();
  FitAround(Latitude, Longitude);
  UpdateCapitalClasses();
  UpdateGraticule();
  map.SetSuppressPaint(false);
  UpdatePositionStatusAtCursor();
  UpdateMapStatus();
}

bool TAtlasWindow::PositionAt(std::int32_t X, std::int32_t Y, double& Latitude, double& Longitude) const {
  const TGeoMap& map = *FAtlas->CurrentMap();
  if (map.MapImgFile().empty()) return false;
  const TPoint p = map.ControlToMapImage(TPoint{X, Y});
  if (p.x < 0 || p.y < 0 || p.x > map.MapImgWidth() || p.y > map.MapImgHeight()) return false;
  bool v1 = false, v2 = false;
  Latitude = map.CalcLatitude(p, v1);
  Longitude = map.CalcLongitude(p, v2);
  return v1 && v2;
}

bool TAtlasWindow::PointAt(double Latitude, double Longitude) {
  TGeoMap& map = *FAtlas->CurrentMap();
  std::int32_t x = 0, y = 0;
  if (!map.CalcPixelCoords(Latitude, Longitude, x, y)) return false;
  const TPoint c = map.MapImageToControl(TPoint{x, y});
  if (c.x < 0 || c.y < 0 || c.x >= map.Width() || c.y >= map.Height()) return false;
  map.MouseMove(TShiftState{}, c.x, c.y);
  return true;
}

void TAtlasWindow::UpdatePositionStatus() {
  const TGeoMap& map = *FAtlas->CurrentMap();
  const TPoint p{map.LastMousePosX(), map.LastMousePosY()};
  std::string text = "outside the map";
  if (p.x >= 0 && p.y >= 0 && p.x <= map.MapImgWidth() && p.y <= map.MapImgHeight()) {
    bool v1 = false, v2 = false;
    const double lat = map.CalcLatitude(p, v1);
    const double lon = map.CalcLongitude(p, v2);
    if (v1 && v2) text = PositionText(lat, lon);
  }
  FPositionLabel->setText(Q(text));
}

void TAtlasWindow::UpdatePositionStatusAtCursor() {
  // After a zoom or a switch of maps another place lies under the resting mouse.
  const QWidget* w = FAtlas->CurrentMap()->Widget();
  const QPoint p = w->mapFromGlobal(QCursor::pos());
  if (!w->isVisible() || !w->rect().contains(p)) return;
  double lat = 0, lon = 0;
  FPositionLabel->setText(Q(PositionAt(p.x(), p.y(), lat, lon) ? PositionText(lat, lon) : "outside the map"));
}

void TAtlasWindow::UpdateMapStatus() {
  const TGeoMap& map = *FAtlas->CurrentMap();
  char buf[200];
  std::snprintf(buf, sizeof buf, "Map %d/%d: %s, %.2f km/pixel, zoom %.2f",
                static_cast<int>(FAtlas->CurrentMapIndex()), static_cast<int>(FAtlas->NumRegMaps()),
                map.Caption().c_str(), map.CalibData().Resolution / 1000.0, map.Magnification());
  FMapLabel->setText(Q(buf));
}

std::string TAtlasWindow::PositionStatus() const { return FPositionLabel->text().toStdString(); }

std::string TAtlasWindow::MapStatus() const { return FMapLabel->text().toStdString(); }

QImage TAtlasWindow::Grab() { return FWindow.grab().toImage(); }

}  // namespace orv::demo
