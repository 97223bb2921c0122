// Texts laid out and rasterised once, composited over a surface; the bounded cache of them.
#include "platform/gui/textcache.h"

#include "platform/gui/internal.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv {

namespace {

// x · a / 255 per 8-bit channel of a premultiplied pixel, as Qt's raster engine rounds it.
inline std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a) noexcept {
  std::uint32_t t = (x & 0xFF00FFu) * a;
  t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
  t &= 0xFF00FFu;
  x = ((x >> 8) & 0xFF00FFu) * a;
  x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
  x &= 0xFF00FF00u;
  return x | t;
}

// One pixel of Composite: transparent source pixels leave the destination as it is.
inline void Over(std::uint32_t p, std::uint32_t& d) noexcept {
  const std::uint32_t a = p >> 24;
  if (a == 0xFFu) {
    d = p;
  } else if (a != 0) {
    d = 0xFF000000u | (p + ByteMul(d, 255u - a));
  }
}

#if defined(__SSE2__)
// x · a / 255 per channel of two pixels in 16-bit lanes, rounded as ByteMul.
inline __m128i ByteMul16(__m128i x, __m128i a) noexcept {
  __m128i t = _mm_mullo_epi16(x, a);
  t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80));
  return _mm_srli_epi16(t, 8);
}

// Four pixels of Over at once, with the same arithmetic (exact, bit for bit).
inline void Over4(const std::uint32_t* s, std::uint32_t* d) noexcept {
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i pa = _mm_and_si128(p, alpha);
  const __m128i clear = _mm_cmpeq_epi32(pa, _mm_setzero_si128());
  const int clearMask = _mm_movemask_epi8(clear);
  if (clearMask == 0xFFFF) return;  // all four transparent
  __m128i* dp = reinterpret_cast<__m128i*>(d);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(pa, alpha)) == 0xFFFF) {  // all four opaque
    _mm_storeu_si128(dp, p);
    return;
  }
  const __m128i v = _mm_loadu_si128(dp);
  // 255 − a of each pixel in every 16-bit lane of that pixel.
  const __m128i ia32 = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(p, 24));
  const __m128i ia = _mm_or_si128(ia32, _mm_slli_epi32(ia32, 16));
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = ByteMul16(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi32(ia, ia));
  const __m128i hi = ByteMul16(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi32(ia, ia));
  const __m128i blended = _mm_or_si128(_mm_add_epi32(p, _mm_packus_epi16(lo, hi)), alpha);
  _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(clear, v), _mm_andnot_si128(clear, blended)));
}
#endif

void Composite(const TCanvas::Rows& rows, std::int64_t ox, std::int64_t oy, const std::uint32_t* px,
               std::int32_t w, std::int32_t h) {
  const std::int64_t x0 = std::max<std::int64_t>(ox, 0), x1 = std::min<std::int64_t>(ox + w, rows.Width);
  const std::int64_t y0 = std::max<std::int64_t>(oy, 0), y1 = std::min<std::int64_t>(oy + h, rows.Height);
  if (x0 >= x1 || y0 >= y1) return;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::uint32_t* s = px + (y - oy) * w + (x0 - ox);
    std::uint32_t* d = rows.Bits + y * rows.Stride + x0;
    const std::int64_t n = x1 - x0;
    std::int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) Over4(s + i, d + i);
#endif
    for (; i < n; ++i) Over(s[i], d[i]);
  }
}

QColor Opaque(TColor c) { return QColor::fromRgb(ColorToPixel(c)); }

}  // namespace

void TTextRasteriser::Layout(TTextImage& img, const TFont& font, TBrushStyle brushStyle, TColor brushColor,
                             const std::string& text) {
  img.FFont = font;
  img.FBrushStyle = brushStyle;
  img.FBrushColor = brushColor;
  img.FText = text;
  img.FRasterised = false;
  img.FPixels.clear();
  img.FLeft = img.FTop = 0;
  img.FWidth = img.FHeight = 0;
  const QFontMetrics fm(QtFontOf(font));
  img.FTextWidth = text.empty() ? 0 : fm.horizontalAdvance(QString::fromStdString(text));
  img.FTextHeight = fm.height();
  img.FAscent = fm.ascent();
}

