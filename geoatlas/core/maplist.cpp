// The registered maps of an atlas: reading a definition, the 200 slots, the zoom choices.
#include "geoatlas/core/maplist.h"

#include <base/errors.h>
#include <geomap/calib/calibration.h>
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace orv {

bool SameMapFile(const std::string& a, const std::string& b) noexcept {
  if (a == b) return true;
  try {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), ec);
    return !ec && same;
  } catch (...) {  // path conversion may allocate
    return false;
  }
}

namespace {

// Stores a reason without raising: when even the text cannot be made (no memory), Reason stays
// empty, which the result code still explains.
void SetReason(std::string& Reason, const char* text) noexcept {
  try {
    Reason = text;
  } catch (...) {
    Reason.clear();
  }
}

void SetReason(std::string& Reason, const std::string& FileName, const char* what) noexcept {
  try {
    Reason = "cannot read \"" + FileName + "\": " + what;
  } catch (...) {
    SetReason(Reason, what);
  }
}

}  // namespace

TRegisterMapResult ReadMapDefinition(const std::string& FileName, TMapDefinition& Def,
                                     std::string& Reason) noexcept {
  Reason.clear();
  // Opened once beforehand so that a missing file is told apart from a file without a set.
  try {
    TTextFile probe;
    probe.OpenRead(FileName);
  } catch (const EInOutError& e) {
    SetReason(Reason, e.what());
    return rmCannotOpen;
  } catch (const std::exception& e) {
    SetReason(Reason, FileName, e.what());
    return rmCannotOpen;
  } catch (...) {
    SetReason(Reason, FileName, "unknown error");
    return rmCannotOpen;
  }
  try {
    TCalibData data;
    TCalibModel model = cmUndefined;
    try {
      if (!ParseCalibData(FileName, "", data, model)) {
        SetReason(Reason, ("no calibration set in \"" + FileName + "\"").c_str());
        return rmNoCalibration;
      }
    } catch (const EInOutError& e) {
      SetReason(Reason, e.what());
      return rmCannotOpen;
    } catch (const EORVError& e) {
      SetReason(Reason, e.what());
      return rmMalformed;
    }
    TMapDefinition def;
    def.MapFName = FileName;
    def.Caption = data.Caption;
    def.Resolution = data.Resolution;
    def.Corners = data.Corners;
    Def = std::move(def);
    return rmAdded;
  } catch (const std::exception& e) {
    // Anything else the reading raises (no memory for an absurdly long line, say) means that the
    // file cannot be read: it is reported like an unreadable file, never passed on.
    SetReason(Reason, FileName, e.what());
    return rmCannotOpen;
  } catch (...) {
    SetReason(Reason, FileName, "unknown error");
    return rmCannotOpen;
  }
}

TMapDefinition TMapList::Get(std::int32_t ix) const {
  if (ix < 1 || ix > MaxRegisteredMaps) return TMapDefinition{};
  return FSlots[static_cast<std::size_t>(ix - 1)];
}

std::int32_t TMapList::Find(const std::string& FileName) const noexcept {
  for (std::int32_t i = 0; i < FCount; ++i)
    if (SameMapFile(FSlots[static_cast<std::size_t>(i)].MapFName, FileName)) return i + 1;
  return 0;
}

TRegisterMapResult TMapList::Put(const TMapDefinition& Def, std::int32_t& Position) {
  Position = Find(Def.MapFName);
  if (Position == 0 && FCount >= MaxRegisteredMaps) return rmAtlasFull;
  // Copied first, then moved in (which cannot fail): a failing copy leaves every slot as it was.
  TMapDefinition copy = Def;
  if (Position != 0) {
    FSlots[static_cast<std::size_t>(Position - 1)] = std::move(copy);
    return rmRefreshed;
  }
  FSlots[static_cast<std::size_t>(FCount)] = std::move(copy);
  Position = ++FCount;
  return rmAdded;
}

bool TMapList::Remove(std::int32_t ix) {
  if (ix < 1 || ix > FCount) return false;
  for (std::int32_t i = ix; i < FCount; ++i)
    FSlots[static_cast<std::size_t>(i - 1)] = std::move(FSlots[static_cast<std::size_t>(i)]);
  FSlots[static_cast<std::size_t>(FCount - 1)] = TMapDefinition{};
  --FCount;
  return true;
}

std::int32_t TMapList::ZoomInCandidate(double Lat, double Long, double r, double MinResDiff) const noexcept {
  // The relative step divides by r: without a usable current resolution there is no step.
  if (!std::isfinite(r) || r <= 0 || std::isnan(MinResDiff)) return 0;
  std::int32_t best = 0;
  double bestRes = 0;  // only ρ > 0 can win
  for (std::int32_t i = 0; i < FCount; ++i) {
    const TMapDefinition& m = FSlots[static_cast<std::size_t>(i)];
    if ((r - m.Resolution) / r > MinResDiff / 100 && m.Resolution > bestRes &&
        PositionInMap(Lat, Long, m.Corners)) {
      best = i + 1;
      bestRes = m.Resolution;
    }
  }
  return best;
}

std::int32_t TMapList::ZoomOutCandidate(double Lat, double Long, double r) const noexcept {
  std::int32_t best = 0;
  double bestRes = 1e10;
  for (std::int32_t i = 0; i < FCount; ++i) {
    const TMapDefinition& m = FSlots[static_cast<std::size_t>(i)];
    if (r < m.Resolution && m.Resolution < bestRes && PositionInMap(Lat, Long, m.Corners)) {
      best = i + 1;
      bestRes = m.Resolution;
    }
  }
  return best;
}

std::vector<std::string> TMapList::ItemTexts() const {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(FCount));
  for (std::int32_t i = 0; i < FCount; ++i) {
    const TMapDefinition& m = FSlots[static_cast<std::size_t>(i)];
    texts.push_back(m.Caption.empty() ? m.MapFName : m.Caption);
  }
  return texts;
}

}  // namespace orv
