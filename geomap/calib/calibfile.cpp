// Calibration file writer and readers (text files and memory streams), for the engine and without it.
#include <geomap/calib/calibfile.h>

#include <base/errors.h>
#include <base/numbers.h>
#include <base/tagreader.h>
#include <geomap/calib/calibration.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace orv {

const std::array<std::string_view, 16> CalibTagList = {
    "geomap",       "/geomap",  "calline",   "corners",   "resolution", "gmlandmarks",
    "/gmlandmarks", "landmark", "calquads",  "lmsymbols", "/lmsymbols", "symbol",
    "utmzone",      "utmsouth", "ellipsoid", "invalidtag"};

namespace {

enum : int {
  tagGeomap,
  tagGeomapEnd,
  tagCalline,
  tagCorners,
  tagResolution,
  tagCalquads = 8,
  tagUTMZone = 12,
  tagUTMSouth,
  tagEllipsoid,
  tagEnd
};

const char* const kMismatch = "specified number of calibration points and actual number does not match";

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// The general floating-point text of a line value: up to 15 significant digits, the shortest
// form, a point as separator, fixed notation while the value has at most 15 integer digits and
// is at least 0.00001 in magnitude, otherwise an exponent without leading zeros or plus sign
// ("1E-6", "1E20").
std::string GeneralNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, res.ptr);
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  const std::string mant = s.substr(0, e);
  const int exponent = std::atoi(s.c_str() + e + 1);
  if (exponent == -5) {
    // 0.00001 up to 0.0001: still fixed, the digits behind "0.0000".
    const bool negative = mant[0] == '-';
    std::string digits = mant.substr(negative ? 1 : 0);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    return (negative ? "-0.0000" : "0.0000") + digits;
  }
  return mant + "E" + std::to_string(exponent);
}

std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

// The lines of a set, shared by both layouts; `streamLayout` selects the stream's choice of elements.
template <typename WriteLine>
void WriteSet(WriteLine&& writeLine, bool withHeader, bool streamLayout, const std::string& DataID,
              const TCalibData& d, TCalibModel model) {
  const int modelIx = static_cast<int>(model) < CalibModelCount ? static_cast<int>(model) : cmUndefined;
  if (withHeader) writeLine("<?xml version=\"1.0\"?>");
  writeLine("");
  writeLine("<!-- TGeoMap Calibration / ORV Component Suite -->");
  writeLine("<geomap" + Attr("sig", "DARIRudav") + Attr("vers", "1.0") + Attr("id", DataID) +
            Attr("model", std::string(CalibModelNames[static_cast<std::size_t>(modelIx)])) +
            Attr("map", d.MapFName) + Attr("caption", d.Caption) + ">");
  writeLine("<corners>");
  std::string groups;
  for (const TCoords& c : d.Corners)
    groups += "[" + FormatFixed(c.Latit, 1, 5) + "," + FormatFixed(c.Longit, 1, 5) + "] ";
  writeLine(groups);
  writeLine("</corners>");
  if (streamLayout || d.Resolution > 0)
    writeLine("<resolution>" + FormatFixed(d.Resolution, 1, 3) + "</resolution>");
  if (!streamLayout) {
    if (d.UTMZone >= 1 && d.UTMZone <= 60) {
      writeLine("<utmzone>" + std::to_string(d.UTMZone) + "</utmzone>");
      writeLine("<utmsouth>" + BoolText(d.UTMSouth, 0) + "</utmsouth>");
    }
    const int ell = static_cast<int>(d.Ellipsoid) < GeoEllipsoidCount ? static_cast<int>(d.Ellipsoid) : 0;
    writeLine("<ellipsoid>" + std::string(GeoEllipsoidId[static_cast<std::size_t>(ell)]) + "</ellipsoid>");
  }
  const int nLines = std::clamp(d.NumCalLines, 0, MaxCalLines);
  for (int i = 0; i < nLines; ++i) {
    const TCalibLine& line = d.CalLines[static_cast<std::size_t>(i)];
    const int np = std::clamp(line.NumPoints, 0, MaxCalLinePoints);
    writeLine("<calline" + Attr("type", line.LineType == gtlParallel ? "parallel" : "meridian") +
              Attr("value", GeneralNumber(line.LineValue)) + Attr("npoints", std::to_string(np)) + ">");
    groups.clear();
    for (int k = 0; k < np; ++k) {
      const TPoint& p = line.CalPoints[static_cast<std::size_t>(k)];
      groups += "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "] ";
    }
    writeLine(groups);
    writeLine("</calline>");
  }
  const int nQuads = std::clamp(d.NumCalQuads, 0, MaxCalQuads);
  if (streamLayout || nQuads > 0) {
    writeLine("<calquads" + Attr("npoints", std::to_string(nQuads)) + ">");
    groups.clear();
    for (int i = 0; i < nQuads; ++i) {
      const TCalQuad& q = d.CalQuads[static_cast<std::size_t>(i)];
      groups += "[" + FormatFixed(q.Latitude, 1, 5) + "," + FormatFixed(q.Longitude, 1, 5) + "," +
                std::to_string(q.MapX) + "," + std::to_string(q.MapY) + "] ";
    }
    writeLine(groups);
    writeLine("</calquads>");
  }
  writeLine("</geomap>");
}

