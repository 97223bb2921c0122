// The grid index of the landmark list: building, incremental upkeep and the three queries.
#include <geomap/core/landmarkindex_p.h>
#include <geomap/core/landmarklist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace orv {

namespace {

// Sorts list positions (non-negative) ascending. The candidates of a query come out of the cells
// in no useful order and are many: a radix sort over 11-bit digits takes two or three passes over
// them where a comparison sort takes a dozen.
void SortPositions(std::vector<std::int32_t>& v) {
  if (v.size() < 256) {
    std::sort(v.begin(), v.end());
    return;
  }
  std::int32_t top = 0;
  for (const std::int32_t p : v) top = std::max(top, p);
  constexpr int Bits = 11;
  constexpr std::size_t Buckets = std::size_t{1} << Bits;
  std::vector<std::int32_t> tmp(v.size());
  std::int32_t* src = v.data();
  std::int32_t* dst = tmp.data();
  int passes = 0;
  for (int shift = 0; shift < 31 && (shift == 0 || (top >> shift) != 0); shift += Bits, ++passes) {
    std::size_t count[Buckets + 1] = {};
    for (std::size_t i = 0; i < v.size(); ++i) ++count[((src[i] >> shift) & (Buckets - 1)) + 1];
    for (std::size_t b = 1; b <= Buckets; ++b) count[b] += count[b - 1];
    for (std::size_t i = 0; i < v.size(); ++i) dst[count[(src[i] >> shift) & (Buckets - 1)]++] = src[i];
    std::swap(src, dst);
  }
  if (passes % 2 != 0) v.swap(tmp);
}

// Longest side of the grid in cells and the most cells it has.
constexpr std::int64_t kMaxSide = 1 << 15;
constexpr std::int64_t kMaxCells = 1 << 22;

// The cell 0..n-1 of v along an axis starting at origin with inv cells per degree; monotonic in
// v, infinite values clamped to the edges. v is not NaN.
std::int32_t CellOf(double v, double origin, double inv, std::int32_t n) noexcept {
  if (n <= 1) return 0;
  const double t = (v - origin) * inv;
  if (!(t >= 0)) return 0;
  if (t >= static_cast<double>(n)) return n - 1;
  return std::min(static_cast<std::int32_t>(t), n - 1);
}

// The least distance along one axis from v to cell i of n (origin and size in degrees), widened a
// little for the rounding of the cells' assignment; the edge cells reach to infinity (they hold
// the clamped values). 0 when v lies in the cell or the axis has one cell.
double Gap(double v, std::int32_t i, std::int32_t n, double origin, double size) noexcept {
  if (n <= 1) return 0;
  const double slack = 1e-9 * (std::fabs(origin) + n * size + 1.0);
  const double lo = i == 0 ? -std::numeric_limits<double>::infinity() : origin + i * size - slack;
  const double hi = i == n - 1 ? std::numeric_limits<double>::infinity() : origin + (i + 1) * size + slack;
  return v < lo ? lo - v : v > hi ? v - hi : 0.0;
}

// One step of SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t DoubleBits(double v) noexcept {
  if (v == 0) v = 0;  // −0 and +0 are the same place
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Mixes the bytes of a text into h, eight at a time, then its length.
std::uint64_t MixText(std::uint64_t h, std::string_view t) noexcept {
  for (std::size_t i = 0; i < t.size(); i += 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, t.data() + i, std::min<std::size_t>(8, t.size() - i));
    h = Mix(h ^ chunk);
  }
  return Mix(h ^ t.size());
}

std::uint32_t KeyOf(const TLandMark& lm) noexcept {
  return static_cast<std::uint32_t>(LandMarkSampleHash(lm) >> 32);
}

// The signed area term of PositionInMap for the edge from a to b and the point (lat, lon),
// computed exactly as PositionInMap computes it.
double EdgeTerm(const TCoords& a, const TCoords& b, double lat, double lon) noexcept {
  return (a.Latit - b.Latit) * (b.Longit - lon) + (a.Longit - b.Longit) * (lat - b.Latit);
}

}  // namespace

