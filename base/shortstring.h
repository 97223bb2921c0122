// ShortString<N>: fixed-width single-byte (Windows-1252) text with a leading length byte.
#pragma once

#include <platform/core/codepage.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orv {

/// A short text as records and files keep it: N+1 bytes, the first holding the length (0..N),
/// the others the characters in Windows-1252 (one byte each). The API speaks UTF-8: Assign
/// converts (characters outside Windows-1252 become '?') and cuts to N characters; Str converts
/// back. Bytes beyond the length (padding) are zero after Assign; Clear can set another pad
/// byte for formats that want blanks there. Comparisons look at the text only, not the padding.
template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "the length must fit the leading byte");

 public:
  /// Maximum number of characters.
  static constexpr std::size_t Capacity = N;
  /// Number of raw bytes in a file (the length byte and N characters).
  static constexpr std::size_t ByteSize = N + 1;

  /// The empty text, padding zero.
  constexpr ShortString() noexcept = default;
  /// A text from UTF-8, converted and cut as Assign does.
  ShortString(std::string_view utf8) { Assign(utf8); }  // NOLINT: implicit on purpose
  /// A text from UTF-8, converted and cut as Assign does.
  ShortString(const char* utf8) { Assign(utf8 ? std::string_view(utf8) : std::string_view()); }
  /// A text from UTF-8, converted and cut as Assign does.
  ShortString(const std::string& utf8) { Assign(std::string_view(utf8)); }

  /// Converts utf8 to Windows-1252 and keeps its first N characters; padding becomes zero.
  void Assign(std::string_view utf8) { AssignRaw(Utf8ToWin1252(utf8)); }
  /// Keeps the first N bytes of an already single-byte text; padding becomes zero.
  void AssignRaw(std::string_view win1252) noexcept {
    const std::size_t len = std::min(win1252.size(), N);
    FBytes.fill(0);
    FBytes[0] = static_cast<std::uint8_t>(len);
    if (len > 0) std::memcpy(FBytes.data() + 1, win1252.data(), len);
  }
  /// Empties the text and sets every character byte to pad (e.g. ' ' for blank-padded records).
  void Clear(std::uint8_t pad = 0) noexcept {
    FBytes.fill(pad);
    FBytes[0] = 0;
  }

  /// The text as UTF-8.
  std::string Str() const { return Win1252ToUtf8(Raw()); }
  /// The text's Windows-1252 bytes (Length() of them).
  std::string_view Raw() const noexcept {
    return {reinterpret_cast<const char*>(FBytes.data() + 1), Length()};
  }
  /// Number of characters (0..N).
  std::size_t Length() const noexcept { return std::min<std::size_t>(FBytes[0], N); }
  /// True for the empty text.
  bool Empty() const noexcept { return Length() == 0; }

  /// The N+1 raw bytes as stored in files: the length byte, then N character bytes.
  const std::array<std::uint8_t, N + 1>& Bytes() const noexcept { return FBytes; }
  /// Loads the N+1 raw bytes of a file record from p. A length byte above N (a damaged or foreign
  /// record) is clamped to N, so the text never reaches beyond its field.
  void LoadBytes(const std::uint8_t* p) noexcept {
    std::memcpy(FBytes.data(), p, N + 1);
    if (FBytes[0] > N) FBytes[0] = static_cast<std::uint8_t>(N);
  }
  /// A text loaded from N+1 raw bytes as LoadBytes does.
  static ShortString FromBytes(const std::uint8_t* p) noexcept {
    ShortString s;
    s.LoadBytes(p);
    return s;
  }

  /// Equal when the texts are equal (padding ignored).
  friend bool operator==(const ShortString& a, const ShortString& b) noexcept { return a.Raw() == b.Raw(); }
  /// Byte-wise order of the texts (padding ignored).
  friend std::strong_ordering operator<=>(const ShortString& a, const ShortString& b) noexcept {
    return a.Raw().compare(b.Raw()) <=> 0;
  }

 private:
  std::array<std::uint8_t, N + 1> FBytes{};
};

}  // namespace orv
