// The coordinates dialog of a new calibration point, and the reader of the angles typed into it.
#include "pointdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace georef {

// For example, "S 33 52.5" as a latitude: the leading S gives sign -1, the parts 33 and 52.5 give
// 33 + 52.5/60 = 33.875, and Value becomes -33.875.
bool ParseDegrees(const QString& Text, bool IsLatitude, double& Value) {
  QString t = Text.trimmed().toUpper();
  const QChar positive = IsLatitude ? 'N' : 'E', negative = IsLatitude ? 'S' : 'W';
  int sign = 1;
  bool hasSign = false;
  // Only this axis's letters count, so for a latitude "47 E" keeps its E, which later fails the
  // number pattern.
  const auto hemisphere = [&](QChar c) {
    if (c != positive && c != negative) return false;
    sign = c == positive ? 1 : -1;
    hasSign = true;
    return true;
  };
  if (t.isEmpty()) return false;
  // At most one letter is removed, and the front is tried first, so "N 47 N" keeps its trailing N
  // and is refused.
  if (hemisphere(t.front()))
    t.remove(0, 1);
  else if (hemisphere(t.back()))
    t.chop(1);
  t = t.trimmed();
  // A sign together with a hemisphere letter is refused, since the two could disagree.
  if (t.startsWith('-') || t.startsWith('+')) {
    if (hasSign) return false;  // "-47 N": which one?
    sign = t.startsWith('-') ? -1 : 1;
    t.remove(0, 1);
  }
  // The degree, minute and second signs and colons become blanks, so "47°30'15\"" splits into 47,
  // 30 and 15.
  for (const QChar c : {QChar(0x00B0), QChar('\''), QChar('"'), QChar(':'), QChar(0x2032), QChar(0x2033)})
    t.replace(c, ' ');
  // A decimal comma is accepted: "-11,25" reads as -11.25.
  t.replace(',', '.');
  const QStringList parts = t.split(' ', Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > 3) return false;

  // Plain numbers only (no exponent, no "nan"); only the last part may have decimals.
  static const QRegularExpression number(R"(^(\d+(\.\d*)?|\.\d+)$)");
  // The unit grows 1, 60, 3600, so the parts count as degrees, minutes and seconds.
  double total = 0, unit = 1;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (!number.match(parts[i]).hasMatch()) return false;
    if (i + 1 < parts.size() && parts[i].contains('.')) return false;
    const double v = parts[i].toDouble();
    // Only minutes and seconds are bounded here; the degrees are checked against the axis range
    // after the sign is applied.
    if (i > 0 && v >= 60) return false;
    total += v / unit;
    unit *= 60;
  }
  total *= sign;
  // isfinite catches a digit string long enough to overflow; "180" passes as a longitude,
  // "90.0001" fails as a latitude.
  if (!std::isfinite(total) || std::abs(total) > (IsLatitude ? 90.0 : 180.0)) return false;
  Value = total;
  return true;
}

TPointDialog::TPointDialog(QWidget* Parent, int X, int Y) : QDialog(Parent) {
  setWindowTitle("New calibration point");
  FLatitude = new QLineEdit(this);
  FLongitude = new QLineEdit(this);
  FLatitude->setPlaceholderText("47.5  or  47 30 00 N");
  FLongitude->setPlaceholderText("11.25  or  11 15 00 E");
  FHint = new QLabel(this);
  FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow(new QLabel(QString("Coordinates of map pixel %1, %2 (WGS 84):").arg(X).arg(Y), this));
  form->addRow("&Latitude:", FLatitude);
  form->addRow("L&ongitude:", FLongitude);
  form->addRow(FHint);
  form->addRow(FButtons);
  connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Revalidating on every keystroke keeps the OK button in step with both fields.
  connect(FLatitude, &QLineEdit::textChanged, this, [this] { Revalidate(); });
  connect(FLongitude, &QLineEdit::textChanged, this, [this] { Revalidate(); });
  // With both fields empty, this first call starts the dialog with OK disabled.
  Revalidate();
}

bool TPointDialog::Valid() const {
  double v = 0;
  // Both parses share one scratch value; only their success matters here.
  return ParseDegrees(FLatitude->text(), true, v) && ParseDegrees(FLongitude->text(), false, v);
}

double TPointDialog::Latitude() const {
  double v = 0;
  return ParseDegrees(FLatitude->text(), true, v) ? v : 0;
}

double TPointDialog::Longitude() const {
  double v = 0;
  return ParseDegrees(FLongitude->text(), false, v) ? v : 0;
}

void TPointDialog::Revalidate() {
  double v = 0;
  const bool latOk = ParseDegrees(FLatitude->text(), true, v);
  const bool longOk = ParseDegrees(FLongitude->text(), false, v);
  FButtons->button(QDialogButtonBox::Ok)->setEnabled(latOk && longOk);
  // A latitude error takes precedence in the hint. An empty field shows no error, only the format
  // hint, although OK stays disabled.
  if (!FLatitude->text().isEmpty() && !latOk)
    FHint->setText("The latitude is not an angle of -90..90 (N/S).");
  else if (!FLongitude->text().isEmpty() && !longOk)
    FHint->setText("The longitude is not an angle of -180..180 (E/W).");
  else
    FHint->setText("Decimal degrees, or degrees minutes seconds.");
}

}  // namespace georef
