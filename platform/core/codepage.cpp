// UTF-8 <-> Windows-1252 conversion.
#include <platform/core/codepage.h>

#include <array>
#include <cstdint>

namespace orv {

namespace {

// Code points of the bytes 0x80..0x9F; the five bytes Windows-1252 leaves undefined map to the
// C1 control of the same value (as MultiByteToWideChar does), so every byte round-trips.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// The code point's range chooses 1 to 4 bytes. For example, U+20AC becomes 0xE0|0x2, 0x80|0x02,
// 0x80|0x2C, which is E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  // Out-of-range values and surrogates are replaced first, so the output is always well-formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t Utf8SequenceLength(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const unsigned char b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  char32_t cp = 0, minCp = 0;
  // Lead bytes C0 and C1, which could only start overlong two-byte forms, and F5 to FF fall
  // through to 0, as do stray continuation bytes 80 to BF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, minCp = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, minCp = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, minCp = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char bk = static_cast<unsigned char>(text[k]);
    if ((bk & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (bk & 0x3F);
  }
  // minCp rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. ED A0 80 decodes to
  // 0xD800, a surrogate, and is also rejected.
  if (cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// ASCII bytes are stepped over without calling Utf8SequenceLength.
bool Utf8Valid(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = Utf8SequenceLength(text.substr(i));
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// A bad byte is replaced and decoding starts again at the next byte. For example, "A" followed by
// C3 becomes "A" EF BF BD.
std::string Utf8Sanitize(std::string_view text) {
  if (Utf8Valid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = Utf8SequenceLength(text.substr(i));
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// A malformed byte advances by one and counts as one character, the same stepping as Utf8Prefix,
// so the two agree.
std::size_t Utf8CharCount(std::string_view text) noexcept {
  std::size_t n = 0, i = 0;
  while (i < text.size()) {
    const std::size_t len = Utf8SequenceLength(text.substr(i));
    i += len == 0 ? 1 : len;
    ++n;
  }
  return n;
}

// With maxChars 0 the result is empty; "é" (C3 A9) with maxChars 1 returns both bytes.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxChars) noexcept {
  std::size_t n = 0, i = 0;
  while (i < text.size() && n < maxChars) {
    const std::size_t len = Utf8SequenceLength(text.substr(i));
    i += len == 0 ? 1 : len;
    ++n;
  }
  return text.substr(0, i);
}

char32_t Win1252ToUnicode(unsigned char b) noexcept {
  // Only 0x80 to 0x9F differ from Latin-1; every other byte equals its code point.
  if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
  return b;
}

int UnicodeToWin1252(char32_t cp) noexcept {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // A linear search over the 32 table entries; because the table holds the C1 values, U+0081 maps
  // back to byte 0x81, while U+0080 is not in the table and gives -1.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

std::string Win1252ToUtf8(std::string_view win1252) {
  std::string out;
  // A byte takes 1 to 3 UTF-8 bytes, for example 0x80 becomes U+20AC, which is 3 bytes, so the
  // reservation is only a starting size.
  out.reserve(win1252.size() + win1252.size() / 4);
  for (unsigned char b : win1252) AppendUtf8(out, Win1252ToUnicode(b));
  return out;
}

std::string Utf8ToWin1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t minCp = 0;
    // The same decoding rules as Utf8SequenceLength, but the code point is kept for the mapping.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F, minCp = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F, minCp = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07, minCp = 0x10000;
    }
    // An invalid lead byte leaves len at 0, so ok is false and that byte becomes '?'.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char bk = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((bk & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (bk & 0x3F);
    }
    if (ok && (cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // One '?' for the offending lead byte; the following bytes are looked at on their own.
      out.push_back('?');
      ++i;
      continue;
    }
    const int b = UnicodeToWin1252(cp);
    // A well-formed character missing from the code page becomes a single '?' for its whole
    // sequence; for example U+4E2D takes three bytes and gives one '?'.
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace orv
