// TBitFld: bits packed in 64-bit words.
#include <base/bitfld.h>

#include <base/errors.h>

#include <algorithm>
#include <bit>
#include <string>

namespace orv {

void TBitFld::SetSize(int n) {
  FSize = std::max(n, 0);
  // Rounds up to whole 64-bit words: 65 bits take (65 + 63) / 64 = 2 words, and 0 bits take none.
  FWords.assign((static_cast<std::size_t>(FSize) + 63) / 64, 0);
}

void TBitFld::Clear() noexcept { std::fill(FWords.begin(), FWords.end(), 0); }

void TBitFld::SetAll() noexcept {
  std::fill(FWords.begin(), FWords.end(), ~std::uint64_t{0});
  // Bits past FSize in the last word must stay 0 because Count sums whole words: for 70 bits, 70 %
  // 64 = 6 keeps only the low 6 bits of the second word.
  if (FSize % 64) FWords.back() &= (std::uint64_t{1} << (FSize % 64)) - 1;  // keep Count() exact
}

void TBitFld::SetBit(int ix, bool value) {
  if (ix < 0 || ix >= FSize)
    throw EORVError("Bit index out of range: " + std::to_string(ix) + " of " + std::to_string(FSize));
  // Bit ix lives in word ix / 64 at position ix % 64; the range check above keeps both
  // non-negative.
  const std::uint64_t mask = std::uint64_t{1} << (ix % 64);
  if (value)
    FWords[static_cast<std::size_t>(ix / 64)] |= mask;
  else
    FWords[static_cast<std::size_t>(ix / 64)] &= ~mask;
}

bool TBitFld::GetBit(int ix) const noexcept {
  if (ix < 0 || ix >= FSize) return false;
  return (FWords[static_cast<std::size_t>(ix / 64)] >> (ix % 64)) & 1;
}

int TBitFld::Count() const noexcept {
  int n = 0;
  for (std::uint64_t w : FWords) n += std::popcount(w);
  return n;
}

}  // namespace orv
