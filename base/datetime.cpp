// Date-time helpers: calendar arithmetic, scanning and formatting.
#include <base/datetime.h>

#include <base/errors.h>
#include <base/rounding.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace orv {

namespace {

constexpr std::int64_t kUnixEpochDay = 25569;  // 1970-01-01 as days since 1899-12-30
constexpr double kMsPerDay = 86400000.0;

// Gregorian rule: 1900 is not a leap year (divisible by 100 but not by 400), 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12 to index the table; February gains its 29th day only in leap years.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1899-12-30 (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March so the leap day falls at the end of a year, which moves January
  // and February into the previous year. Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy
  // 306, doe 135080, and 4·146097 + 135080 − 719468 + 25569 = 25569.
  y -= m <= 2;
  // Rounds the era toward minus infinity for negative years so yoe stays in 0..399; each era holds
  // 400·365 + 97 = 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kUnixEpochDay;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // The inverse of DaysFromCivil: it shifts the day number into the same March-based count, then
  // splits it into 400-year era, year of era, day of year and month.
  z += 719468 - kUnixEpochDay;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the year before, so they move to the following year here.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

struct MonthNames {
  std::array<const char*, 12> names;
};
// Abbreviated month names (UTF-8), compared without regard to ASCII letter case.
const MonthNames& Months(TLanguage lang) {
  static const MonthNames en{
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}};
  static const MonthNames de{
      {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}};
  static const MonthNames fr{{"janv", "f\xC3\xA9vr", "mars", "avr", "mai", "juin", "juil", "ao\xC3\xBBt",
                              "sept", "oct", "nov", "d\xC3\xA9\x63"}};
  switch (lang) {
    case lanGerman:
      return de;
    case lanFrench:
      return fr;
    default:
      return en;
  }
}

// Only ASCII letters fold; other bytes, such as those of multi-byte UTF-8 month names, must match
// exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  // Callers pass at no greater than text.size(), so the subtraction cannot wrap; a word running
  // past the end of the text never matches.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(text[at + i]) != Lower(word[i])) return false;
  return true;
}

// The field letters of a format at position i: the field's letter and width, or width 0 for a
// literal character.
struct Field {
  char letter;
  int width;
};
// Caps a run of one letter at the widths the scanner and formatter know: "yyy" gives a 2-wide
// year, and the third 'y', met next as a run of one, becomes a literal; a lone 'm' or "zz" is
// likewise literal. Callers advance by the returned width, so surplus letters are handled one at a
// time.
Field FieldAt(std::string_view f, std::size_t i) {
  auto run = [&](char c) {
    std::size_t k = i;
    while (k < f.size() && f[k] == c) ++k;
    return static_cast<int>(k - i);
  };
  const char c = f[i];
  switch (c) {
    case 'y':
      return {c, run(c) >= 4 ? 4 : run(c) >= 2 ? 2 : 0};
    case 'm':
      return {c, run(c) >= 3 ? 3 : run(c) >= 2 ? 2 : 0};
    case 'd':
    case 'H':
    case 'M':
    case 'S':
      return {c, run(c) >= 2 ? 2 : 0};
    case 'z':
      return {c, run(c) >= 3 ? 3 : 0};
    default:
      return {c, 0};
  }
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, double& dateTime) noexcept {
  // DaysInMonth runs only once month is known to be 1..12, because || stops at the first failing
  // test.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  dateTime = static_cast<double>(DaysFromCivil(year, month, day));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& time) noexcept {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // Example: 12:00:00.000 is 43200000 ms, giving 0.5.
  time = (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / kMsPerDay;
  return true;
}

// Example: 1899-12-29 06:00 encodes the date as −1 and the time as 0.25, giving −1.25, which
// DecodeDateTime splits back into the same parts.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  double d = 0, t = 0;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t))
    throw EORVError("Invalid date or time");
  // Negative dates carry the time as a positive fraction counted forward from the day's start.
  return d >= 0 ? d + t : d - t;
}

bool DecodeDateTime(double dateTime, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) noexcept {
  year = month = day = hour = minute = second = msec = 0;
  // 0001-01-01 is -693593, 9999-12-31 is 2958465.
  if (!(dateTime > -693594.0 && dateTime < 2958466.0)) return false;
  // trunc rounds toward zero, so −1.25 yields day −1 and a fraction of magnitude 0.25, that is
  // 21600000 ms, read as 06:00.
  const double dayPart = std::trunc(dateTime);
  std::int64_t days = static_cast<std::int64_t>(dayPart);
  std::int64_t ms = NRound64(std::fabs(dateTime - dayPart) * kMsPerDay);
  // Example: 0.9999999999 rounds to 86400000 ms and becomes 00:00 of day 1; for a negative value
  // the day steps one further away from zero, following the sign of dateTime.
  if (ms >= 86400000) {  // rounding reached the next day
    ms -= 86400000;
    days += dateTime >= 0 ? 1 : -1;
  }
  // Checked again because the carry above can step one day past the accepted range.
  if (days < -693593 || days > 2958465) return false;
  CivilFromDays(days, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
  return true;
}

double DateTimeFromTimeT(std::time_t t, bool local) {
  struct tm tm {};
  if (local ? !::localtime_r(&t, &tm) : !::gmtime_r(&t, &tm)) return 0;
  // tm counts years from 1900 and months from 0. time_t holds whole seconds, so the result carries
  // no milliseconds; Now adds them.
  return static_cast<double>(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) +
         (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / 86400.0;
}

double Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The sub-second part that to_time_t dropped, added back below as a fraction of a day.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - std::chrono::system_clock::from_time_t(t))
          .count();
  return DateTimeFromTimeT(t, true) + static_cast<double>(ms) / kMsPerDay;
}

