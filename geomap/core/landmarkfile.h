// The landmark file: reading a landmark set into a TLandMarkList and writing one, without a map
// control.
//
// A landmark set in the library's XML dialect (UTF-8; lines end with CR LF):
//
//   <?xml version="1.0" encoding="UTF-8"?>                      (only with the header)
//                                                               (an empty line)
//   <!-- TGeoMap Landmarks / ORV Component Suite -->
//   <gmlandmarks sig="DARIRudav" vers="1.0" id="peaks" encoding="UTF-8">
//   <landmark lat="47.0833" long="12.6947" alti="3798" class="3" usertag="0" colorfg="00FF0000"
//     colorbg="00FFFFFF" size="7" transp="FALSE" dir="0" leng="10" element="Triangle" id="GG"
//     date="20240115134500" time="45306.5729166666" captext="Gro&#223;glockner" capsize="8"
//     capfnm="Arial" capfgcol="00000000" capbgcol="00FFFFFF" captransp="TRUE" capdir="0"
//     capdx="0" capdy="8" caphal="2" capval="0" capfst="1000" />   (one line per landmark)
//   </gmlandmarks>
//
// Reading: lines are scanned (in lower case) for a header: a line holding "<gmlandmarks" and
// "darirudav" whose id equals the DataID without regard to case (an empty DataID takes the first
// set). The header must end its line. From the next line on, the dialect's tag reader delivers
// the tags; every "landmark" tag gives one landmark, built from its attributes alone (absent ones
// give 0, empty texts, false, lmCross). Reading ends at "/geomap" or at the end of the input;
// "/gmlandmarks" does not end it, so landmark tags of later sets in the same file are read too.
// A set needs no closing tag: a file without "</gmlandmarks>" (or "</geomap>") is read to its end.
// Values: numbers with a point or a comma as decimal separator; "class" keeps its low 8 bits,
// "caphal" and "capval" their low 8 bits clamped to the alignments 0..2; "element" names a kind ("Plus" and
// "User-Defined" read as lmCross, so these kinds do not survive a file); "capfst" holds four characters, a
// "1" in position 1..4 setting bold, italic, underline, strike-out; "date" is "yyyymmddHHMMSS" (seconds
// only), and "time", which this library writes too, gives the exact date-time when present; texts are cut to
// 15 (id) and 80 (captext) characters (code points, never inside one) and have their entities
// decoded (see lmxml_p.h).
//
// Encoding: the writer writes UTF-8 and says so twice, in the XML declaration and in the set's
// header (so a set written without the declaration says it too). The reader takes a set as UTF-8
// when its header line says encoding="UTF-8", or else when a line before it held an XML
// declaration naming UTF-8 or the input began with a UTF-8 byte order mark; otherwise (no
// encoding named, as in every older file, or windows-1252, cp1252, iso-8859-1, latin1, us-ascii)
// the texts are Windows-1252 and converted to UTF-8, so older files read as they always did.
// A numeric entity ("&#322;") names a Unicode code point in a UTF-8 set and a byte in a
// Windows-1252 one.
//
// A set that cannot be trusted raises EORVGeoMapError, "landmark file \"<name>\": <what>", and
// leaves the list as it was (the set is read into a separate list first):
//  - an integer beyond the 32-bit range, a colour of more than 8 hexadecimal digits, or a number
//    beyond the range of a double ("landmark 12: value ... of \"usertag\" is beyond ...");
//  - a text that is not well-formed UTF-8 in a set that says it is UTF-8
//    ("landmark 3: value ... of \"captext\" is not valid UTF-8");
//  - an encoding other than UTF-8 and Windows-1252 named for the set
//    ("encoding \"koi8-r\" is not supported ...").
// A line beyond 16 MiB or a read error raises EInOutError naming the file (or "stream").
// Texts that are not numbers still read as 0, as the dialect always had it.
#pragma once

#include <geomap/core/landmarklist.h>

#include <string>

namespace orv {

class TTextFile;
class TStream;

/// Reads the landmark set DataID (empty: the first set) from f's current position and, when its
/// header is found, replaces list's landmarks by the set's (its capacity by the block rule).
/// Returns false, list unchanged, when no header matches. Raises EORVGeoMapError (see the file
/// comment) or EInOutError for a damaged set or a read error, and std::bad_alloc when the
/// landmarks exceed list's capacity limit; the list is then unchanged.
bool ReadLandMarksFromOpenXMLFile(TTextFile& f, const std::string& DataID, TLandMarkList& list);

/// ReadLandMarksFromOpenXMLFile over a stream from its current position; errors
/// name the stream's file, or "stream".
bool ReadLandMarksFromStream(TStream& s, const std::string& DataID, TLandMarkList& list);

/// Opens FileName and reads it with ReadLandMarksFromOpenXMLFile. False, list unchanged, when
/// the file cannot be opened or holds no matching set. A FIFO, a device or a socket is not read
/// (it could block or never end): EORVGeoMapError "landmark file \"<name>\": not a regular file".
bool LoadLandMarksFromFile(const std::string& FileName, const std::string& DataID, TLandMarkList& list);

/// Writes landmarks 1..Count of list as one set to the open text file f (left open), with the
/// "<?xml ...?>" line when WithHeader is set, in the layout of the file comment. Doubles are
/// written in their shortest exact form, colours as 8 hexadecimal digits, booleans as
/// "TRUE"/"FALSE", texts in UTF-8, so that reading the set gives equal landmarks (kinds lmPlus
/// and lmUserDef come back as lmCross). Raises
/// EORVGeoMapError, before writing anything, for a DataID holding a double quote or a control
/// character, and EInOutError when the file cannot be written.
void WriteLandMarksToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID,
                                 const TLandMarkList& list);

/// Writes the set (with the header line) as the file FileName, line by line as it goes (memory
/// does not grow with the number of landmarks), replacing the file only once the new one is
/// complete: a failure (a full disk) leaves the old file as it was. Through a symbolic link the
/// link's target is replaced; the file keeps its mode. The DataID is checked before anything is
/// written. Errors as WriteLandMarksToOpenXMLFile.
void SaveLandMarksToFile(const std::string& FileName, const std::string& DataID, const TLandMarkList& list);

/// The "landmark" line WriteLandMarksToOpenXMLFile writes for lm (without line end).
std::string LandMarkToXML(const TLandMark& lm);

}  // namespace orv
