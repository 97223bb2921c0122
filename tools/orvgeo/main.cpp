// orvgeo: converts positions between geographic, UTM, UPS and geocentric coordinates and datums.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <geobasics/datums.h>
#include <geobasics/ellipsoids.h>

#include "convert.h"

namespace {

using namespace orv;
using namespace orv::orvgeo;

constexpr const char* kHelp = R"(Usage: orvgeo [options] [coordinates...]

Converts positions between geographic coordinates, UTM, UPS and geocentric coordinates, on any of
the library's ellipsoids, and shifts them from one datum to another (seven-parameter Helmert
shift through WGS 84). The coordinates of one position may be given as arguments; without them,
every line of standard input is one position and gives exactly one line of output.

Options:
  --from KIND          kind of the input: auto (default), geo, utm, ups, geocentric.
                       auto reads "33U 601000 5340000" as UTM, "N 2000000 2000000" as UPS and
                       anything else as geographic; geocentric input needs --from geocentric.
  --to KIND            kind of the output: geo (default), dms, utm, ups, geocentric.
  --ellipsoid E        ellipsoid of input and output: its identifier (gelWGS84), its name
                       ("WGS 1984", case ignored) or its number 0..60. Default gelWGS84.
  --datum-from N       datum number (1..271) of the input; needs --datum-to. The input is on the
                       ellipsoid of datum N, the output on that of datum M; --ellipsoid is not
                       allowed with them.
  --datum-to M         datum number (1..271) of the output.
  --list-ellipsoids    lists the ellipsoids: number, identifier, name, a, b.
  --list-datums        lists the datums: number, name, region, ellipsoid, dX dY dZ (m),
                       s (ppm), rX rY rZ (arc seconds).
  -h, --help           shows this text.
  Options may also be written --option=value. "--" ends the options.

Input (fields separated by blanks or commas):
  geo         latitude longitude [height]: decimal degrees (48.2082 16.3738, -33.8688 151.2093)
              or degrees-minutes-seconds (48d12'29.5"N 16d22'25.7"E, 48:12:29.5 16:22:25.7,
              48°12.5' -16°22'); N S E W may stand first or last; with hemisphere letters the
              longitude may come first. Latitude -90..90, longitude -180..180, height in metres.
  utm         zone and latitude band, easting, northing in metres (33U 601000 5340000).
              33N and 33S are also read as hemisphere north or south when the point does not
              lie in band N or S.
  ups         N or S (the pole), x, y in metres (N 2000000 2000000).
  geocentric  X Y Z in metres.
Numbers: decimal, with an optional sign, point and exponent (4.8e1 is 48). A number is first
read, then checked against its field's range: "99", "1e308" and "1e400" as a latitude all give
"latitude ... is outside -90..90"; a number too small for a double (1e-400) reads as 0.
Text that is not such a number gives "... is not a number" ("... is not an angle" for
latitude and longitude). NaN and infinity are not numbers.
UTM input must lie in its latitude band (or hemisphere, for 33N and 33S) and within 20 degrees
of the zone's central meridian; otherwise the message gives the valid range.

Accuracy of UTM (the transverse Mercator series), measured against GeographicLib's exact
transverse Mercator projection, by distance from the zone's central meridian (metres on the
ground, latitudes -80..84):
  distance      to UTM      from UTM
  3 degrees     1.6e-5      4e-6       every point in its own ordinary zone
  6 degrees     8.4e-4      4.2e-4     the widened zones of Norway and Svalbard
  10 degrees    2.3e-2      3.8e-2
  15 degrees    0.43        1.6
  20 degrees    4           24         UTM input beyond 20 degrees is refused
UTM input more than 6 degrees from the central meridian is converted with a warning on
standard error. UPS agrees with GeographicLib to about 1e-8 m.

Output (one line per input line, fields separated by one blank, decimal point, no grouping):
  geo         "lat lon" in decimal degrees with 8 decimals, then " height" in metres with 3
              decimals when the input had a height, was geocentric or a datum shift was made.
  dms         "DDdMM'SS.ssss"N DDDdMM'SS.ssss"E" then the height as for geo.
  utm         "ZZB easting northing" (zone, band, metres with 3 decimals); points north of 84N or
              south of 80S are written in UPS form instead.
  ups         "N x y" or "S x y" (metres with 3 decimals), the pole of the point's hemisphere;
              points so far from the pole that x or y leave 0..4000000 are refused.
  geocentric  "X Y Z" in metres with 3 decimals.

Errors: a line that cannot be converted writes "ERROR" to standard output (so output lines stay
aligned with input lines) and a message naming the line number and text (cut to 80 characters)
to standard error; the remaining lines are still converted.

