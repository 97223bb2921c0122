// Date-time helpers: calendar encoding, decoding, ScanDateTime and FormatDateTime.
#include <base/datetime.h>
#include <base/errors.h>

#include <gtest/gtest.h>

#include <limits>

namespace orv {
namespace {

// Day 0 is 1899-12-30, so 1900-01-01 is day 2, and 1900-03-01 is day 61 = 2 + 31 + 28: 1900 has no
// 29 February.
TEST(DateTimeTest, EncodeKnownDays) {
  struct Row {
    int y, m, d;
    double days;
  };
  const Row rows[] = {
      {1899, 12, 30, 0},   {1899, 12, 29, -1},   {1900, 1, 1, 2},    {1900, 3, 1, 61},
      {2000, 1, 1, 36526}, {2020, 2, 29, 43890}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const Row& r : rows) {
    double dt = 0;
    ASSERT_TRUE(TryEncodeDate(r.y, r.m, r.d, dt)) << r.y;
    EXPECT_EQ(dt, r.days) << r.y << "-" << r.m << "-" << r.d;
  }
  // dt starts at 5 to show that each rejected date leaves it untouched: 2021 and 1900 are not leap
  // years, and month 13, 31 April, year 0 and month 0 do not exist.
  double dt = 5;
  for (auto [y, m, d] :
       {std::array{2021, 2, 29}, {1900, 2, 29}, {2020, 13, 1}, {2020, 4, 31}, {0, 1, 1}, {2020, 0, 1}})
    EXPECT_FALSE(TryEncodeDate(y, m, d, dt)) << y << "-" << m << "-" << d;
  EXPECT_EQ(dt, 5);
  // Hour 24 raises instead of rolling into the next day; 18 hours add 0.75 of a day.
  EXPECT_THROW(EncodeDateTime(2020, 1, 1, 24), EORVError);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 18), 36526.75);
}

TEST(DateTimeTest, DecodeRoundTripsAndNegativeFractions) {
  int y, mo, d, h, mi, s, ms;
  // The fraction of a negative value counts forward from its whole day: −1.25 is 1899-12-29 06:00,
  // not 1899-12-28 18:00.
  ASSERT_TRUE(DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms));
  EXPECT_EQ((std::array{y, mo, d, h, mi, s}), (std::array{1899, 12, 29, 6, 0, 0}));
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
  for (double dt : {0.0, 43890.5, 36526.999994, -693593.0, 2958465.99998, 12345.678}) {
    ASSERT_TRUE(DecodeDateTime(dt, y, mo, d, h, mi, s, ms)) << dt;
    // The tolerance is 0.6 ms in days: decoding rounds to whole milliseconds, so the round trip
    // differs by at most half of one.
    EXPECT_NEAR(EncodeDateTime(y, mo, d, h, mi, s, ms), dt, 0.6 / 86400000.0) << dt;
  }
  // 23:59:59.9996 rounds into the next day.
  ASSERT_TRUE(DecodeDateTime(1 - 0.0004 / 86400, y, mo, d, h, mi, s, ms));
  EXPECT_EQ((std::array{y, mo, d, h}), (std::array{1899, 12, 31, 0}));
  EXPECT_FALSE(DecodeDateTime(std::numeric_limits<double>::quiet_NaN(), y, mo, d, h, mi, s, ms));
  // 1e12 days lies far past 9999-12-31 (day 2958465); the failure sets y to 0.
  EXPECT_FALSE(DecodeDateTime(1e12, y, mo, d, h, mi, s, ms));
  EXPECT_EQ(y, 0);
}

TEST(DateTimeTest, TimeTConversions) {
  // The time_t epoch is day 25569, and 129600 seconds are 1.5 days later.
  EXPECT_EQ(DateTimeFromTimeT(0, false), 25569);
  EXPECT_DOUBLE_EQ(DateTimeFromTimeT(86400 + 43200, false), 25570.5);
  EXPECT_EQ(DateTimeToTimeT(25569.5), 43200);
  // Now() lies between the whole seconds read just before and the second after the one read
  // just after, however long the machine takes between the calls.
  const std::time_t before = std::time(nullptr);
  const double now = Now();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now, DateTimeFromTimeT(before, true));
  EXPECT_LT(now, DateTimeFromTimeT(after + 1, true));
}

