// TGeoAtlas: construction, registering and selecting maps, zooming between maps, outlines, the
// buttons, the drop-down list and the inner map's events.
#include "geoatlas/geoatlas.h"

#include "geoatlas/resources_p.h"

#include <base/rounding.h>
#include <platform/gui/cursors.h>

#include <cmath>
#include <exception>
#include <filesystem>

namespace orv {

namespace {
// Group shared by the pointer and the zoom button: exactly one of them is down.
constexpr std::int32_t ButtonGroup = 999;
}  // namespace

TGeoAtlas::TGeoAtlas(TComponent* AOwner) : TCustomControl(AOwner) {
  InitGeoAtlasResources();
  SetBounds(100, 50, 480, 320);

  FCPanel = new TPanel(this);
  FCPanel->SetParent(this);
  FCPanel->SetHeight(33);
  FCPanel->SetAlign(alTop);

  TBitmap glyph;
  FSBPoint = new TSpeedButton(this);
  FSBPoint->SetParent(FCPanel);
  FSBPoint->SetBounds(3, 3, 26, 26);
  FSBPoint->SetFlat(true);
  FSBPoint->SetGroupIndex(ButtonGroup);
  LoadResourceBitmap("POINTR", glyph);
  FSBPoint->SetGlyph(glyph, 2);
  FSBPoint->SetDown(true);
  FSBPoint->OnClick = [this](TComponent*) {
    ButtonStep();
    if (OnPointerButClick) OnPointerButClick(this);
  };

  FSBZoom = new TSpeedButton(this);
  FSBZoom->SetParent(FCPanel);
  FSBZoom->SetBounds(FSBPoint->Left() + FSBPoint->Width() + 3, 3, 26, 26);
  FSBZoom->SetFlat(true);
  FSBZoom->SetGroupIndex(ButtonGroup);
  LoadResourceBitmap("ZOOMIN", glyph);
  FSBZoom->SetGlyph(glyph, 2);
  FSBZoom->OnClick = [this](TComponent*) {
    ButtonStep();
    if (OnZoomButClick) OnZoomButClick(this);
  };

  FCboxMaps = new TComboBox(this);
  FCboxMaps->SetParent(FCPanel);
  FCboxMaps->SetBounds(FSBZoom->Left() + FSBZoom->Width() + 10, 5, 300, FCboxMaps->Height());
  FCboxMaps->OnChange = [this](TComponent*) { SelectorChanged(); };

  FGeoMap = new TGeoMap(this);
  FGeoMap->SetParent(this);
  FGeoMap->SetAlign(alClient);
  FGeoMap->OnMouseDown = [this](TComponent*, TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) {
    InnerMouseDown(b, s, x, y);
  };
  FGeoMap->OnMouseUp = [this](TComponent*, TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) {
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
  };
  FGeoMap->OnMouseMove = [this](TComponent*, TShiftState s, std::int32_t x, std::int32_t y) {
    if (OnMouseMove) OnMouseMove(this, s, x, y);
  };
  FGeoMap->OnClick = [this](TComponent*) {
    if (OnClick) OnClick(this);
  };
  FGeoMap->OnDblClick = [this](TComponent*) {
    if (OnDblClick) OnDblClick(this);
  };
  FGeoMap->OnDataRendered = [this](TComponent*, TCanvas& c) { DrawOutlines(c); };
  FGeoMap->OnMapImageRequest = [this](TComponent*, std::string& FileName) {
    // A map image travels with its calibration file: the image of that name in the calibration
    // file's folder wins when it exists.
    if (FCurrentMapIdx < 1 || FCurrentMapIdx > FRegMaps.Count()) return;
    namespace fs = std::filesystem;
    const fs::path cal = fs::u8path(FRegMaps.Get(FCurrentMapIdx).MapFName);
    const fs::path there = cal.parent_path() / fs::u8path(FileName).filename();
    std::error_code ec;
    if (fs::is_regular_file(there, ec)) {
      const std::u8string name = there.u8string();
      FileName.assign(name.begin(), name.end());
    }
  };
  FGeoMap->SetEmptyMsg("TGeoAtlas: Empty");

  TBitmap cursor;
  LoadResourceBitmap("CURGEOZOOM", cursor);
  RegisterCursor(crGeoZoom, cursor, TPoint{6, 6});
  LoadResourceBitmap("CURGEOHAND", cursor);
  RegisterCursor(crGeoHand, cursor, TPoint{0, 0});
}

TGeoAtlas::~TGeoAtlas() {
  // The parts are freed here, in this order, while the atlas is still whole; their handlers
  // point into the atlas and are dropped first.
  FGeoMap->OnMouseDown = nullptr;
  FGeoMap->OnMouseUp = nullptr;
  FGeoMap->OnMouseMove = nullptr;
  FGeoMap->OnClick = nullptr;
  FGeoMap->OnDblClick = nullptr;
  FGeoMap->OnDataRendered = nullptr;
  FGeoMap->OnMapImageRequest = nullptr;
  FCboxMaps->OnChange = nullptr;
  FSBPoint->OnClick = nullptr;
  FSBZoom->OnClick = nullptr;
  delete FGeoMap;
  delete FSBZoom;
  delete FCboxMaps;
  delete FSBPoint;
  delete FCPanel;
}

// ---- Registered maps ---------------------------------------------------------------------------

bool TGeoAtlas::RegisterMap(const std::string& MapFName) noexcept {
  std::string reason;
  return RegisterMapSucceeded(RegisterMapChecked(MapFName, reason));
}

TRegisterMapResult TGeoAtlas::RegisterMapChecked(const std::string& MapFName, std::string& Reason) noexcept {
  TMapDefinition def;
  const TRegisterMapResult read = ReadMapDefinition(MapFName, def, Reason);
  if (read != rmAdded) return read;
  std::int32_t pos = 0;
  TRegisterMapResult r = rmCannotOpen;
  try {
    r = FRegMaps.Put(def, pos);
  } catch (const std::exception& e) {
    // Put leaves the list as it was when it fails.
    try {
      Reason = std::string("cannot register \"") + MapFName + "\": " + e.what();
    } catch (...) {
      Reason.clear();
    }
    return rmCannotOpen;
  }
  if (r == rmAtlasFull) {
    try {
      Reason = "the atlas holds " + std::to_string(MaxRegisteredMaps) + " maps already";
    } catch (...) {
      Reason.clear();
    }
    return r;
  }
  // The map is registered. The list and the picture follow; should either fail (no memory, an
  // error of the inner map's painting), the registration stands and the next rebuild or paint
  // brings them up to date.
  try {
    RebuildSelector();
    RefreshMap();  // the new map's outline
  } catch (...) {
  }
  return r;
}

void TGeoAtlas::UnregisterMap(std::int32_t index) {
  if (!FRegMaps.Remove(index)) return;
  if (index == FCurrentMapIdx) {
    FCurrentMapIdx = 0;
    RebuildSelector();
    // The map that moved into the place, if any; otherwise the picture stays as it is.
    if (index <= FRegMaps.Count()) SelectMap(index);
    return;
  }
  if (index < FCurrentMapIdx) --FCurrentMapIdx;
  RebuildSelector();
  RefreshMap();
}

bool TGeoAtlas::SelectMap(std::int32_t Index) {
  if (Index < 1 || Index > FRegMaps.Count()) return false;
  if (!LoadMap(Index)) return false;
  FCboxMaps->SetItemIndex(Index - 1);
  return true;
}

bool TGeoAtlas::LoadMap(std::int32_t ix) {
  const std::int32_t previous = FCurrentMapIdx;
  FCurrentMapIdx = ix;  // the map image request looks for the image beside this calibration
  bool loaded = false;
  try {
    loaded = FGeoMap->LoadCalDataFromXML(FRegMaps.Get(ix).MapFName, "");
  } catch (...) {
    FCurrentMapIdx = previous;
    throw;
  }
  if (!loaded) FCurrentMapIdx = previous;
  return loaded;
}

bool TGeoAtlas::ZoomIn(double CurrentLat, double CurrentLong, double CurrentResolution) {
  const std::int32_t ix = FRegMaps.ZoomInCandidate(CurrentLat, CurrentLong, CurrentResolution, FMinResDiff);
  if (ix == 0 || !SelectMap(ix)) return false;
  FGeoMap->BringLocationToCenter(CurrentLat, CurrentLong);
  return true;
}

bool TGeoAtlas::ZoomOut(double CurrentLat, double CurrentLong, double CurrentResolution) {
  const std::int32_t ix = FRegMaps.ZoomOutCandidate(CurrentLat, CurrentLong, CurrentResolution);
  if (ix == 0 || !SelectMap(ix)) return false;
  FGeoMap->BringLocationToCenter(CurrentLat, CurrentLong);
  return true;
}

TMapDefinition TGeoAtlas::GetMapDef(std::int32_t ix) const { return FRegMaps.Get(ix); }

void TGeoAtlas::RebuildSelector() {
  FCboxMaps->ClearItems();
  for (const std::string& text : FRegMaps.ItemTexts()) FCboxMaps->AddItem(text);
  FCboxMaps->SetItemIndex(FCurrentMapIdx - 1);
}

void TGeoAtlas::SelectorChanged() {
  const std::int32_t chosen = FCboxMaps->ItemIndex() + 1;
  if (chosen < 1 || chosen > FRegMaps.Count()) return;
  bool loaded = false;
  try {
    loaded = LoadMap(chosen);
  } catch (const std::exception& e) {
    FCboxMaps->SetItemIndex(FCurrentMapIdx - 1);
    // The user's choice comes from the window system, where the error cannot travel further.
    if (!OnInputError) throw;
    OnInputError(this, e);
    return;
  }
  if (!loaded) {
    FCboxMaps->SetItemIndex(FCurrentMapIdx - 1);
    return;
  }
  if (OnCBoxMapsChange) OnCBoxMapsChange(this);
}

// ---- Buttons, cursors, mouse -------------------------------------------------------------------

void TGeoAtlas::ButtonStep() {
  if (FSBZoom->Down()) {
    SetCursor(crGeoZoom);
    FGeoMap->SetAllowPan(false);
    // The map fills the atlas: it shows the zoom cursor instead of its mode's cursor.
    FGeoMap->SetModeCursor(false);
    FGeoMap->SetCursor(crGeoZoom);
  } else {
    SetCursor(crHandPoint);
    FGeoMap->SetAllowPan(true);
    FGeoMap->SetModeCursor(true);
  }
  if (OnClick) OnClick(this);
}

void TGeoAtlas::InnerMouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (!FSBZoom->Down()) return;
  const double lat = FGeoMap->LastClickLatitude(), lon = FGeoMap->LastClickLongitude();
  const double res = FGeoMap->CalibData().Resolution;
  if (Button == mbLeft) {
    ZoomIn(lat, lon, res);
  } else {
    ZoomOut(lat, lon, res);
  }
}

