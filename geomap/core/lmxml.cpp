// Shared parts of the landmark and symbol file readers and writers: sources, header search,
// checked attribute values, escaping and exact numbers.
#include <geomap/core/lmxml_p.h>

#include <base/errors.h>
#include <base/numbers.h>
#include <base/tagreader.h>
#include <geomap/calib/calibfile.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/codepage.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace orv::lmxml {

bool TFileSource::ReadLine(std::string& line) { return F.ReadLn(line); }

namespace {

// The tag reader's result for the next tag when all of it lies in the read buffer in its plain
// form: "<", a listed name in lower case, attributes without line ends or "<", ">", and content
// up to a "<" also in the buffer. -1 when the text is anything else (a comment, an unlisted or
// upper-case name, a line end inside the tag, the buffer ending first...): nothing is consumed
// and the general reader takes over from the same place, so results never differ.
int PlainTag(std::string_view span, std::size_t& used, std::string& attributes, std::string& content) {
  const std::size_t n = span.size();
  const char* const t = span.data();
  if (n == 0) return -1;  // the end of the input: the general reader says so
  const void* lt = std::memchr(t, '<', n);
  if (lt == nullptr) return -1;
  std::size_t i = static_cast<std::size_t>(static_cast<const char*>(lt) - t) + 1;
  const std::size_t nameAt = i;
  // The name's end as the tag reader finds it; a CR or LF after it takes the general way.
  while (i < n) {
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '<' || (c == '/' && i > nameAt))
      break;
    ++i;
  }
  if (i >= n || t[i] == '\n' || t[i] == '\r' || t[i] == '<') return -1;
  const std::string_view name(t + nameAt, i - nameAt);
  int found = -1;
  for (int k = 0; k < tagEnd && found < 0; ++k)
    if (CalibTagList[static_cast<std::size_t>(k)] == name) found = k;
  if (found < 0) return -1;
  const std::size_t attrsAt = i;
  // The first '>' closes the tag when no line end or '<' comes before it and the quotes before
  // it are paired (an odd count puts it inside a value: the general reader decides). The bytes
  // up to it are checked eight at a time.
  const void* close = std::memchr(t + i, '>', n - i);
  if (close == nullptr) return -1;
  const auto closeAt = static_cast<std::size_t>(static_cast<const char*>(close) - t);
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  // High bit of each byte of w that equals c (exact: no borrow between bytes).
  auto equalBytes = [](std::uint64_t w, unsigned char c) {
    const std::uint64_t v = w ^ (kOnes * c);
    return ~(((v & kLow7) + kLow7) | v | kLow7);
  };
  // Only the count's parity matters: the quote marks of all words are combined by XOR and
  // counted once (a bit count per word would be a library call on plain x86-64).
  std::uint64_t quoteBits = 0;
  for (; i + 8 <= closeAt; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t + i, 8);
    if ((equalBytes(w, '\r') | equalBytes(w, '\n') | equalBytes(w, '<')) != 0) return -1;
    quoteBits ^= equalBytes(w, '"');
  }
  auto quotes = static_cast<unsigned>(std::popcount(quoteBits));
  for (; i < closeAt; ++i) {
    const char c = t[i];
    if (c == '\r' || c == '\n' || c == '<') return -1;
    if (c == '"') ++quotes;
  }
  if (quotes % 2 != 0) return -1;
  const std::size_t gt = i++;
  const void* next = std::memchr(t + i, '<', n - i);
  if (next == nullptr) return -1;
  const auto contentEnd = static_cast<std::size_t>(static_cast<const char*>(next) - t);
  attributes.assign(t + attrsAt, gt - attrsAt);
  // The content with its line ends as the reader delivers them: CR LF and CR as "\n".
  content.clear();
  for (; i < contentEnd; ++i) {
    if (t[i] != '\r') {
      content.push_back(t[i]);
      continue;
    }
    content.push_back('\n');
    if (i + 1 < contentEnd && t[i + 1] == '\n') ++i;
  }
  used = contentEnd;
  return found;
}

}  // namespace