// ---- Reading --------------------------------------------------------------------------------

// A source's read failure (a line beyond TextFileMaxLine, a read error) raised as the reader's
// own error: `prefix` is the reader's message prefix, the message names the input and the line.
[[noreturn]] void ReadFailure(const std::string& prefix, const std::string& source, long line,
                              const std::exception& e) {
  throw EORVGeoMapError(prefix + source + ": line " + std::to_string(line) + " cannot be read: " + e.what());
}

struct TFileSource {
  TTextFile& F;
  std::string Prefix;  // the reader's message prefix
  long Line = 0;       // lines read by ReadLine
  std::string Name() const { return "calibration file \"" + F.FileName() + "\""; }
  bool ReadLine(std::string& line) {
    try {
      const bool read = F.ReadLn(line);
      Line += read ? 1 : 0;
      return read;
    } catch (const EInOutError& e) {
      ReadFailure(Prefix, Name(), Line + 1, e);
    }
  }
  int NextTag(std::string& attributes, std::string& content) {
    try {
      return ReadNextTagInTextFile(F, std::span<const std::string_view>(CalibTagList), tagEnd, attributes,
                                   content);
    } catch (const EInOutError& e) {
      throw EORVGeoMapError(Prefix + Name() + ": cannot be read: " + e.what());
    }
  }
};

struct TStreamSource {
  TStream& S;
  std::string Prefix;
  long Line = 0;
  std::string Name() const { return "calibration stream"; }
  bool ReadLine(std::string& line) {
    bool eof = false;
    try {
      line = ReadLnStream(S, eof);  // bounded: a line beyond 16 MiB raises
    } catch (const EORVError& e) {
      ReadFailure(Prefix, Name(), Line + 1, e);
    } catch (const EInOutError& e) {
      ReadFailure(Prefix, Name(), Line + 1, e);
    }
    const bool read = !(eof && line.empty());
    Line += read ? 1 : 0;
    return read;
  }
  int NextTag(std::string& attributes, std::string& content) {
    try {
      return ReadNextTagInStream(S, std::span<const std::string_view>(CalibTagList), tagEnd, attributes,
                                 content);
    } catch (const EInOutError& e) {
      throw EORVGeoMapError(Prefix + Name() + ": cannot be read: " + e.what());
    }
  }
};

// What the last header line passed said.
struct THeader {
  bool Seen = false;
  bool HasModel = false;
  std::string Model;  // trimmed, lower case
  std::string Map;    // as written
  std::string Caption;
};

