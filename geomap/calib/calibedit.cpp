// Editing the reference data: adding, removing and restoring calibration points and line points.
#include <geomap/calib/calibration.h>

#include <base/rounding.h>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {
const char* const kAddUnsupported =
    "current calibration model does not support this version of AddCalibPoint";
const char* const kRemoveUnsupported =
    "current calibration model does not support this version of RemoveCalibPoint";
const char* const kZoneChanged = "UTM zone parameter changed";

// Squared pixel distance in doubles: integer products of 32-bit coordinates could overflow.
double SquaredDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  return dx * dx + dy * dy;
}
}  // namespace

// Graticule-line form, used only under cmParabolicIp. It finds the line with the same kind and
// exactly equal value, or appends a new line while fewer than MaxCalLines exist, then appends the
// pixel while that line holds fewer than MaxCalLinePoints. Refit runs even when nothing was
// stored, so a false result still leaves a fresh fit.
bool TCalibrationEngine::AddCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                                       std::int32_t PixPosY, int MapImgWidth, int MapImgHeight) {
  // Fail always throws, so the rest runs only under cmParabolicIp.
  if (FCalibModel != cmParabolicIp) Fail(kAddUnsupported);
  // A value that is no line of the Earth's graticule changes nothing.
  if (!std::isfinite(LineValue) || static_cast<int>(GratLineKind) > 1) return false;
  // The parallel passes NormalizeLatitude before the search, so matching compares the value it
  // leaves.
  if (GratLineKind == gtlParallel && !NormalizeLatitude(LineValue)) return false;
  bool stored = false;
  {
    TCalibData& d = FCalibData;
    int found = -1;
    for (int i = 0; i < d.NumCalLines; ++i) {
      const TCalibLine& line = d.CalLines[static_cast<std::size_t>(i)];
      if (line.LineType == GratLineKind && line.LineValue == LineValue) {
        found = i;
        break;
      }
    }
    // When the line table is full and no line matches, found stays -1 and the point is dropped.
    if (found < 0 && d.NumCalLines < MaxCalLines) {
      found = d.NumCalLines++;
      TCalibLine& line = d.CalLines[static_cast<std::size_t>(found)];
      line.LineType = GratLineKind;
      line.LineValue = LineValue;
      line.NumPoints = 0;
    }
    if (found >= 0) {
      TCalibLine& line = d.CalLines[static_cast<std::size_t>(found)];
      if (line.NumPoints < MaxCalLinePoints) {
        // No duplicate check is made: the same pixel can be stored twice on one line.
        line.CalPoints[static_cast<std::size_t>(line.NumPoints++)] = TPoint{PixPosX, PixPosY};
        stored = true;
      }
    }
  }
  // true makes Refit rebuild the graticule matrix from the changed lines before fitting.
  Refit(true, MapImgWidth, MapImgHeight);
  return stored;
}

// Latitude/longitude form for the four quad models; cmUTM is not among them and must use the UTM
// form. Points are appended without a duplicate check.
bool TCalibrationEngine::AddCalibPoint(double Latit, double Longit, std::int32_t PixPosX,
                                       std::int32_t PixPosY, int MapImgWidth, int MapImgHeight) {
  if (FCalibModel != cmBiquadraticPn && FCalibModel != cmConicConformal &&
      FCalibModel != cmMillerCylindrical && FCalibModel != cmEquiRect)
    Fail(kAddUnsupported);
  if (!NormalizeLatitude(Latit) || !std::isfinite(Longit)) return false;
  // A full quad table refuses the point without refitting.
  if (FCalibData.NumCalQuads >= MaxCalQuads) return false;
  FCalibData.CalQuads[static_cast<std::size_t>(FCalibData.NumCalQuads++)] =
      TCalQuad{Latit, Longit, PixPosX, PixPosY};
  // false skips the graticule matrix, since no line changed.
  Refit(false, MapImgWidth, MapImgHeight);
  return true;
}

