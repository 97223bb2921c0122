// TGeoMap's landmark operations: adding with the veto, finding, removing, record access, the
// capacity bound and the landmark file, as thin wrappers over TLandMarkList and landmarkfile.h.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/errors.h>
#include <geomap/calib/xmltext_p.h>
#include <geomap/core/landmarkfile.h>
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>

#include <new>
#include <utility>

namespace orv {

namespace {

// Clears InLandMarkAction again however the handler leaves.
class TActionScope {
 public:
  // Raises the flag for the lifetime of the scope. The destructor lowers it again whether the
  // handler returns normally or throws, so a failing handler cannot leave the landmark list
  // locked.
  explicit TActionScope(bool& flag) noexcept : F(flag) { F = true; }
  ~TActionScope() { F = false; }
  TActionScope(const TActionScope&) = delete;
  TActionScope& operator=(const TActionScope&) = delete;

 private:
  // Refers to a flag owned by the map's private state, so a scope must never outlive that state.
  // Copying is deleted so that only one scope resets the flag.
  bool& F;
};

}  // namespace

// ---- Events and guards ---------------------------------------------------------------------------

bool TGeoMapPrivate::AllowLandMarkAction(TLandMarkAction Action, const TLandMark& LandMark) {
  // With no handler attached, every action is allowed and InLandMarkAction is not touched.
  if (!q->OnLandMarkAction) return true;
  // The handler starts from true and vetoes by setting it to false, so a handler that leaves it
  // alone consents.
  bool allowed = true;
  // While the handler runs, any list change it tries through the control is refused by
  // CheckLandMarkListChangeable.
  TActionScope scope(InLandMarkAction);
  q->OnLandMarkAction(q, allowed, Action, LandMark);
  return allowed;
}

void TGeoMapPrivate::CheckLandMarkListChangeable() const {
  // The list is being scanned (or a record is being offered) while the handler runs: changing it
  // then would move the records under the scan.
  CheckThread();
  if (InLandMarkAction) Fail("the landmark list cannot be changed while OnLandMarkAction runs");
}

// ---- Adding --------------------------------------------------------------------------------------

bool TGeoMapPrivate::AppendLandMark(const TLandMark& lm) {
  // The guard runs before the veto, so an add attempted from inside OnLandMarkAction is refused
  // before a nested handler call could start.
  CheckLandMarkListChangeable();
  // A vetoed landmark is dropped quietly: the list and the display stay as they were, and the
  // caller gets false.
  if (!AllowLandMarkAction(lmaAdd, lm)) return false;
  try {
    // Append leaves the list unchanged on bad_alloc, so the memory error reported below finds the
    // earlier records intact.
    landmarks.List.Append(lm);
  } catch (const std::bad_alloc&) {
    Fail("insufficient memory");
  }
  // Only a landmark that was actually stored triggers the repaint.
  Changed();
  return true;
}

// Each AddLandMark overload starts from a copy of the control's default landmark. Every field the
// overload does not take keeps the default's value. All overloads then go through the same guarded
// append, and its false on a veto is dropped.
void TGeoMap::AddLandMark(double Lat, double Long, double Altitude) {
  TLandMark lm = d->landmarks.Default;
  lm.Latitude = Lat;
  lm.Longitude = Long;
  lm.Altitude = Altitude;
  d->AppendLandMark(lm);
}

void TGeoMap::AddLandMark(double Lat, double Long, double Altitude, const TLMIdentifier& Identifier,
                          double Time) {
  TLandMark lm = d->landmarks.Default;
  lm.Latitude = Lat;
  lm.Longitude = Long;
  lm.Altitude = Altitude;
  lm.Identifier = Identifier;
  lm.Time = Time;
  d->AppendLandMark(lm);
}

// Only the caption's text, size and foreground colour change; the rest of the caption and the
// whole symbol come from the default.
void TGeoMap::AddLandMark(double Lat, double Long, double Altitude, const std::string& CaptionText,
                          std::int32_t CaptionSize, TColor CaptionColor) {
  TLandMark lm = d->landmarks.Default;
  lm.Latitude = Lat;
  lm.Longitude = Long;
  lm.Altitude = Altitude;
  lm.Caption.Text.Assign(CaptionText);
  lm.Caption.Size = CaptionSize;
  lm.Caption.FGColor = CaptionColor;
  d->AppendLandMark(lm);
}

void TGeoMap::AddLandMark(double Lat, double Long, double Altitude, const TLMIdentifier& Identifier,
                          double Time, const std::string& CaptionText, std::int32_t CaptionSize,
                          TColor CaptionColor) {
  TLandMark lm = d->landmarks.Default;
  lm.Latitude = Lat;
  lm.Longitude = Long;
  lm.Altitude = Altitude;
  lm.Identifier = Identifier;
  lm.Time = Time;
  lm.Caption.Text.Assign(CaptionText);
  lm.Caption.Size = CaptionSize;
  lm.Caption.FGColor = CaptionColor;
  d->AppendLandMark(lm);
}

// Class flag, tag and every symbol property overwrite the default, with Element choosing the
// symbol kind, while the caption stays the default's.
void TGeoMap::AddLandMark(double Lat, double Long, double Altitude, TLandMarkElement Element,
                          std::uint8_t ClassFlag, const TLMIdentifier& Identifier, double Time,
                          std::int32_t Tag, TColor ColorFG, TColor ColorBG, std::int32_t Size,
                          bool Transparent, std::int32_t Direction, std::int32_t Length) {
  TLandMark lm = d->landmarks.Default;
  lm.Latitude = Lat;
  lm.Longitude = Long;
  lm.Altitude = Altitude;
  lm.ClassFlag = ClassFlag;
  lm.Identifier = Identifier;
  lm.Time = Time;
  lm.Tag = Tag;
  lm.SymbolProps.Kind = Element;
  lm.SymbolProps.FGColor = ColorFG;
  lm.SymbolProps.BGColor = ColorBG;
  lm.SymbolProps.Size = Size;
  lm.SymbolProps.Transparent = Transparent;
  lm.SymbolProps.Direction = Direction;
  lm.SymbolProps.Length = Length;
  d->AppendLandMark(lm);
}

// ---- Finding and removing ----------------------------------------------------------------------------

std::int32_t TGeoMap::FindLandMark(double Lat, double Long, std::int32_t ClassFlag) const noexcept {
  // A read-only search: it runs no guard and no thread check, and it does not repaint.
  return d->landmarks.List.FindLandMark(Lat, Long, ClassFlag);
}

namespace {

// Runs one removal of the list on a non-empty list: the highlight is cleared first, the control
// repaints once afterwards. An empty list is left alone and gives 0.
template <class Remove>
std::int32_t RunRemoval(TGeoMapPrivate& d, Remove&& remove) {
  // The thread check comes first, so even a call on an empty list from the wrong thread is
  // refused.
  d.CheckThread();
  // With nothing to remove, there is no repaint and the highlight is kept.
  if (d.landmarks.List.Count() == 0) return 0;
  // The highlight is cleared before any removal, because removals shift later records down and the
  // old index could then name another landmark or lie past the end.
  d.landmarks.HighLM = 0;
  // The remove lambda asks OnLandMarkAction about each candidate, and its result is passed back
  // unchanged.
  const std::int32_t result = remove();
  // The control repaints even when the handler vetoed every candidate and nothing was removed.
  d.Changed();
  return result;
}

}  // namespace

std::int32_t TGeoMap::RemoveLandMark(double Lat, double Long, std::int32_t ClassFlag, double Radius) {
  // The guard runs before RunRemoval so that a removal attempted from inside the handler is
  // refused. Each veto callback goes through AllowLandMarkAction, which raises the flag per call.
  d->CheckLandMarkListChangeable();
  return RunRemoval(*d, [&] {
    return d->landmarks.List.RemoveInRadius(
        Lat, Long, ClassFlag, Radius,
        [this](TLandMarkAction a, const TLandMark& lm) { return d->AllowLandMarkAction(a, lm); });
  });
}

std::int32_t TGeoMap::RemoveLandMark(const TRectDouble& Rect, std::int32_t ClassFlag) {
  d->CheckLandMarkListChangeable();
  return RunRemoval(*d, [&] {
    return d->landmarks.List.RemoveInRect(Rect, ClassFlag, [this](TLandMarkAction a, const TLandMark& lm) {
      return d->AllowLandMarkAction(a, lm);
    });
  });
}

std::int32_t TGeoMap::RemoveLandMark(double Lat, double Long, std::int32_t ClassFlag) {
  d->CheckLandMarkListChangeable();
  return RunRemoval(*d, [&] {
    return d->landmarks.List.RemoveNearest(
        Lat, Long, ClassFlag,
        [this](TLandMarkAction a, const TLandMark& lm) { return d->AllowLandMarkAction(a, lm); });
  });
}

std::int32_t TGeoMap::RemoveLandMark(std::int32_t LmIndex) {
  d->CheckLandMarkListChangeable();
  return RunRemoval(*d, [&] {
    return d->landmarks.List.RemoveAt(
        LmIndex, [this](TLandMarkAction a, const TLandMark& lm) { return d->AllowLandMarkAction(a, lm); });
  });
}

// The result of the removal is discarded, so the caller cannot tell whether a veto kept the last
// landmark.
void TGeoMap::RemoveLastLandMark() {
  d->CheckLandMarkListChangeable();
  RunRemoval(*d, [&] {
    return d->landmarks.List.RemoveLast(
        [this](TLandMarkAction a, const TLandMark& lm) { return d->AllowLandMarkAction(a, lm); });
  });
}

// Removes by class through the same per-record veto. The parameterless overload below clears
// without asking.
void TGeoMap::RemoveAllLandMarks(std::uint8_t ClassFlag) {
  d->CheckLandMarkListChangeable();
  RunRemoval(*d, [&] {
    return d->landmarks.List.RemoveClass(
        ClassFlag, [this](TLandMarkAction a, const TLandMark& lm) { return d->AllowLandMarkAction(a, lm); });
  });
}

void TGeoMap::RemoveAllLandMarks() {
  // Clears without asking OnLandMarkAction and without RunRemoval's empty-list shortcut, so it
  // repaints even on an empty list.
  d->CheckLandMarkListChangeable();
  try {
    // Clear allocates a fresh block of 1000 first. It therefore fails with bad_alloc when the
    // capacity limit is below 1000, and the list is untouched then.
    d->landmarks.List.Clear();
  } catch (const std::bad_alloc&) {
    d->Fail("insufficient memory");
  }
  // A highlight that pointed into the list would point past its end now.
  d->landmarks.HighLM = 0;
  d->Changed();
}

// ---- Record access ---------------------------------------------------------------------------------

TLandMark TGeoMap::GetLandMarkData(std::int32_t i) const {
  // An index outside 1..Count yields a copy of the default landmark instead of an error.
  if (i < 1 || i > d->landmarks.List.Count()) return d->landmarks.Default;
  return std::as_const(d->landmarks.List).Item(i);  // a read: the index keeps its entry
}

void TGeoMap::SetLandMarkData(std::int32_t i, const TLandMark& LandMark) {
  // An out-of-range index is ignored without an error. A valid one has its record replaced whole,
  // and OnLandMarkAction is not asked.
  if (i < 1 || i > d->landmarks.List.Count()) return;
  d->CheckLandMarkListChangeable();
  d->landmarks.List.Item(i) = LandMark;
  d->Changed();
}

void TGeoMap::SetLandMarkCapacityLimit(std::int64_t limit) noexcept {
  // The limit is static in TLandMarkList, so it applies to the landmark lists of all map controls,
  // not only this one.
  d->landmarks.List.SetCapacityLimit(limit);
}

std::int64_t TGeoMap::LandMarkCapacityLimit() const noexcept { return d->landmarks.List.CapacityLimit(); }

// ---- Landmark file ------------------------------------------------------------------------------------

bool TGeoMap::LoadLandMarks(const std::string& FName, const std::string& DataID) {
  // The order is guard, then special-file refusal, then opening. A file that cannot be opened
  // gives false with the list untouched and no repaint.
  d->CheckLandMarkListChangeable();
  // A FIFO or device could block or never end: refused by name, not taken for a missing file.
  if (IsSpecialFile(FName)) d->Fail("landmark file \"" + FName + "\": not a regular file");
  TTextFile f;
  try {
    f.OpenRead(FName);
  } catch (const EInOutError&) {
    return false;
  }
  const bool found = ReadLandMarksFromOpenXMLFile(f, DataID);
  f.Close();
  // The control repaints even when DataID was not found in the file.
  d->Changed();
  return found;
}

bool TGeoMap::ReadLandMarksFromOpenXMLFile(TTextFile& f, const std::string& DataID) {
  d->CheckLandMarkListChangeable();
  bool found = false;
  try {
    // The reader fills a list of its own and swaps it in only when the set was read whole.
    found = orv::ReadLandMarksFromOpenXMLFile(f, DataID, d->landmarks.List);
  } catch (const std::bad_alloc&) {
    d->Fail("insufficient memory");
  } catch (const EORVGeoMapError& e) {
    d->Fail(e.what());
  }
  // A read that replaced the list may leave the highlight past the new end. Only that case resets
  // it; a smaller index is kept even if it now names a different record.
  if (d->landmarks.HighLM > d->landmarks.List.Count()) d->landmarks.HighLM = 0;
  return found;
}

void TGeoMap::SaveLandmarks(const std::string& FileName, const std::string& DataID) const {
  try {
    // Saving only reads the list, so it runs no guard and does not repaint; only EORVGeoMapError
    // is turned into a control error here.
    SaveLandMarksToFile(FileName, DataID, d->landmarks.List);
  } catch (const EORVGeoMapError& e) {
    d->Fail(e.what());
  }
}

void TGeoMap::WriteLandMarksToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) const {
  try {
    orv::WriteLandMarksToOpenXMLFile(f, WithHeader, DataID, d->landmarks.List);
  } catch (const EORVGeoMapError& e) {
    d->Fail(e.what());
  }
}

}  // namespace orv