// ---- Outlines and properties ---------------------------------------------------------------------

void TGeoAtlas::DrawOutlines(TCanvas& Canvas) {
  if (!FMapOLVisible) return;
  Canvas.Pen().SetColor(FMapOLColor);
  Canvas.Pen().SetStyle(psSolid);
  Canvas.Pen().SetMode(pmCopy);
  // The picture for the screen is composed in device pixels, SurfaceRatio of them per control
  // pixel on a high-density screen; the control positions are scaled by that ratio. Other
  // pictures of the same view (the clipboard's) are logical.
  const bool screen = &Canvas == &const_cast<TBitmap&>(FGeoMap->AuxBitmap()).Canvas();
  const double ratio = screen ? FGeoMap->SurfaceRatio() : 1.0;
  for (std::int32_t i = 1; i <= FRegMaps.Count(); ++i) {
    if (i == FCurrentMapIdx) continue;
    const TMapDefinition m = FRegMaps.Get(i);
    // Corners go to map-image pixels of the current map, then to control pixels at the view's
    // magnification, then to picture pixels. A corner the calibration cannot place is left out;
    // the path starts at the first one that can be placed, never at a point left over from an
    // earlier drawing.
    bool started = false;
    for (TCorners k : {gcoTopRight, gcoTopLeft, gcoBottomLeft, gcoBottomRight, gcoTopRight}) {
      std::int32_t x = 0, y = 0;
      if (!FGeoMap->CalcPixelCoords(m.Corners[k].Latit, m.Corners[k].Longit, x, y)) continue;
      TPoint p = FGeoMap->MapImageToControl(TPoint{x, y});
      if (ratio != 1) p = TPoint{NRound(p.x * ratio), NRound(p.y * ratio)};
      if (started) {
        Canvas.LineTo(p.x, p.y);
      } else {
        Canvas.MoveTo(p.x, p.y);
        started = true;
      }
    }
  }
}

void TGeoAtlas::RefreshMap() {
  if (!FGeoMap->MapImgFile().empty()) FGeoMap->Paint();
}

bool TGeoAtlas::CmdPanelVisible() const noexcept { return FCPanel->Visible(); }
void TGeoAtlas::SetCmdPanelVisible(bool value) { FCPanel->SetVisible(value); }

void TGeoAtlas::SetMapOutlineColor(TColor value) {
  FMapOLColor = value;
  FGeoMap->Paint();
}

void TGeoAtlas::SetMapOutlineVisible(bool value) {
  FMapOLVisible = value;
  FGeoMap->Paint();
}

void TGeoAtlas::SetMinResDiff(double value) noexcept {
  if (std::isnan(value)) return;
  FMinResDiff = value < 0 ? 0 : value;
}

}  // namespace orv