int TFileSource::NextTag(std::string& attributes, std::string& content) {
  std::size_t used = 0;
  const int plain = PlainTag(F.ReadBuffer(), used, attributes, content);
  if (plain >= 0) {
    F.Advance(used);
    return plain;
  }
  return ReadNextTagInTextFile(F, std::span<const std::string_view>(CalibTagList), tagEnd, attributes,
                               content);
}

std::string TFileSource::Name() const { return F.FileName(); }

bool TStreamSource::ReadLine(std::string& line) {
  bool eof = false;
  try {
    line = ReadLnStream(S, eof);
  } catch (const EORVError& e) {
    // A line beyond 16 MiB: reported as a file's read error is.
    throw EInOutError(Name(), e.what());
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a last line ended by CR only
  return !(eof && line.empty());
}

int TStreamSource::NextTag(std::string& attributes, std::string& content) {
  return ReadNextTagInStream(S, std::span<const std::string_view>(CalibTagList), tagEnd, attributes, content);
}

std::string TStreamSource::Name() const {
  if (const auto* fs = dynamic_cast<const TFileStream*>(&S)) return fs->FileName();
  return "stream";
}

std::string Lower(std::string_view text) {
  std::string r(text);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

namespace {

// The encoding named by `encoding="..."` in a lower-case line: 1 UTF-8, 0 Windows-1252 (or
// none named), -1 another; name receives what was named.
int NamedEncoding(const std::string& low, std::string& name) {
  const std::size_t p = low.find("encoding=");
  if (p == std::string::npos) return 0;
  std::size_t b = p + 9;
  if (b >= low.size() || (low[b] != '"' && low[b] != '\'')) return 0;
  const char quote = low[b++];
  const std::size_t e = low.find(quote, b);
  name = TrimBlanks(std::string_view(low).substr(b, e == std::string::npos ? std::string::npos : e - b));
  if (name == "utf-8" || name == "utf8") return 1;
  static constexpr std::string_view kSingleByte[] = {"windows-1252", "cp1252",  "iso-8859-1", "iso8859-1",
                                                     "latin1",       "latin-1", "us-ascii",   "ascii"};
  for (const std::string_view n : kSingleByte)
    if (name == n) return 0;
  return -1;
}

}  // namespace

bool FindHeader(TSource& src, std::string_view tagName, const std::string& DataID, std::string_view kind,
                bool& utf8) {
  const std::string id8 = Lower(DataID), id1252 = Lower(Utf8ToWin1252(DataID));
  const std::string open = "<" + std::string(tagName);
  // What the lines before the header said: 1 UTF-8, 0 Windows-1252, -1 another encoding.
  int declared = 0;
  std::string declaredName;
  bool first = true;
  std::string line;
  while (src.ReadLine(line)) {
    if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      declared = 1;
      line.erase(0, 3);
    }
    first = false;
    const std::string low = Lower(line);
    const std::size_t start = low.find(open);
    if (start == std::string::npos || low.find("darirudav") == std::string::npos) {
      if (low.find("<?xml") != std::string::npos) {
        std::string name;
        const int enc = NamedEncoding(low, name);
        if (enc != 0 || !name.empty()) declared = enc, declaredName = name;
      }
      continue;
    }
    std::string name;
    int enc = NamedEncoding(low, name);
    if (enc == 0 && name.empty()) enc = declared, name = declaredName;
    const std::string& id = enc == 1 ? id8 : id1252;
    if (!id.empty()) {
      std::string lineId;
      const std::size_t p = low.find("id=\"");
      if (p != std::string::npos) {
        const std::size_t b = p + 4;
        const std::size_t e = low.find('"', b);
        lineId =
            TrimBlanks(std::string_view(low).substr(b, e == std::string::npos ? std::string::npos : e - b));
      }
      if (lineId != id) continue;
    }
    if (enc < 0)
      Fail(kind, src.Name(),
           "encoding \"" + Win1252ToUtf8(name) + "\" is not supported (only UTF-8 and Windows-1252 are)");
    utf8 = enc == 1;
    return true;
  }
  return false;
}

void Fail(std::string_view kind, const std::string& source, const std::string& message) {
  throw EORVGeoMapError(std::string(kind) + " \"" + source + "\": " + message);
}

void CheckDataID(std::string_view kind, const std::string& DataID) {
  for (const char c : DataID)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20)
      throw EORVGeoMapError(std::string(kind) +
                            ": the data identifier cannot hold a double quote or a control character");
}

