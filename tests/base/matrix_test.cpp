// TMatrix, TVector and TBitFld: indexes from 1 (bits from 0), resizing, range errors.
#include <base/bitfld.h>
#include <base/errors.h>
#include <base/matrix.h>

#include <gtest/gtest.h>

namespace orv {
namespace {

// The arguments are (columns, rows) and cells are addressed as (column, row) from 1, so TMatrix(5,
// 1) is one row of five.
TEST(MatrixTest, CellsFromOneResizeKeepsOverlapAndZeroesNewCells) {
  TMatrix m(5, 1);
  EXPECT_EQ(m.NrOfColumns(), 5);
  EXPECT_EQ(m.NrOfRows(), 1);
  m.SetVal(1, 1, 1.5);
  m.SetVal(5, 1, 2.5);
  // Growing to three rows keeps both set cells and fills the new ones with 0.
  m.Resize(5, 3);
  EXPECT_EQ(m.GetVal(1, 1), 1.5);
  EXPECT_EQ(m.GetVal(5, 1), 2.5);
  EXPECT_EQ(m.GetVal(5, 3), 0.0);
  m.SetVal(3, 3, 7);
  m.Resize(3, 2);  // shrink drops column 4, 5 and row 3
  EXPECT_EQ(m.GetVal(1, 1), 1.5);
  // After shrinking to 3 × 2, row 3 is gone, so reading it raises.
  EXPECT_THROW(m.GetVal(3, 3), EORVError);
  m.Resize(3, 3);
  EXPECT_EQ(m.GetVal(3, 3), 0.0) << "a cell dropped by shrinking comes back as 0";
}

TEST(MatrixTest, OutOfRangeIndexesAndSizesRaise) {
  TMatrix m(2, 3);
  const int bad[][2] = {{0, 1}, {1, 0}, {3, 1}, {1, 4}, {-1, -1}};
  for (const auto& b : bad) {
    EXPECT_THROW(m.GetVal(b[0], b[1]), EORVError);
    EXPECT_THROW(m.SetVal(b[0], b[1], 1), EORVError);
  }
  EXPECT_THROW(m.Resize(-1, 2), EORVError);
  // A size whose cell count cannot be held raises instead of allocating.
  EXPECT_THROW(TMatrix(2147483647, 2147483647), EORVError);
  TMatrix empty;
  // A default matrix has no cells, so even (1, 1) raises.
  EXPECT_THROW(empty.GetVal(1, 1), EORVError);
}

TEST(MatrixTest, CloneAndFillAreIndependent) {
  TMatrix a(2, 2);
  a.Fill(3);
  // Clone copies the cells: changing b leaves a at 3.
  TMatrix b = a.Clone();
  b.SetVal(2, 2, -1);
  EXPECT_EQ(a.GetVal(2, 2), 3);
  EXPECT_EQ(b.GetVal(1, 2), 3);
  a.CopyFrom(b);
  EXPECT_EQ(a.GetVal(2, 2), -1);
}

TEST(VectorTest, FromOneAndRangeErrors) {
  TVector v(3);
  v.SetVal(1, 1);
  v.SetVal(3, 3);
  EXPECT_EQ(v.NrOfElem(), 3);
  EXPECT_EQ(v.GetVal(3), 3);
  EXPECT_THROW(v.GetVal(0), EORVError);
  EXPECT_THROW(v.SetVal(4, 0), EORVError);
  // Growing keeps elements 1..3 and adds element 4 as 0.
  v.SetVecSize(4);
  EXPECT_EQ(v.GetVal(1), 1);
  EXPECT_EQ(v.GetVal(4), 0);
  EXPECT_THROW(v.SetVecSize(-2), EORVError);
}

TEST(BitFldTest, SetGetClearAndRange) {
  TBitFld f(256);
  EXPECT_EQ(f.Count(), 0);
  // 63 and 64 sit on either side of a multiple of 64; bits count from 0.
  for (int ix : {0, 63, 64, 255}) f.SetBit(ix, true);
  EXPECT_TRUE(f.GetBit(63));
  EXPECT_TRUE(f.GetBit(64));
  EXPECT_FALSE(f.GetBit(65));
  EXPECT_EQ(f.Count(), 4);
  f.SetBit(63, false);
  EXPECT_FALSE(f.GetBit(63));
  // Reading outside the field gives false, while writing there raises.
  EXPECT_FALSE(f.GetBit(256));  // outside: false, no access
  EXPECT_FALSE(f.GetBit(-1));
  EXPECT_THROW(f.SetBit(256), EORVError);
  f.Clear();
  EXPECT_EQ(f.Count(), 0);
  TBitFld g(70);
  g.SetAll();
  EXPECT_EQ(g.Count(), 70);
  // Resizing clears every bit: 70 set bits become 0 set bits out of 3.
  g.SetSize(3);
  EXPECT_EQ(g.Count(), 0);
}

}  // namespace
}  // namespace orv
