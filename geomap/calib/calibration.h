// TCalibrationEngine: the calibration of one map image (reference data, fitted model, transforms, editing,
// files).
//
// The engine is the non-visual heart of a map control's calibration. It owns the reference data
// (TCalibData), the model, every fitted parameter set, the parabolas of the graticule lines and
// the copies kept for undoing the last removal. Operations that depend on the size of the map
// image take its width and height in pixels (the control knows the image, the engine does not).
// Nothing here repaints; a control calls its own Paint after each editing operation.
//
// Pixel coordinates count from the image's top-left corner, x to the right and y downwards; the
// far corners are taken at (width, height), one pixel beyond the last pixel. Geographic values
// are decimal degrees, north and east positive; under cmUTM the calibration points hold northing
// and easting in metres.
//
// This is the calibration module's umbrella header: it also brings the records (calibrecords.h),
// the calibration file reader and writer (calibfile.h) and the exchange with other georeferencers
// (georef.h).
#pragma once

#include <base/matrix.h>
#include <base/types.h>
#include <geobasics/tmutm.h>
#include <geomap/calib/calibfile.h>
#include <geomap/calib/calibrecords.h>
#include <geomap/calib/georef.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {

class TStream;
class TMemoryStream;
class TTextFile;

/// True when (Latit, Longit) lies strictly inside the quadrilateral of the four corners (in
/// TCorners order) in the (latitude, longitude) plane. A position on an edge or a corner is
/// outside; so is any position when the corners are degenerate (all on one line) or when an
/// argument is not finite.
bool PositionInMap(double Latit, double Longit, const TCornerArray& Corners);

/// The residual of one calibration point under the fitted model.
struct TCalibResidual {
  int Index = 0;        ///< position of the point in CalQuads, counted from 1
  double ErrorX = 0;    ///< computed x minus MapX, pixels (not rounded)
  double ErrorY = 0;    ///< computed y minus MapY, pixels (not rounded)
  double Distance = 0;  ///< √(ErrorX² + ErrorY²)
  bool Valid = false;   ///< false when the model could not place the point (then the errors are 0)
};

/// Residuals of all calibration points with their root-mean-square error.
struct TCalibResiduals {
  std::vector<TCalibResidual> Points;  ///< one entry per calibration point, in CalQuads order
  double RMSE = 0;   ///< √(Σ Distance² / number of valid points); 0 without valid points
  double RMSEX = 0;  ///< √(Σ ErrorX² / number of valid points)
  double RMSEY = 0;  ///< √(Σ ErrorY² / number of valid points)
  int Worst = 0;     ///< Index (from 1) of the valid point with the largest Distance; 0 when none
};

/// Sets the statistics of Residuals from its Points: RMSEX, RMSEY and RMSE over the valid points
/// (the squares summed in the points' order), Worst to the Index of the first valid point with the
/// largest Distance; all 0 without valid points. Points is left as it is.
void SummarizeResiduals(TCalibResiduals& Residuals) noexcept;

/// Loads the map image a calibration file names and reports its size: receives the file name
/// (see ReadCalDataFromOpenXMLFile for how a relative name is resolved) and the current width and
/// height, which it updates. It reports a missing or unreadable image by throwing; the engine
/// passes that exception on to its caller.
using TMapImageLoader = std::function<void(const std::string& MapFName, int& MapImgWidth, int& MapImgHeight)>;

/// The calibration engine of one map image. See the file comment for units and conventions.
///
/// Parameter arrays are indexed from 0: entry n of the documented 1-based layouts is element
/// n - 1 (FEquRectPLSP 1..3 latitude or northing as c1 + c2·x + c3·y, 4..6 longitude or easting;
/// FEquRectSPPL 1..3 pixel x as c1 + c2·φ + c3·λ, 4..6 pixel y; FCalParsPLSP 1..6 latitude and
/// 7..12 longitude as c1 + c2·x + c3·y + c4·x² + c5·x·y + c6·y²; FCalParsSPPL 1..6 pixel x and
/// 7..12 pixel y in φ and λ the same way; FMillercylPar 1, 2 slope and intercept of y against
/// ln(tan(π/4 + 0.4·φ)), 3, 4 slope and intercept of x against λ in radians; FConicPars 1, 2 the
/// pole (x, y), 3, 4 slope and intercept of latitude against the distance from the pole, 5, 6
/// slope and intercept of longitude against arctan((x − px)/(y − py))).
class TCalibrationEngine {
 public:
  /// A cleared engine: model cmUndefined, cleared TCalibData, all parameters 0, FGratMat 5 × 1 of 0.
  TCalibrationEngine();