// The value after the first `name="` up to the next double quote, the attribute found in the
// lower-case line `low` and its value taken from `line` as written (both have the same length:
// lower-casing maps byte to byte). `found` tells whether the attribute exists.
std::string HeaderValue(const std::string& low, const std::string& line, std::string_view name, bool& found) {
  const std::string key = std::string(name) + "=\"";
  const std::size_t p = low.find(key);
  found = p != std::string::npos;
  if (!found) return {};
  const std::size_t b = p + key.size();
  const std::size_t e = low.find('"', b);
  return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

template <typename Source>
bool FindHeader(Source& src, const std::string& idLower, THeader& h) {
  std::string line;
  while (src.ReadLine(line)) {
    const std::string low = Lower(line);
    if (low.find("<geomap") == std::string::npos || low.find("darirudav") == std::string::npos) continue;
    bool found = false;
    const std::string id = TrimBlanks(HeaderValue(low, low, "id", found));
    h.Seen = true;
    h.Model = TrimBlanks(HeaderValue(low, low, "model", h.HasModel));
    // The map file name keeps its case: on a case-sensitive file system another case names
    // another file.
    h.Map = HeaderValue(low, line, "map", found);
    h.Caption = HeaderValue(low, line, "caption", found);
    if (idLower.empty() || idLower == id) return true;
  }
  return false;
}

// Position (from 1) just behind the opening double quote of attribute `name`; 0 when absent.
int ValuePos(const std::string& attrs, std::string_view name) {
  const std::size_t p = attrs.find(name);
  if (p == std::string::npos) return 0;
  const std::size_t q = attrs.find('"', p + name.size());
  if (q == std::string::npos) return 0;
  return static_cast<int>(q) + 2;
}

// The text of a quoted attribute value (from just behind its opening quote to the next quote).
std::string QuotedValue(const std::string& attrs, std::string_view name) {
  const int p = ValuePos(attrs, name);
  if (p == 0) return {};
  const std::size_t b = static_cast<std::size_t>(p - 1);
  const std::size_t e = attrs.find('"', b);
  return attrs.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// Splits "[...] [...] " content into groups: the text between the next "[" and the next "]"
// while the "[" comes first.
std::vector<std::string> Groups(const std::string& content, std::size_t limit, bool& overLimit) {
  std::vector<std::string> groups;
  overLimit = false;
  std::size_t from = 0;
  for (;;) {
    const std::size_t o = content.find('[', from);
    const std::size_t c = content.find(']', from);
    if (o == std::string::npos || c == std::string::npos || c < o) break;
    if (groups.size() == limit) {
      overLimit = true;
      break;
    }
    groups.push_back(content.substr(o + 1, c - o - 1));
    from = c + 1;
  }
  return groups;
}

// True when the text at `pos` (from 1), after blanks and a sign, spells "nan" or "inf" in any
// letter case: a value ScanNumber would read as 0 although it was written as no finite number.
bool SpellsNonFinite(std::string_view text, int pos) {
  std::size_t i = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string word = Lower(text.substr(std::min(i, text.size()), 3));
  return word == "nan" || word == "inf";
}

// True when the number ScanNumber read from `from` up to `to` (positions from 1) is the largest
// double itself, written exactly, rather than a larger value ScanNumber clamped to it.
bool WrittenAsLargestDouble(std::string_view text, int from, int to) {
  const std::size_t b = static_cast<std::size_t>(std::max(from, 1) - 1);
  const std::size_t e = std::min(static_cast<std::size_t>(std::max(to, 1) - 1), text.size());
  if (b >= e) return false;
  std::string digits(text.substr(b, e - b));
  digits.erase(0, std::min(digits.size(), digits.find_first_not_of(' ')));
  for (char& c : digits)
    if (c == ',') c = '.';
  const char* first = digits.data();
  if (!digits.empty() && digits[0] == '+') ++first;
  double exact = 0;
  const auto res = std::from_chars(first, digits.data() + digits.size(), exact);
  return res.ec == std::errc() && std::fabs(exact) == uc_MaxDouble;
}

// True when the decimal integer ScanInteger reads at `pos` lies within the 32-bit range (which
// ScanInteger would otherwise saturate at silently).
bool IntegerFits(std::string_view text, int pos) {
  std::size_t i = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
  while (i + 1 < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t magnitude = 0;
  constexpr std::int64_t kCap = std::int64_t{1} << 32;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - '0'), kCap);
  return magnitude <= (negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1);
}

// Reads the elements of a set up to "/geomap"; `parse` selects ParseCalibData's rules. True when
// the set ended with its "/geomap" tag, false when the input ended first (a cut file).
//
// Values that would otherwise be read wrongly without a word are refused, naming the input and
// the item: a coordinate, resolution or line value written as nan or inf (ScanNumber reads it
// as 0) or beyond the range of a double (clamped), a pixel beyond the 32-bit range (saturated),
// and a second calquads element (whose points would replace the first's).
template <typename Source>
bool ReadElements(Source& src, TCalibData& d, bool parse, const std::string& prefix) {
  auto fail = [&](const std::string& message) { throw EORVGeoMapError(prefix + message); };
  auto failItem = [&](const std::string& item, const std::string& message) {
    fail(src.Name() + ": " + item + ": " + message);
  };
  // A number read with ScanNumber at q, refused when written as no finite number or clamped.
  auto number = [&](const std::string& text, bool exponent, int mode, int& q, const std::string& item,
                    const char* field) {
    if (SpellsNonFinite(text, q)) failItem(item, std::string(field) + " is not a finite number");
    const int start = q;
    const double v = ScanNumber(text, exponent, mode, q);
    if (std::fabs(v) >= uc_MaxDouble && !WrittenAsLargestDouble(text, start, q))
      failItem(item, std::string(field) + " is beyond the range of a double");
    return v;
  };
  auto pixel = [&](const std::string& text, int& q, const std::string& item, const char* field) {
    if (!IntegerFits(text, q)) failItem(item, std::string(field) + " is beyond the 32-bit integer range");
    return ScanInteger(text, q);
  };
  std::string attrs, content;
  int cornerIx = 0;
  int lineNo = 0;
  bool quadsSeen = false;
  for (;;) {
    const int tag = src.NextTag(attrs, content);
    if (tag == tagGeomapEnd) return true;
    if (tag == tagEnd || tag < 0) return false;
    switch (tag) {
      case tagCalline: {
        const std::string item = "calline " + std::to_string(++lineNo);
        const std::string type = Lower(QuotedValue(attrs, "type"));
        TGratLineKind kind = gtlMeridian;
        if (type == "parallel") {
          kind = gtlParallel;
        } else if (type != "meridian") {
          fail("invalid type of graticule line: type=\"" + type + "\"");
        }
        int p = ValuePos(attrs, "value");
        const double value = p ? number(attrs, true, 3, p, item, "value") : 0.0;
        p = ValuePos(attrs, "npoints");
        const int npoints = p ? ScanInteger(attrs, p) : 0;
        bool over = false;
        const std::vector<std::string> groups = Groups(content, MaxCalLinePoints, over);
        if (over) fail("too many points on a graticule line (at most 10)");
        if (static_cast<int>(groups.size()) != npoints) fail(kMismatch);
        if (!parse && npoints < 3) break;  // the model needs three points on a line
        if (d.NumCalLines >= MaxCalLines)
          fail("too many graticule lines in the calibration data (at most 25)");
        TCalibLine& line = d.CalLines[static_cast<std::size_t>(d.NumCalLines++)];
        line = TCalibLine{};
        line.LineType = kind;
        line.LineValue = value;
        line.NumPoints = npoints;
        for (int k = 0; k < npoints; ++k) {
          const std::string& g = groups[static_cast<std::size_t>(k)];
          const std::string pointItem = item + " point " + std::to_string(k + 1);
          int q = 1;
          const std::int32_t x = pixel(g, q, pointItem, "x");
          const std::size_t comma = g.find(',');
          q = comma == std::string::npos ? static_cast<int>(g.size()) + 1 : static_cast<int>(comma) + 2;
          const std::int32_t y = pixel(g, q, pointItem, "y");
          line.CalPoints[static_cast<std::size_t>(k)] = TPoint{x, y};
        }
        break;
      }
      case tagCorners: {
        bool over = false;
        const std::vector<std::string> groups = Groups(content, static_cast<std::size_t>(4 - cornerIx), over);
        if (over) fail("too many corners in the calibration data (at most 4)");
        for (const std::string& g : groups) {
          const std::string item = "corner " + std::to_string(cornerIx + 1);
          const std::size_t comma = g.find(',');
          const std::string before = g.substr(0, comma);
          int q = 1;
          const double lat = number(before, true, 3, q, item, "latitude");
          double lon = 0;
          if (comma != std::string::npos) {
            q = static_cast<int>(comma) + 2;
            lon = number(g, true, 3, q, item, "longitude");
          }
          d.Corners[static_cast<std::size_t>(cornerIx++)] = TCoords{lat, lon};
        }
        break;
      }
      case tagResolution: {
        int q = 1;
        d.Resolution = number(content, true, 3, q, "resolution", "the value");
        break;
      }
      case tagCalquads: {
        if (quadsSeen) fail(src.Name() + ": calquads: the set holds more than one calquads element");
        quadsSeen = true;
        int p = ValuePos(attrs, "npoints");
        const int npoints = p ? ScanInteger(attrs, p) : 0;
        bool over = false;
        const std::vector<std::string> groups = Groups(content, MaxCalQuads, over);
        if (over) fail("too many calibration points in the calibration data (at most 200)");
        if (static_cast<int>(groups.size()) != npoints) fail(kMismatch);
        for (int i = 0; i < npoints; ++i) {
          const std::string& g = groups[static_cast<std::size_t>(i)];
          const std::string item = "calquads point " + std::to_string(i + 1);
          int q = 1;
          auto skipComma = [&]() {
            const std::size_t c = g.find(',', static_cast<std::size_t>(q - 1));
            q = c == std::string::npos ? static_cast<int>(g.size()) + 1 : static_cast<int>(c) + 2;
          };
          TCalQuad cq;
          cq.Latitude = number(g, false, 1, q, item, "latitude");
          skipComma();
          cq.Longitude = number(g, false, 1, q, item, "longitude");
          skipComma();
          cq.MapX = pixel(g, q, item, "x");
          skipComma();
          cq.MapY = pixel(g, q, item, "y");
          d.CalQuads[static_cast<std::size_t>(i)] = cq;
        }
        d.NumCalQuads = npoints;
        break;
      }
      case tagUTMZone: {
        int q = 1;
        d.UTMZone = ScanInteger(content, q);
        break;
      }
      case tagUTMSouth:
        d.UTMSouth = Lower(content) == "true";
        break;
      case tagEllipsoid:
        d.Ellipsoid = EllipsoidFromId(content, d.Ellipsoid);  // an unknown identifier changes nothing
        break;
      default:
        break;  // landmark and symbol elements belong to other readers
    }
  }
}

template <typename Source>
bool ParseFrom(Source& src, const std::string& DataID, TCalibData& data, TCalibModel& model) {
  THeader h;
  const bool found = FindHeader(src, Lower(DataID), h);
  if (h.Seen) {
    data.MapFName = h.Map;
    data.Caption = h.Caption;
    model = h.HasModel ? CalibModelFromName(h.Model, cmUndefined) : cmBiquadraticPn;
  }
  if (!found) return false;
  data.NumCalLines = 0;
  ReadElements(src, data, true, "ParseCalibData: ");
  return true;
}

// The model a map control takes from a header: any of the seven names (the name "undefined" and
// unknown names alike give cmUndefined), cmUndefined without a model attribute.
TCalibModel ControlModel(const THeader& h) {
  return h.HasModel ? CalibModelFromName(h.Model, cmUndefined) : cmUndefined;
}

}  // namespace