// ---- Attributes ---------------------------------------------------------------------------------

void TAttributes::Bad(std::string_view name, const std::string& value, const char* what) const {
  std::string shown = std::string(Utf8Prefix(value, 40));
  if (shown.size() < value.size()) shown += "...";
  const std::string where = FNumber < 0 ? FWhere : FWhere + " " + std::to_string(FNumber);
  Fail(FKind, FSource,
       where + ": value \"" + (FUtf8 ? Utf8Sanitize(shown) : Win1252ToUtf8(shown)) + "\" of \"" +
           std::string(name) + "\" " + what);
}

TAttributes::TAttributes(const std::string& attrs, std::string_view kind, std::string source,
                         std::string where, bool utf8)
    : FUtf8(utf8), FKind(kind), FSource(std::move(source)), FWhere(std::move(where)) {
  Reset(attrs, -1);
}

TAttributes::TAttributes(bool utf8, std::string_view kind, std::string source, std::string_view item)
    : FUtf8(utf8), FKind(kind), FSource(std::move(source)), FWhere(item) {}

std::size_t TAttributes::Bucket(std::string_view lowerName) noexcept {
  if (lowerName.empty()) return 0;
  const auto first = static_cast<unsigned char>(lowerName.front());
  const auto last = static_cast<unsigned char>(lowerName.back());
  return (lowerName.size() * 7 + first * 3 + last) % kBuckets;
}

bool TAttributes::ResetInOrder(const std::string& attrs, std::int64_t number,
                               std::span<const std::string_view> names) {
  const std::size_t n = attrs.size();
  const char* const text = attrs.data();
  // Refused: no attributes at all until the caller's Reset, so that nothing refers to an
  // earlier element's text.
  auto refuse = [this] {
    FOrdered = false;
    FPairs.clear();
    FHead.fill(-1);
    return false;
  };
  FOrderValues.clear();
  std::size_t i = 0;
  for (const std::string_view name : names) {
    // ` name="`: what the general split reads as this name with a quoted value.
    if (n - i < name.size() + 4 || text[i] != ' ') return refuse();
    ++i;
    // Names are short: compared here rather than through a library call.
    for (const char c : name)
      if (text[i++] != c) return refuse();
    if (text[i] != '=' || text[i + 1] != '"') return refuse();
    i += 2;
    const void* q = std::memchr(text + i, '"', n - i);
    if (q == nullptr) return refuse();
    const auto e = static_cast<std::size_t>(static_cast<const char*>(q) - text);
    FOrderValues.emplace_back(text + i, e - i);
    i = e + 1;
  }
  // What may follow: nothing, or the "/" of an empty-element tag (a pair without a value, whose
  // value is empty as a missing one is).
  const std::string_view rest(text + i, n - i);
  if (!(rest.empty() || rest == " /" || rest == "/")) return refuse();
  FNumber = number;
  FOrderNames = names;
  FCursor = 0;
  FOrdered = true;
  return true;
}

