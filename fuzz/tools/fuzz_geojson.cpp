// Fuzz target: arbitrary bytes as a GeoJSON file for "orvgdb import", read by ReadFeatureCollection.
//
// Any text must be read or refused with std::runtime_error (never a JSON library exception). Every
// item read must be storable as it stands: a kind with geometry, finite positions within
// -90..90 / -180..180, enough points for its geometry, a date within years 1..9999. Written back
// by FeatureOf (as "orvgdb export" does for the stored item) and read again, it gives the same
// kind, name, class, tag, points and, to the second, date.
#include <base/shortstring.h>
#include <geodb/records.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "geojson.h"

namespace {

using namespace orv;
using namespace orv::orvgdb;

// The date given to features without one: 2023-02-15 06:00.
constexpr double kNow = 44972.25;

void RequireStorable(const TImportItem& it) {
  const bool outline = IsOutlineKind(it.Kind);
  if (it.Kind != gitTown && !outline) std::abort();
  if (it.Kind == gitTown ? it.Points.size() != 1 : it.Points.size() < 2) std::abort();
  for (const TSCoords& p : it.Points)
    if (!(p.Latit >= -90 && p.Latit <= 90 && p.Longit >= -180 && p.Longit <= 180)) std::abort();
  if (!(it.Date >= -693593 && it.Date < 2958466)) std::abort();
}

// The summary record the database keeps for the item (the fields FeatureOf reads).
TgdbData RecordOf(const TImportItem& it) {
  TgdbData d;
  d.ItemId = 7;
  d.ItemKind = it.Kind;
  d.Name = MakeItemName(it.Name);
  d.ClassFlag = it.Class;
  d.Tag = it.Tag;
  d.Date = it.Date;
  d.Closed = it.Closed;
  if (it.Kind == gitTown) {
    d.LatLow = d.LatHigh = it.Points[0].Latit;
    d.LongLow = d.LongHigh = it.Points[0].Longit;
  } else {
    d.NumPoints = static_cast<std::int32_t>(it.Points.size());
  }
  return d;
}

bool SamePoints(const TgdbPolygon& a, const TgdbPolygon& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TFeatureError> errors;
  std::vector<TImportItem> items;
  try {
    items = ReadFeatureCollection(text, kNow, errors);
  } catch (const nlohmann::json::exception&) {
    std::abort();  // promised never to escape
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const TFeatureError& e : errors)
    if (e.Number < 1 || e.Reason.empty()) std::abort();

  nlohmann::json features = nlohmann::json::array();
  std::vector<TgdbData> records;
  for (const TImportItem& it : items) {
    RequireStorable(it);
    records.push_back(RecordOf(it));
    features.push_back(FeatureOf(records.back(), it.Kind == gitTown ? TgdbPolygon{} : it.Points));
  }
  const nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", features}};
  std::vector<TFeatureError> errors2;
  const std::vector<TImportItem> back = ReadFeatureCollection(doc.dump(), kNow, errors2);
  if (!errors2.empty() || back.size() != items.size()) std::abort();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TImportItem& a = items[i];
    const TImportItem& b = back[i];
    if (a.Kind != b.Kind || records[i].Name.Str() != b.Name || a.Class != b.Class || a.Tag != b.Tag ||
        a.Closed != b.Closed || !SamePoints(a.Points, b.Points) ||
        !(std::fabs(a.Date - b.Date) <= 1.0 / 86400))
      std::abort();
  }
  return 0;
}
