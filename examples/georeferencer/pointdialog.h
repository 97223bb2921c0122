// TPointDialog: asks for the latitude and longitude of a calibration point; ParseDegrees reads them.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace georef {

/// Reads an angle typed by a user: decimal degrees ("47.5", "-11,25") or degrees, minutes and
/// seconds separated by blanks, colons or the signs ° ' " ("47 30 15.5", "47°30'15.5\"", "11:30"),
/// with a sign or a hemisphere letter before or after (N/S for a latitude, E/W for a longitude:
/// "47.5N", "W 11 30"). Minutes and seconds must lie below 60, latitudes within ±90, longitudes
/// within ±180. False, with Value unchanged, for anything else (empty text, two signs, a letter
/// of the other axis, NaN).
bool ParseDegrees(const QString& Text, bool IsLatitude, double& Value);

/// A small modal dialog: latitude and longitude of the map pixel the user clicked. OK is enabled
/// only while both fields read as angles.
class TPointDialog : public QDialog {
 public:
  /// Builds the dialog for map-image pixel (X, Y).
  TPointDialog(QWidget* Parent, int X, int Y);

  /// The latitude field.
  QLineEdit* LatitudeEdit() const noexcept { return FLatitude; }
  /// The longitude field.
  QLineEdit* LongitudeEdit() const noexcept { return FLongitude; }
  /// True while both fields read as angles (OK is enabled then).
  bool Valid() const;
  /// The latitude typed (degrees, north positive); 0 unless Valid.
  double Latitude() const;
  /// The longitude typed (degrees, east positive); 0 unless Valid.
  double Longitude() const;

 private:
  void Revalidate();
  QLineEdit* FLatitude = nullptr;
  QLineEdit* FLongitude = nullptr;
  QLabel* FHint = nullptr;
  QDialogButtonBox* FButtons = nullptr;
};

}  // namespace georef
