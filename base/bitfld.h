// TBitFld: a set of bits addressed from 0.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

/// A fixed-size set of bits with indexes 0..Size()-1, all false after SetSize and Clear.
class TBitFld {
 public:
  /// An empty set (size 0).
  TBitFld() = default;
  /// A set of n bits, all false.
  explicit TBitFld(int n) { SetSize(n); }
  /// Changes the size to n bits (negative counts as 0); every bit becomes false.
  void SetSize(int n);
  /// Number of bits.
  int Size() const noexcept { return FSize; }
  /// Sets every bit to false.
  void Clear() noexcept;
  /// Sets every bit to true.
  void SetAll() noexcept;
  /// Sets bit ix to value; an index outside 0..Size()-1 raises EORVError.
  void SetBit(int ix, bool value = true);
  /// The bit at ix; false for an index outside 0..Size()-1.
  bool GetBit(int ix) const noexcept;
  /// Number of true bits.
  int Count() const noexcept;

 private:
  int FSize = 0;
  std::vector<std::uint64_t> FWords;
};

}  // namespace orv