std::uint64_t LandMarkSampleHash(const TLandMark& lm) noexcept {
  std::uint64_t h = Mix(0x9E3779B97F4A7C15ULL ^ DoubleBits(lm.Latitude));
  h = Mix(h ^ DoubleBits(lm.Longitude));
  h = MixText(h, lm.Caption.Text.View());
  return MixText(h, lm.Identifier.View());
}

bool TLandMarkList::LonInRange(double lon, double lonMin, double lonMax) noexcept {
  if (std::isnan(lon) || std::isnan(lonMin) || std::isnan(lonMax)) return false;
  if (lonMin > lonMax) lonMax += 360.0;  // crossing ±180°
  if (lonMin <= lon && lon <= lonMax) return true;
  if (!std::isfinite(lon)) return false;
  if (lonMax - lonMin >= 360.0) return true;
  const double k = std::floor((lon - lonMin) / 360.0);
  const double shifted = lon - k * 360.0;
  return lonMin <= shifted && shifted <= lonMax;
}

void TLandMarkIndex::Invalidate() noexcept {
  FValid = false;
  FChanged.clear();
  FChangedOverflow = false;
}

void TLandMarkIndex::AddRecent(std::int32_t pos) const {
  FRecent.push_back(pos);
  FSlotOf[static_cast<std::size_t>(pos)] = kRecentBit | static_cast<std::uint32_t>(FRecent.size() - 1);
}

void TLandMarkIndex::Appended(std::int32_t pos) noexcept {
  if (!FValid) return;
  try {
    FSlotOf.push_back(kNone);
    AddRecent(pos);
  } catch (...) {
    Invalidate();
  }
}

void TLandMarkIndex::Changed(std::int32_t pos) noexcept {
  if (!FValid || FChangedOverflow) return;
  try {
    FChanged.push_back(pos);
  } catch (...) {
    FChangedOverflow = true;
  }
}

void TLandMarkIndex::Erase(std::int32_t pos) noexcept {
  if (FValid) Drop(pos);
}

void TLandMarkIndex::Drop(std::int32_t pos) const noexcept {
  std::uint32_t& s = FSlotOf[static_cast<std::size_t>(pos)];
  if (s == kNone) return;
  if (s & kRecentBit)
    FRecent[s & ~kRecentBit] = -1;
  else
    FSlots[s] = -1;
  ++FHoles;
  s = kNone;
}

void TLandMarkIndex::Relabel(std::int32_t from, std::int32_t to) noexcept {
  if (!FValid) return;
  const std::uint32_t s = FSlotOf[static_cast<std::size_t>(from)];
  FSlotOf[static_cast<std::size_t>(to)] = s;
  FSlotOf[static_cast<std::size_t>(from)] = kNone;
  if (s != kNone) {
    if (s & kRecentBit)
      FRecent[s & ~kRecentBit] = to;
    else
      FSlots[s] = to;
  }
  // A change noted for the landmark at `from` follows it to its new position.
  if (!FChanged.empty()) Changed(to);
}

void TLandMarkIndex::Truncate(std::int32_t count) noexcept {
  if (!FValid) return;
  FSlotOf.resize(static_cast<std::size_t>(count));  // shrinking never allocates
}

std::int32_t TLandMarkIndex::Col(double lon) const noexcept { return CellOf(lon, FLon0, FLonInv, FCols); }
std::int32_t TLandMarkIndex::Row(double lat) const noexcept { return CellOf(lat, FLat0, FLatInv, FRows); }

