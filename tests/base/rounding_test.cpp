// The rounding helpers: halves to even, saturation, NaN and infinities, the 32-bit edges.
#include <base/rounding.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(RoundingTest, NRoundTable) {
  struct Row {
    double v;
    std::int32_t n;
  };
  const Row rows[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999999, 2},
      {2.5000001, 3},
      {-2.6, -3},
      {0.0, 0},
      {-0.0, 0},
      {kNaN, 0},
      {kInf, kMax},
      {-kInf, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {2147483647.0, kMax},
      {2147483647.4, kMax},
      {2147483646.5, 2147483646},
      {2147483647.5, kMax},  // 2^31 after rounding: saturates
      {-2147483648.0, kMin},
      {-2147483648.5, kMin},
      {-2147483647.5, -2147483648},
      {-2147483649.0, kMin},
      {4503599627370495.5, kMax},
  };
  for (const Row& r : rows) EXPECT_EQ(NRound(r.v), r.n) << r.v;
}

TEST(RoundingTest, RoundHalfEvenKeepsNonFinite) {
  EXPECT_TRUE(std::isnan(RoundHalfEven(kNaN)));
  EXPECT_EQ(RoundHalfEven(kInf), kInf);
  EXPECT_EQ(RoundHalfEven(-kInf), -kInf);
  EXPECT_EQ(RoundHalfEven(4503599627370497.0), 4503599627370497.0);  // beyond 2^52: already integral
  // 0.49999999999999994 is the largest double below 0.5; floor(x + 0.5) would give 1, because that
  // sum rounds up to 1.0.
  EXPECT_EQ(RoundHalfEven(0.49999999999999994), 0.0);
}

TEST(RoundingTest, NRound64AndTryNRound) {
  EXPECT_EQ(NRound64(2147483648.5), 2147483648);
  EXPECT_EQ(NRound64(kNaN), 0);
  // 1e19 exceeds the int64 maximum of about 9.22e18 and saturates; −2^63 is exactly the minimum.
  EXPECT_EQ(NRound64(1e19), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(NRound64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  // out starts at 77 to show that each failure leaves it unchanged; −2147483648.4 rounds to kMin
  // and succeeds, while −2147483648.6 rounds past it and fails.
  std::int32_t out = 77;
  EXPECT_FALSE(TryNRound(kNaN, out));
  EXPECT_FALSE(TryNRound(kInf, out));
  EXPECT_FALSE(TryNRound(2147483647.5, out));
  EXPECT_FALSE(TryNRound(-2147483648.6, out));
  EXPECT_EQ(out, 77);
  EXPECT_TRUE(TryNRound(-2147483648.4, out));
  EXPECT_EQ(out, kMin);
  // 6.5 is a half, so TryNRound goes to the even 6.
  EXPECT_TRUE(TryNRound(6.5, out));
  EXPECT_EQ(out, 6);
}

// TruncToInt rounds toward zero and FloorToInt toward −∞, both saturating; −2147483647.5 floors to
// exactly kMin.
TEST(RoundingTest, TruncAndFloor) {
  struct Row {
    double v;
    std::int32_t trunc, floor;
  };
  const Row rows[] = {
      {2.7, 2, 2},
      {-2.7, -2, -3},
      {-0.5, 0, -1},
      {kNaN, 0, 0},
      {kInf, kMax, kMax},
      {-kInf, kMin, kMin},
      {2147483647.9, kMax, kMax},
      {-2147483648.9, kMin, kMin},
      {-2147483647.5, -2147483647, kMin},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TruncToInt(r.v), r.trunc) << r.v;
    EXPECT_EQ(FloorToInt(r.v), r.floor) << r.v;
  }
}

}  // namespace
}  // namespace orv
