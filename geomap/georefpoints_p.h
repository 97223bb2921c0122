// The editable calibration points of live georeferencing, read from the engine and the drag state
// (livegeoref.cpp; not installed): the control edits them, the composer draws them.
#pragma once

#include <geomap/calib/calibration.h>

#include <cstdint>

namespace orv {

struct TGeoMapGeoref;

/// Number of editable points: the calibration points under the models fitted from them, every
/// line point under cmParabolicIp, 0 under the other models.
std::int32_t CalibPointCount(const TCalibrationEngine& calib) noexcept;

/// Map-image position of editable point index (1..CalibPointCount); false for other indexes.
bool CalibPointPosition(const TCalibrationEngine& calib, std::int32_t index, TPoint& pos) noexcept;

/// The residuals live georeferencing shows: each line point's offset from its line's fitted
/// parabola under cmParabolicIp, the engine's CalibResiduals under the other models.
TCalibResiduals GeorefResidualsOf(const TCalibrationEngine& calib);

/// True while a drag runs (georef.Index set, the engine saved) and calib holds what the drag made
/// of the calibration: the reference data saved at the press with only the dragged point moved,
/// under the same model. An edit of the host during the drag (points added, removed or moved,
/// another model, zone or calibration) makes it false: the drag has lost its point and must not
/// restore anything.
bool GeorefDragHolds(const TGeoMapGeoref& georef, const TCalibrationEngine& calib) noexcept;

/// The point being dragged (see GeorefDragHolds), 0 when none.
std::int32_t DraggedCalibPoint(const TGeoMapGeoref& georef, const TCalibrationEngine& calib) noexcept;

}  // namespace orv