void TLandMarkIndex::Build(const TLandMarkList& list) const {
  FValid = false;
  const std::int32_t n = list.Count();
  double latMin = std::numeric_limits<double>::infinity(), latMax = -latMin;
  double lonMin = latMin, lonMax = -latMin;
  for (std::int32_t p = 0; p < n; ++p) {
    const TLandMark& lm = list.Item(p + 1);
    if (std::isfinite(lm.Latitude))
      latMin = std::min(latMin, lm.Latitude), latMax = std::max(latMax, lm.Latitude);
    if (std::isfinite(lm.Longitude))
      lonMin = std::min(lonMin, lm.Longitude), lonMax = std::max(lonMax, lm.Longitude);
  }
  if (latMin > latMax) latMin = latMax = 0;
  if (lonMin > lonMax) lonMin = lonMax = 0;
  const double latSpan = latMax - latMin, lonSpan = lonMax - lonMin;
  const std::int64_t cells = std::clamp<std::int64_t>(n / 8, 1, kMaxCells);
  std::int64_t rows = 1, cols = 1;
  const bool latUsable = latSpan > 0 && std::isfinite(latSpan),
             lonUsable = lonSpan > 0 && std::isfinite(lonSpan);
  if (latUsable && lonUsable) {
    const double c = std::sqrt(static_cast<double>(cells) * lonSpan / latSpan);
    cols = std::clamp<std::int64_t>(std::llround(std::min(c, 1e9)), 1, std::min(cells, kMaxSide));
    rows = std::clamp<std::int64_t>(cells / cols, 1, kMaxSide);
  } else if (lonUsable) {
    cols = std::min(cells, kMaxSide);
  } else if (latUsable) {
    rows = std::min(cells, kMaxSide);
  }
  FRows = static_cast<std::int32_t>(rows);
  FCols = static_cast<std::int32_t>(cols);
  FLat0 = latMin;
  FLon0 = lonMin;
  FLatInv = rows > 1 ? static_cast<double>(rows) / latSpan : 0;
  FLonInv = cols > 1 ? static_cast<double>(cols) / lonSpan : 0;
  FCellLat = rows > 1 ? latSpan / static_cast<double>(rows) : std::numeric_limits<double>::infinity();
  FCellLon = cols > 1 ? lonSpan / static_cast<double>(cols) : std::numeric_limits<double>::infinity();

  // FSlotOf first holds each position's cell, then its slot.
  FSlotOf.assign(static_cast<std::size_t>(n), kNone);
  FStart.assign(static_cast<std::size_t>(rows * cols) + 1, 0);
  for (std::int32_t p = 0; p < n; ++p) {
    const TLandMark& lm = list.Item(p + 1);
    if (std::isnan(lm.Latitude) || std::isnan(lm.Longitude)) continue;
    const auto c = static_cast<std::uint32_t>(Row(lm.Latitude) * FCols + Col(lm.Longitude));
    FSlotOf[static_cast<std::size_t>(p)] = c;
    ++FStart[c + 1];
  }
  for (std::size_t c = 1; c < FStart.size(); ++c) FStart[c] += FStart[c - 1];
  FSlots.assign(FStart.back(), -1);
  std::vector<std::uint32_t> fill(FStart.begin(), FStart.end() - 1);
  for (std::int32_t p = 0; p < n; ++p) {
    std::uint32_t& s = FSlotOf[static_cast<std::size_t>(p)];
    if (s == kNone) continue;
    const std::uint32_t slot = fill[s]++;
    FSlots[slot] = p;
    s = slot;
  }
  // Each cell's slots sorted by key (ties by position), with the keys and classes beside them.
  FKeys.assign(FSlots.size(), 0);
  FClass.assign(FSlots.size(), 0);
  std::vector<std::uint64_t> order;
  for (std::size_t c = 0; c + 1 < FStart.size(); ++c) {
    const std::uint32_t b = FStart[c], e = FStart[c + 1];
    if (b == e) continue;
    order.clear();
    for (std::uint32_t q = b; q < e; ++q) {
      const std::int32_t p = FSlots[q];
      order.push_back(std::uint64_t{KeyOf(list.Item(p + 1))} << 32 | static_cast<std::uint32_t>(p));
    }
    std::sort(order.begin(), order.end());
    for (std::uint32_t q = b; q < e; ++q) {
      const std::uint64_t o = order[q - b];
      const auto p = static_cast<std::int32_t>(o & 0xFFFFFFFFu);
      FSlots[q] = p;
      FKeys[q] = static_cast<std::uint32_t>(o >> 32);
      FClass[q] = list.Item(p + 1).ClassFlag;
      FSlotOf[static_cast<std::size_t>(p)] = q;
    }
  }
  FGridMaxAbs = std::max({std::fabs(latMin), std::fabs(latMax), std::fabs(lonMin), std::fabs(lonMax)});
  FGridHasInfinity = false;
  for (std::int32_t p = 0; p < n && !FGridHasInfinity; ++p) {
    const TLandMark& lm = list.Item(p + 1);
    FGridHasInfinity = std::isinf(lm.Latitude) || std::isinf(lm.Longitude);
  }
  FRecent.clear();
  FRecentKeys.clear();
  FRecentClass.clear();
  FHoles = 0;
  FChanged.clear();
  FChangedOverflow = false;
  FValid = true;
}

