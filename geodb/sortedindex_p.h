// A sorted index of (key, entry position) records, kept in blocks so that insertions stay cheap.
//
// The order of records with equal keys is part of the database's file format: a new record goes
// in front of the equal record that the database's bisection meets first (see Bisect). This class
// reproduces that order exactly while storing the records in blocks of about sqrt(n) records, so
// an insertion moves O(sqrt n) records instead of the whole array and a bulk load of n items
// costs O(n sqrt n) instead of O(n^2).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

/// Ordered container of index records with the database's bisection, insertion and removal.
///
/// Rec must have an `index` member (summary position, from 0); KeyOf(rec) gives its key as a
/// value comparable with the search argument (double for coordinates, int32 for identifiers).
/// Keys must not be NaN: the database refuses NaN coordinates, which keeps the order total.
template <typename Rec, typename Key, Key (*KeyOf)(const Rec&)>
class TSortedIndex {
 public:
  /// Number of records.
  std::int32_t Size() const noexcept { return count_; }

  /// Removes every record.
  void Clear() noexcept {
    blocks_.clear();
    starts_.clear();
    count_ = 0;
    cache_ = 0;
  }

  /// Replaces the content by the records of a flat array (taken in the given order).
  void Assign(const std::vector<Rec>& flat) {
    Clear();
    const std::size_t n = flat.size();
    const std::size_t b = TargetBlock(n);
    for (std::size_t i = 0; i < n; i += b) {
      const std::size_t e = std::min(n, i + b);
      blocks_.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(i),
                           flat.begin() + static_cast<std::ptrdiff_t>(e));
    }
    count_ = static_cast<std::int32_t>(n);
    RebuildStarts();
  }

  /// The records as one flat array, in order.
  std::vector<Rec> Flat() const {
    std::vector<Rec> out;
    out.reserve(static_cast<std::size_t>(count_));
    for (const auto& b : blocks_) out.insert(out.end(), b.begin(), b.end());
    return out;
  }

  /// Calls f(rec) for every record in order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& b : blocks_)
      for (const auto& r : b) f(r);
  }

  /// Calls f(rec) for the records at positions a..b-1 in order.
  template <typename F>
  void ForRange(std::int32_t a, std::int32_t b, F&& f) const {
    if (a < 0) a = 0;
    if (b > count_) b = count_;
    if (a >= b) return;
    std::size_t bi = BlockOf(a);
    std::size_t off = static_cast<std::size_t>(a - starts_[bi]);
    for (std::int32_t pos = a; pos < b;) {
      const auto& blk = blocks_[bi];
      for (; off < blk.size() && pos < b; ++off, ++pos) f(blk[off]);
      ++bi;
      off = 0;
    }
  }

  /// Record at position pos (0 <= pos < Size()).
  const Rec& At(std::int32_t pos) const noexcept {
    const std::size_t bi = BlockOf(pos);
    return blocks_[bi][static_cast<std::size_t>(pos - starts_[bi])];
  }

  /// Mutable record at position pos (0 <= pos < Size()); the key must not be changed.
  Rec& AtMut(std::int32_t pos) noexcept {
    const std::size_t bi = BlockOf(pos);
    return blocks_[bi][static_cast<std::size_t>(pos - starts_[bi])];
  }

  /// The database's bisection over all records for key v: the number of keys below v when no
  /// key equals v, else the position of the equal record that the bisection meets first.
  std::int32_t Bisect(Key v) const noexcept {
    const std::int32_t m = count_;
    if (m == 0) return 0;
    // Fast path: when no key equals v the bisection ends at the lower bound, which a blocked
    // search finds without walking the bisection's positions.
    const std::int32_t lb = LowerBound(v);
    if (lb >= m || !(KeyOf(At(lb)) == v)) return lb;
    // Equal keys exist: replay the bisection exactly; its trajectory decides the position.
    std::int32_t lo = 0, hi = m - 1, mid = 0;
    bool found = false;
    while (lo <= hi && !found) {
      mid = lo + (hi - lo) / 2;
      const Key k = KeyOf(At(mid));
      if (v > k)
        lo = mid + 1;
      else if (k == v)
        found = true;
      else
        hi = mid - 1;
    }
    if (v > KeyOf(At(mid))) ++mid;
    return mid;
  }

  /// Number of records whose key is below v.
  std::int32_t LowerBound(Key v) const noexcept {
    if (count_ == 0) return 0;
    // First block whose last key is not below v.
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (KeyOf(blocks_[mid].back()) < v)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == blocks_.size()) return count_;
    const auto& b = blocks_[lo];
    const auto it = std::lower_bound(b.begin(), b.end(), v, [](const Rec& r, Key k) { return KeyOf(r) < k; });
    return starts_[lo] + static_cast<std::int32_t>(it - b.begin());
  }

  /// Number of records whose key is at most v.
  std::int32_t UpperBound(Key v) const noexcept {
    if (count_ == 0) return 0;
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (!(v < KeyOf(blocks_[mid].back())))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == blocks_.size()) return count_;
    const auto& b = blocks_[lo];
    const auto it = std::upper_bound(b.begin(), b.end(), v, [](Key k, const Rec& r) { return k < KeyOf(r); });
    return starts_[lo] + static_cast<std::int32_t>(it - b.begin());
  }

  /// Sorted insertion: the record goes to the position that Bisect gives for its key, in front of
  /// the record found there.
  void Insert(const Rec& rec) { InsertAt(Bisect(KeyOf(rec)), rec); }

  /// Inserts rec at position pos (0 <= pos <= Size()).
  void InsertAt(std::int32_t pos, const Rec& rec) {
    if (blocks_.empty()) {
      blocks_.emplace_back();
      starts_.assign(1, 0);
    }
    std::size_t bi;
    if (pos >= count_) {
      bi = blocks_.size() - 1;
    } else {
      bi = BlockOf(pos);
    }
    auto& b = blocks_[bi];
    b.insert(b.begin() + (pos - starts_[bi]), rec);
    ++count_;
    for (std::size_t i = bi + 1; i < starts_.size(); ++i) ++starts_[i];
    if (b.size() > 2 * TargetBlock(static_cast<std::size_t>(count_))) Split(bi);
  }

  /// Removes the record at position pos (0 <= pos < Size()).
  void EraseAt(std::int32_t pos) {
    const std::size_t bi = BlockOf(pos);
    auto& b = blocks_[bi];
    b.erase(b.begin() + (pos - starts_[bi]));
    --count_;
    if (b.empty()) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(bi));
      RebuildStarts();
    } else {
      for (std::size_t i = bi + 1; i < starts_.size(); ++i) --starts_[i];
    }
    cache_ = 0;
  }

  /// Position of the record whose `index` is entry, searched among the records with key k first
  /// (where it is when the index is consistent) and then everywhere; -1 when there is none.
  std::int32_t FindEntry(Key k, std::int32_t entry) const noexcept {
    for (std::int32_t p = LowerBound(k); p < count_ && KeyOf(At(p)) == k; ++p)
      if (At(p).index == entry) return p;
    std::int32_t pos = 0;
    for (const auto& b : blocks_)
      for (const auto& r : b) {
        if (r.index == entry) return pos;
        ++pos;
      }
    return -1;
  }

 private:
  static std::size_t TargetBlock(std::size_t n) noexcept {
    const auto s = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
    return std::max<std::size_t>(256, s);
  }

  std::size_t BlockOf(std::int32_t pos) const noexcept {
    // Bisections touch nearby positions one after another; try the last block first.
    if (cache_ < blocks_.size() && pos >= starts_[cache_] &&
        pos < starts_[cache_] + static_cast<std::int32_t>(blocks_[cache_].size()))
      return cache_;
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    cache_ = static_cast<std::size_t>(it - starts_.begin()) - 1;
    return cache_;
  }

  void Split(std::size_t bi) {
    auto& b = blocks_[bi];
    const std::size_t half = b.size() / 2;
    std::vector<Rec> upper(b.begin() + static_cast<std::ptrdiff_t>(half), b.end());
    b.resize(half);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(bi) + 1, std::move(upper));
    RebuildStarts();
  }

  void RebuildStarts() {
    starts_.resize(blocks_.size());
    std::int32_t s = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      starts_[i] = s;
      s += static_cast<std::int32_t>(blocks_[i].size());
    }
    cache_ = 0;
  }

  std::vector<std::vector<Rec>> blocks_;  // records in order, split into blocks
  std::vector<std::int32_t> starts_;      // position of the first record of each block
  std::int32_t count_ = 0;
  mutable std::size_t cache_ = 0;  // block of the last lookup
};

}  // namespace orv