void TAttributes::Reset(const std::string& attrs, std::int64_t number) {
  FOrdered = false;
  FNumber = number;
  FPairs.clear();
  FNames.clear();
  FNext.clear();
  FHead.fill(-1);
  // The pairs AttributeValue would walk through: up to the end of the text or the first
  // malformed pair, split exactly as NextAttribute splits them (a name runs to "=" and loses its
  // outer blanks; a value is quoted, or bare up to a blank or a quote; a pair cut short by the
  // end of the text still counts).
  const std::size_t n = attrs.size();
  constexpr std::size_t npos = std::string::npos;
  const char* const text = attrs.data();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t nb = i;
    std::size_t ne = npos, vb = npos, ve = npos;
    // The name: up to "=" (a quote first makes the pair malformed).
    while (i < n && text[i] != '=' && text[i] != '"') ++i;
    if (i < n && text[i] == '"') break;
    if (i < n) {
      ne = i++;
      while (i < n && text[i] == ' ') ++i;
      if (i < n) {
        if (text[i] == '=') break;
        if (text[i] == '"') {
          vb = i + 1;
          const void* q = std::memchr(text + vb, '"', n - vb);
          ve = q ? static_cast<std::size_t>(static_cast<const char*>(q) - text) : n;
          i = q ? ve + 1 : n;
        } else {
          vb = i;
          while (i < n && text[i] != ' ' && text[i] != '"' && text[i] != '=') ++i;
          if (i < n && text[i] == '=') break;
          ve = i;
          if (i < n) ++i;
        }
      }
    }
    if (ne == npos) ne = n;  // the text ended inside the name: a pair without a value
    std::size_t b = nb, e = ne;
    while (b < e && attrs[b] == ' ') ++b;
    while (e > b && attrs[e - 1] == ' ') --e;
    const auto at = static_cast<std::uint32_t>(FNames.size());
    FNames.append(text + b, e - b);
    for (std::size_t k = at; k < FNames.size(); ++k)
      if (FNames[k] >= 'A' && FNames[k] <= 'Z') FNames[k] = static_cast<char>(FNames[k] - 'A' + 'a');
    FPairs.push_back({at, static_cast<std::uint32_t>(e - b),
                      vb == npos ? std::string_view() : std::string_view(attrs).substr(vb, ve - vb)});
    const auto index = static_cast<std::int32_t>(FPairs.size() - 1);
    const std::size_t bucket = Bucket(std::string_view(FNames).substr(at, e - b));
    FNext.push_back(-1);
    if (FHead[bucket] < 0)
      FHead[bucket] = index;
    else
      FNext[static_cast<std::size_t>(FTail[bucket])] = index;
    FTail[bucket] = index;
  }
}

std::string_view TAttributes::Raw(std::string_view name) const {
  if (FOrdered) {
    // The names are distinct: the one place that holds the name, found from where the last
    // lookup ended.
    const std::size_t count = FOrderNames.size();
    // Asked with the list's own text (the same characters in memory) at the expected place or the
    // one after it: no comparison needed.
    for (std::size_t at = FCursor; at < count && at < FCursor + 2; ++at)
      if (FOrderNames[at].data() == name.data() && FOrderNames[at].size() == name.size()) {
        FCursor = at + 1 == count ? 0 : at + 1;
        return FOrderValues[at];
      }
    char low[32];
    if (name.size() > sizeof low) return {};  // longer than any name of the list
    for (std::size_t i = 0; i < name.size(); ++i)
      low[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t at = FCursor + k;
      if (at >= count) at -= count;
      const std::string_view cand = FOrderNames[at];
      if (cand.size() != name.size()) continue;
      std::size_t j = 0;
      while (j < cand.size() && cand[j] == low[j]) ++j;
      if (j == cand.size()) {
        FCursor = at + 1 == count ? 0 : at + 1;
        return FOrderValues[at];
      }
    }
    return {};
  }
  char lower[32];
  if (name.size() > sizeof lower) {
    // Longer than any name the readers ask for: a plain walk.
    for (const TPair& p : FPairs) {
      const std::string_view n = std::string_view(FNames).substr(p.NameAt, p.NameLen);
      if (n.size() == name.size() && Lower(name) == n) return p.Value;
    }
    return {};
  }
  for (std::size_t i = 0; i < name.size(); ++i)
    lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
  const std::string_view wanted(lower, name.size());
  for (std::int32_t i = FHead[Bucket(wanted)]; i >= 0; i = FNext[static_cast<std::size_t>(i)]) {
    const TPair& p = FPairs[static_cast<std::size_t>(i)];
    if (p.NameLen != wanted.size()) continue;
    // Names are short: compared here rather than through a library call.
    const char* n = FNames.data() + p.NameAt;
    std::size_t k = 0;
    while (k < wanted.size() && n[k] == wanted[k]) ++k;
    if (k == wanted.size()) return p.Value;
  }
  return {};
}

std::string TAttributes::Text(std::string_view name) const {
  const std::string_view raw = Raw(name);
  // Without "&" there is nothing to decode.
  const bool plain = raw.find('&') == std::string_view::npos;
  if (!FUtf8) return plain ? Win1252ToUtf8(raw) : Win1252ToUtf8(Unescape(raw));
  std::string text = plain ? std::string(raw) : Unescape(raw, true);
  if (!Utf8Valid(text)) Bad(name, Utf8Sanitize(text), "is not valid UTF-8");
  return text;
}