void TLandMarkIndex::KeyRecent(const TLandMarkList& list) const {
  for (std::size_t i = FRecentKeys.size(); i < FRecent.size(); ++i) {
    const std::int32_t p = FRecent[i];
    if (p < 0) {
      FRecentKeys.push_back(0);
      FRecentClass.push_back(0);
    } else {
      const TLandMark& lm = list.Item(p + 1);
      FRecentKeys.push_back(KeyOf(lm));
      FRecentClass.push_back(lm.ClassFlag);
    }
  }
}

void TLandMarkIndex::Sync(const TLandMarkList& list) const {
  try {
    const std::int32_t n = list.Count();
    if (!FValid || FChangedOverflow || FSlotOf.size() != static_cast<std::size_t>(n)) {
      Build(list);
      return;
    }
    for (const std::int32_t p : FChanged) {
      if (p < 0 || p >= n) continue;
      const std::uint32_t s = FSlotOf[static_cast<std::size_t>(p)];
      const TLandMark& lm = list.Item(p + 1);
      if (s != kNone && (s & kRecentBit)) {
        // The recent list is scanned anyway; its key and class are read again.
        const std::size_t i = s & ~kRecentBit;
        if (i < FRecentKeys.size()) {
          FRecentKeys[i] = KeyOf(lm);
          FRecentClass[i] = lm.ClassFlag;
        }
        continue;
      }
      if (s != kNone && !std::isnan(lm.Latitude) && !std::isnan(lm.Longitude)) {
        const auto c = static_cast<std::size_t>(Row(lm.Latitude) * FCols + Col(lm.Longitude));
        // Still in its cell with the same key (the cell's order holds) and class.
        if (s >= FStart[c] && s < FStart[c + 1] && FKeys[s] == KeyOf(lm) && FClass[s] == lm.ClassFlag)
          continue;
      }
      Drop(p);
      AddRecent(p);
    }
    FChanged.clear();
    if (static_cast<std::int64_t>(FRecent.size()) + FHoles > std::max<std::int64_t>(1024, n / 8))
      Build(list);
    else
      KeyRecent(list);
  } catch (...) {
    // Out of memory while building: the queries scan the whole list instead.
    FValid = false;
  }
}

template <class F>
void TLandMarkIndex::VisitCells(std::int32_t r0, std::int32_t r1, std::int32_t c0, std::int32_t c1,
                                F&& visit) const {
  for (std::int32_t r = r0; r <= r1; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(FCols);
    const std::uint32_t b = FStart[base + static_cast<std::size_t>(c0)];
    const std::uint32_t e = FStart[base + static_cast<std::size_t>(c1) + 1];
    for (std::uint32_t s = b; s < e; ++s)
      if (FSlots[s] >= 0) visit(FSlots[s]);
  }
}

