// Text helpers of the XML dialect: formats, trimming, searching, attribute pairs, integer and number
// scanners.
#include <geomap/calib/xmltext_p.h>

#include <base/errors.h>
#include <base/numbers.h>
#include <base/tagreader.h>
#include <platform/core/streams.h>

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace orv {

namespace {

// Only ASCII letters change, whatever the host locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

// The text is never truncated; text longer than width comes back unchanged.
std::string RightAlign(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Conversion of a checked number text ("-12.5E+3" shape) in the C locale, whatever the host's
// locale: the decimal separator must be a point.
double ConvertNumberText(const std::string& text) {
  // The C locale is created once, on first use. If newlocale fails, plain strtod follows the
  // process locale instead.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  const double v = cLocale ? strtod_l(text.c_str(), &end, cLocale) : std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return 0.0;
  // strtod's overflow result of ±HUGE_VAL is clamped here to ±uc_MaxDouble.
  return std::clamp(v, -uc_MaxDouble, uc_MaxDouble) + 0.0;  // + 0.0 turns −0 into 0
}

}  // namespace

std::string FormatFixed(double value, int width, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  // Only |width| sets the field size; the sign of width only selects zero filling below. Widening
  // to 64 bits lets the most negative int be negated.
  const std::size_t field = static_cast<std::size_t>(width < 0 ? -static_cast<std::int64_t>(width) : width);
  std::string s;
  if (decimals >= 0) {
    decimals = std::min(decimals, 400);
    std::string buf(static_cast<std::size_t>(decimals) + 330, '\0');
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    s.assign(buf.data(), res.ptr);
    s = RightAlign(std::move(s), field);
  } else {
    // Scientific notation in a field of |width| + 2 characters with a four-digit exponent
    // (" 1.500E+0012"); the first two exponent digits then go, so the result has |width|
    // characters (more only when the shortest mantissa does not fit). An exponent beyond two
    // digits turns every character into an asterisk.
    const std::size_t total = field + 2;
    // Nine characters are sign, digit, point, "E", exponent sign and four exponent digits. The
    // rest go to decimals: width 10 gives total 12 and 3 decimals, so 1.5e12 becomes "
    // 1.500E+0012" and then " 1.500E+12".
    const int digits =
        static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(total) - 9, 1, 16));
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, digits);
    const std::string m(buf, res.ptr);
    const std::size_t e = m.find('e');
    const int exponent = std::atoi(m.c_str() + e + 1);
    std::string exp4 = std::to_string(exponent < 0 ? -exponent : exponent);
    exp4.insert(0, 4 - std::min<std::size_t>(4, exp4.size()), '0');
    s = std::string(value < 0 ? "-" : " ") + m.substr(0, e) + "E" + (exponent < 0 ? "-" : "+") + exp4;
    s = RightAlign(std::move(s), total);
    // It fits only when the four-digit exponent begins with "00", that is an exponent magnitude of
    // at most 99; 1e100 gives "0100" and all asterisks.
    const bool fits = exp4.size() == 4 && exp4[0] == '0' && exp4[1] == '0';
    s.erase(s.size() - 4, 2);  // the first two of the four exponent digits
    if (!fits) s.assign(s.size(), '*');
  }
  // FormatFixed(-3.5, -8, 2) first gives "   -3.50". The blanks become "000-3.50", and the minus
  // is then swapped to the front: "-0003.50".
  if (width < 0) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') s[i++] = '0';
    if (i < s.size() && s[i] == '-') {
      s[i] = '0';
      s[0] = '-';
    }
  }
  return s;
}

std::string BoolText(bool value, int style) {
  static const char* const kTrue[8] = {"TRUE", "T", ".T.", "1", "-1", "FF", "YES", "GOOD"};
  static const char* const kFalse[8] = {"FALSE", "F", ".F.", "0", "0", "00", "NO", "BAD"};
  if (style < 0 || style > 7) style = 0;
  return value ? kTrue[style] : kFalse[style];
}

