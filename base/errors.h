// Exception classes of the library: the base class and one class per module.
#pragma once

#include <stdexcept>
#include <string>

namespace orv {

/// Base of every error the library raises itself; carries the message text (UTF-8).
class EORVError : public std::runtime_error {
 public:
  /// The error with its message.
  explicit EORVError(const std::string& message) : std::runtime_error(message) {}
};

/// Raised by the geodesy functions (ellipsoids, projections, datum shifts) with the bare message.
class EORVGeoBasicsError : public EORVError {
 public:
  using EORVError::EORVError;
};

/// Raised by TGeoDB; messages begin with "Component \"<Name>\": ".
class EORVGeoDBError : public EORVError {
 public:
  using EORVError::EORVError;
};

/// Raised by the map control and the calibration engine; messages begin with
/// "Component \"<Name>\": " (or "ParseCalibData: " where there is no component).
class EORVGeoMapError : public EORVError {
 public:
  using EORVError::EORVError;
};

/// The text "Component \"<name>\": <message>" that a component's errors carry.
inline std::string ComponentMessage(const std::string& componentName, const std::string& message) {
  return "Component \"" + componentName + "\": " + message;
}

}  // namespace orv