// Reading into the engine; a friend of TCalibrationEngine.
struct TCalibReaderAccess {
  // `calibFileName` is the file read (empty for a stream): a relative map file name is taken
  // relative to its folder.
  template <typename Source>
  static bool Read(TCalibrationEngine& e, Source& src, const std::string& calibFileName,
                   const std::string& DataID, int W, int H, const TMapImageLoader& loader) {
    THeader h;
    const bool found = FindHeader(src, Lower(DataID), h);
    if (h.Seen) {
      e.FCalibModel = ControlModel(h);
      e.FCalibData.MapFName = h.Map;
      e.FCalibData.Caption = h.Caption;
    }
    if (!found) return false;
    e.ClearCalibData();
    const bool complete = ReadElements(src, e.FCalibData, false, ComponentMessage(e.FComponentName, ""));
    e.RecalcGratMat();
    if (!e.FCalibData.MapFName.empty() && loader) {
      try {
        loader(ResolveMapFileName(calibFileName, e.FCalibData.MapFName), W, H);
      } catch (...) {
        // The set read stays consistent (fitted for the image size known so far); the loader's
        // error is the caller's to see.
        e.FitModel(W, H);
        throw;
      }
    }
    e.FitModel(W, H);
    return complete;
  }
};

std::string ResolveMapFileName(const std::string& CalibFileName, const std::string& MapFName) {
  namespace fs = std::filesystem;
  if (MapFName.empty() || CalibFileName.empty()) return MapFName;
  const fs::path map = fs::u8path(MapFName);
  if (map.is_absolute()) return MapFName;
  const fs::path folder = fs::u8path(CalibFileName).parent_path();
  if (folder.empty()) return MapFName;
  const std::u8string joined = (folder / map).u8string();
  return std::string(joined.begin(), joined.end());
}

void WriteRawCalDataToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID,
                                  const TCalibData& CalibData, TCalibModel CalibModel) {
  WriteSet([&](const std::string& line) { f.WriteLn(line); }, WithHeader, false, DataID, CalibData,
           CalibModel);
}

void WriteRawCalDataToStream(TStream& s, const std::string& DataID, const TCalibData& CalibData,
                             TCalibModel CalibModel) {
  WriteSet([&](const std::string& line) { WriteLnStream(s, line); }, true, true, DataID, CalibData,
           CalibModel);
}

bool ParseCalibData(const std::string& FileName, const std::string& DataID, TCalibData& CalibData,
                    TCalibModel& CalibModel) {
  TTextFile f;
  try {
    f.OpenRead(FileName);
  } catch (const EInOutError&) {
    // A FIFO or a device is refused by TTextFile (reading it could block or never end); that is
    // a file given by mistake, not a missing one.
    if (IsSpecialFile(FileName))
      throw EORVGeoMapError("ParseCalibData: calibration file \"" + FileName + "\" is not a regular file");
    return false;
  }
  TFileSource src{f, "ParseCalibData: "};
  return ParseFrom(src, DataID, CalibData, CalibModel);
}

bool ParseCalibData(TMemoryStream* InStream, const std::string& DataID, TCalibData& CalibData,
                    TCalibModel& CalibModel) {
  if (!InStream) return false;
  TStreamSource src{*InStream, "ParseCalibData: "};
  return ParseFrom(src, DataID, CalibData, CalibModel);
}

