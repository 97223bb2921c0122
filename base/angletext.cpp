// DegreeToStr: fixed-point angle texts.
#include <base/angletext.h>

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace orv {

namespace {

const char* const kDeg = "\xC2\xB0";  // the degree sign in UTF-8

// Writes an unsigned integer, zero-padded to width digits.
std::string Padded(std::int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// A count of 10^-decimals units as "int.frac", the integer part padded to intWidth digits.
std::string Fixed(std::int64_t units, std::int64_t scale, int decimals, int intWidth) {
  std::string s = Padded(units / scale, intWidth);
  if (decimals > 0) {
    s += '.';  // appended separately: "." + string trips a false -Wrestrict in GCC 12 at -O3
    s += Padded(units % scale, decimals);
  }
  return s;
}

}  // namespace

std::string DegreeToStr(double value, TDegreeFormat format, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  decimals = std::clamp(decimals, 0, 9);
  const std::string sign = value < 0 ? "-" : "";
  const double a = std::fabs(value);
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double perDegree = format == dfDegMin ? 60.0 : format == dfDegMinSec ? 3600.0 : 1.0;
  const double unitsD = RoundHalfEven(a * perDegree * static_cast<double>(scale));
  if (unitsD > 9.0e15) {  // beyond exact integers in a double: plain decimal degrees
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
    return sign + buf + kDeg;
  }
  const auto units = static_cast<std::int64_t>(unitsD);
  // A value that rounds to zero is written without a minus sign.
  const std::string sg = units == 0 ? "" : sign;
  switch (format) {
    case dfDegMin: {
      const std::int64_t perDeg = 60 * scale;
      return sg + std::to_string(units / perDeg) + kDeg + Fixed(units % perDeg, scale, decimals, 2) + "'";
    }
    case dfDegMinSec: {
      const std::int64_t perDeg = 3600 * scale, perMin = 60 * scale;
      const std::int64_t rest = units % perDeg;
      return sg + std::to_string(units / perDeg) + kDeg + Padded(rest / perMin, 2) + "'" +
             Fixed(rest % perMin, scale, decimals, 2) + "\"";
    }
    case dfDecDeg:
    default:
      return sg + Fixed(units, scale, decimals, 1) + kDeg;
  }
}

}  // namespace orv