void TLandMarkIndex::WrapColumns(double lonMin, double lonMax, std::vector<char>& cols) const {
  // The range shifted by each multiple of 360° that meets the grid, widened a little for the
  // rounding of the shift.
  cols.assign(static_cast<std::size_t>(FCols), 0);
  const double hi = lonMin > lonMax ? lonMax + 360.0 : lonMax;
  const double gridLo = FLon0, gridHi = FLon0 + FCellLon * FCols;
  const double kLo = std::floor((gridLo - hi) / 360.0) - 1, kHi = std::ceil((gridHi - lonMin) / 360.0) + 1;
  if (hi - lonMin >= 360.0 || FCols == 1 || !std::isfinite(gridHi) || !(kHi - kLo <= 16)) {
    std::fill(cols.begin(), cols.end(), 1);
    return;
  }
  for (double k = kLo; k <= kHi; ++k) {
    const double a = lonMin + k * 360.0, b = hi + k * 360.0;
    const double eps = 1e-9 * (std::fabs(a) + std::fabs(b) + 1.0);
    // Col is monotonic and a landmark's column is Col of its own longitude: the range itself
    // needs no margin, a shifted one a column either side for the rounding of the shift.
    const std::int32_t margin = k == 0 ? 0 : 1;
    const std::int32_t c0 = std::max(Col(a - eps) - margin, 0),
                       c1 = std::min(Col(b + eps) + margin, FCols - 1);
    for (std::int32_t c = c0; c <= c1; ++c) cols[static_cast<std::size_t>(c)] = 1;
  }
}

void TLandMarkIndex::InRect(const TLandMarkList& list, double latMin, double latMax, double lonMin,
                            double lonMax, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!(latMin <= latMax) || std::isnan(lonMin) || std::isnan(lonMax)) return;
  auto match = [&](std::int32_t p) {
    const TLandMark& lm = list.Item(p + 1);
    return latMin <= lm.Latitude && lm.Latitude <= latMax &&
           TLandMarkList::LonInRange(lm.Longitude, lonMin, lonMax);
  };
  Sync(list);
  if (!FValid) {
    for (std::int32_t p = 0; p < list.Count(); ++p)
      if (match(p)) out.push_back(p);
    return;
  }
  const std::int32_t r0 = Row(latMin), r1 = Row(latMax);
  std::vector<char> cols;
  WrapColumns(lonMin, lonMax, cols);
  std::int32_t c = 0;
  while (c < FCols) {
    if (!cols[static_cast<std::size_t>(c)]) {
      ++c;
      continue;
    }
    std::int32_t e = c;
    while (e + 1 < FCols && cols[static_cast<std::size_t>(e + 1)]) ++e;
    VisitCells(r0, r1, c, e, [&](std::int32_t p) {
      if (match(p)) out.push_back(p);
    });
    c = e + 1;
  }
  for (const std::int32_t p : FRecent)
    if (p >= 0 && match(p)) out.push_back(p);
  SortPositions(out);
}

void TLandMarkIndex::InBox(const TLandMarkList& list, double latLo, double latHi, double lonLo, double lonHi,
                           const std::function<bool(std::int32_t)>& keep,
                           std::vector<std::int32_t>& out) const {
  out.clear();
  if (!(latLo <= latHi) || !(lonLo <= lonHi)) return;
  Sync(list);
  if (!FValid) {
    for (std::int32_t p = 0; p < list.Count(); ++p)
      if (keep(p)) out.push_back(p);
    return;
  }
  VisitCells(Row(latLo), Row(latHi), Col(lonLo), Col(lonHi), [&](std::int32_t p) {
    if (keep(p)) out.push_back(p);
  });
  for (const std::int32_t p : FRecent)
    if (p >= 0 && keep(p)) out.push_back(p);
  SortPositions(out);
}