Exit status: 0 every line converted, 1 some line failed or the input could not be read (the
message names the line), 2 usage error. A line longer than 16 MiB is reported and skipped.

Examples:
  printf '48.2082 16.3738\n-33.8688 151.2093\n' | orvgeo --to utm
  orvgeo --to geo 33U 601000 5340000
  orvgeo --to geocentric 47 13 500
  orvgeo --datum-from 269 --datum-to 13 52.1 5.4 40
)";

// Writes the message and a hint to standard error; main returns the 2 as the exit status of every
// usage error.
int Usage(const std::string& message) {
  std::cerr << "orvgeo: " << message << "\nTry 'orvgeo --help'.\n";
  return 2;
}

// Lowers ASCII letters only and leaves every other byte, UTF-8 included, as it is, so the
// comparisons below do not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Identifiers and names are tried before numbers, case ignored: "gelwgs84" or "wgs 1984" match by
// text, and "3" is read as a number only when no identifier or name is "3". `ell` is left
// unchanged on failure.
bool ParseEllipsoid(const std::string& text, TGeoEllipsoid& ell) {
  const std::string t = Lower(text);
  for (int i = 0; i < GeoEllipsoidCount; ++i) {
    if (Lower(std::string(GeoEllipsoidId[static_cast<std::size_t>(i)])) == t ||
        Lower(std::string(GeoEllipsoidName[static_cast<std::size_t>(i)])) == t) {
      ell = static_cast<TGeoEllipsoid>(i);
      return true;
    }
  }
  double v = 0;
  // The range test comes before the integer test, so the cast to int stays within range. "2.5"
  // fails v == int(v), while "2e0" is accepted as 2; ParseNumber already refuses NaN and infinity.
  if (ParseNumber(text, v) && v >= 0 && v < GeoEllipsoidCount && v == static_cast<int>(v)) {
    ell = static_cast<TGeoEllipsoid>(static_cast<int>(v));
    return true;
  }
  return false;
}

// Uses the same number grammar as the coordinates, so "1e2" is datum 100. 0 is refused because it
// means "no shift" in TConvertOptions, and `n` is untouched on failure.
bool ParseDatum(const std::string& text, int& n) {
  double v = 0;
  if (!ParseNumber(text, v) || v < 1 || v > DatumCount || v != static_cast<int>(v)) return false;
  n = static_cast<int>(v);
  return true;
}

// One tab-separated line per ellipsoid: a with 4 decimals and b with 6, through FormatFixed so the
// decimal point does not depend on the locale.
void ListEllipsoids() {
  for (int i = 0; i < GeoEllipsoidCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    std::printf("%d\t%s\t%s\t%s\t%s\n", i, std::string(GeoEllipsoidId[k]).c_str(),
                std::string(GeoEllipsoidName[k]).c_str(), FormatFixed(GeoEllipsoidData[k][0], 4).c_str(),
                FormatFixed(GeoEllipsoidData[k][1], 6).c_str());
  }
}

// Datum numbers are 1-based while DatumTable is indexed from 0, hence n - 1. The seven shift
// parameters are printed with %g in their table units (metres, ppm, arc seconds).
void ListDatums() {
  for (int n = 1; n <= DatumCount; ++n) {
    const TDatumData& d = DatumTable[static_cast<std::size_t>(n - 1)];
    std::printf("%d\t%s\t%s\t%s\t%g %g %g %g %g %g %g\n", n, std::string(d.Name).c_str(),
                std::string(d.Region).c_str(), std::string(GeoEllipsoidId[d.Ellipsoid]).c_str(), d.dX, d.dY,
                d.dZ, d.s, d.rX, d.rY, d.rZ);
  }
}

// Longest input line read (16 MiB, as the library's text files): a longer one is reported and
// skipped instead of growing until memory runs out.
constexpr std::size_t kMaxLine = std::size_t{16} << 20;