void TCalibrationEngine::WriteCalDataToOpenXMLFile(TTextFile& f, bool WithHeader,
                                                   const std::string& DataID) const {
  WriteRawCalDataToOpenXMLFile(f, WithHeader, DataID, FCalibData, FCalibModel);
}

void TCalibrationEngine::SaveCalDataAsXML(const std::string& FileName, const std::string& DataID) const {
  TTextFile f;
  f.OpenWrite(FileName);
  WriteCalDataToOpenXMLFile(f, true, DataID);
  f.Close();
}

void TCalibrationEngine::SaveCalDataAsXML(TStream& OutStream, const std::string& DataID) const {
  WriteRawCalDataToStream(OutStream, DataID, FCalibData, FCalibModel);
}

bool TCalibrationEngine::ReadCalDataFromOpenXMLFile(TTextFile& f, const std::string& DataID, int MapImgWidth,
                                                    int MapImgHeight, const TMapImageLoader& LoadMapImage) {
  TFileSource src{f, ComponentMessage(FComponentName, "")};
  return TCalibReaderAccess::Read(*this, src, f.FileName(), DataID, MapImgWidth, MapImgHeight, LoadMapImage);
}

bool TCalibrationEngine::LoadCalDataFromXML(const std::string& FName, const std::string& DataID,
                                            int MapImgWidth, int MapImgHeight,
                                            const TMapImageLoader& LoadMapImage) {
  TTextFile f;
  try {
    f.OpenRead(FName);
  } catch (const EInOutError&) {
    if (IsSpecialFile(FName))
      throw EORVGeoMapError(
          ComponentMessage(FComponentName, "calibration file \"" + FName + "\" is not a regular file"));
    return false;
  }
  return ReadCalDataFromOpenXMLFile(f, DataID, MapImgWidth, MapImgHeight, LoadMapImage);
}

bool TCalibrationEngine::LoadCalDataFromXML(TMemoryStream& InStream, const std::string& DataID,
                                            int MapImgWidth, int MapImgHeight,
                                            const TMapImageLoader& LoadMapImage) {
  TStreamSource src{InStream, ComponentMessage(FComponentName, "")};
  return TCalibReaderAccess::Read(*this, src, std::string(), DataID, MapImgWidth, MapImgHeight, LoadMapImage);
}

}  // namespace orv