// UTM form: northing and easting go into the quad's latitude and longitude slots. The zone and
// hemisphere must equal the stored ones, otherwise the call throws.
bool TCalibrationEngine::AddCalibPoint(double Northing, double Easting, int Zone, THemisphere Hemisphere,
                                       std::int32_t PixPosX, std::int32_t PixPosY, int MapImgWidth,
                                       int MapImgHeight) {
  if (FCalibModel != cmUTM) Fail(kAddUnsupported);
  // A cleared calibration has zone -1; a point "in zone -1" must not slip through as equal.
  if (Zone < 1 || Zone > 60 || Zone != FCalibData.UTMZone || (Hemisphere == hemiSouth) != FCalibData.UTMSouth)
    Fail(kZoneChanged);
  if (!std::isfinite(Northing) || !std::isfinite(Easting)) return false;
  if (FCalibData.NumCalQuads >= MaxCalQuads) return false;
  FCalibData.UTMZone = Zone;
  FCalibData.UTMSouth = Hemisphere == hemiSouth;
  FCalibData.CalQuads[static_cast<std::size_t>(FCalibData.NumCalQuads++)] =
      TCalQuad{Northing, Easting, PixPosX, PixPosY};
  Refit(false, MapImgWidth, MapImgHeight);
  return true;
}

// Removes the first stored point whose pixel equals the given one exactly. Unlike the
// nearest-point form, it saves nothing for RestoreLastDeletedCalPoint.
bool TCalibrationEngine::RemoveCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                                          std::int32_t PixPosY, int MapImgWidth, int MapImgHeight) {
  if (FCalibModel != cmParabolicIp) Fail(kRemoveUnsupported);
  TCalibData& d = FCalibData;
  bool removed = false;
  for (int i = 0; i < d.NumCalLines; ++i) {
    TCalibLine& line = d.CalLines[static_cast<std::size_t>(i)];
    if (line.LineType != GratLineKind || line.LineValue != LineValue) continue;
    for (int k = 0; k < line.NumPoints; ++k) {
      const TPoint p = line.CalPoints[static_cast<std::size_t>(k)];
      if (p.x != PixPosX || p.y != PixPosY) continue;
      // Removal swaps the last point into the hole, so order is not kept: removing A from A,B,C
      // leaves C,B.
      line.CalPoints[static_cast<std::size_t>(k)] =
          line.CalPoints[static_cast<std::size_t>(line.NumPoints - 1)];
      --line.NumPoints;
      // A line left empty is removed from the table by the same swap with the last line.
      if (line.NumPoints == 0) {
        d.CalLines[static_cast<std::size_t>(i)] = d.CalLines[static_cast<std::size_t>(d.NumCalLines - 1)];
        --d.NumCalLines;
      }
      removed = true;
      break;
    }
    break;  // only the first line of this kind and value is searched
  }
  Refit(true, MapImgWidth, MapImgHeight);
  return removed;
}

// Removes the stored point nearest the pixel. Ties keep the lower index, because the comparison is
// strict. Under a model that is neither a quad model nor cmParabolicIp, nothing is removed but
// Refit still runs.
bool TCalibrationEngine::RemoveCalibPoint(std::int32_t PixPosX, std::int32_t PixPosY, int MapImgWidth,
                                          int MapImgHeight) {
  TCalibData& d = FCalibData;
  bool removed = false;
  if (ModelUsesCalQuads(FCalibModel)) {
    int best = -1;
    double bestDist = 0;
    for (int i = 0; i < d.NumCalQuads; ++i) {
      const TCalQuad& q = d.CalQuads[static_cast<std::size_t>(i)];
      const double dist = SquaredDistance(PixPosX, PixPosY, q.MapX, q.MapY);
      if (best < 0 || dist < bestDist) {
        best = i;
        bestDist = dist;
      }
    }
    if (best >= 0) {
      // Only one deleted point is kept, so a second removal overwrites the first and only the
      // latest can be restored.
      FBiQuadOops = d.CalQuads[static_cast<std::size_t>(best)];
      FRestoreBiQuadOK = true;
      d.CalQuads[static_cast<std::size_t>(best)] = d.CalQuads[static_cast<std::size_t>(d.NumCalQuads - 1)];
      --d.NumCalQuads;
      removed = true;
    }
  } else if (FCalibModel == cmParabolicIp) {
    int bestLine = -1, bestPoint = -1;
    double bestDist = 0;
    for (int i = 0; i < d.NumCalLines; ++i) {
      const TCalibLine& line = d.CalLines[static_cast<std::size_t>(i)];
      for (int k = 0; k < line.NumPoints; ++k) {
        const TPoint p = line.CalPoints[static_cast<std::size_t>(k)];
        const double dist = SquaredDistance(PixPosX, PixPosY, p.x, p.y);
        if (bestLine < 0 || dist < bestDist) {
          bestLine = i;
          bestPoint = k;
          bestDist = dist;
        }
      }
    }
    if (bestLine >= 0) {
      TCalibLine& line = d.CalLines[static_cast<std::size_t>(bestLine)];
      // Only the kind, the value and the pixel in CalPoints[0] are saved. On restore,
      // AddCalibPoint finds the line again, or recreates it at the end of the table if it was
      // emptied.
      FParaIpOops = TCalibLine{};
      FParaIpOops.LineType = line.LineType;
      FParaIpOops.LineValue = line.LineValue;
      FParaIpOops.CalPoints[0] = line.CalPoints[static_cast<std::size_t>(bestPoint)];
      FRestoreParaIpOK = true;
      line.CalPoints[static_cast<std::size_t>(bestPoint)] =
          line.CalPoints[static_cast<std::size_t>(line.NumPoints - 1)];
      --line.NumPoints;
      if (line.NumPoints == 0) {
        d.CalLines[static_cast<std::size_t>(bestLine)] =
            d.CalLines[static_cast<std::size_t>(d.NumCalLines - 1)];
        --d.NumCalLines;
      }
      removed = true;
    }
  }
  Refit(true, MapImgWidth, MapImgHeight);
  return removed;
}

