// The calibration file: its XML layout, the writer for open files and streams, and the readers without a
// control.
//
// A calibration set is one "geomap" element (model, map file name, caption, corners, resolution,
// UTM settings, calibration lines and points) in the library's own XML dialect; a file may hold
// several sets, told apart by their identifier (DataID), among other data. Layout written for a
// text file (lines end with CR LF):
//
//   <?xml version="1.0"?>                                   (only with the header)
//                                                           (an empty line)
//   <!-- TGeoMap Calibration / ORV Component Suite -->
//   <geomap sig="DARIRudav" vers="1.0" id="alps" model="equirect" map="alps.jpg" caption="Alps">
//   <corners>
//   [48.00000,10.00000] [46.00000,10.00000] [46.00000,13.00000] [48.00000,13.00000]
//   </corners>
//   <resolution>227.740</resolution>                        (only when > 0)
//   <utmzone>32</utmzone> and <utmsouth>FALSE</utmsouth>    (only when the zone is 1..60)
//   <ellipsoid>gelWGS84</ellipsoid>
//   <calline type="meridian" value="10" npoints="3">        (per graticule line, its points as
//   [100,20] [102,400] [104,780]                             "[x,y] " groups)
//   </calline>
//   <calquads npoints="3">                                  (only with points: "[lat,long,x,y] ")
//   [48.00000,10.00000,0,0] [48.00000,13.00000,1000,0] [46.00000,10.00000,0,800]
//   </calquads>
//   </geomap>
//
// Every point group ends with one blank. The stream layout always writes the header line, the
// resolution and the calquads element, and never the UTM and ellipsoid elements. Nothing is
// escaped: values holding double quotes, "<" or line ends cannot be read back. Numbers are
// written with a point as decimal separator whatever the locale; the readers accept a point or a
// comma in single values.
//
// Reading: lines are scanned (in lower case) for a header, a line holding "<geomap" and
// "darirudav"; its id compares with the DataID without regard to case (an empty DataID takes the
// first set). Every header line passed sets the model, the map file name and the caption (both
// as written, case kept; attribute names are matched without regard to case). Then the elements up to
// "/geomap" are read by the base library's tag reader. Errors (EORVGeoMapError) for a set that cannot be
// trusted:
//  - "invalid type of graticule line: type=\"<type>\"" for a calline type other than parallel
//    or meridian;
//  - "specified number of calibration points and actual number does not match" when the groups
//    of a calline or calquads element differ from its npoints;
//  - "too many graticule lines in the calibration data (at most 25)", "too many points on a
//    graticule line (at most 10)", "too many corners in the calibration data (at most 4)" and
//    "too many calibration points in the calibration data (at most 200)": a set beyond the
//    capacities of TCalibData is rejected rather than cut, so no reference point is dropped
//    silently and nothing is written beyond the arrays.
//  - values the record cannot hold, with the input ("calibration file \"<name>\"" or
//    "calibration stream") and the item: "<input>: calquads point 2: latitude is not a finite
//    number" for a coordinate, resolution or line value written as nan or inf (which would read
//    as 0), "... is beyond the range of a double", "calline 1 point 3: y is beyond the 32-bit
//    integer range" for a pixel (which would be clamped), and "<input>: calquads: the set holds
//    more than one calquads element" (whose points would replace the first's);
//  - "<input>: line N cannot be read: <reason>" for a line beyond 16 MiB (TextFileMaxLine) or a
//    read error, so an endless line or device never exhausts memory;
//  - "calibration file \"<name>\" is not a regular file" for a FIFO, a device or a socket given
//    as the file (reading one could block for ever); a missing file or a folder gives false.
// A map control's reader prefixes the messages with "Component \"<Name>\": ", ParseCalibData
// with "ParseCalibData: ". An ellipsoid identifier or a model name that is not in the tables
// leaves gelWGS84 and cmUndefined respectively.
#pragma once

#include <geomap/calib/calibrecords.h>

#include <string>

namespace orv {

class TTextFile;
class TStream;
class TMemoryStream;

/// The 16 tag names of the dialect, in their fixed order; the last ("invalidtag") is what the tag
/// reader returns at the end of the input.
extern const std::array<std::string_view, 16> CalibTagList;

/// Writes one calibration set in the text-file layout to an open text file (left open), with the
/// "<?xml ...?>" line when WithHeader is set. Raises EInOutError when the file cannot be written.
void WriteRawCalDataToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID,
                                  const TCalibData& CalibData, TCalibModel CalibModel);

/// Writes one calibration set in the stream layout at the stream's position.
void WriteRawCalDataToStream(TStream& s, const std::string& DataID, const TCalibData& CalibData,
                             TCalibModel CalibModel);

/// Reads the set named DataID (empty: the first set) from the file FileName into CalibData and
/// CalibModel without fitting anything. True when a matching set was found; false when the file
/// cannot be opened or holds no such set. At each header line passed, MapFName and Caption are
/// replaced and the model is set (cmBiquadraticPn when the header has no model attribute,
/// cmUndefined for an unknown name). For the matching set NumCalLines is reset to 0 and the
/// elements present overwrite their fields; fields whose elements are absent keep the caller's
/// values. Graticule lines of fewer than three points are kept. Raises EORVGeoMapError
/// ("ParseCalibData: ...") for a malformed set, an unreadable line and a file that is not a
/// regular file (a FIFO, a device), see the file comment.
bool ParseCalibData(const std::string& FileName, const std::string& DataID, TCalibData& CalibData,
                    TCalibModel& CalibModel);

/// The file a map file name read from the calibration file CalibFileName refers to: a relative
/// MapFName is taken relative to the folder of CalibFileName ("maps/alps.xml" and "alps.jpg" give
/// "maps/alps.jpg"); an absolute or empty MapFName, or a CalibFileName without a folder (or
/// empty, as for a stream), gives MapFName unchanged. Names are UTF-8. ParseCalibData stores the
/// name as written; callers that open the image pass it through this function.
std::string ResolveMapFileName(const std::string& CalibFileName, const std::string& MapFName);

/// ParseCalibData from a memory stream at its current position; false for a null stream. A line
/// beyond 16 MiB raises EORVGeoMapError ("ParseCalibData: calibration stream: line N ...").
bool ParseCalibData(TMemoryStream* InStream, const std::string& DataID, TCalibData& CalibData,
                    TCalibModel& CalibModel);

}  // namespace orv