// Lines of standard input, read with read(2) so that a read error (EIO, standard input a folder)
// is told apart from the end of the input, which the C++ streams report alike.
class TLineReader {
 public:
  // rLine: a line in `line`; rEnd: no further input; rTooLong: a line above kMaxLine was
  // discarded; rError: read(2) failed.
  enum TResult { rLine, rEnd, rTooLong, rError };
  // The next line without its LF; rTooLong skips the rest of that line; rError keeps the reason
  // for Error().
  TResult Next(std::string& line) {
    // FBuf keeps the unread bytes between calls (FPos..FLen), so one read may serve many lines. A
    // line may also span several reads.
    line.clear();
    bool tooLong = false;
    for (;;) {
      if (FPos == FLen) {
        // At the end of the input, an unfinished last line without an LF is still returned once as
        // a line. The next call finds it empty and gives rEnd, and so does every call after that.
        // Example: "a\nb" gives "a", "b", then rEnd.
        if (FEnd) return line.empty() && !tooLong && !FAny ? rEnd : Finish(tooLong);
        const ssize_t n = ::read(0, FBuf, sizeof FBuf);
        if (n < 0) {
          // A read interrupted by a signal is retried rather than reported.
          if (errno == EINTR) continue;
          // The buffer state is left unchanged; main stops reading after the first rError.
          FError = std::strerror(errno);
          return rError;
        }
        FPos = 0;
        FLen = static_cast<std::size_t>(n);
        // The end of the input is only noted here; the loop returns to the FPos == FLen branch,
        // which decides between a last line and rEnd.
        if (n == 0) FEnd = true;
        continue;
      }
      FAny = true;
      const char* start = FBuf + FPos;
      // Searches only the unread part of the buffer. Without an LF, the whole rest is taken and
      // another read follows.
      const void* lf = std::memchr(start, '\n', FLen - FPos);
      const std::size_t take =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : FLen - FPos;
      if (!tooLong) {
        // A line of exactly kMaxLine bytes is still accepted. Once the limit would be passed, the
        // collected text is freed, and everything up to the next LF is skipped without being
        // stored.
        if (line.size() + take > kMaxLine) {
          tooLong = true;
          line.clear();
        } else {
          line.append(start, take);
        }
      }
      FPos += take;
      if (lf) {
        // Steps past the LF so the next call starts on the following line. A CR before it stays in
        // `line`; the blank check in main and Shown both allow for it.
        ++FPos;
        return Finish(tooLong);
      }
    }
  }
  const std::string& Error() const { return FError; }

 private:
  // Resets FAny, so that after a line ending exactly at the end of the input, the next call
  // reports rEnd rather than an empty line.
  TResult Finish(bool tooLong) {
    FAny = false;
    return tooLong ? rTooLong : rLine;
  }
  char FBuf[65536];
  // The bytes FBuf[FPos..FLen) are read but not yet handed out.
  std::size_t FPos = 0, FLen = 0;
  bool FEnd = false;
  bool FAny = false;  // bytes of the current line were seen
  std::string FError;
};

// An input line as echoed in messages: control characters as '?', cut to 80 characters with
// "..." (never inside a UTF-8 character).
std::string Shown(std::string line) {
  // A CR from CRLF input is dropped before control characters are replaced, so it does not show as
  // a trailing '?'.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  constexpr std::size_t kLimit = 80;
  if (line.size() <= kLimit) return line;
  // Cuts at 77 bytes to leave room for "...". Continuation bytes (10xxxxxx) move the cut back to
  // the start of their character: with "°" (C2 B0) at bytes 76..77, the cut falls at 76 and 79
  // bytes are shown.
  std::size_t cut = kLimit - 3;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "...";
}

// A negative number ("-33.8") is a coordinate, not an option.
bool LooksLikeNumber(const std::string& a) {
  // "-33.8" and "-.5" count as coordinates, while "-h" or "-x" do not. A lone "-" never reaches
  // here, because main already takes arguments shorter than 2 as coordinates.
  return a.size() >= 2 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
}

}  // namespace

