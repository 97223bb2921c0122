// Conversion between UTF-8 and the single-byte Windows-1252 code page of short texts in files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

/// Converts UTF-8 text to Windows-1252, one byte per character. Characters that Windows-1252
/// does not hold become '?', and so does every byte of a malformed UTF-8 sequence (an
/// overlong form, a surrogate, a code point above U+10FFFF, a stray continuation byte or a
/// sequence cut short), one '?' per offending byte.
std::string Utf8ToWin1252(std::string_view utf8);
/// Converts Windows-1252 text to UTF-8. The five bytes that Windows-1252 leaves undefined
/// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows does,
/// so that every byte string round-trips.
std::string Win1252ToUtf8(std::string_view win1252);
/// The Windows-1252 byte of a Unicode code point, or -1 when the code page does not hold it.
int UnicodeToWin1252(char32_t cp) noexcept;
/// The Unicode code point of a Windows-1252 byte.
char32_t Win1252ToUnicode(unsigned char b) noexcept;

/// Length in bytes of the well-formed UTF-8 sequence at the start of text (1..4), or 0 when
/// text is empty or starts with a malformed sequence (an overlong form, a surrogate, a code point
/// above U+10FFFF, a stray continuation byte or a sequence cut short).
std::size_t Utf8SequenceLength(std::string_view text) noexcept;
/// True when text is well-formed UTF-8 throughout.
bool Utf8Valid(std::string_view text) noexcept;
/// text with every byte that does not start a well-formed UTF-8 sequence replaced by U+FFFD
/// (the replacement character, three bytes), one per offending byte; well-formed text is
/// returned unchanged.
std::string Utf8Sanitize(std::string_view text);
/// Number of characters (code points) of text; a malformed byte counts as one character.
std::size_t Utf8CharCount(std::string_view text) noexcept;
/// The bytes of text's first maxChars characters (code points; a malformed byte counts as one):
/// a cut never falls inside a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxChars) noexcept;
/// Appends the UTF-8 form of the code point cp (U+FFFD for a surrogate or a value above U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace orv