std::int32_t TAttributes::Int(std::string_view name) const {
  const std::string_view v = Raw(name);
  // The form the writer uses, an optional "-" and at most 9 digits: read at once (what
  // ScanInteger gives for it, and nothing can overflow).
  if (!v.empty() && v.size() <= 10) {
    const bool negative = v[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    std::int32_t quick = 0;
    std::size_t k = first;
    for (; k < v.size() && k - first < 9 && v[k] >= '0' && v[k] <= '9'; ++k)
      quick = quick * 10 + (v[k] - '0');
    if (k == v.size() && k > first) return negative ? -quick : quick;
  }
  int pos = 1;
  const std::int32_t result = ScanInteger(v, pos);
  // ScanInteger saturates at the 32-bit limits; a value it had to cut is refused instead.
  std::size_t i = 0;
  while (i + 1 < v.size() && v[i] == ' ') ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  std::int64_t magnitude = 0;
  constexpr std::int64_t kCap = std::int64_t{1} << 32;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    magnitude = std::min<std::int64_t>(magnitude * 10 + (v[i] - '0'), kCap);
  const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<std::int32_t>::min()}
                                      : std::int64_t{std::numeric_limits<std::int32_t>::max()};
  if (magnitude > limit) Bad(name, std::string(v), "is beyond the 32-bit integer range");
  return result;
}

std::uint32_t TAttributes::Hex(std::string_view name) const {
  const std::string_view v = Raw(name);
  // The form the writer uses, 1 to 8 hexadecimal digits: read at once (what ScanHex gives).
  if (!v.empty() && v.size() <= 8) {
    std::uint32_t quick = 0;
    std::size_t k = 0;
    for (; k < v.size(); ++k) {
      const char c = v[k];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) break;
      quick = (quick << 4) | static_cast<std::uint32_t>(d);
    }
    if (k == v.size()) return quick;
  }
  int pos = 1;
  const int start = pos;
  const std::uint32_t result = ScanHex(v, pos);
  // Significant digits of what ScanHex read: more than 8 would lose the high ones.
  if (pos > start) {
    std::size_t e = static_cast<std::size_t>(pos - 1), b = e;
    auto isHex = [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    while (b > 0 && isHex(v[b - 1])) --b;
    while (b < e && v[b] == '0') ++b;
    if (e - b > 8) Bad(name, std::string(v), "has more than 8 hexadecimal digits");
  }
  return result;
}

double TAttributes::Number(std::string_view name) const {
  const std::string_view v = Raw(name);
  // "nan", "inf", "+inf", "-inf" (any case, blanks around): at most 4 letters once trimmed.
  std::string_view t = v;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.size() <= 4 && !t.empty() && !(t.back() >= '0' && t.back() <= '9')) {
    const std::string low = Lower(t);
    if (low == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (low == "inf" || low == "+inf") return std::numeric_limits<double>::infinity();
    if (low == "-inf") return -std::numeric_limits<double>::infinity();
  }
  // The form the writer uses ("-33.86882", "1e-05"): read at once, correctly rounded as the
  // general scanner reads it; anything else (a comma, blanks, trailing text, out of range) goes
  // through the general scanner.
  if (!v.empty() && v.size() <= 40) {
    std::size_t k = v[0] == '-' ? 1 : 0;
    const std::size_t intStart = k;
    while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
    bool plain = k > intStart;
    if (plain && k < v.size() && v[k] == '.') {
      const std::size_t f = ++k;
      while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
      plain = k > f;
    }
    if (plain && k < v.size() && (v[k] == 'e' || v[k] == 'E')) {
      ++k;
      if (k < v.size() && (v[k] == '-' || v[k] == '+')) ++k;
      const std::size_t x = k;
      while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
      plain = k > x;
    }
    double quick = 0;
    if (plain && k == v.size()) {
      const auto res = std::from_chars(v.data(), v.data() + v.size(), quick);
      if (res.ec == std::errc() && res.ptr == v.data() + v.size() && std::fabs(quick) < uc_MaxDouble &&
          (quick == 0 ? true : std::fabs(quick) >= std::numeric_limits<double>::min()))
        return quick;
    }
  }
  int pos = 1;
  const double result = ScanNumber(v, true, 3, pos);
  if (std::fabs(result) == uc_MaxDouble) {
    // ScanNumber clamps to ±uc_MaxDouble: only the largest double itself, written exactly,
    // may read as that value; anything larger is refused.
    std::string digits(v.substr(0, static_cast<std::size_t>(pos - 1)));
    digits.erase(0, std::min(digits.size(), digits.find_first_not_of(' ')));
    for (char& c : digits)
      if (c == ',') c = '.';
    double exact = 0;
    const char* first = digits.data();
    if (!digits.empty() && digits[0] == '+') ++first;
    const auto res = std::from_chars(first, digits.data() + digits.size(), exact);
    if (res.ec != std::errc() || std::fabs(exact) != uc_MaxDouble)
      Bad(name, std::string(v), "is beyond the range of a double");
  }
  return result;
}