int main(int argc, char** argv) {
  TConvertOptions opt;
  bool ellipsoidGiven = false;
  std::vector<std::string> coords;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Options and coordinates may be mixed in any order. After "--", every argument is a
    // coordinate, even one that looks like an option.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg)) {
      coords.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    // Only "--" options are split at '=': "--from=utm" gives "--from" and "utm", and "--from="
    // gives an empty value. "-h=x" stays whole and is reported as an unknown option.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // Takes the next argument whatever it holds, so "--from --to" reads "--to" as the input kind
    // and reports it as unknown. Advancing i keeps the outer loop from reading the value again.
    const auto needValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    // Arguments are handled left to right, so an earlier bad option is reported before --help or a
    // list is reached. Everything after these three is ignored.
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--list-ellipsoids") {
      ListEllipsoids();
      return 0;
    } else if (arg == "--list-datums") {
      ListDatums();
      return 0;
    } else if (arg == "--from") {
      if (!needValue()) return Usage("--from needs a value");
      const std::string v = Lower(value);
      // "dms" is accepted as an input kind because ikGeo reads degrees-minutes-seconds as well as
      // decimal degrees.
      if (v == "auto")
        opt.From = ikAuto;
      else if (v == "geo" || v == "dms")
        opt.From = ikGeo;
      else if (v == "utm")
        opt.From = ikUTM;
      else if (v == "ups")
        opt.From = ikUPS;
      else if (v == "geocentric")
        opt.From = ikGeocentric;
      else
        return Usage("unknown input kind \"" + value + "\" (auto, geo, utm, ups, geocentric)");
    } else if (arg == "--to") {
      if (!needValue()) return Usage("--to needs a value");
      const std::string v = Lower(value);
      if (v == "geo")
        opt.To = okGeo;
      else if (v == "dms")
        opt.To = okDMS;
      else if (v == "utm")
        opt.To = okUTM;
      else if (v == "ups")
        opt.To = okUPS;
      else if (v == "geocentric")
        opt.To = okGeocentric;
      else
        return Usage("unknown output kind \"" + value + "\" (geo, dms, utm, ups, geocentric)");
    } else if (arg == "--ellipsoid") {
      if (!needValue()) return Usage("--ellipsoid needs a value");
      TGeoEllipsoid e = gelWGS84;
      if (!ParseEllipsoid(value, e))
        return Usage("unknown ellipsoid \"" + value + "\" (see --list-ellipsoids)");
      // One ellipsoid serves both sides; a repeated --ellipsoid overrides the earlier one.
      opt.InEllipsoid = opt.OutEllipsoid = e;
      ellipsoidGiven = true;
    } else if (arg == "--datum-from") {
      if (!needValue()) return Usage("--datum-from needs a value");
      if (!ParseDatum(value, opt.DatumFrom))
        return Usage("datum number \"" + value + "\" is not within 1..271");
    } else if (arg == "--datum-to") {
      if (!needValue()) return Usage("--datum-to needs a value");
      if (!ParseDatum(value, opt.DatumTo))
        return Usage("datum number \"" + value + "\" is not within 1..271");
    } else {
      return Usage("unknown option \"" + arg + "\"");
    }
  }
  // Both datums or neither: a shift needs both ends, and 0 means "none".
  if ((opt.DatumFrom == 0) != (opt.DatumTo == 0)) return Usage("--datum-from and --datum-to go together");
  if (opt.DatumFrom != 0) {
    if (ellipsoidGiven)
      return Usage("--ellipsoid cannot be combined with datums (each has its own ellipsoid)");
    // With datums, each side takes the ellipsoid of its own datum; this is why --ellipsoid was
    // refused just above.
    opt.InEllipsoid = DatumTable[static_cast<std::size_t>(opt.DatumFrom - 1)].Ellipsoid;
    opt.OutEllipsoid = DatumTable[static_cast<std::size_t>(opt.DatumTo - 1)].Ellipsoid;
  }

  // Counts lines that gave ERROR or could not be read; any count above zero gives exit status 1.
  int failed = 0;
  const auto convert = [&](const std::string& line, long number) {
    // A line of blanks gives an empty output line and is not counted as a failure, so output lines
    // stay aligned with input lines.
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) {
      std::cout << '\n';  // a blank line stays blank
      return;
    }
    std::string out, err, warning;
    if (ConvertLine(line, opt, out, err, warning)) {
      std::cout << out << '\n';
      if (!warning.empty())
        std::cerr << "orvgeo: line " << number << " \"" << Shown(line) << "\": warning: " << warning << '\n';
    } else {
      ++failed;
      // "ERROR" takes the place of the failed line on standard output; the reason goes to standard
      // error only.
      std::cout << "ERROR\n";
      std::cerr << "orvgeo: line " << number << " \"" << Shown(line) << "\": " << err << '\n';
    }
  };
  // Arguments are joined with single blanks into one line, numbered 1, and standard input is not
  // read. For example, "33U" "601000" "5340000" becomes "33U 601000 5340000".
  if (!coords.empty()) {
    std::string line;
    for (const auto& c : coords) line += (line.empty() ? "" : " ") + c;
    convert(line, 1);
  } else {
    TLineReader in;
    std::string line;
    long number = 0;
    for (;;) {
      const TLineReader::TResult r = in.Next(line);
      if (r == TLineReader::rEnd) break;
      // Too long and unreadable lines are counted too, so the numbers in messages match the
      // input's line numbers.
      ++number;
      if (r == TLineReader::rLine) {
        convert(line, number);
      } else if (r == TLineReader::rTooLong) {
        ++failed;
        std::cout << "ERROR\n";
        std::cerr << "orvgeo: line " << number << " cannot be read: longer than " << (kMaxLine >> 20)
                  << " MiB\n";
      } else {
        // The input itself failed: nothing after this line can be trusted to be read.
        ++failed;
        // No "ERROR" is written for a read error: the output ends here, and only the exit status
        // and the message report it.
        std::cerr << "orvgeo: line " << number << " cannot be read: " << in.Error() << '\n';
        break;
      }
    }
  }
  // Flushes before the status is returned; the status reflects lines that failed, not a failing
  // output stream.
  std::cout.flush();
  return failed == 0 ? 0 : 1;
}