  // ---- Identity and plain state ------------------------------------------------------------

  /// The component name that begins error messages ("Component \"<name>\": ...").
  const std::string& ComponentName() const noexcept { return FComponentName; }
  /// Sets the component name used in error messages.
  void SetComponentName(const std::string& name) { FComponentName = name; }

  /// The current model.
  TCalibModel CalibModel() const noexcept { return FCalibModel; }
  /// Stores the model (a value outside the enumeration becomes cmUndefined) and refits
  /// (RecalcCalibration) with the map image size given.
  void SetCalibModel(TCalibModel model, int MapImgWidth, int MapImgHeight);

  /// The reference data (a copy is cheap enough for callers that keep it).
  const TCalibData& CalibData() const noexcept { return FCalibData; }
  /// Replaces the reference data as a whole without a refit (call RecalcCalibration afterwards).
  /// Counts outside their capacities are limited to them, so the invariants hold.
  void SetCalibData(const TCalibData& data);
  /// Sets TCalibData::MapFName.
  void SetMapFName(const std::string& name) { FCalibData.MapFName = name; }
  /// Sets TCalibData::Caption.
  void SetCaption(const std::string& caption) { FCalibData.Caption = caption; }

  /// The UTM zone of the map (1..60, or -1 when unset).
  int UTMZone() const noexcept { return FCalibData.UTMZone; }
  /// Same as UTMZone().
  int GetUTMZone() const noexcept { return UTMZone(); }
  /// Stores the zone when it lies in 1..60; other values are ignored. No refit.
  void SetUTMZone(int zone) noexcept;
  /// hemiSouth when UTMSouth is set, else hemiNorth.
  THemisphere UTMHemisphere() const noexcept { return FCalibData.UTMSouth ? hemiSouth : hemiNorth; }
  /// Same as UTMHemisphere().
  THemisphere GetUTMHemisphere() const noexcept { return UTMHemisphere(); }
  /// UTMSouth := (value = hemiSouth). No refit.
  void SetUTMHemisphere(THemisphere value) noexcept { FCalibData.UTMSouth = (value == hemiSouth); }

  // ---- Fitted parameters (read-only views) -------------------------------------------------

  /// Affine parameters, geographic (or UTM) to pixel.
  const std::array<double, 6>& EquRectSPPL() const noexcept { return FEquRectSPPL; }
  /// Affine parameters, pixel to geographic (or UTM).
  const std::array<double, 6>& EquRectPLSP() const noexcept { return FEquRectPLSP; }
  /// Biquadratic parameters, geographic to pixel.
  const std::array<double, 12>& CalParsSPPL() const noexcept { return FCalParsSPPL; }
  /// Biquadratic parameters, pixel to geographic.
  const std::array<double, 12>& CalParsPLSP() const noexcept { return FCalParsPLSP; }
  /// Miller cylindrical parameters.
  const std::array<double, 4>& MillercylPar() const noexcept { return FMillercylPar; }
  /// Conic parameters.
  const std::array<double, 6>& ConicPars() const noexcept { return FConicPars; }
  /// Parabolas of the calibration lines: 5 columns (kind 0 meridian / 1 parallel, value, c0, c1,
  /// c2), one row per calibration line; a single row of zeros when the lines do not suffice.
  const TMatrix& GratMat() const noexcept { return FGratMat; }
  /// True when row `row` (from 1) of GratMat carries a fitted curve; rows without one (lines of
  /// fewer than three points, or fewer than two distinct positions along the line) take part
  /// neither in the counts nor in the nearest-line searches of cmParabolicIp.
  bool GratRowFitted(int row) const noexcept;

