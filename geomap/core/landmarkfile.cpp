// The landmark file reader and writer (see landmarkfile.h for the layout and the rules).
#include <geomap/core/landmarkfile.h>

#include <base/datetime.h>
#include <base/numbers.h>
#include <geomap/calib/xmltext_p.h>
#include <geomap/core/lmxml_p.h>
#include <platform/core/codepage.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>

#include <algorithm>
#include <functional>

namespace orv {

namespace {

// The kind word that FindHeader, TAttributes, Fail and CheckDataID put into their error messages,
// as in "landmark file \"<name>\": ...".
constexpr std::string_view kKind = "landmark file";
// ScanDateTime reads "date" with this format and FormatDateTime writes it. The format stops at
// seconds, so the writer also emits "time" to carry the exact value.
constexpr std::string_view kDateFormat = "yyyymmddHHMMSS";

// The attribute names. ParseLandMark asks with these very texts, which the ordered attribute
// reader recognises without comparing them.
constexpr std::string_view kLat = "lat";
constexpr std::string_view kLong = "long";
constexpr std::string_view kAlti = "alti";
constexpr std::string_view kClass = "class";
constexpr std::string_view kUsertag = "usertag";
constexpr std::string_view kColorfg = "colorfg";
constexpr std::string_view kColorbg = "colorbg";
constexpr std::string_view kSize = "size";
constexpr std::string_view kTransp = "transp";
constexpr std::string_view kDir = "dir";
constexpr std::string_view kLeng = "leng";
constexpr std::string_view kElement = "element";
constexpr std::string_view kId = "id";
constexpr std::string_view kDate = "date";
constexpr std::string_view kTime = "time";
constexpr std::string_view kCaptext = "captext";
constexpr std::string_view kCapsize = "capsize";
constexpr std::string_view kCapfnm = "capfnm";
constexpr std::string_view kCapfgcol = "capfgcol";
constexpr std::string_view kCapbgcol = "capbgcol";
constexpr std::string_view kCaptransp = "captransp";
constexpr std::string_view kCapdir = "capdir";
constexpr std::string_view kCapdx = "capdx";
constexpr std::string_view kCapdy = "capdy";
constexpr std::string_view kCaphal = "caphal";
constexpr std::string_view kCapval = "capval";
constexpr std::string_view kCapfst = "capfst";

// The attributes of a landmark in the order LandMarkToXML writes them: such a line is read
// without the general split.
constexpr std::string_view kWrittenNames[] = {
    kLat,      kLong,     kAlti,      kClass,  kUsertag, kColorfg, kColorbg, kSize,    kTransp,
    kDir,      kLeng,     kElement,   kId,     kDate,    kTime,    kCaptext, kCapsize, kCapfnm,
    kCapfgcol, kCapbgcol, kCaptransp, kCapdir, kCapdx,   kCapdy,   kCaphal,  kCapval,  kCapfst};

// Builds one landmark from the attributes of a single tag. lm starts from its default on every
// call, so nothing carries over from the landmark read before.
TLandMark ParseLandMark(const lmxml::TAttributes& a) {
  TLandMark lm;
  lm.Latitude = a.Number(kLat);
  lm.Longitude = a.Number(kLong);
  lm.Altitude = a.Number(kAlti);
  // Only the low byte survives: class="259" gives 259 & 0xFF = 3.
  lm.ClassFlag = static_cast<std::uint8_t>(a.Int(kClass) & 0xFF);
  lm.Tag = a.Int(kUsertag);
  lm.SymbolProps.FGColor = a.Hex(kColorfg);
  lm.SymbolProps.BGColor = a.Hex(kColorbg);
  lm.SymbolProps.Size = a.Int(kSize);
  lm.SymbolProps.Transparent = a.Bool(kTransp);
  lm.SymbolProps.Direction = a.Int(kDir);
  lm.SymbolProps.Length = a.Int(kLeng);
  lm.SymbolProps.Kind = LandMarkElementFromName(a.Raw(kElement));
  lm.Identifier.Assign(a.Text(kId));
  // "time", which this library writes beside "date", is exact; "date" counts only without it.
  if (!a.Raw(kTime).empty()) {
    lm.Time = a.Number(kTime);
  } else {
    // The scan position that ScanDateTime takes by reference.
    int pos = 1;
    lm.Time = ScanDateTime(a.Raw(kDate), kDateFormat, lanEnglish, pos);
  }
  lm.Caption.Text.Assign(a.Text(kCaptext));
  lm.Caption.Size = a.Int(kCapsize);
  lm.Caption.FontName.Assign(a.Text(kCapfnm));
  lm.Caption.FGColor = a.Hex(kCapfgcol);
  lm.Caption.BGColor = a.Hex(kCapbgcol);
  lm.Caption.Transparent = a.Bool(kCaptransp);
  lm.Caption.Direction = a.Int(kCapdir);
  lm.Caption.dx = a.Int(kCapdx);
  lm.Caption.dy = a.Int(kCapdy);
  // Low 8 bits as stored, then clamped to the three alignments there are (0..2), so that no
  // value outside its enumeration reaches the record.
  lm.Caption.HAlignment = static_cast<TAlignment>(std::min(a.Int(kCaphal) & 0xFF, 2));
  lm.Caption.VAlignment = static_cast<TVerticalAlignment>(std::min(a.Int(kCapval) & 0xFF, 2));
  // Each of the first four characters switches one style. "1010" sets bold and underline, "1"
  // alone sets only bold, and characters past the fourth are ignored.
  const std::string_view fst = a.Raw(kCapfst);
  static constexpr TFontStyle kStyles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (std::size_t i = 0; i < 4 && i < fst.size(); ++i)
    if (fst[i] == '1') lm.Caption.FontStyles.Include(kStyles[i]);
  return lm;
}

// Returns false, leaving list untouched, when FindHeader finds no matching set. Otherwise every
// item goes into a separate list and reaches list only through the final Swap, so an exception
// from a bad attribute or a read error leaves list as it was.
bool ReadSet(lmxml::TSource& src, const std::string& DataID, TLandMarkList& list) {
  bool utf8 = false;
  if (!lmxml::FindHeader(src, "gmlandmarks", DataID, kKind, utf8)) return false;
  const std::string name = src.Name();
  TLandMarkList read;
  // With the caller's limit on the temporary list, too many landmarks fail during reading, before
  // the swap.
  read.SetCapacityLimit(list.CapacityLimit());
  const lmxml::TSetTags tags{lmxml::tagGmLandmarks, lmxml::tagGmLandmarksEnd, lmxml::tagLandmark,
                             "gmlandmarks"};
  lmxml::TAttributes a(utf8, kKind, name, "landmark");
  lmxml::ReadSetItems(src, tags, [&](const std::string& attrs) {
    // The 1-based number of the landmark now being read; the attribute reader puts it into its
    // messages ("landmark 12: ...").
    const std::int64_t number = std::int64_t{read.Count()} + 1;
    // A line written by this library has its attributes exactly in kWrittenNames order and takes
    // the fast path. Any other order, or a missing or extra attribute, falls back to the general
    // split.
    if (!a.ResetInOrder(attrs, number, kWrittenNames)) a.Reset(attrs, number);
    read.Append(ParseLandMark(a));
  });
  // Reached only when every item parsed, so the exchange is all-or-nothing.
  list.Swap(read);
  return true;
}

// Both writers share this set layout and differ only in where writeLine sends each line.
void WriteSet(const std::function<void(const std::string&)>& writeLine, bool WithHeader,
              const std::string& DataID, const TLandMarkList& list) {
  lmxml::WriteSetLines(writeLine, WithHeader, "<!-- TGeoMap Landmarks / ORV Component Suite -->",
                       "gmlandmarks", DataID, [&](const std::function<void(const std::string&)>& item) {
                         // List items are 1-based, so i runs from 1 to Count inclusive.
                         for (std::int32_t i = 1; i <= list.Count(); ++i) item(LandMarkToXML(list.Item(i)));
                       });
}

}  // namespace

// The attribute names and their order here must match kWrittenNames, or ReadSet drops back to the
// general split for every line.
std::string LandMarkToXML(const TLandMark& lm) {
  using lmxml::Attr;
  using lmxml::NumberText;
  const TSymbolProperties& s = lm.SymbolProps;
  const TLMTextProperties& c = lm.Caption;
  // One character per style in the order bold, italic, underline, strike-out: bold with strike-out
  // gives "1001".
  std::string fst = "0000";
  static constexpr TFontStyle kStyles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (std::size_t i = 0; i < 4; ++i)
    if (c.FontStyles.Contains(kStyles[i])) fst[i] = '1';
  std::string line = "<landmark";
  line += Attr("lat", NumberText(lm.Latitude));
  line += Attr("long", NumberText(lm.Longitude));
  line += Attr("alti", NumberText(lm.Altitude));
  line += Attr("class", std::to_string(lm.ClassFlag));
  line += Attr("usertag", std::to_string(lm.Tag));
  line += Attr("colorfg", Hex(s.FGColor, 8));
  line += Attr("colorbg", Hex(s.BGColor, 8));
  line += Attr("size", std::to_string(s.Size));
  line += Attr("transp", BoolText(s.Transparent, 0));
  line += Attr("dir", std::to_string(s.Direction));
  line += Attr("leng", std::to_string(s.Length));
  line += Attr("element", LandMarkElementName(s.Kind));
  line += Attr("id", lmxml::Escape(lm.Identifier.View()));
  // Whole seconds only; the "time" attribute on the next line keeps the fraction, and
  // ParseLandMark prefers it when it is not empty.
  line += Attr("date", FormatDateTime(kDateFormat, lm.Time));
  line += Attr("time", NumberText(lm.Time));
  line += Attr("captext", lmxml::Escape(c.Text.View()));
  line += Attr("capsize", std::to_string(c.Size));
  line += Attr("capfnm", lmxml::Escape(c.FontName.View()));
  line += Attr("capfgcol", Hex(c.FGColor, 8));
  line += Attr("capbgcol", Hex(c.BGColor, 8));
  line += Attr("captransp", BoolText(c.Transparent, 0));
  line += Attr("capdir", std::to_string(c.Direction));
  line += Attr("capdx", std::to_string(c.dx));
  line += Attr("capdy", std::to_string(c.dy));
  line += Attr("caphal", std::to_string(static_cast<int>(c.HAlignment)));
  line += Attr("capval", std::to_string(static_cast<int>(c.VAlignment)));
  line += Attr("capfst", fst);
  line += " />";
  return line;
}

// Adapts the open text file to the source interface so file and stream reads share ReadSet.
bool ReadLandMarksFromOpenXMLFile(TTextFile& f, const std::string& DataID, TLandMarkList& list) {
  lmxml::TFileSource src(f);
  return ReadSet(src, DataID, list);
}

// Same as the file reader, with a stream adapter in place of the file source.
bool ReadLandMarksFromStream(TStream& s, const std::string& DataID, TLandMarkList& list) {
  lmxml::TStreamSource src(s);
  return ReadSet(src, DataID, list);
}

// An open failure on an ordinary path (a missing file) returns false. Only a special file turns
// the failure into a raised error.
bool LoadLandMarksFromFile(const std::string& FileName, const std::string& DataID, TLandMarkList& list) {
  TTextFile f;
  try {
    f.OpenRead(FileName);
  } catch (const EInOutError&) {
    // A FIFO or a device is refused (reading it could block or never end): a clear error, not
    // the false of a missing file.
    if (IsSpecialFile(FileName)) lmxml::Fail(kKind, FileName, "not a regular file");
    return false;
  }
  return ReadLandMarksFromOpenXMLFile(f, DataID, list);
}

void WriteLandMarksToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID,
                                 const TLandMarkList& list) {
  // Checking the DataID first means a bad one raises before any line reaches f.
  lmxml::CheckDataID(kKind, DataID);
  WriteSet([&](const std::string& line) { f.WriteLn(line); }, WithHeader, DataID, list);
}

void SaveLandMarksToFile(const std::string& FileName, const std::string& DataID, const TLandMarkList& list) {
  lmxml::CheckDataID(kKind, DataID);
  // Lines go straight to the writer as they are produced, and the header line is always included
  // here (WithHeader true).
  lmxml::SaveLinesAtomically(FileName, [&](const std::function<void(const std::string&)>& writeLine) {
    WriteSet(writeLine, true, DataID, list);
  });
}

}  // namespace orv