// Re-adds the saved point through the AddCalibPoint form that fits the model, then clears the
// flag, so each deletion is restored at most once. If AddCalibPoint throws, the flag stays set.
void TCalibrationEngine::RestoreLastDeletedCalPoint(int MapImgWidth, int MapImgHeight) {
  if (FCalibModel == cmParabolicIp) {
    if (!FRestoreParaIpOK) return;
    AddCalibPoint(FParaIpOops.LineType, FParaIpOops.LineValue, FParaIpOops.CalPoints[0].x,
                  FParaIpOops.CalPoints[0].y, MapImgWidth, MapImgHeight);
    FRestoreParaIpOK = false;
  } else if (FCalibModel == cmUTM) {
    if (!FRestoreBiQuadOK) return;
    // A UTM point goes back through the UTM form, in the map's zone and hemisphere.
    AddCalibPoint(FBiQuadOops.Latitude, FBiQuadOops.Longitude, FCalibData.UTMZone, UTMHemisphere(),
                  FBiQuadOops.MapX, FBiQuadOops.MapY, MapImgWidth, MapImgHeight);
    FRestoreBiQuadOK = false;
  } else if (ModelUsesCalQuads(FCalibModel)) {
    if (!FRestoreBiQuadOK) return;
    AddCalibPoint(FBiQuadOops.Latitude, FBiQuadOops.Longitude, FBiQuadOops.MapX, FBiQuadOops.MapY,
                  MapImgWidth, MapImgHeight);
    FRestoreBiQuadOK = false;
  }
}

// Scales every stored pixel, both line points and quads, with NRound rounding. For example, a
// factor of 0.5 turns (101, 40) into (NRound(50.5), 20). It neither refits nor scales the saved
// deleted points.
void TCalibrationEngine::ScalePixelPositions(double Magnification) {
  // A non-finite factor leaves everything unchanged.
  if (!std::isfinite(Magnification)) return;
  TCalibData& d = FCalibData;
  for (int i = 0; i < d.NumCalLines; ++i) {
    TCalibLine& line = d.CalLines[static_cast<std::size_t>(i)];
    for (int k = 0; k < line.NumPoints; ++k) {
      TPoint& p = line.CalPoints[static_cast<std::size_t>(k)];
      p = TPoint{NRound(Magnification * p.x), NRound(Magnification * p.y)};
    }
  }
  for (int i = 0; i < d.NumCalQuads; ++i) {
    TCalQuad& q = d.CalQuads[static_cast<std::size_t>(i)];
    q.MapX = NRound(Magnification * q.MapX);
    q.MapY = NRound(Magnification * q.MapY);
  }
}

}  // namespace orv
