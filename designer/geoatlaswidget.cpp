// TGeoAtlasWidget: the atlas control in a QWidget, its settings and its registered maps.
#include "designer/geoatlaswidget.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orv {

// The atlas gets no parent control; attach places its widget in this one and points the inherited
// display properties at the atlas's inner map, so those settings change the map inside the atlas,
// not the atlas itself.
TGeoAtlasWidget::TGeoAtlasWidget(QWidget* parent)
    : TGeoMapWidgetBase(parent), FAtlas(std::make_unique<TGeoAtlas>(nullptr)) {
  attach(FAtlas.get(), FAtlas->CurrentMap());
}

TGeoAtlasWidget::~TGeoAtlasWidget() {
  // Detaching first leaves the base with null pointers, so the objectNameChanged handler, which
  // tests FControl, never reaches the atlas once reset has freed it.
  detach();
  FAtlas.reset();
}

bool TGeoAtlasWidget::commandPanelVisible() const { return FAtlas->CmdPanelVisible(); }
void TGeoAtlasWidget::setCommandPanelVisible(bool value) {
  guarded([&] { FAtlas->SetCmdPanelVisible(value); });
}
QColor TGeoAtlasWidget::mapOutlineColor() const { return toQColor(FAtlas->MapOutlineColor()); }
void TGeoAtlasWidget::setMapOutlineColor(const QColor& value) {
  setColor(value, "mapOutlineColor", [this](TColor c) { FAtlas->SetMapOutlineColor(c); });
}
bool TGeoAtlasWidget::mapOutlineVisible() const { return FAtlas->MapOutlineVisible(); }
void TGeoAtlasWidget::setMapOutlineVisible(bool value) {
  guarded([&] { FAtlas->SetMapOutlineVisible(value); });
}
double TGeoAtlasWidget::minResolutionDifference() const { return FAtlas->MinResDiff(); }
void TGeoAtlasWidget::setMinResolutionDifference(double value) { FAtlas->SetMinResDiff(value); }

QStringList TGeoAtlasWidget::maps() const {
  // setMaps only records names in design mode and registers nothing, so the names are returned as
  // given.
  if (designMode()) return FMaps;
  QStringList names;
  for (std::int32_t i = 1; i <= FAtlas->NumRegMaps(); ++i)
    names.append(QString::fromStdString(FAtlas->GetMapDef(i).MapFName));
  return names;
}

void TGeoAtlasWidget::setMaps(const QStringList& value) {
  if (designMode()) {
    FMaps = value;
    return;
  }
  std::vector<std::string> wanted;
  wanted.reserve(static_cast<std::size_t>(value.size()));
  for (const QString& name : value) wanted.push_back(name.toStdString());
  // From the last position down, so that the positions still to be looked at stay where they are.
  for (std::int32_t i = FAtlas->NumRegMaps(); i >= 1; --i) {
    const std::string registered = FAtlas->GetMapDef(i).MapFName;
    // A registered map stays when any wanted name matches its file name by SameMapFile; otherwise
    // it is unregistered.
    const bool keep = std::any_of(wanted.begin(), wanted.end(),
                                  [&](const std::string& w) { return SameMapFile(w, registered); });
    // guarded has already reported an error raised by UnregisterMap; setMaps stops there, with the
    // maps unregistered so far gone and none registered.
    if (!keep && !guarded([&] { FAtlas->UnregisterMap(i); })) return;
  }
  QStringList refused;
  // Each wanted name goes to RegisterMapChecked, kept ones included. A refusal collects the name
  // with its reason and the loop goes on. A raised error ends setMaps without reporting the
  // refusals collected.
  for (const std::string& name : wanted) {
    std::string reason;
    TRegisterMapResult r = rmCannotOpen;
    if (!guarded([&] { r = FAtlas->RegisterMapChecked(name, reason); })) return;
    if (!RegisterMapSucceeded(r))
      refused.append(
          QStringLiteral("\"%1\": %2").arg(QString::fromStdString(name), QString::fromStdString(reason)));
  }
  // All refusals go out as one report: two refused files give "maps: not registered: "a": r1; "b":
  // r2".
  if (!refused.isEmpty())
    reportError(QStringLiteral("maps: not registered: ") + refused.join(QStringLiteral("; ")));
}

int TGeoAtlasWidget::currentMap() const { return designMode() ? FCurrentMap : FAtlas->CurrentMapIndex(); }

void TGeoAtlasWidget::setCurrentMap(int value) {
  if (designMode()) {
    FCurrentMap = value;
    return;
  }
  if (value == 0) return;
  // With 3 maps registered, 4 or -1 is reported as outside 1..3, and the map shown stays.
  if (value < 1 || value > FAtlas->NumRegMaps()) {
    reportError(QStringLiteral("currentMap: %1 is not the position of a registered map (1..%2)")
                    .arg(value)
                    .arg(FAtlas->NumRegMaps()));
    return;
  }
  bool shown = false;
  if (!guarded([&] { shown = FAtlas->SelectMap(value); })) return;
  // SelectMap returning false is reported with the map's file name; guarded has already reported
  // an exception.
  if (!shown)
    reportError(QStringLiteral("currentMap: map %1 (\"%2\") could not be loaded")
                    .arg(value)
                    .arg(QString::fromStdString(FAtlas->GetMapDef(value).MapFName)));
}

}  // namespace orv