std::time_t DateTimeToTimeT(double utcDateTime) noexcept {
  // Example: 25569.5 (1970-01-01 12:00) gives 0.5 · 86400 = 43200 seconds. The value is taken as
  // UTC; no local-time conversion happens.
  return static_cast<std::time_t>(NRound64((utcDateTime - static_cast<double>(kUnixEpochDay)) * 86400.0));
}

double ScanDateTime(std::string_view text, std::string_view format, TLanguage language, int& pos) {
  // pos counts from 1, and 0 or a negative pos starts at the beginning. A start just past the end
  // is accepted here and fails below as nothing to read.
  std::size_t i = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
  if (i > text.size()) return 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int y = -1, mo = -1, d = -1, h = 0, mi = 0, s = 0, ms = 0;
  bool ended = false;  // the text ended at a field boundary: the rest takes defaults
  // A field or literal that starts at the end of the text stops the loop; one that begins inside
  // the text but runs past its end fails the whole scan.
  for (std::size_t f = 0; f < format.size() && !ended;) {
    const Field fld = FieldAt(format, f);
    if (i >= text.size()) {
      // With f == 0 no part of the format has matched, so running out of text is an error rather
      // than a date made of defaults.
      if (f == 0) return 0;  // nothing to read at all
      ended = true;
      break;
    }
    // Literals compare byte for byte, so the format "yyyy-mm" rejects "2024/01".
    if (fld.width == 0) {  // literal
      if (text[i] != format[f]) return 0;
      ++i, ++f;
      continue;
    }
    int value = 0;
    if (fld.letter == 'm' && fld.width == 3) {
      const auto& names = Months(language).names;
      int found = 0;
      // The first name in month order that prefixes the text wins; i then advances by that name's
      // byte length, not by the format's three letters.
      for (int k = 0; k < 12 && !found; ++k)
        if (StartsWithNoCase(text, i, names[static_cast<std::size_t>(k)])) found = k + 1;
      if (!found) return 0;
      value = found;
      i += std::string_view(Months(language).names[static_cast<std::size_t>(found - 1)]).size();
    } else {
      for (int k = 0; k < fld.width; ++k, ++i) {
        // Exactly width digits are required: "5" for "dd" fails, as does a sign or a blank.
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
      }
    }
    switch (fld.letter) {
      case 'y':
        // Example: "49" gives 2049, "50" gives 1950.
        y = fld.width == 2 ? (value < 50 ? 2000 + value : 1900 + value) : value;
        break;
      case 'm':
        mo = value;
        break;
      case 'd':
        d = value;
        break;
      case 'H':
        h = value;
        break;
      case 'M':
        mi = value;
        break;
      case 'S':
        s = value;
        break;
      case 'z':
        ms = value;
        break;
      default:
        break;
    }
    f += static_cast<std::size_t>(fld.width);
  }
  // Example: "HH:MM" read from "13:45" leaves the date at day 0 and returns 49500 / 86400 =
  // 0.5729....
  if (y < 0 && mo < 0 && d < 0) {  // no date field: a time of day on day 0 (1899-12-30)
    y = 1899, mo = 12, d = 30;
  } else {  // date fields not read take the first month and day; the year defaults to 1899
    if (y < 0) y = 1899;
    if (mo < 0) mo = 1;
    if (d < 0) d = 1;
  }
  double date = 0, time = 0;
  // Field values are range-checked only here, so "13" read as a month or "31" as a February day
  // makes the whole scan return 0 with pos unchanged.
  if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, ms, time)) return 0;
  // Back to counting from 1: pos now points at the first character not read.
  pos = static_cast<int>(i + 1);
  // Same sign handling as EncodeDateTime, for days before 1899-12-30.
  return date >= 0 ? date + time : date - time;
}

std::string FormatDateTime(std::string_view format, double dateTime, TLanguage language) {
  int y, mo, d, h, mi, s, ms;
  // The fallback to 0 keeps the parts valid, so the month-name lookup below always gets mo in
  // 1..12.
  if (!DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms)) DecodeDateTime(0, y, mo, d, h, mi, s, ms);
  std::string out;
  char buf[16];
  for (std::size_t f = 0; f < format.size();) {
    const Field fld = FieldAt(format, f);
    if (fld.width == 0) {
      out.push_back(format[f++]);
      continue;
    }
    int value = 0;
    switch (fld.letter) {
      case 'y':
        // A two-digit year keeps its last two digits: 2024 is written "24".
        value = fld.width == 2 ? y % 100 : y;
        break;
      case 'm':
        value = mo;
        break;
      case 'd':
        value = d;
        break;
      case 'H':
        value = h;
        break;
      case 'M':
        value = mi;
        break;
      case 'S':
        value = s;
        break;
      case 'z':
        value = ms;
        break;
      default:
        break;
    }
    if (fld.letter == 'm' && fld.width == 3) {
      out += Months(language).names[static_cast<std::size_t>(mo - 1)];
    } else {
      // Zero-pads to the field width: day 5 with "dd" gives "05"; years 1..9999 fit the 4-digit
      // field.
      std::snprintf(buf, sizeof buf, "%0*d", fld.width, value);
      out += buf;
    }
    f += static_cast<std::size_t>(fld.width);
  }
  return out;
}

}  // namespace orv