  /// Copy of the calibration point removed last.
  const TCalQuad& BiQuadOops() const noexcept { return FBiQuadOops; }
  /// Kind, value and (as CalPoints[0]) position of the line point removed last.
  const TCalibLine& ParaIpOops() const noexcept { return FParaIpOops; }
  /// BiQuadOops may be restored.
  bool RestoreBiQuadOK() const noexcept { return FRestoreBiQuadOK; }
  /// ParaIpOops may be restored.
  bool RestoreParaIpOK() const noexcept { return FRestoreParaIpOK; }

  // ---- Fits --------------------------------------------------------------------------------

  /// Biquadratic fit of FCalParsPLSP and FCalParsSPPL from the calibration points. All 24
  /// parameters are cleared first; nothing more happens without points. The least squares run
  /// on centred and scaled columns (raw pixel squares and raw degrees make the system badly
  /// conditioned) and the result is expanded back into the documented raw coefficients. With
  /// fewer than six points the minimum-norm solution (in the scaled columns) is stored; it still
  /// reproduces the given points. Longitudes are unwrapped for maps across ±180° first. A failed
  /// or aborted solve leaves its six coefficients at 0. Never throws. Pixel to geographic agrees
  /// with GDAL's second-order GCP polynomial (gdaltransform -order 2) within 1e-6° on
  /// well-conditioned sets (tested).
  void CalcBiquadraticCalibration();
  /// Affine fit of FEquRectPLSP and FEquRectSPPL (cmEquiRect, and cmUTM with northing and
  /// easting); cleared first; each set of three stored only when its solve succeeds. Solved on
  /// centred and scaled columns like the biquadratic fit, so with fewer than three points (or
  /// collinear ones) the minimum-norm solution is the one about the points' centre. Agrees with
  /// gdaltransform -order 1 within 1e-6° (tested).
  void CalcEquiRectCalibration();
  /// Miller cylindrical fit (two straight lines). Needs at least three points and, for each
  /// line, two distinct abscissae (two distinct longitudes and two distinct latitudes);
  /// otherwise all four parameters keep their previous values.
  void CalcMillerCylCalibration();
  /// Conic conformal fit: a pattern search for the pole (20 steps from 1 000 000 pixels down to
  /// 1, 25 candidates each) with two straight-line fits per candidate. Candidates are kept on the
  /// side of the points where the model's transform puts the pole (above points of non-negative
  /// mean latitude, below points of negative mean latitude), so the model reproduces its own
  /// points; a candidate whose line fits are degenerate has infinite error. With fewer than three
  /// points, or without any usable candidate, the parameters keep their previous values.
  void CalcConicCalibration(int MapImgWidth, int MapImgHeight);

  /// Spread of the pixel residuals at the calibration points under the fitted model, in x and y:
  /// the sample standard deviation (divisor n − 1) of the differences MapX − computed x and
  /// MapY − computed y. 0 with fewer than two points placed, and for cmParabolicIp and cmUndefined.
  void CalibQuality(double& QualX, double& QualY) const;

  /// Residuals of every calibration point under the fitted model (models cmBiquadraticPn to
  /// cmUTM; empty for the others), computed from the unrounded pixel position the model gives
  /// for the point's coordinates, with the RMSE and the worst point.
  TCalibResiduals CalibResiduals() const;

  // ---- Transforms --------------------------------------------------------------------------

  /// Latitude at pixel (x, y); 0 with Valid false when the model cannot give it (no model, too
  /// few lines, a zero slope, a division by zero, a result that is not finite, a latitude beyond
  /// ±90°). Under cmUTM the map's zone must lie in 1..60.
  double CalcLatitude(int x, int y, bool& Valid) const;
  /// CalcLatitude of a point.
  double CalcLatitude(TPoint APoint, bool& Valid) const { return CalcLatitude(APoint.x, APoint.y, Valid); }
  /// Longitude at pixel (x, y); 0 with Valid false for the causes CalcLatitude lists except the
  /// ±90° limit (a longitude is never off the Earth). Maps across ±180° give longitudes beyond
  /// 180 (or below −180) on the far side, continuous across the map.
  double CalcLongitude(int x, int y, bool& Valid) const;
  /// CalcLongitude of a point.
  double CalcLongitude(TPoint APoint, bool& Valid) const { return CalcLongitude(APoint.x, APoint.y, Valid); }
  /// Latitude and longitude at a fractional pixel position (the unrounded form of the two above);
  /// false with both set to 0 when either cannot be given or the latitude lies beyond ±90°.
  bool CalcGeoCoords(double x, double y, double& Lat, double& Long) const;