int FindNthSubstring(std::string_view sub, std::string_view text, int start, int n, bool ignoreCase) {
  if (n < 1 || sub.empty()) return 0;
  std::string s, t;
  // The lowered copies live in s and t so that the rebound views stay valid.
  if (ignoreCase) {
    s = LowerText(sub);
    t = LowerText(text);
    sub = s;
    text = t;
  }
  std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
  std::size_t found = std::string_view::npos;
  for (int k = 0; k < n; ++k) {
    if (from > text.size()) return 0;
    found = text.find(sub, from);
    if (found == std::string_view::npos) return 0;
    // Searches do not overlap: "aa" in "aaaa" with n = 2 is found at position 3, not 2.
    from = found + sub.size();
  }
  return static_cast<int>(found + 1);
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const std::size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string ReadStreamLine(TStream& stream, bool& eof, int mode) {
  if (mode < 0 || mode > 4) mode = 0;
  std::string line;
  eof = false;
  for (;;) {
    char c = 0;
    // The end of the stream returns whatever was read, even nothing, with eof set and no line end
    // removed.
    if (stream.Read(&c, 1) != 1) {
      eof = true;
      return line;
    }
    // The check comes before the byte is appended, so a line can reach TagReaderMaxText + 2 bytes.
    if (line.size() >= TagReaderMaxText + 2) throw EORVError("Line too long (more than 16 MiB)");
    line.push_back(c);
    const std::size_t n = line.size();
    bool ends = false;
    switch (mode) {
      case 0:
        ends = c == '\n';
        break;
      case 1:
        ends = c == '\r';
        break;
      case 2:
        ends = c == '\r' || c == '\n';
        break;
      case 3:
        ends = c == '\r' && n >= 2 && line[n - 2] == '\n';
        break;
      default:
        ends = c == '\n' && n >= 2 && line[n - 2] == '\r';
        break;
    }
    if (ends) break;
  }
  // In mode 0, "ab\r\n" gives "ab". Mode 2 stops at the CR of a CR LF pair, so the LF alone makes
  // the next call return an empty line.
  for (int k = 0; k < 2; ++k)
    if (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

bool IsSpecialFile(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The name is taken as UTF-8, and status follows symbolic links. Any error counts as not
  // special.
  const fs::file_status st = fs::status(fs::u8path(name), ec);
  if (ec || !fs::exists(st)) return false;
  return !fs::is_regular_file(st) && !fs::is_directory(st);
}

int NextAttribute(std::string_view text, int& pos, std::string& name, std::string& value) {
  name.clear();
  value.clear();
  if (pos < 1) pos = 1;
  const int len = static_cast<int>(text.size());
  if (pos > len) return 4;
  enum { sName, sAfterEq, sQuoted, sBare } state = sName;
  int status = 0;
  bool done = false;
  // The end of the text in any state ends with status 0: "a=" gives name "a" and an empty value,
  // and an unclosed quote keeps what was read.
  while (!done && pos <= len) {
    const char c = text[static_cast<std::size_t>(pos - 1)];
    ++pos;
    switch (state) {
      case sName:
        if (c == '"') {
          status = 1;
          done = true;
        } else if (c == '=') {
          state = sAfterEq;
        } else {
          name.push_back(c);
        }
        break;
      case sAfterEq:
        // Blanks between "=" and the value are skipped.
        if (c == ' ') {
        } else if (c == '"') {
          state = sQuoted;
        } else if (c == '=') {
          status = 2;
          done = true;
        } else {
          value.push_back(c);
          state = sBare;
        }
        break;
      case sQuoted:
        if (c == '"') {
          done = true;
        } else {
          value.push_back(c);
        }
        break;
      case sBare:
        // A blank or a double quote ends a bare value and is consumed, so pos rests behind it.
        if (c == ' ' || c == '"') {
          done = true;
        } else if (c == '=') {
          status = 3;
          done = true;
        } else {
          value.push_back(c);
        }
        break;
    }
  }
  name = TrimBlanks(name);
  return status;
}

std::string AttributeValue(std::string_view text, std::string_view name) {
  const std::string wanted = LowerText(name);
  int pos = 1;
  std::string n, v;
  for (;;) {
    // Each call consumes at least one character or returns 4 at the end, so the loop always ends.
    if (NextAttribute(text, pos, n, v) != 0) return {};
    if (LowerText(n) == wanted) return v;
  }
}

std::int32_t ScanInteger(std::string_view text, int& pos) {
  const int len = static_cast<int>(text.size());
  if (len == 0) return 0;
  if (pos < 1) pos = 1;
  if (pos > len) return 0;
  while (pos < len && text[static_cast<std::size_t>(pos - 1)] == ' ') ++pos;
  bool negative = false;
  const char s = text[static_cast<std::size_t>(pos - 1)];
  if (s == '-' || s == '+') {
    negative = s == '-';
    ++pos;
  }
  std::int64_t v = 0;
  // The magnitude is capped at 2³¹. A negative sign then yields exactly the 32-bit minimum, and a
  // positive cap clamps to the maximum.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (pos <= len) {
    const char c = text[static_cast<std::size_t>(pos - 1)];
    if (c < '0' || c > '9') break;
    if (v < kLimit) v = std::min<std::int64_t>(v * 10 + (c - '0'), kLimit);
    ++pos;
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

double ScanNumber(std::string_view text, bool exponentAllowed, int separatorMode, int& pos) {
  enum TState {
    stStart,
    stSign,
    stInteger,
    stFraction,
    stFracDigits,
    stExponent,
    stExpSign,
    stExpDigits,
    stEnd,
    stError
  };
  if (pos < 1) pos = 1;
  const int len = static_cast<int>(text.size());
  auto isSep = [separatorMode](char c) {
    if (separatorMode == 2) return c == ',';
    if (separatorMode == 3) return c == '.' || c == ',';
    return c == '.';
  };
  std::string mantissa, exponent;
  bool mantissaDigits = false;
  int expValue = 0;
  int expStartPos = 0;  // position of the "E"
  TState state = stStart;
  while (state != stEnd && state != stError) {
    // Upper case lets "e" act as "E". Past the end, 'Z' stands in: it is no digit, sign, blank or
    // separator, so it ends or rejects the number.
    const char c = pos <= len ? Upper(text[static_cast<std::size_t>(pos - 1)]) : 'Z';
    ++pos;
    const bool sep = isSep(c);
    const bool digit = c >= '0' && c <= '9';
    const bool sign = c == '+' || c == '-';
    const bool blank = c == ' ';
    const bool e = c == 'E';
    TState next = stError;
    switch (state) {
      case stStart:
        next = sep ? stFraction : blank ? stStart : sign ? stSign : digit ? stInteger : stError;
        break;
      case stSign:
        next = sep ? stFraction : digit ? stInteger : stError;
        break;
      case stInteger:
        // Without exponents, an "E" simply ends the number.
        next = sep ? stFraction : digit ? stInteger : e ? (exponentAllowed ? stExponent : stEnd) : stEnd;
        break;
      case stFraction:
      case stFracDigits:
        next = sep ? stError : digit ? stFracDigits : e ? (exponentAllowed ? stExponent : stEnd) : stEnd;
        break;
      case stExponent:
        next = (sep || blank || e) ? stError : sign ? stExpSign : digit ? stExpDigits : stEnd;
        break;
      case stExpSign:
        next = (sep || blank || sign || e) ? stError : digit ? stExpDigits : stEnd;
        break;
      case stExpDigits:
        next = digit ? stExpDigits : stEnd;
        break;
      default:
        break;
    }
    if (next != stEnd && next != stError) {
      if (next == stExponent) {
        expStartPos = pos - 1;
        exponent.push_back('E');
      } else if (next == stExpSign) {
        exponent.push_back(c);
      } else if (next == stExpDigits) {
        // Digits that would push the exponent above 4200 are consumed but dropped: "1E5000" keeps
        // "E500", which converts with overflow and clamps to uc_MaxDouble.
        if (expValue * 10 + (c - '0') <= 4200) {
          expValue = expValue * 10 + (c - '0');
          exponent.push_back(c);
        }
      } else {
        if (digit) mantissaDigits = true;
        // Leading blanks and the sign land in the mantissa too; the blanks are stripped before
        // conversion.
        mantissa.push_back(sep ? '.' : c);
      }
    }
    state = next;
  }
  // The loop stepped past the ending character, so pos steps back onto it; on error this is the
  // offending character.
  --pos;  // rest on the character that ended the number
  if (state == stError) return 0.0;
  // An exponent without digits, or after a mantissa without any, is not part of the number.
  const bool expDigits = !exponent.empty() && (exponent.back() >= '0' && exponent.back() <= '9');
  if (!exponent.empty() && (!expDigits || !mantissaDigits)) {
    exponent.clear();
    // pos returns to the "E", so "1e" gives 1 with the "e" left to the caller.
    pos = expStartPos;
  }
  // "7." becomes "7.0" before conversion.
  if (!mantissa.empty() && mantissa.back() == '.') mantissa.push_back('0');
  std::size_t b = mantissa.find_first_not_of(' ');
  if (b == std::string::npos) return 0.0;
  std::string number = mantissa.substr(b);
  if (number[0] == '+') number.erase(0, 1);
  return ConvertNumberText(number + exponent);
}

}  // namespace orv