bool TAttributes::Bool(std::string_view name) const {
  return Lower(Raw(name)).find("true") != std::string::npos;
}

// ---- Texts and numbers --------------------------------------------------------------------------

std::string Escape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (const char c : raw) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        else
          out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t semi = text.find(';', i);
    // Entities are short; a far ";" belongs to something else.
    if (semi == std::string_view::npos || semi - i > 8) {
      out += text[i++];
      continue;
    }
    const std::string_view ent = text.substr(i + 1, semi - i - 1);
    int code = -1;
    if (ent == "quot")
      code = '"';
    else if (ent == "amp")
      code = '&';
    else if (ent == "lt")
      code = '<';
    else if (ent == "gt")
      code = '>';
    else if (ent == "apos")
      code = '\'';
    else if (ent.size() >= 2 && ent[0] == '#') {
      const bool hex = ent[1] == 'x' || ent[1] == 'X';
      const std::string_view digits = ent.substr(hex ? 2 : 1);
      unsigned value = 0;
      const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      const unsigned limit = utf8 ? 0x10FFFF : 255;
      if (!digits.empty() && res.ec == std::errc() && res.ptr == digits.data() + digits.size() &&
          value <= limit && !(utf8 && value >= 0xD800 && value <= 0xDFFF))
        code = static_cast<int>(value);
    }
    if (code < 0) {
      out += text[i++];
      continue;
    }
    if (utf8)
      AppendUtf8(out, static_cast<char32_t>(code));
    else
      out += static_cast<char>(code);
    i = semi + 1;
  }
  return out;
}

std::string NumberText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string Attr(std::string_view name, std::string_view value) {
  std::string s;
  s.reserve(name.size() + value.size() + 4);
  s += ' ';
  s += name;
  s += "=\"";
  s += value;
  s += '"';
  return s;
}

void ReadSetItems(TSource& src, const TSetTags& tags,
                  const std::function<void(const std::string& attrs)>& onItem) {
  std::string attrs, content;
  for (;;) {
    const int tag = src.NextTag(attrs, content);
    if (tag == tagGeomapEnd || tag == tagEnd || tag < 0) break;
    if (tag == tags.Item) onItem(attrs);
  }
}

void WriteSetLines(const std::function<void(const std::string&)>& writeLine, bool WithHeader,
                   std::string_view comment, std::string_view name, const std::string& DataID,
                   const std::function<void(const std::function<void(const std::string&)>&)>& itemLines) {
  if (WithHeader) writeLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  writeLine("");
  writeLine(std::string(comment));
  writeLine("<" + std::string(name) + Attr("sig", "DARIRudav") + Attr("vers", "1.0") + Attr("id", DataID) +
            Attr("encoding", "UTF-8") + ">");
  itemLines(writeLine);
  writeLine("</" + std::string(name) + ">");
}

void SaveLinesAtomically(const std::string& FileName,
                         const std::function<void(const std::function<void(const std::string&)>&)>& produce) {
  // Each line goes to the temporary file as it is made; a failure part-way destroys `f` during
  // the unwinding, which discards the temporary file and leaves the old file.
  TTextFile f;
  f.OpenWrite(FileName);
  produce([&](const std::string& line) { f.WriteLn(line); });
  f.Close();
}

}  // namespace orv::lmxml