void TTextRasteriser::Bounds(const TTextImage& img, std::int64_t& l, std::int64_t& t, std::int64_t& r,
                             std::int64_t& b) {
  // The text box, widened on every side: italic and some glyphs reach beyond their advance and
  // below the descent; underline and strike-out stay inside the line.
  const double m = 2.0 + img.FTextHeight / 2.0;
  const QRectF box(-m, -m, img.FTextWidth + 2 * m, img.FTextHeight + 2 * m);
  QRectF area = box;
  if (img.FFont.Orientation() != 0) {
    QTransform tr;
    tr.rotate(-img.FFont.Orientation() / 10.0);
    area = tr.mapRect(box);
  }
  l = static_cast<std::int64_t>(std::floor(area.left())) - 1;
  t = static_cast<std::int64_t>(std::floor(area.top())) - 1;
  r = static_cast<std::int64_t>(std::ceil(area.right())) + 1;
  b = static_cast<std::int64_t>(std::ceil(area.bottom())) + 1;
}

std::vector<std::uint32_t> TTextRasteriser::Rasterise(const TTextImage& img, std::int64_t l, std::int64_t t,
                                                      std::int64_t r, std::int64_t b) {
  const int w = static_cast<int>(r - l), h = static_cast<int>(b - t);
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
  QImage target(reinterpret_cast<uchar*>(px.data()), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&target);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // The same transform wherever the text lands, up to an integer shift: the pixels do not depend
  // on the position or on the part rasterised.
  p.translate(static_cast<double>(-l), static_cast<double>(-t));
  if (img.FFont.Orientation() != 0) p.rotate(-img.FFont.Orientation() / 10.0);
  if (img.FBrushStyle == bsSolid)
    p.fillRect(QRect(0, 0, img.FTextWidth, img.FTextHeight), Opaque(img.FBrushColor));
  p.setFont(QtFontOf(img.FFont));
  p.setPen(Opaque(img.FFont.Color()));
  p.drawText(QPointF(0, img.FAscent), QString::fromStdString(img.FText));
  p.end();
  return px;
}

void TTextRasteriser::RasteriseAll(TTextImage& img) {
  std::int64_t l, t, r, b;
  Bounds(img, l, t, r, b);
  std::vector<std::uint32_t> px = Rasterise(img, l, t, r, b);
  // Kept trimmed to the pixels that change anything (the margin of Bounds is mostly empty), so
  // that every later draw composites only those.
  const std::int32_t w = static_cast<std::int32_t>(r - l), h = static_cast<std::int32_t>(b - t);
  std::int32_t x0 = w, x1 = 0, y0 = h, y1 = 0;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      if (px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
  img.FPixels.clear();
  img.FLeft = l;
  img.FTop = t;
  img.FWidth = img.FHeight = 0;
  if (x0 < x1) {
    img.FLeft = l + x0;
    img.FTop = t + y0;
    img.FWidth = x1 - x0;
    img.FHeight = y1 - y0;
    img.FPixels.resize(static_cast<std::size_t>(img.FWidth) * static_cast<std::size_t>(img.FHeight));
    for (std::int32_t y = 0; y < img.FHeight; ++y)
      std::memcpy(img.FPixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.FWidth),
                  px.data() + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x0),
                  static_cast<std::size_t>(img.FWidth) * sizeof(std::uint32_t));
  }
  img.FRasterised = true;
}

