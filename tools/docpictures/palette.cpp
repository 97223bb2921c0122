// Median-cut reduction to a 256-colour palette that keeps the flat overlay colours exact.
#include "palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace orv::docpictures {

namespace {

// One distinct opaque colour and how many pixels have it.
struct TColourCount {
  QRgb Colour;
  std::int64_t Count;
};

// Axis 0 is red, 1 is green, and any other value is blue.
int Channel(QRgb c, int axis) { return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c); }

// A box of colours for the median cut.
struct TBox {
  std::vector<TColourCount> Colours;
  std::int64_t Pixels = 0;
  int Axis = 0;    // channel of the largest extent
  int Extent = 0;  // that extent

  // Recomputes Pixels, Axis and Extent from Colours, so it must be called again after Colours
  // changes. On equal extents the earlier channel wins, red before green before blue.
  void Measure() {
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    Pixels = 0;
    for (const TColourCount& c : Colours) {
      Pixels += c.Count;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], Channel(c.Colour, a));
        hi[a] = std::max(hi[a], Channel(c.Colour, a));
      }
    }
    Axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[Axis] - lo[Axis]) Axis = a;
    Extent = hi[Axis] - lo[Axis];
  }
  // Pixel-weighted average colour, each channel rounded to nearest. A box with no pixels gives
  // black.
  QRgb Mean() const {
    double r = 0, g = 0, b = 0, n = 0;
    for (const TColourCount& c : Colours) {
      r += static_cast<double>(qRed(c.Colour)) * c.Count;
      g += static_cast<double>(qGreen(c.Colour)) * c.Count;
      b += static_cast<double>(qBlue(c.Colour)) * c.Count;
      n += static_cast<double>(c.Count);
    }
    return n > 0 ? qRgb(static_cast<int>(r / n + 0.5), static_cast<int>(g / n + 0.5),
                        static_cast<int>(b / n + 0.5))
                 : qRgb(0, 0, 0);
  }
};

// Squared RGB distance. At most 3 × 255² = 195075, which fits an int.
int Distance2(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

QImage ToPalette(const QImage& Picture, const std::vector<QRgb>& Keep, int MaxColours) {
  MaxColours = std::clamp(MaxColours, 2, 256);
  const QImage src = Picture.convertToFormat(QImage::Format_RGB32);
  std::unordered_map<QRgb, std::int64_t> counts;
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    // Alpha is forced to opaque, so colours that differ only in alpha are counted as one.
    for (int x = 0; x < src.width(); ++x) ++counts[row[x] | 0xFF000000u];
  }
  std::vector<TColourCount> all;
  all.reserve(counts.size());
  for (const auto& [c, n] : counts) all.push_back({c, n});
  // Most frequent colours come first, with the colour value breaking ties. The result does not
  // depend on hash-map order, and kept colours are reserved by frequency.
  std::sort(all.begin(), all.end(), [](const TColourCount& a, const TColourCount& b) {
    return a.Count != b.Count ? a.Count > b.Count : a.Colour < b.Colour;
  });

  QVector<QRgb> table;
  std::vector<TColourCount> rest;
  // When every colour fits, the table holds them all exactly, reserved covers the whole table and
  // no median cut runs.
  if (all.size() <= static_cast<std::size_t>(MaxColours)) {
    for (const TColourCount& c : all) table.push_back(c.Colour);
  } else {
    for (const TColourCount& c : all) {
      const bool keep = std::find(Keep.begin(), Keep.end(), c.Colour) != Keep.end();
      // At most min(64, MaxColours/2) kept colours are reserved, for example 64 at 256 and 50 at
      // 100. Kept colours beyond that cap join rest.
      if (keep && table.size() < std::min(64, MaxColours / 2))
        table.push_back(c.Colour);
      else
        rest.push_back(c);
    }
  }
  const int reserved = static_cast<int>(table.size());

  // Median cut of the other colours into the free entries: always split the box with the most
  // pixels times extent, at the pixel-weighted median of its longest channel.
  if (!rest.empty()) {
    std::vector<TBox> boxes(1);
    boxes[0].Colours = std::move(rest);
    boxes[0].Measure();
    // Only the entries not reserved are filled, for example 160 − 12 = 148 boxes.
    while (static_cast<int>(boxes.size()) < MaxColours - reserved) {
      std::size_t pick = boxes.size();
      double best = 0;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const double score = static_cast<double>(boxes[i].Pixels) * boxes[i].Extent;
        // Boxes of a single colour cannot split. When no box has two colours and a positive score,
        // pick stays at boxes.size() and the loop stops early.
        if (boxes[i].Colours.size() > 1 && score > best) best = score, pick = i;
      }
      if (pick == boxes.size()) break;
      TBox& b = boxes[pick];
      const int axis = b.Axis;
      std::sort(b.Colours.begin(), b.Colours.end(), [axis](const TColourCount& p, const TColourCount& q) {
        return Channel(p.Colour, axis) < Channel(q.Colour, axis);
      });
      // Cut is the first index at which the colours before it hold half the pixels. With counts 1,
      // 1, 8 (10 pixels) the loop runs out at cut = 3, which the clamp turns into 2: lower {1, 1},
      // upper {8}.
      std::int64_t half = 0;
      std::size_t cut = 1;
      for (; cut < b.Colours.size(); ++cut) {
        half += b.Colours[cut - 1].Count;
        if (2 * half >= b.Pixels) break;
      }
      // Keeps both halves non-empty.
      cut = std::clamp<std::size_t>(cut, 1, b.Colours.size() - 1);
      TBox upper;
      upper.Colours.assign(b.Colours.begin() + static_cast<std::ptrdiff_t>(cut), b.Colours.end());
      b.Colours.resize(cut);
      b.Measure();
      upper.Measure();
      boxes.push_back(std::move(upper));
    }
    // The box means follow the reserved entries, so indices below reserved stay the exact kept
    // colours.
    for (const TBox& b : boxes) table.push_back(b.Mean());
  }

  QImage out(src.size(), QImage::Format_Indexed8);
  out.setColorTable(table);
  std::unordered_map<QRgb, int> index;
  // Only reserved colours are looked up exactly; all other colours go to the nearest search below,
  // whose results are cached.
  for (int i = 0; i < reserved; ++i) index.emplace(table[i], i);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uchar* dst = out.scanLine(y);
    for (int x = 0; x < src.width(); ++x) {
      const QRgb c = row[x] | 0xFF000000u;
      auto it = index.find(c);
      if (it == index.end()) {
        // The nearest of the median-cut colours (or of all, when every colour fitted the table).
        int best = reserved < table.size() ? reserved : 0, bestD = Distance2(c, table[best]);
        for (int i = best + 1; i < table.size(); ++i) {
          const int d = Distance2(c, table[i]);
          if (d < bestD) bestD = d, best = i;
        }
        // Caches the choice, so each distinct colour is searched once.
        it = index.emplace(c, best).first;
      }
      dst[x] = static_cast<uchar>(it->second);
    }
  }
  return out;
}

}  // namespace orv::docpictures