TEST(DateTimeTest, ScanDateTimeTable) {
  const double t20240115 = EncodeDateTime(2024, 1, 15);
  struct Row {
    const char* text;
    const char* format;
    TLanguage lang;
    int pos;
    double value;
    int posAfter;
  };
  // Positions are 1-based and count bytes: 14 digits read from position 1 leave pos at 15, leading
  // blanks are skipped, trailing text stays unread, and the two-byte 'ä' moves the end one
  // further; the two-digit years 24 and 99 become 2024 and 1999.
  const Row rows[] = {
      {"20240115134501", "yyyymmddHHMMSS", lanEnglish, 1, EncodeDateTime(2024, 1, 15, 13, 45, 1), 15},
      {"x20240115134501", "yyyymmddHHMMSS", lanEnglish, 2, EncodeDateTime(2024, 1, 15, 13, 45, 1), 16},
      {"20240115", "yyyymmddHHMMSS", lanEnglish, 1, t20240115, 9},  // time fields default
      {"  20240115", "yyyymmdd", lanEnglish, 1, t20240115, 11},
      {"2024-01-15x", "yyyy-mm-dd", lanEnglish, 1, t20240115, 11},
      {"15-Mar-2024", "dd-mmm-yyyy", lanEnglish, 1, EncodeDateTime(2024, 3, 15), 12},
      {"15-MAR-2024", "dd-mmm-yyyy", lanEnglish, 1, EncodeDateTime(2024, 3, 15), 12},
      {"15-M\xC3\xA4r-2024", "dd-mmm-yyyy", lanGerman, 1, EncodeDateTime(2024, 3, 15), 13},
      {"240229", "yymmdd", lanEnglish, 1, EncodeDateTime(2024, 2, 29), 7},
      {"991231", "yymmdd", lanEnglish, 1, EncodeDateTime(1999, 12, 31), 7},
      {"13:45", "HH:MM", lanEnglish, 1, 13.75 / 24, 6},
      // Unreadable: 0 and the position unchanged.
      {"2024011", "yyyymmdd", lanEnglish, 1, 0, 1},
      {"", "yyyymmddHHMMSS", lanEnglish, 1, 0, 1},
      {"20241315000000", "yyyymmddHHMMSS", lanEnglish, 1, 0, 1},
      {"20240230000000", "yyyymmddHHMMSS", lanEnglish, 1, 0, 1},
      {"20240115250000", "yyyymmddHHMMSS", lanEnglish, 1, 0, 1},
      {"2024/01/15", "yyyy-mm-dd", lanEnglish, 1, 0, 1},
      {"2024x115", "yyyymmdd", lanEnglish, 1, 0, 1},
      {"15-Mrz-2024", "dd-mmm-yyyy", lanEnglish, 1, 0, 1},
      {"20240115", "yyyymmdd", lanEnglish, 50, 0, 50},
  };
  for (const Row& r : rows) {
    // pos is a copy because ScanDateTime moves it; unreadable text, including a start beyond the
    // text, returns 0 and leaves pos where it was.
    int pos = r.pos;
    EXPECT_DOUBLE_EQ(ScanDateTime(r.text, r.format, r.lang, pos), r.value) << r.text << " / " << r.format;
    EXPECT_EQ(pos, r.posAfter) << r.text << " / " << r.format;
  }
}

TEST(DateTimeTest, FormatAndScanRoundTrip) {
  const double dt = EncodeDateTime(2023, 7, 4, 9, 5, 30);
  EXPECT_EQ(FormatDateTime("yyyymmddHHMMSS", dt), "20230704090530");
  // lanFrench supplies the month abbreviation; hours and minutes are zero-padded to two digits.
  EXPECT_EQ(FormatDateTime("dd-mmm-yy HH:MM", dt, lanFrench), "04-juil-23 09:05");
  int pos = 1;
  EXPECT_DOUBLE_EQ(ScanDateTime(FormatDateTime("yyyymmddHHMMSS", dt), "yyyymmddHHMMSS", lanEnglish, pos), dt);
  // NaN formats as day 0, 1899-12-30.
  EXPECT_EQ(FormatDateTime("yyyymmdd", std::numeric_limits<double>::quiet_NaN()), "18991230");
}

}  // namespace
}  // namespace orv
