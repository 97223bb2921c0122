// TLMString<N>: a UTF-8 text of at most N characters in 16 bytes or so, the texts of landmark records.
//
// A landmark record carries three texts (caption, identifier, font name); most are short. The
// text is kept in the 16 bytes of the object when it has at most 15 bytes, and on the heap
// otherwise, so that a record with a short caption and identifier allocates nothing and a list
// of millions of them stays small. The object has no alignment requirement, so records pack
// their texts without padding.
#pragma once

#include <platform/core/codepage.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

namespace orv {

/// A UTF-8 text of at most N characters (code points; N = 0: no limit) in an object of Bytes
/// bytes (13..64) that holds texts of up to Bytes − 1 bytes itself.
///
/// Assignment takes UTF-8. A byte that does not start a well-formed UTF-8 sequence (an overlong
/// form, a surrogate, a stray continuation byte, a sequence cut short, a code point above
/// U+10FFFF) is replaced by U+FFFD, the replacement character, so that a stored text is always
/// well-formed; then the text is cut to its first N characters, never inside a character.
/// Length() counts characters, not bytes ("東京" has 2).
template <std::size_t N, std::size_t Bytes = 16>
class TLMString {
  static_assert(Bytes >= 13 && Bytes <= 64, "room for a pointer, a size and the tag byte");

 public:
  /// Maximum number of characters (0: no limit).
  static constexpr std::size_t MaxChars = N;

  /// The empty text.
  TLMString() noexcept { SetInline(0); }
  /// A text from UTF-8, repaired and cut as Assign does.
  TLMString(std::string_view utf8) : TLMString() { Assign(utf8); }  // NOLINT: implicit on purpose
  /// A text from UTF-8, repaired and cut as Assign does (a null pointer gives the empty text).
  TLMString(const char* utf8) : TLMString() {  // NOLINT: implicit on purpose
    Assign(utf8 ? std::string_view(utf8) : std::string_view());
  }
  /// A text from UTF-8, repaired and cut as Assign does.
  TLMString(const std::string& utf8) : TLMString() { Assign(std::string_view(utf8)); }  // NOLINT
  /// A copy of other.
  TLMString(const TLMString& other) : TLMString() { Store(other.View()); }
  /// Takes other's text; other becomes empty.
  TLMString(TLMString&& other) noexcept {
    std::memcpy(FData.data(), other.FData.data(), FData.size());
    other.SetInline(0);
  }
  /// Becomes a copy of other.
  TLMString& operator=(const TLMString& other) {
    if (&other != this) Store(other.View());
    return *this;
  }
  /// Takes other's text; other becomes empty.
  TLMString& operator=(TLMString&& other) noexcept {
    if (&other != this) {
      Release();
      std::memcpy(FData.data(), other.FData.data(), FData.size());
      other.SetInline(0);
    }
    return *this;
  }
  /// Releases the heap copy of a long text.
  ~TLMString() { Release(); }

  /// Replaces the text by utf8, malformed bytes replaced by U+FFFD, cut to N characters.
  void Assign(std::string_view utf8) {
    // Fast path: well-formed text that cannot exceed the limit (N bytes hold at most N
    // characters).
    if (Utf8Valid(utf8)) {
      Store(N == 0 || utf8.size() <= N ? utf8 : Utf8Prefix(utf8, N));
      return;
    }
    const std::string repaired = Utf8Sanitize(utf8);
    Store(N == 0 ? std::string_view(repaired) : Utf8Prefix(repaired, N));
  }
  /// Empties the text.
  void Clear() noexcept {
    Release();
    SetInline(0);
  }

  /// The text's UTF-8 bytes.
  std::string_view View() const noexcept {
    if (IsHeap()) return {HeapPtr(), HeapSize()};
    return {reinterpret_cast<const char*>(FData.data()), FData[kTag]};
  }
  /// The text as a UTF-8 string.
  std::string Str() const { return std::string(View()); }
  /// The text as a UTF-8 string.
  operator std::string() const { return Str(); }  // NOLINT: implicit on purpose
  /// Number of characters (code points).
  std::size_t Length() const noexcept { return Utf8CharCount(View()); }
  /// Number of UTF-8 bytes.
  std::size_t ByteLength() const noexcept { return View().size(); }
  /// True for the empty text.
  bool Empty() const noexcept { return View().empty(); }
  /// Bytes this text holds on the heap (0 for a text of at most Bytes − 1 bytes).
  std::size_t HeapBytes() const noexcept { return IsHeap() ? HeapSize() : 0; }

  /// Equal when the texts are.
  friend bool operator==(const TLMString& a, const TLMString& b) noexcept { return a.View() == b.View(); }
  /// Equal when the text is utf8 byte for byte.
  friend bool operator==(const TLMString& a, std::string_view b) noexcept { return a.View() == b; }
  /// Equal when the text is utf8 byte for byte.
  friend bool operator==(const TLMString& a, const std::string& b) noexcept { return a.View() == b; }
  /// Equal when the text is utf8 byte for byte (a null pointer is the empty text).
  friend bool operator==(const TLMString& a, const char* b) noexcept {
    return a.View() == (b ? std::string_view(b) : std::string_view());
  }
  /// Byte-wise order of the UTF-8 texts (which is the order of their code points).
  friend std::strong_ordering operator<=>(const TLMString& a, const TLMString& b) noexcept {
    return a.View().compare(b.View()) <=> 0;
  }
  /// Writes the UTF-8 text.
  friend std::ostream& operator<<(std::ostream& os, const TLMString& t) { return os << t.View(); }

 private:
  static constexpr std::size_t kTag = Bytes - 1;  // inline length 0..Bytes-1, or kHeap
  static constexpr std::uint8_t kHeap = 0xFF;
  static constexpr std::size_t kPtr = 0, kSize = 8;  // heap mode: pointer, then 32-bit size

  bool IsHeap() const noexcept { return FData[kTag] == kHeap; }
  char* HeapPtr() const noexcept {
    char* p = nullptr;
    std::memcpy(&p, FData.data() + kPtr, sizeof p);
    return p;
  }
  std::uint32_t HeapSize() const noexcept {
    std::uint32_t n = 0;
    std::memcpy(&n, FData.data() + kSize, sizeof n);
    return n;
  }
  void SetInline(std::size_t n) noexcept {
    FData.fill(0);
    FData[kTag] = static_cast<std::uint8_t>(n);
  }
  void Release() noexcept {
    if (IsHeap()) delete[] HeapPtr();
  }
  // Stores bytes that are already well-formed and within the limit. `bytes` may point into this
  // object's own text. Raises std::bad_alloc, text unchanged, when memory runs out.
  void Store(std::string_view bytes) {
    if (bytes.size() <= kTag) {
      std::array<std::uint8_t, Bytes> fresh{};
      if (!bytes.empty()) std::memcpy(fresh.data(), bytes.data(), bytes.size());
      fresh[kTag] = static_cast<std::uint8_t>(bytes.size());
      Release();
      FData = fresh;
      return;
    }
    if (bytes.size() > UINT32_MAX) throw std::bad_alloc();
    char* p = new char[bytes.size()];
    std::memcpy(p, bytes.data(), bytes.size());
    Release();
    const auto n = static_cast<std::uint32_t>(bytes.size());
    FData.fill(0);
    std::memcpy(FData.data() + kPtr, &p, sizeof p);
    std::memcpy(FData.data() + kSize, &n, sizeof n);
    FData[kTag] = kHeap;
  }

  std::array<std::uint8_t, Bytes> FData;
};

}  // namespace orv