  /// Pixel position of (Lat, Long); false (x and y unchanged) when the model cannot place it or
  /// the position is not finite or does not fit a 32-bit integer. Under the models fitted from
  /// points in degrees the longitude is first moved by turns of 360° to within 180° of the
  /// points' centre (so 185 and -175 give the same pixel on a map across ±180°); maps whose points
  /// as given span more than 180° take the longitude as it is. Under cmUTM the point is projected
  /// in the map's own zone and hemisphere (zone 1..60 required).
  bool CalcPixelCoords(double Lat, double Long, std::int32_t& x, std::int32_t& y) const;
  /// Unrounded pixel position of (Lat, Long); same rules as CalcPixelCoords.
  bool CalcPixelCoordsF(double Lat, double Long, double& x, double& y) const;
  /// Pixel position of a UTM point (metres); x and y are set to 0 first; true only under cmUTM
  /// with a finite result.
  bool CalcPixelCoordsUTM(double Northing, double Easting, std::int32_t& x, std::int32_t& y) const;
  /// Pixel row at column x on the line of constant northing; 0 when it cannot be computed.
  std::int32_t CalcUTMyFromNorthingX(double Northing, std::int32_t x) const;
  /// As above; Valid false (result 0) on a zero divisor or a result outside the integer range.
  std::int32_t CalcUTMyFromNorthingX(double Northing, std::int32_t x, bool& Valid) const;
  /// Pixel column at row y on the line of constant easting; 0 when it cannot be computed.
  std::int32_t CalcUTMxFromEastingY(double Easting, std::int32_t y) const;
  /// As above; Valid false (result 0) on a zero divisor or a result outside the integer range.
  std::int32_t CalcUTMxFromEastingY(double Easting, std::int32_t y, bool& Valid) const;

  /// Refits the parabolas of the calibration lines into GratMat; true when at least two
  /// parallels and two meridians have a curve.
  bool RecalcGratMat();
  /// Fills Corners and Resolution from the model for an image of the given size.
  void CalcExtentsAndResolution(int MapImgWidth, int MapImgHeight);
  /// PositionInMap against the stored corners.
  bool IsPositionWithinMap(double Latit, double Longit) const {
    return PositionInMap(Latit, Longit, FCalibData.Corners);
  }

  // ---- Editing (each refits) ---------------------------------------------------------------