std::int32_t TLandMarkIndex::Nearest(const TLandMarkList& list, double lat, double lon,
                                     std::int32_t cls) const {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return -1;  // every distance is NaN or infinite
  double best = 1e10;
  std::int32_t found = -1;
  auto consider = [&](std::int32_t p) {
    const TLandMark& lm = list.Item(p + 1);
    if (cls != -1 && lm.ClassFlag != cls) return;
    const double dLat = lm.Latitude - lat, dLon = lm.Longitude - lon;
    const double d = dLat * dLat + dLon * dLon;
    if (d < best || (d == best && found >= 0 && p < found)) {
      best = d;
      found = p;
    }
  };
  Sync(list);
  if (!FValid) {
    for (std::int32_t p = 0; p < list.Count(); ++p) consider(p);
    return found;
  }
  for (const std::int32_t p : FRecent)
    if (p >= 0) consider(p);
  // Rings of cells around the query's cell (clamped into the grid), nearest first. A landmark in
  // a cell k columns away lies at least (k − 2) cell widths away (one for the query's place in
  // its cell, one for rounding); the search ends once no farther ring can hold a distance at or
  // below the best.
  const std::int32_t cx = Col(lon), cy = Row(lat);
  for (std::int32_t k = 0;; ++k) {
    const bool colsLeft = cx - k >= 0 || cx + k < FCols, rowsLeft = cy - k >= 0 || cy + k < FRows;
    if (!colsLeft && !rowsLeft) break;
    if (k >= 3) {
      double lb = std::numeric_limits<double>::infinity();
      if (colsLeft) lb = std::min(lb, (k - 2) * FCellLon);
      if (rowsLeft) lb = std::min(lb, (k - 2) * FCellLat);
      const double lb2 = lb * lb;
      if (lb2 > best || lb2 >= 1e10) break;
    }
    const std::int32_t r0 = cy - k, r1 = cy + k, c0 = std::max(cx - k, 0), c1 = std::min(cx + k, FCols - 1);
    for (std::int32_t r = std::max(r0, 0); r <= std::min(r1, FRows - 1); ++r) {
      const double gLat = Gap(lat, r, FRows, FLat0, FCellLat);
      auto visit = [&](std::int32_t c) {
        const double gLon = Gap(lon, c, FCols, FLon0, FCellLon);
        if (gLat * gLat + gLon * gLon <= best) VisitCells(r, r, c, c, consider);
      };
      if (r == r0 || r == r1) {
        for (std::int32_t c = c0; c <= c1; ++c) visit(c);  // a full row of the ring
      } else {
        if (cx - k >= 0) visit(cx - k);
        if (k > 0 && cx + k < FCols) visit(cx + k);
      }
    }
  }
  return found;
}

bool TLandMarkIndex::SampleCandidates(const TLandMarkList& list, double latMin, double latMax, double lonMin,
                                      double lonMax, std::uint32_t keyBound,
                                      const std::array<bool, 256>& visible, std::vector<std::int32_t>& out,
                                      std::int64_t& visited) const {
  out.clear();
  visited = 0;
  Sync(list);
  if (!FValid) return false;
  if (!(latMin <= latMax) || std::isnan(lonMin) || std::isnan(lonMax)) return true;
  const std::int32_t r0 = Row(latMin), r1 = Row(latMax);
  std::vector<char> cols;
  WrapColumns(lonMin, lonMax, cols);
  // The marked columns as runs, so that a row visits only its cells in range.
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  for (std::int32_t c = 0; c < FCols; ++c) {
    if (!cols[static_cast<std::size_t>(c)]) continue;
    if (!runs.empty() && runs.back().second == c - 1)
      runs.back().second = c;
    else
      runs.emplace_back(c, c);
  }
  for (std::int32_t r = r0; r <= r1; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(FCols);
    for (const auto& [first, last] : runs)
      for (std::int32_t c = first; c <= last; ++c) {
        // The cell's slots are sorted by key: the sample is a prefix.
        const std::uint32_t b = FStart[base + static_cast<std::size_t>(c)];
        const std::uint32_t e = FStart[base + static_cast<std::size_t>(c) + 1];
        std::uint32_t s = b;
        for (; s < e && FKeys[s] <= keyBound; ++s)
          if (FSlots[s] >= 0 && visible[FClass[s]]) out.push_back(FSlots[s]);
        visited += s - b;
      }
  }
  for (std::size_t i = 0; i < FRecent.size(); ++i)
    if (FRecent[i] >= 0 && FRecentKeys[i] <= keyBound && visible[FRecentClass[i]]) out.push_back(FRecent[i]);
  visited += static_cast<std::int64_t>(FRecent.size());
  SortPositions(out);
  return true;
}

