// Date-time helpers: a double counting days since 1899-12-30, the fraction being the time of day.
#pragma once

#include <base/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace orv {

/// Days since 1899-12-30 of a calendar date (proleptic Gregorian, years 1..9999); false when the
/// date does not exist (month 13, February 30, ...), dateTime untouched.
bool TryEncodeDate(int year, int month, int day, double& dateTime) noexcept;
/// Fraction of a day of a time of day; false outside 0..23, 0..59, 0..59, 0..999.
bool TryEncodeTime(int hour, int minute, int second, int msec, double& time) noexcept;
/// Date and time of day as one date-time; raises EORVError ("Invalid date or time") when either
/// part does not exist.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int msec = 0);
/// Splits a date-time into its parts (rounded to the millisecond). For negative values the
/// fraction counts forward from the start of the day, as the classic convention has it
/// (-1.25 is 1899-12-29 06:00). Values outside years 1..9999 and NaN give 0-filled parts and false.
bool DecodeDateTime(double dateTime, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) noexcept;
/// The current local date-time.
double Now();
/// A time_t (seconds since 1970-01-01 UTC) as a date-time, in local time when local is true,
/// in UTC otherwise.
double DateTimeFromTimeT(std::time_t t, bool local = true);
/// A UTC date-time as time_t (seconds since 1970-01-01 UTC), rounded to the second.
std::time_t DateTimeToTimeT(double utcDateTime) noexcept;

/// Reads a date-time from text at pos (from 1; advanced past what was read) by a format:
///  - "yyyy" four-digit year, "yy" two-digit year (00-49 → 20xx, 50-99 → 19xx),
///  - "mm" two-digit month, "mmm" month name abbreviated in the language (any letter case),
///  - "dd" day, "HH" hour, "MM" minute, "SS" second, "zzz" milliseconds (all with that many digits),
///  - any other format character must match the text exactly.
/// When the text ends at the start of a field, that field and the rest take their defaults
/// (month and day 1, times 0), so "20240115" read with "yyyymmddHHMMSS" is midnight. A format
/// without date fields gives a time of day on day 0; one with a month or day but no year takes
/// the year 1899.
/// A text that does not fit the format, or a date or time that does not exist, gives 0
/// (1899-12-30 00:00) with pos unchanged. Blanks before the first field are skipped.
double ScanDateTime(std::string_view text, std::string_view format, TLanguage language, int& pos);

/// Writes a date-time with the same format letters as ScanDateTime ("yyyymmddHHMMSS" gives
/// "20240115134500"). A value that DecodeDateTime rejects is written as if it were 0.
std::string FormatDateTime(std::string_view format, double dateTime, TLanguage language = lanEnglish);

}  // namespace orv
