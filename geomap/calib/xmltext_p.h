// Not installed: text helpers of the library's small XML dialect: number and boolean formats, trimming,
// searching, attributes, scanners.
//
// These routines decide which calibration, landmark and symbol files are accepted. They never
// throw: malformed input gives the neutral result each one states (0 for numbers, the empty
// text for values, a non-zero status for attribute syntax errors). Positions in texts count from
// 1; a position passed by reference is advanced by the routine. Texts are 8-bit: every byte is
// one character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

class TStream;

/// Fixed-point text of `value` with `decimals` digits after a point (always a point, never a
/// locale's separator, no thousands separators), rounded to nearest, right-aligned with blanks in
/// a field of at least |width| characters: FormatFixed(-12.5, 1, 5) is "-12.50000".
/// A negative `decimals` gives scientific notation of |width| characters (at least the sign
/// position, one digit, a point, one digit and the exponent) with a two-digit exponent:
/// FormatFixed(1.5e12, 10, -2) is " 1.500E+12". A value whose exponent needs more than two
/// digits gives as many asterisks.
/// A negative `width` fills the field with zeros, the minus sign first: FormatFixed(-3.5, -8, 2)
/// is "-0003.50". A value that is not finite is written as 0, so a file always reads back.
/// `decimals` above 400 count as 400.
std::string FormatFixed(double value, int width, int decimals);

/// Text of a boolean in one of eight styles (true / false): 0 "TRUE"/"FALSE", 1 "T"/"F",
/// 2 ".T."/".F.", 3 "1"/"0", 4 "-1"/"0", 5 "FF"/"00", 6 "YES"/"NO", 7 "GOOD"/"BAD"; any other
/// style as 0.
std::string BoolText(bool value, int style);

/// Position (from 1, in the whole text) of the n-th occurrence of `sub` in `text`, searching
/// from `start` (below 1 counts as 1), each further search starting just behind the previous
/// occurrence; 0 when there are fewer than n, when n < 1 or when `sub` is empty. With
/// `ignoreCase` the comparison is made in lower case (ASCII letters).
int FindNthSubstring(std::string_view sub, std::string_view text, int start, int n, bool ignoreCase);

/// The text without leading and trailing blanks (code 32 only; tabs stay).
std::string TrimBlanks(std::string_view text);

/// Reads one line from the stream, one byte per character. The line ends after the terminator
/// of `mode` (0 LF, 1 CR, 2 CR or LF, 3 CR directly after LF, 4 LF directly after CR; other
/// modes act as 0) or at the end of the stream, which sets `eof`. After a terminator a final CR
/// or LF is removed, and then a second one (so CR LF and LF CR pairs go); a line ended by the
/// end of the stream is returned as read. A line longer than TagReaderMaxText (16 MiB, with its
/// line end) raises EORVError ("Line too long (more than 16 MiB)") instead of growing until
/// memory runs out.
std::string ReadStreamLine(TStream& stream, bool& eof, int mode);

/// True when name exists (symbolic links followed) and is neither a regular file nor a folder: a
/// FIFO, a device or a socket, which the file readers refuse (reading one could block forever or
/// never end) and report as such instead of as a missing file.
bool IsSpecialFile(const std::string& name);

/// Reads one attribute pair (name, "=", a value in double quotes or bare) from `text` at `pos`.
/// Status: 0 a pair was read; 1 a double quote in the name; 2 a second "=" before the value;
/// 3 "=" inside a bare value; 4 `pos` lies beyond the end of the text. The name is trimmed of
/// blanks, the value is returned as written.
int NextAttribute(std::string_view text, int& pos, std::string& name, std::string& value);

/// Value of the first attribute called `name` (compared in lower case) in an attribute text;
/// empty when absent or when an attribute before it is malformed.
std::string AttributeValue(std::string_view text, std::string_view name);

/// Reads a decimal integer at `pos`: blanks are skipped (but never past the last character), an
/// optional sign is taken, then digits; `pos` is left on the first character that is not a
/// digit (or just behind the text). No digits give 0. Values beyond the 32-bit range saturate
/// at its limits. An empty text, or `pos` beyond it, gives 0 with `pos` unchanged.
std::int32_t ScanInteger(std::string_view text, int& pos);

/// Reads a decimal number at `pos` by the dialect's state machine: blanks before it, a sign, an
/// integer part, a separator and a fraction, and (when `exponentAllowed`) an exponent "E" with an
/// optional sign and digits. `separatorMode` says what separates the fraction: 1 ".", 2 ",", 3
/// either (other values act as 1). `pos` is left on the character that ended the number.
/// Results: a malformed start (no digit or separator where one is needed, a second sign) gives
/// 0; an exponent without digits ("1e", "2.5E+") or after a mantissa without digits ("-.e5") is
/// not taken, the number ends before its "E"; a trailing separator reads as ".0" ("7." gives 7);
/// exponent digits beyond the value 4200 are ignored; the result is limited to ±uc_MaxDouble.
double ScanNumber(std::string_view text, bool exponentAllowed, int separatorMode, int& pos);

}  // namespace orv