  /// Adds a pixel position to the graticule line of this kind and exactly this value (created
  /// when missing and fewer than 25 lines exist; a line keeps at most 10 points). Refits with the
  /// line parabolas. True when the position was stored; false for a full table. A value that is
  /// not finite, or a parallel beyond ±90° (one beyond a pole by at most PoleLatitudeTolerance
  /// is stored as the pole), returns false and changes nothing (no refit). Raises
  /// EORVGeoMapError "current calibration model does not support this version of AddCalibPoint"
  /// unless the model is cmParabolicIp.
  bool AddCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX, std::int32_t PixPosY,
                     int MapImgWidth, int MapImgHeight);
  /// Appends a calibration point (degrees) when fewer than 200 exist and refits (without the
  /// line parabolas); false at 200 points (no refit). Coordinates that are not finite or a
  /// latitude beyond ±90° return false and change nothing; a latitude beyond a pole by at most
  /// PoleLatitudeTolerance is stored as the pole.
  /// Raises the AddCalibPoint error unless the model is cmBiquadraticPn, cmConicConformal,
  /// cmMillerCylindrical or cmEquiRect.
  bool AddCalibPoint(double Latit, double Longit, std::int32_t PixPosX, std::int32_t PixPosY, int MapImgWidth,
                     int MapImgHeight);
  /// Appends a UTM calibration point (metres) under cmUTM. Raises the AddCalibPoint error under
  /// other models, and "UTM zone parameter changed" when Zone lies outside 1..60 or differs from
  /// UTMZone, or the hemisphere differs from UTMHemisphere (so UTMZone must be set first).
  /// False at 200 points or for coordinates that are not finite (nothing changes then).
  bool AddCalibPoint(double Northing, double Easting, int Zone, THemisphere Hemisphere, std::int32_t PixPosX,
                     std::int32_t PixPosY, int MapImgWidth, int MapImgHeight);
  /// Removes the first point at exactly this pixel position from the line of this kind and
  /// value (the line's last point fills the hole; an emptied line is replaced by the last line).
  /// Refits with the line parabolas. Not recorded for RestoreLastDeletedCalPoint. Raises
  /// "current calibration model does not support this version of RemoveCalibPoint" unless the
  /// model is cmParabolicIp.
  bool RemoveCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                        std::int32_t PixPosY, int MapImgWidth, int MapImgHeight);
  /// Removes the stored point nearest to the pixel position (no radius; first of equal
  /// distances), keeps it for RestoreLastDeletedCalPoint, and refits. Calibration points under
  /// cmBiquadraticPn..cmUTM, line points under cmParabolicIp, nothing under cmUndefined (false,
  /// still refits).
  bool RemoveCalibPoint(std::int32_t PixPosX, std::int32_t PixPosY, int MapImgWidth, int MapImgHeight);
  /// Puts the point removed last by RemoveCalibPoint (pixel form) back through AddCalibPoint.
  /// Under cmUTM the UTM form is used with the map's zone and hemisphere; when that raises, the
  /// restore flag stays set.
  void RestoreLastDeletedCalPoint(int MapImgWidth, int MapImgHeight);
  /// Clears lines, points, corners, resolution, UTM zone (-1), hemisphere (north), ellipsoid
  /// (gelWGS84), GratMat (5 × 1 of 0) and the affine and biquadratic parameters. Keeps MapFName,
  /// Caption, the model, the Miller and conic parameters and the restore copies.
  void ClearCalibData();
  /// ClearCalibData, then model cmUndefined and empty MapFName and Caption.
  void Clear();
  /// Refits: line parabolas, the model's fit, corners and resolution.
  void RecalcCalibration(int MapImgWidth, int MapImgHeight);
  /// Scales every stored pixel position (points of the calibration lines and calibration
  /// points) by Magnification, rounded to nearest with halves to even (saturating at the 32-bit
  /// range), as a control does when it rescales its map image; no refit (call RecalcCalibration
  /// with the new size). A magnification that is not finite changes nothing.
  void ScalePixelPositions(double Magnification);
  /// The fit of the current model alone (no line parabolas, no corners).
  void FitModel(int MapImgWidth, int MapImgHeight);

  // ---- Calibration file ----------------------------------------------------------------------

  /// Writes the calibration as it stands (corners, resolution and MapFName as stored; a control
  /// updates them first) to an open text file, with the header line when WithHeader is set.
  void WriteCalDataToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) const;
  /// Creates or replaces FileName and writes the calibration with the header. The file is
  /// replaced whole or not at all (through TTextFile::OpenWrite: a full disk leaves the old
  /// file; a symbolic link's target is replaced; the mode is kept). Raises EInOutError when the
  /// file cannot be written.
  void SaveCalDataAsXML(const std::string& FileName, const std::string& DataID) const;
  /// Writes the stream layout (no UTM and ellipsoid elements; resolution and calquads always).
  void SaveCalDataAsXML(TStream& OutStream, const std::string& DataID) const;
  /// Reads the set named DataID (empty: the first set) from an open text file into the engine;
  /// see calibfile.h for the rules. True when the set was found and read up to its closing
  /// "/geomap" tag, whatever the model and its lines (RecalcGratMat tells whether the
  /// graticule lines give curves); false when no such set exists or the input ends inside the
  /// set (a cut file: what was read is kept and fitted). MapFName keeps the name as written in
  /// the file. `LoadMapImage`, when set and the name is not empty, is called before the model
  /// is fitted with the name resolved by ResolveMapFileName against the folder of the file
  /// (its TTextFile::FileName), and may update the image size used by the fit. An exception
  /// from `LoadMapImage` (a missing or unreadable image) propagates to the caller after the
  /// model has been fitted for the size known so far. Raises EORVGeoMapError on a malformed set
  /// (see calibfile.h).
  bool ReadCalDataFromOpenXMLFile(TTextFile& f, const std::string& DataID, int MapImgWidth, int MapImgHeight,
                                  const TMapImageLoader& LoadMapImage = {});
  /// Opens FName and reads as ReadCalDataFromOpenXMLFile (a relative map file name is taken
  /// relative to FName's folder, so a calibration file and its image move together); false
  /// when the file cannot be opened (missing, a folder). A FIFO, a device or a socket is not
  /// read (it could block for ever): EORVGeoMapError "Component \"<Name>\": calibration file
  /// \"<FName>\" is not a regular file".
  bool LoadCalDataFromXML(const std::string& FName, const std::string& DataID, int MapImgWidth,
                          int MapImgHeight, const TMapImageLoader& LoadMapImage = {});
  /// Reads from a memory stream at its current position, as ReadCalDataFromOpenXMLFile. A stream
  /// has no folder: `LoadMapImage` receives the map file name as written, so a relative name is
  /// relative to the working directory.
  bool LoadCalDataFromXML(TMemoryStream& InStream, const std::string& DataID, int MapImgWidth,
                          int MapImgHeight, const TMapImageLoader& LoadMapImage = {});

 private:
  friend struct TCalibReaderAccess;

  // Refit tail shared by the editing operations (without the repaint, which is the control's).
  void Refit(bool withGratMat, int MapImgWidth, int MapImgHeight);
  // Raises EORVGeoMapError with the component prefix.
  [[noreturn]] void Fail(const std::string& message) const;
  // Longitude moved by a multiple of 360° to within 180° of the map's reference longitude.
  double ToMapSide(double Long) const noexcept;
  // Recomputes the reference longitude from the calibration points (unwrapped mean).
  void UpdateLongitudeReference();
  // Unwrapped longitude of calibration point i (0-based) about the reference.
  double UnwrappedLongitude(int i) const noexcept;
  // Columns of the calibration points for the polynomial fits (longitudes unwrapped when asked);
  // false without points.
  bool GatherCalQuads(bool unwrap, std::vector<double>& x, std::vector<double>& y, std::vector<double>& lat,
                      std::vector<double>& lon) const;
  bool ParabolicPixelCoords(double Lat, double Long, double& x, double& y) const;
  bool ParabolicGeo(double x, double y, bool latitude, double& result) const;
  // Latitude (latitude true) or longitude at a fractional pixel; false when the model cannot give it.
  bool GeoAt(double x, double y, bool latitude, double& value) const;
  void ConicInnerFit(double px, double py, double& error);

  std::string FComponentName;
  TCalibModel FCalibModel = cmUndefined;
  TCalibData FCalibData;
  TCalQuad FBiQuadOops;
  TCalibLine FParaIpOops;
  bool FRestoreBiQuadOK = false;
  bool FRestoreParaIpOK = false;
  TMatrix FGratMat;
  std::vector<bool> FGratFitted;
  std::array<double, 6> FEquRectSPPL{};
  std::array<double, 6> FEquRectPLSP{};
  std::array<double, 12> FCalParsSPPL{};
  std::array<double, 12> FCalParsPLSP{};
  std::array<double, 4> FMillercylPar{};
  std::array<double, 6> FConicPars{};
  double FLongRef = 0;       // centre longitude of the calibration points
  bool FLongShift = false;   // move input longitudes by turns of 360° to within 180° of FLongRef
  bool FLongUnwrap = false;  // the points cross ±180° and are fitted unwrapped about FLongRef
  // Scratch buffers of the conic pole search, kept to avoid allocations on every edit.
  std::vector<double> FScratchX, FScratchY, FScratchLat, FScratchLon, FScratchR, FScratchT;
};

}  // namespace orv
