// DegreeToStr: angles in decimal degrees as text (degrees, degrees-minutes, degrees-minutes-seconds).
#pragma once

#include <base/types.h>

#include <string>

namespace orv {

/// Writes an angle given in decimal degrees as UTF-8 text:
///  - dfDecDeg:    degrees with `decimals` decimals and a degree sign: "12.50°";
///  - dfDegMin:    whole degrees, two-digit minutes with `decimals` decimals: "12°30.0'";
///  - dfDegMinSec: whole degrees, two-digit minutes, two-digit seconds with `decimals`
///                 decimals: "12°30'05.5\"".
/// A negative angle starts with "-". The smallest unit is rounded (halves to even) before the
/// parts are split, so 12.99999° with dfDegMin and 0 decimals gives "13°00'". decimals is
/// limited to 0..9 (negative counts as 0). NaN gives "NaN", infinities "Inf" and "-Inf"; an
/// angle too large for the requested resolution is written as decimal degrees.
std::string DegreeToStr(double value, TDegreeFormat format, int decimals);

}  // namespace orv