bool TLandMarkIndex::CountBound(const TLandMarkList& list, double latLo, double latHi, double lonLo,
                                double lonHi, std::int64_t& bound) const {
  bound = 0;
  Sync(list);
  if (!FValid) return false;
  if (!(latLo <= latHi) || !(lonLo <= lonHi)) return true;
  // Row and Col are monotonic: a place in the box lies in a cell of these rows and columns.
  const std::int32_t r0 = Row(latLo), r1 = Row(latHi), c0 = Col(lonLo), c1 = Col(lonHi);
  for (std::int32_t r = r0; r <= r1; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(FCols);
    bound += FStart[base + static_cast<std::size_t>(c1) + 1] - FStart[base + static_cast<std::size_t>(c0)];
  }
  bound += static_cast<std::int64_t>(FRecent.size());
  return true;
}

bool TLandMarkIndex::CountInQuad(const TLandMarkList& list, const TCornerArray& quad,
                                 const std::array<bool, 256>& visible, std::int64_t& count) const {
  count = 0;
  Sync(list);
  if (!FValid || !(FGridMaxAbs <= 1e6)) return false;
  // The quad must be convex with angles between 1° and 179° and edges not vanishingly short.
  // Then PositionInMap accepts (within rounding) only its interior, and a point beyond the quad's
  // box widened by eps violates one edge by far more than any rounding error: skipping the cells
  // beyond that box drops no landmark the test would accept.
  double scale = 1;
  for (const TCoords& c : quad) {
    if (!std::isfinite(c.Latit) || !std::isfinite(c.Longit)) return false;
    scale = std::max({scale, std::fabs(c.Latit) + 1, std::fabs(c.Longit) + 1});
  }
  scale += FGridMaxAbs;
  double edge[4][2], len[4];
  for (int k = 0; k < 4; ++k) {
    const TCoords &a = quad[static_cast<std::size_t>(k)], &b = quad[static_cast<std::size_t>((k + 1) % 4)];
    edge[k][0] = b.Latit - a.Latit;
    edge[k][1] = b.Longit - a.Longit;
    len[k] = std::hypot(edge[k][0], edge[k][1]);
    if (!(len[k] >= 1e-9 * scale)) return false;
  }
  int sign = 0;
  for (int k = 0; k < 4; ++k) {
    const double* u = edge[k];
    const double* v = edge[(k + 1) % 4];
    const double sine = (u[0] * v[1] - u[1] * v[0]) / (len[k] * len[(k + 1) % 4]);
    if (!(std::fabs(sine) >= 0.0175)) return false;  // sin 1°
    const int sg = sine > 0 ? 1 : -1;
    if (sign != 0 && sg != sign) return false;
    sign = sg;
  }
  // The orientation of PositionInMap's terms inside the quad: the sign of the first term at the
  // quad's centre.
  double cLat = 0, cLon = 0;
  for (const TCoords& c : quad) cLat += c.Latit / 4, cLon += c.Longit / 4;
  const double centre = EdgeTerm(quad[0], quad[1], cLat, cLon);
  if (centre == 0 || !std::isfinite(centre)) return false;
  const double orient = centre > 0 ? 1 : -1;

  double latLo = quad[0].Latit, latHi = latLo, lonLo = quad[0].Longit, lonHi = lonLo;
  for (const TCoords& c : quad) {
    latLo = std::min(latLo, c.Latit), latHi = std::max(latHi, c.Latit);
    lonLo = std::min(lonLo, c.Longit), lonHi = std::max(lonHi, c.Longit);
  }
  const double eps = 1e-6 * scale;
  latLo -= eps, latHi += eps, lonLo -= eps, lonHi += eps;
  // A cell whose four corners lie inside every edge by more than tol holds only landmarks the test
  // accepts (the terms are affine in the point; tol dwarfs their rounding errors).
  double maxLen = 0;
  for (const double l : len) maxLen = std::max(maxLen, l);
  const double tol = 1e-10 * maxLen * scale;
  const double slackLat = 1e-9 * (std::fabs(FLat0) + FRows * FCellLat + 1.0);
  const double slackLon = 1e-9 * (std::fabs(FLon0) + FCols * FCellLon + 1.0);
  auto inside = [&](double lat, double lon) {
    for (int k = 0; k < 4; ++k)
      if (!(orient * EdgeTerm(quad[static_cast<std::size_t>(k)], quad[static_cast<std::size_t>((k + 1) % 4)],
                              lat, lon) >
            tol))
        return false;
    return true;
  };
  auto test = [&](std::int32_t p) {
    const TLandMark& lm = list.Item(p + 1);
    if (visible[lm.ClassFlag] && PositionInMap(lm.Latitude, lm.Longitude, quad)) ++count;
  };
  bool allVisible = true;
  for (const bool v : visible) allVisible = allVisible && v;
  const bool noHoles = FHoles == 0;
  // The landmarks of the visible classes in slots b..e (whole cells inside the quad).
  auto countSlots = [&](std::uint32_t b, std::uint32_t e) {
    if (allVisible && noHoles) {
      count += e - b;
      return;
    }
    for (std::uint32_t s = b; s < e; ++s) count += FSlots[s] >= 0 && visible[FClass[s]] ? 1 : 0;
  };
  auto testSlots = [&](std::uint32_t b, std::uint32_t e) {
    for (std::uint32_t s = b; s < e; ++s)
      if (FSlots[s] >= 0) test(FSlots[s]);
  };
  const std::int32_t r0 = Row(latLo), r1 = Row(latHi), c0 = Col(lonLo), c1 = Col(lonHi);
  for (std::int32_t r = r0; r <= r1; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(FCols);
    const bool rowInner = r > 0 && r < FRows - 1;
    const double la0 = FLat0 + r * FCellLat - slackLat, la1 = FLat0 + (r + 1) * FCellLat + slackLat;
    // Edge cells also hold the landmarks clamped into them (infinite coordinates): whole only
    // when the grid holds none.
    auto whole = [&](std::int32_t c) {
      if (FGridHasInfinity && (!rowInner || c <= 0 || c >= FCols - 1)) return false;
      const double lo0 = FLon0 + c * FCellLon - slackLon, lo1 = FLon0 + (c + 1) * FCellLon + slackLon;
      return inside(la0, lo0) && inside(la0, lo1) && inside(la1, lo0) && inside(la1, lo1);
    };
    auto slot = [&](std::int32_t c) { return FStart[base + static_cast<std::size_t>(c)]; };
    // The whole cells of a row form one run (the quad is convex, the terms affine): the cells
    // before it and after it are tested landmark by landmark, the run counted from its slots.
    std::int32_t a = c0;
    while (a <= c1 && !whole(a)) {
      testSlots(slot(a), slot(a + 1));
      ++a;
    }
    if (a > c1) continue;
    std::int32_t z = c1;
    while (z > a && !whole(z)) {
      testSlots(slot(z), slot(z + 1));
      --z;
    }
    countSlots(slot(a), slot(z + 1));
  }
  for (const std::int32_t p : FRecent)
    if (p >= 0) test(p);
  return true;
}

std::size_t TLandMarkIndex::MemoryBytes() const noexcept {
  return FStart.capacity() * sizeof(std::uint32_t) + FSlots.capacity() * sizeof(std::int32_t) +
         FKeys.capacity() * sizeof(std::uint32_t) + FClass.capacity() +
         FRecentKeys.capacity() * sizeof(std::uint32_t) + FRecentClass.capacity() +
         FRecent.capacity() * sizeof(std::int32_t) + FSlotOf.capacity() * sizeof(std::uint32_t) +
         FChanged.capacity() * sizeof(std::int32_t);
}

}  // namespace orv
