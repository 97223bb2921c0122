// TMapList: the maps registered with an atlas (200 slots), how they are read from their
// calibration files, and the choice of the next more or less detailed map at a position.
//
// Invariants: positions count from 1; slots 1..Count hold registered maps without gaps, slots
// Count+1..200 hold empty definitions; no two registered maps name the same file (see
// SameMapFile). Nothing here knows a GUI toolkit.
#pragma once

#include <geomap/calib/calibrecords.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

/// One registered map: its calibration file and what the atlas needs of its calibration without
/// loading it.
struct TMapDefinition {
  std::string MapFName;    ///< path of the map's calibration file, as registered (UTF-8)
  std::string Caption;     ///< caption from the calibration data (UTF-8, may be empty)
  double Resolution = 0;   ///< metres per pixel from the calibration data; smaller is more detailed
  TCornerArray Corners{};  ///< geographic corners of the map image, indexed by TCorners
  /// Definitions are equal when all fields are.
  friend bool operator==(const TMapDefinition&, const TMapDefinition&) = default;
};

/// Number of slots of an atlas: at most 200 maps are registered at once.
inline constexpr std::int32_t MaxRegisteredMaps = 200;

/// What reading or registering a map's calibration file gave.
enum TRegisterMapResult : std::uint8_t {
  rmAdded,          ///< the map was new and takes the next slot
  rmRefreshed,      ///< the map was registered already; its slot was refreshed
  rmCannotOpen,     ///< the calibration file does not exist or cannot be opened
  rmNoCalibration,  ///< the file opens but holds no calibration set
  rmMalformed,      ///< the file holds a calibration set that cannot be trusted (a parse error)
  rmAtlasFull       ///< 200 other maps are registered; nothing changed
};

/// True for rmAdded and rmRefreshed.
inline constexpr bool RegisterMapSucceeded(TRegisterMapResult r) noexcept {
  return r == rmAdded || r == rmRefreshed;
}

/// True when the two names denote the same calibration file: they are equal, or both name an
/// existing file and the file system says it is one file (std::filesystem::equivalent). So the
/// same file registered as "Maps/A.xml" and "maps/a.xml" is one map on a file system that
/// ignores letter case (Windows, macOS by default) and two maps where case matters (Linux), where
/// they are two different files. Never throws.
bool SameMapFile(const std::string& a, const std::string& b) noexcept;

/// Reads the first calibration set of FileName (ParseCalibData with an empty DataID) into Def:
/// the name as given, the caption, the resolution and the corners. Returns rmAdded on success
/// (the caller decides whether the map is new), rmCannotOpen, rmNoCalibration or rmMalformed
/// otherwise; Reason then holds a readable explanation (the parser's message for a malformed
/// set) and Def is unchanged. Never throws: whatever the reading raises besides the parser's
/// errors (no memory for a huge line, for instance) gives rmCannotOpen with the file's name and
/// the error's text in Reason (empty when even that text cannot be made).
TRegisterMapResult ReadMapDefinition(const std::string& FileName, TMapDefinition& Def,
                                     std::string& Reason) noexcept;

/// The registered maps of an atlas.
class TMapList {
 public:
  /// An empty list: Count 0, every slot empty.
  TMapList() = default;

  /// Number of registered maps (0..200).
  std::int32_t Count() const noexcept { return FCount; }
  /// Copy of slot ix for 1 ≤ ix ≤ 200 (an empty definition beyond Count); an empty definition
  /// (empty texts, resolution 0, all corners (0, 0)) for any other ix.
  TMapDefinition Get(std::int32_t ix) const;
  /// Position (1..Count) of the map whose file is FileName (SameMapFile); 0 when none.
  std::int32_t Find(const std::string& FileName) const noexcept;
  /// Stores Def in the slot of the map with the same file, or appends it: returns rmRefreshed
  /// or rmAdded, or rmAtlasFull (nothing changed) when the map is new and 200 are registered.
  /// Position receives the slot used (0 when full).
  TRegisterMapResult Put(const TMapDefinition& Def, std::int32_t& Position);
  /// Removes map ix (1..Count): the maps after it move down one slot and the freed last slot is
  /// emptied. False (nothing changed) for any other ix.
  bool Remove(std::int32_t ix);

  /// The more detailed map to zoom in to at (Lat, Long) from resolution r: among the maps whose
  /// corners contain the position (PositionInMap) and whose resolution ρ > 0 satisfies
  /// (r − ρ) / r > MinResDiff / 100, the one with the largest ρ (the first of equal ones).
  /// Returns its position, 0 when none; also 0 when r is not a finite positive number (a map
  /// without calibration has resolution 0) or MinResDiff is NaN.
  std::int32_t ZoomInCandidate(double Lat, double Long, double r, double MinResDiff) const noexcept;
  /// The less detailed map to zoom out to: among the maps containing the position whose
  /// resolution ρ satisfies r < ρ < 1e10, the one with the smallest ρ (the first of equal
  /// ones). Returns its position, 0 when none (also for NaN arguments).
  std::int32_t ZoomOutCandidate(double Lat, double Long, double r) const noexcept;

  /// The texts of the drop-down list, one per registered map in order: the caption, or the file
  /// name where the caption is empty.
  std::vector<std::string> ItemTexts() const;

 private:
  std::array<TMapDefinition, MaxRegisteredMaps> FSlots{};
  std::int32_t FCount = 0;
};

}  // namespace orv
