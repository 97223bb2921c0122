// The grid index of the landmark list: building, incremental upkeep and the three queries.
#include <geomap/core/landmarkindex_p.h>
#include <geomap/core/landmarklist.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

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

}  // namespace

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
  const std::int64_t cells = std::clamp<std::int64_t>(n / 4, 1, kMaxCells);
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
  FRecent.clear();
  FHoles = 0;
  FChanged.clear();
  FChangedOverflow = false;
  FValid = true;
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
      if (s != kNone && (s & kRecentBit)) continue;  // the recent list is scanned anyway
      const TLandMark& lm = list.Item(p + 1);
      if (s != kNone && !std::isnan(lm.Latitude) && !std::isnan(lm.Longitude)) {
        const auto c = static_cast<std::size_t>(Row(lm.Latitude) * FCols + Col(lm.Longitude));
        if (s >= FStart[c] && s < FStart[c + 1]) continue;  // still in its cell
      }
      Drop(p);
      AddRecent(p);
    }
    FChanged.clear();
    if (static_cast<std::int64_t>(FRecent.size()) + FHoles > std::max<std::int64_t>(1024, n / 8)) Build(list);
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
  // The columns that can hold a matching longitude: the range shifted by each multiple of 360°
  // that meets the grid, widened a little for the rounding of the shift.
  std::vector<char> cols(static_cast<std::size_t>(FCols), 0);
  const double hi = lonMin > lonMax ? lonMax + 360.0 : lonMax;
  const double gridLo = FLon0, gridHi = FLon0 + FCellLon * FCols;
  const double kLo = std::floor((gridLo - hi) / 360.0) - 1, kHi = std::ceil((gridHi - lonMin) / 360.0) + 1;
  if (hi - lonMin >= 360.0 || FCols == 1 || !std::isfinite(gridHi) || !(kHi - kLo <= 16)) {
    std::fill(cols.begin(), cols.end(), 1);
  } else {
    for (double k = kLo; k <= kHi; ++k) {
      const double a = lonMin + k * 360.0, b = hi + k * 360.0;
      const double eps = 1e-9 * (std::fabs(a) + std::fabs(b) + 1.0);
      const std::int32_t c0 = std::max(Col(a - eps) - 1, 0), c1 = std::min(Col(b + eps) + 1, FCols - 1);
      for (std::int32_t c = c0; c <= c1; ++c) cols[static_cast<std::size_t>(c)] = 1;
    }
  }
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
  std::sort(out.begin(), out.end());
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
  std::sort(out.begin(), out.end());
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

std::size_t TLandMarkIndex::MemoryBytes() const noexcept {
  return FStart.capacity() * sizeof(std::uint32_t) + FSlots.capacity() * sizeof(std::int32_t) +
         FRecent.capacity() * sizeof(std::int32_t) + FSlotOf.capacity() * sizeof(std::uint32_t) +
         FChanged.capacity() * sizeof(std::int32_t);
}

}  // namespace orv