void TTextRasteriser::Draw(QImage& surface, const TCanvas::Rows& rows, std::int64_t x, std::int64_t y,
                           const TTextImage& img) {
  if (img.FText.empty() || rows.Bits == nullptr) return;
  if (img.FRasterised) {
    Composite(rows, x + img.FLeft, y + img.FTop, img.FPixels.data(), img.FWidth, img.FHeight);
    return;
  }
  // Only the part on the surface is rasterised.
  std::int64_t l, t, r, b;
  Bounds(img, l, t, r, b);
  l = std::max(l, -x);
  t = std::max(t, -y);
  r = std::min<std::int64_t>(r, rows.Width - x);
  b = std::min<std::int64_t>(b, rows.Height - y);
  if (l >= r || t >= b) return;
  if ((r - l) * (b - t) <= MaxSpotPixels) {
    const std::vector<std::uint32_t> px = Rasterise(img, l, t, r, b);
    Composite(rows, x + l, y + t, px.data(), static_cast<std::int32_t>(r - l),
              static_cast<std::int32_t>(b - t));
    return;
  }
  // A text filling more than MaxSpotPixels of the surface: straight onto it, with the same
  // transform (the antialiased edges may round differently from the composited form).
  QPainter p(&surface);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.translate(static_cast<double>(x), static_cast<double>(y));
  if (img.FFont.Orientation() != 0) p.rotate(-img.FFont.Orientation() / 10.0);
  if (img.FBrushStyle == bsSolid)
    p.fillRect(QRect(0, 0, img.FTextWidth, img.FTextHeight), Opaque(img.FBrushColor));
  p.setFont(QtFontOf(img.FFont));
  p.setPen(Opaque(img.FFont.Color()));
  p.drawText(QPointF(0, img.FAscent), QString::fromStdString(img.FText));
}

// ---- TTextCache ------------------------------------------------------------------------------------

std::shared_ptr<const TTextImage> TTextCache::Prepare(TCanvas& canvas, const std::string& text) {
  return Prepare(canvas.Font(), canvas.Brush().Style(), canvas.Brush().Color(), text);
}

std::shared_ptr<const TTextImage> TTextCache::Prepare(const TFont& f, TBrushStyle brushStyle,
                                                      TColor brushColor, const std::string& text) {
  // The key: every attribute that changes the pixels, then the text. Built in a buffer kept
  // between calls: a hit allocates nothing.
  std::string& key = FKey;
  key.clear();
  auto put = [&key](std::uint32_t v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(static_cast<std::uint32_t>(f.Size()));
  put(static_cast<std::uint32_t>(f.Orientation()));
  put(f.Color());
  put(f.Style().Bits());
  put(brushStyle == bsSolid ? brushColor : 0xFFFFFFFFu);  // colours have a zero top byte
  put(static_cast<std::uint32_t>(f.Name().size()));
  key += f.Name();
  key += text;
  const auto it = FMap.find(key);
  if (it != FMap.end()) {
    ++FHits;
    it->second.LastUse = ++FClock;
    return it->second.Image;
  }
  ++FMisses;
  auto img = std::make_shared<TTextImage>();
  TTextRasteriser::Layout(*img, f, brushStyle, brushColor, text);
  if (!text.empty()) {
    std::int64_t l, t, r, b;
    TTextRasteriser::Bounds(*img, l, t, r, b);
    if ((r - l) * (b - t) <= MaxImagePixels) TTextRasteriser::RasteriseAll(*img);
  }
  // An entry costs its pixels and a share for the layout and the key, so that texts kept
  // without pixels are bounded in number too.
  const std::size_t cost = img->Bytes() + sizeof(TTextImage) + 2 * key.size() + 64;
  if (cost > FMaxBytes) return img;  // larger than the whole cache: used once
  FMap.emplace(std::move(key), Entry{img, ++FClock, cost});
  FBytes += cost;
  if (FBytes > FMaxBytes) DropOldest(FMaxBytes / 4 * 3);
  return img;
}

void TTextCache::DropOldest(std::size_t bytes) {
  std::vector<std::pair<std::uint64_t, std::unordered_map<std::string, Entry>::iterator>> byUse;
  byUse.reserve(FMap.size());
  for (auto it = FMap.begin(); it != FMap.end(); ++it) byUse.push_back({it->second.LastUse, it});
  std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The newest entry stays whatever it costs (it fits MaxBytes alone).
  for (std::size_t k = 0; k + 1 < byUse.size() && FBytes > bytes; ++k) {
    FBytes -= byUse[k].second->second.Cost;
    FMap.erase(byUse[k].second);
  }
}

void TTextCache::Clear() noexcept {
  FMap.clear();
  FBytes = 0;
}

}  // namespace orv
