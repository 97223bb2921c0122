// Progress and abort hooks of the numerical routines.
#include <base/mathfeedback.h>

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// Restores the global hooks whatever a test does with them.
class MathFeedbackTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ProcStat = 0;
    MathFeedBackProc = nullptr;
    AbortMathProc = false;
  }
};

TEST_F(MathFeedbackTest, StepCountsCallsBackAndReportsAbort) {
  ProcStat = 10;
  std::vector<std::int64_t> seen;
  MathFeedBackProc = [&](std::int64_t n) { seen.push_back(n); };
  EXPECT_FALSE(MathProgressStep());
  EXPECT_FALSE(MathProgressStep());
  EXPECT_EQ(ProcStat.load(), 12);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{11, 12}));
  AbortMathProc = true;
  EXPECT_TRUE(MathProgressStep());
  EXPECT_TRUE(MathProgressStep()) << "the flag stays set until the host clears it";
  MathFeedBackProc = nullptr;
  AbortMathProc = false;
  EXPECT_FALSE(MathProgressStep());  // no callback: counting only
  EXPECT_EQ(ProcStat.load(), 15);
}

TEST_F(MathFeedbackTest, CallbackMaySetTheAbortFlag) {
  MathFeedBackProc = [](std::int64_t n) {
    if (n == 3) AbortMathProc = true;
  };
  int passes = 0;
  while (!MathProgressStep()) ++passes;
  EXPECT_EQ(passes, 2);
}

}  // namespace
}  // namespace orv
