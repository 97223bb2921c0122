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

#include <charconv>
#include <cmath>
#include <limits>
#include <span>

namespace orv::lmxml {

bool TFileSource::ReadLine(std::string& line) { return F.ReadLn(line); }

int TFileSource::NextTag(std::string& attributes, std::string& content) {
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

bool FindHeader(TSource& src, std::string_view tagName, const std::string& DataID) {
  const std::string id = Lower(Utf8ToWin1252(DataID));
  const std::string open = "<" + std::string(tagName);
  std::string line;
  while (src.ReadLine(line)) {
    const std::string low = Lower(line);
    const std::size_t start = low.find(open);
    if (start == std::string::npos || low.find("darirudav") == std::string::npos) continue;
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
  std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
  Fail(FKind, FSource,
       FWhere + ": value \"" + Win1252ToUtf8(shown) + "\" of \"" + std::string(name) + "\" " + what);
}

TAttributes::TAttributes(const std::string& attrs, std::string_view kind, std::string source,
                         std::string where)
    : FKind(kind), FSource(std::move(source)), FWhere(std::move(where)) {
  // The pairs AttributeValue would walk through: up to the end of the text or the first
  // malformed pair.
  int pos = 1;
  std::string n, v;
  while (NextAttribute(attrs, pos, n, v) == 0) FPairs.emplace_back(Lower(n), v);
}

std::string TAttributes::Raw(std::string_view name) const {
  // The stored names are in lower case already; `name` is lowered as it is compared.
  auto same = [&](const std::string& lower) {
    if (lower.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      if (lower[i] != c) return false;
    }
    return true;
  };
  for (const auto& [n, v] : FPairs)
    if (same(n)) return v;
  return {};
}

std::string TAttributes::Text(std::string_view name) const { return Unescape(Raw(name)); }

std::int32_t TAttributes::Int(std::string_view name) const {
  const std::string v = Raw(name);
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
  if (magnitude > limit) Bad(name, v, "is beyond the 32-bit integer range");
  return result;
}

std::uint32_t TAttributes::Hex(std::string_view name) const {
  const std::string v = Raw(name);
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
    if (e - b > 8) Bad(name, v, "has more than 8 hexadecimal digits");
  }
  return result;
}

double TAttributes::Number(std::string_view name) const {
  const std::string v = Raw(name);
  const std::string t = Lower(TrimBlanks(v));
  if (t == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (t == "inf" || t == "+inf") return std::numeric_limits<double>::infinity();
  if (t == "-inf") return -std::numeric_limits<double>::infinity();
  int pos = 1;
  const double result = ScanNumber(v, true, 3, pos);
  if (std::fabs(result) == uc_MaxDouble) {
    // ScanNumber clamps to ±uc_MaxDouble: only the largest double itself, written exactly,
    // may read as that value; anything larger is refused.
    std::string digits = v.substr(0, static_cast<std::size_t>(pos - 1));
    digits.erase(0, std::min(digits.size(), digits.find_first_not_of(' ')));
    for (char& c : digits)
      if (c == ',') c = '.';
    double exact = 0;
    const char* first = digits.data();
    if (!digits.empty() && digits[0] == '+') ++first;
    const auto res = std::from_chars(first, digits.data() + digits.size(), exact);
    if (res.ec != std::errc() || std::fabs(exact) != uc_MaxDouble)
      Bad(name, v, "is beyond the range of a double");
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

std::string Unescape(std::string_view text) {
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
      if (!digits.empty() && res.ec == std::errc() && res.ptr == digits.data() + digits.size() &&
          value <= 255)
        code = static_cast<int>(value);
    }
    if (code < 0) {
      out += text[i++];
      continue;
    }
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
  if (WithHeader) writeLine("<?xml version=\"1.0\"?>");
  writeLine("");
  writeLine(std::string(comment));
  writeLine("<" + std::string(name) + Attr("sig", "DARIRudav") + Attr("vers", "1.0") +
            Attr("id", Utf8ToWin1252(DataID)) + ">");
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
