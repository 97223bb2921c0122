// orvgdb: create and inspect geographic databases, import and export GeoJSON and other vector formats, store
// objects.
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <base/datetime.h>
#include <base/filenames.h>
#include <geodb/geodb.h>
#include <platform/core/inouterror.h>

#include "files.h"
#include "geojson.h"
#include "vectorformats.h"

namespace {

using nlohmann::json;
using namespace orv;
using namespace orv::orvgdb;

const char* kUsage =
    "usage: orvgdb COMMAND DB [ARGS]\n"
    "  create DB [--description TEXT]      create a new database (refuses an existing one)\n"
    "  info DB                              header and item counts per kind\n"
    "  list DB [--box LATLO LATHI LONLO LONHI]\n"
    "                                       items (entry, id, kind, name, box); with --box only\n"
    "                                       those whose box intersects the given one\n"
    "  add-town DB NAME LAT LON [--class N] [--tag N] [--altitude A]\n"
    "                                       LAT -90..90, LON -180..180, A in metres -12000..100000\n"
    "  import DB FILE [--format DRIVER]     Point -> town, LineString -> road, Polygon -> border\n"
    "                                       (outer ring), or the kind the \"kind\" property names\n"
    "  export DB FILE [--format DRIVER] [--box LATLO LATHI LONLO LONHI]\n"
    "  put DB FILE [--name NAME]            store a file as a binary object\n"
    "  get DB ENTRY TARGET                  write binary object ENTRY to the file TARGET\n"
    "DB is the database's base path; an extension given with it is ignored.\n"
    "Every command takes --lock-timeout MS: while another program has the database open, wait up\n"
    "to MS milliseconds (default 5000; 0: do not wait) for it, then fail saying it is in use.\n"
    "Programs that use one database at the same time thus take turns, and every change that\n"
    "a command reports is stored exactly once.\n"
    "FILE is GeoJSON, or any vector format of GDAL/OGR, chosen by --format (OGR's driver name) or\n"
    "by the extension: .gpkg GeoPackage, .shp Shapefile, .kml KML, .csv CSV (geometry as WKT, types\n"
    "in a .csvt file), .fgb FlatGeobuf, .geojson/.json (and any other) GeoJSON. An import reads\n"
    "every layer, converted to WGS 84. A Shapefile holds one geometry type: an export of several\n"
    "writes NAME_points.shp, NAME_lines.shp and NAME_polygons.shp.\n"
    "Properties in GeoJSON: name (cut to 59 characters), class (0..255), tag, date (ISO\n"
    "yyyy-mm-ddTHH:MM:SS or a day number, years 1..9999), kind (Town for a Point; Border, City,\n"
    "Lake, River, Road or Route for a LineString or Polygon; letter case matters).\n"
    "An import stores every feature or none: when any feature is bad, each bad one is named by its\n"
    "position in the \"features\" list, counted from 1, and nothing is stored.\n"
    "Outputs (export, get) never overwrite a file of the database and replace their target only\n"
    "once it is complete. An export leaves out damaged items, names them and exits with status 1.\n"
    "Exit status: 0 success, 1 error, 2 usage error.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A progress bar on standard error, drawn only while an operation runs long enough to matter.
class ProgressBar {
 public:
  explicit ProgressBar(std::string label) : label_(std::move(label)) {}
  ~ProgressBar() { Finish(); }
  void Show(int percent) {
    if (percent == last_) return;
    last_ = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(40 - filled), '.').c_str(), percent);
    drawn_ = true;
  }
  // Ends the bar's line so that a message starts on a line of its own.
  void Finish() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  std::string label_;
  int last_ = -1;
  bool drawn_ = false;
};

// A finite decimal number (optional sign, digits, point, exponent). NaN, infinities, hexadecimal
// and trailing characters are refused.
double ParseDouble(const std::string& s, const std::string& what) {
  const char* first = s.data();
  const char* last = first + s.size();
  if (first != last && *first == '+') ++first;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (first == last || *first == '+' || ec != std::errc() || ptr != last)
    throw UsageError(what + " \"" + Shorten(s) + "\" is not a number");
  if (!std::isfinite(v)) throw UsageError(what + " \"" + Shorten(s) + "\" is not a finite number");
  return v;
}

std::string FormatNumber(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A command-line number within lo..hi; anything else is a usage error naming the range.
double ParseIn(const std::string& s, double lo, double hi, const std::string& what) {
  const double v = ParseDouble(s, what);
  if (!(v >= lo && v <= hi))
    throw UsageError(what + " " + Shorten(s) + " is outside " + FormatNumber(lo) + ".." + FormatNumber(hi));
  return v;
}

// A command-line whole number within lo..hi; checked before the conversion, which would be
// undefined for values outside the integer's range.
std::int64_t ParseInt(const std::string& s, std::int64_t lo, std::int64_t hi, const std::string& what) {
  const double v = ParseDouble(s, what);
  if (!(v >= static_cast<double>(lo) && v <= static_cast<double>(hi)) || v != std::trunc(v))
    throw UsageError(what + " must be a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not " + Shorten(s));
  return static_cast<std::int64_t>(v);
}

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
// Altitudes of towns, metres: below the deepest sea floor to the edge of space.
constexpr double kAltitudeMin = -12000;
constexpr double kAltitudeMax = 100000;

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;
};

Args ParseArgs(int argc, char** argv, std::map<std::string, int> optionArity) {
  optionArity.emplace("--lock-timeout", 1);  // every command opens a database
  Args a;
  for (int i = 2; i < argc; ++i) {
    const std::string s = argv[i];
    const auto it = optionArity.find(s);
    if (it != optionArity.end()) {
      std::vector<std::string> vals;
      for (int k = 0; k < it->second; ++k) {
        if (++i >= argc) throw UsageError(s + " needs " + std::to_string(it->second) + " value(s)");
        vals.emplace_back(argv[i]);
      }
      a.options[s] = vals;
    } else if (s.size() > 2 && s.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + s);
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

// The base path of the database named on the command line (its extension removed).
std::string BaseOf(const std::string& name) {
  const std::string base = StripExtension(name);
  if (base.empty() || StripPath(base).empty()) throw UsageError("\"" + name + "\" does not name a database");
  return base;
}

// Sets the component up for the database at base: its name for messages and the lock timeout.
void Prepare(TGeoDB& db, const std::string& base, const Args& a) {
  db.SetName(StripPath(base));  // library messages read: Component "<name>": ...
  if (a.options.count("--lock-timeout"))
    db.SetLockTimeout(static_cast<std::int32_t>(
        ParseInt(a.options.at("--lock-timeout")[0], 0, 86400000, "--lock-timeout (milliseconds)")));
}

// Opens the existing database `name`. Its files are vetted by their status first, never by
// opening them: a FIFO or a device in their place is refused at once instead of blocking.
std::string OpenDb(TGeoDB& db, const std::string& name, const Args& a) {
  const std::string base = BaseOf(name);
  Prepare(db, base, a);
  VetExistingDatabase(base);
  db.SetDBName(base);
  return base;
}

// The query box: any finite numbers (a box reaching beyond the globe simply finds everything in it).
std::array<double, 4> Box(const Args& a) {
  const auto& v = a.options.at("--box");
  return {ParseDouble(v[0], "--box LATLO"), ParseDouble(v[1], "--box LATHI"),
          ParseDouble(v[2], "--box LONLO"), ParseDouble(v[3], "--box LONHI")};
}

std::vector<std::int32_t> Selection(const TGeoDB& db, const Args& a) {
  if (a.options.count("--box")) {
    const auto b = Box(a);
    return db.FindItemsInBox(b[0], b[1], b[2], b[3]);
  }
  std::vector<std::int32_t> all;
  for (std::int32_t e = 1; e <= db.NumEntries(); ++e) all.push_back(e);
  return all;
}

// "entry 7 (id 12, "Donau")" for messages about stored items.
std::string EntryText(std::int32_t e, const TgdbData& d) {
  std::string s = "entry " + std::to_string(e) + " (id " + std::to_string(d.ItemId);
  if (!d.Name.Str().empty()) s += ", \"" + Shorten(d.Name.Str(), 40) + "\"";
  return s + ")";
}

int CmdCreate(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("create DB");
  const std::string base = BaseOf(a.positional[0]);
  VetNewDatabase(base);
  TGeoDB db;
  Prepare(db, base, a);
  db.SetDBName(base);
  if (a.options.count("--description")) db.SetDescription(a.options.at("--description")[0]);
  db.Close();
  std::cout << "created " << base << "\n";
  return 0;
}

int CmdInfo(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("info DB");
  TGeoDB db;
  OpenDb(db, a.positional[0], a);
  std::cout << "database:    " << db.DBName() << "\n"
            << "version:     " << db.DBVersion() << "\n"
            << "description: " << db.Description() << "\n"
            << "revision:    " << db.Revision() << "\n"
            << "highest id:  " << db.HighestID() << "\n"
            << "items:       " << db.NumEntries() << "\n";
  std::array<int, GDB_ITEMNAMES.size()> counts{};
  for (std::int32_t e = 1; e <= db.NumEntries(); ++e) ++counts[db.Data(e).ItemKind];
  for (std::size_t k = 0; k < counts.size(); ++k)
    if (counts[k]) std::cout << "  " << GDB_ITEMNAMES[k] << ": " << counts[k] << "\n";
  return 0;
}

int CmdList(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("list DB [--box ...]");
  TGeoDB db;
  OpenDb(db, a.positional[0], a);
  const std::vector<std::int32_t> sel = Selection(db, a);
  std::cout << "entry\tid\tkind\tname\tlatlow\tlathigh\tlonglow\tlonghigh\n";
  for (std::int32_t e : sel) {
    const TgdbData d = db.Data(e);
    std::cout << e << '\t' << d.ItemId << '\t' << GDB_ITEMNAMES[d.ItemKind] << '\t' << d.Name.Str() << '\t'
              << d.LatLow << '\t' << d.LatHigh << '\t' << d.LongLow << '\t' << d.LongHigh << '\n';
  }
  return 0;
}

int CmdAddTown(const Args& a) {
  if (a.positional.size() != 4) throw UsageError("add-town DB NAME LAT LON");
  // Every argument is checked before the database is opened.
  const double lat = ParseIn(a.positional[2], -90, 90, "latitude");
  const double lon = ParseIn(a.positional[3], -180, 180, "longitude");
  const double alt = a.options.count("--altitude") ? ParseIn(a.options.at("--altitude")[0], kAltitudeMin,
                                                             kAltitudeMax, "altitude (metres)")
                                                   : 0.0;
  const auto cls = static_cast<std::uint8_t>(
      a.options.count("--class") ? ParseInt(a.options.at("--class")[0], 0, 255, "--class") : 0);
  const auto tag = static_cast<std::int32_t>(
      a.options.count("--tag") ? ParseInt(a.options.at("--tag")[0], kI32Min, kI32Max, "--tag") : 0);
  TGeoDB db;
  OpenDb(db, a.positional[0], a);
  const std::int32_t e =
      db.AddTown(a.positional[1], Now(), 0, TSCoords{static_cast<float>(lat), static_cast<float>(lon)},
                 static_cast<float>(alt), cls, tag);
  std::cout << "added entry " << e << " id " << db.Data(e).ItemId << "\n";
  return 0;
}

std::string ReadWholeFile(const std::string& path) {
  VetInputFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::generic_category().message(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return text.str();
}

std::int32_t Store(TGeoDB& db, const TImportItem& it) {
  const TgdbPolygon& p = it.Points;
  switch (it.Kind) {
    case gitTown:
      return db.AddTown(it.Name, it.Date, 0, p[0], 0, it.Class, it.Tag);
    case gitCity:
      return db.AddCity(it.Name, p, it.Closed, it.Date, 0, 0, 0, 0, 0, 0, it.Class, it.Tag);
    case gitLake:
      return db.AddLake(it.Name, p, it.Date, 0, 0, 0, 0, 0, 0, it.Class, it.Tag);
    case gitRiver:
      return db.AddRiver(it.Name, p, it.Date, 0, 0, 0, 0, 0, 0, it.Class, it.Tag);
    case gitRoute:
      return db.AddRoute(it.Name, p, it.Date, 0, 0, 0, 0, 0, 0, it.Class, it.Tag);
    case gitBorder:
      return db.AddBorder(it.Name, p, it.Closed, it.Date, 0, 0, 0, 0, 0, 0, it.Class, it.Tag);
    case gitRoad:
      return db.AddRoad(it.Name, p, it.Date, 0, 0, 0, 0, 0, 0, it.Class, it.Tag);
    default:
      throw std::logic_error("kind without geometry");  // ReadFeatureCollection never yields one
  }
}

int CmdImport(const Args& a) {
  if (a.positional.size() != 2) throw UsageError("import DB FILE [--format DRIVER]");
  const std::string& file = a.positional[1];
  const std::string option = a.options.count("--format") ? a.options.at("--format")[0] : "";
  TGeoDB db;
  OpenDb(db, a.positional[0], a);
  // Other formats pass through OGR into the same features, checked the same way. Without
  // --format OGR picks the driver itself (LIBKML before KML, for instance).
  const bool own = VectorFormatOf(file, option).empty();
  // A folder is a set of files to OGR (the Shapefiles in it); anything else must be a regular file,
  // checked by its status so that a FIFO cannot block the reader.
  std::error_code ec;
  if (!own && !std::filesystem::is_directory(std::filesystem::u8path(file), ec)) VetInputFile(file);
  const std::string text = own ? ReadWholeFile(file) : ReadVectorFeatures(file, option);
  // Every feature is read and checked before the first is stored: a file is imported whole or
  // not at all.
  std::vector<TFeatureError> errors;
  std::vector<TImportItem> items;
  try {
    items = ReadFeatureCollection(text, Now(), errors);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
  if (!errors.empty()) {
    constexpr std::size_t kShown = 20;
    for (std::size_t k = 0; k < errors.size() && k < kShown; ++k) {
      const TFeatureError& err = errors[k];
      std::cerr << "orvgdb: " << file << ": feature " << err.Number << " of " << errors.size() + items.size();
      if (!err.Name.empty()) std::cerr << " \"" << Shorten(err.Name, 40) << "\"";
      std::cerr << ": " << err.Reason << "\n";
    }
    if (errors.size() > kShown) std::cerr << "orvgdb: ... and " << errors.size() - kShown << " more\n";
    throw std::runtime_error(file + ": nothing imported: " + std::to_string(errors.size()) + " of " +
                             std::to_string(errors.size() + items.size()) +
                             " features cannot be imported (features counted from 1)");
  }
  db.SetLazyWrite(true);
  ProgressBar bar("import");
  const std::int32_t before = db.NumEntries();
  std::size_t done = 0;
  try {
    for (const TImportItem& it : items) {
      Store(db, it);
      ++done;
      if (items.size() > 1000) bar.Show(static_cast<int>(done * 100 / items.size()));
    }
    // Saving the indexes and forcing the changes to the disk belong to the import: when that
    // fails, it is taken back like a failed feature.
    db.SetLazyWrite(false);
  } catch (const std::exception& e) {
    // A failure while storing (a full disk, a refused write) takes back what this import added.
    bar.Finish();
    std::string undone;
    try {
      for (std::int32_t n = db.NumEntries(); n > before; --n) db.DeleteData(n);
      db.Close();
      undone = "the " + std::to_string(done) + " feature(s) stored before it were removed again";
    } catch (const std::exception& e2) {
      undone = "removing the " + std::to_string(done) + " feature(s) stored before it failed too (" +
               std::string(e2.what()) + ")";
    }
    const std::string what = done == items.size()
                                 ? "the features could not be saved"
                                 : "feature " + std::to_string(done + 1) + " could not be stored";
    throw std::runtime_error(file + ": " + what + ": " + e.what() + "; " + undone);
  }
  bar.Finish();
  db.Close();
  std::cout << "imported " << items.size() << " features\n";
  return 0;
}

int CmdExport(const Args& a) {
  if (a.positional.size() != 2) throw UsageError("export DB FILE [--format DRIVER] [--box ...]");
  const std::string& target = a.positional[1];
  const std::string format =
      VectorFormatOf(target, a.options.count("--format") ? a.options.at("--format")[0] : "");
  TGeoDB db;
  const std::string base = OpenDb(db, a.positional[0], a);
  VetOutputTarget(target, base);  // before any work: the database's own files are never targets
  const std::vector<std::int32_t> sel = Selection(db, a);
  json features = json::array();
  ProgressBar bar("export");
  std::size_t done = 0, damaged = 0, withoutGeometry = 0;
  for (std::int32_t e : sel) {
    ++done;
    if (sel.size() > 1000) bar.Show(static_cast<int>(done * 100 / sel.size()));
    const TgdbData d = db.Data(e);
    if (d.ItemKind != gitTown && !IsOutlineKind(d.ItemKind)) {
      ++withoutGeometry;  // objects and undefined items have no geometry
      continue;
    }
    try {
      TgdbPolygon p;
      if (IsOutlineKind(d.ItemKind) && !db.RetrievePolygon(e, p))
        throw std::runtime_error("its outline block does not lie within the data file");
      features.push_back(FeatureOf(d, p));
    } catch (const std::exception& ex) {
      bar.Finish();
      std::cerr << "orvgdb: " << EntryText(e, d) << " is damaged and left out: " << ex.what() << "\n";
      ++damaged;
    }
  }
  bar.Finish();
  const std::string text = json{{"type", "FeatureCollection"}, {"features", features}}.dump(
                               1, ' ', false, json::error_handler_t::replace) +
                           "\n";
  std::vector<std::string> files{target};
  if (format.empty())
    WriteFileAtomically(target, text, base);
  else
    files = WriteVectorFeatures(text, target, format, base);
  std::cout << "exported " << features.size() << " features";
  if (withoutGeometry) std::cout << " (" << withoutGeometry << " object(s) without geometry not exported)";
  std::cout << "\n";
  if (files.size() > 1 || files[0] != target)
    for (const std::string& f : files) std::cout << "wrote " << f << "\n";
  if (damaged) {
    std::cerr << "orvgdb: " << damaged << " damaged item(s) left out of " << target << "\n";
    return 1;
  }
  return 0;
}

int CmdPut(const Args& a) {
  if (a.positional.size() != 2) throw UsageError("put DB FILE [--name NAME]");
  TGeoDB db;
  OpenDb(db, a.positional[0], a);
  VetInputFile(a.positional[1]);
  ProgressBar bar("put");
  db.OnPercentDone = [&bar](TComponent*, int p) { bar.Show(p); };
  const std::string shown = a.options.count("--name") ? a.options.at("--name")[0] : a.positional[1];
  const std::int32_t e = db.AddBLOB(a.positional[1], shown, 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{});
  bar.Finish();
  std::cout << "stored as entry " << e << " (" << db.Data(e).Size << " bytes)\n";
  return 0;
}

int CmdGet(const Args& a) {
  if (a.positional.size() != 3) throw UsageError("get DB ENTRY TARGET");
  const auto entry = static_cast<std::int32_t>(ParseInt(a.positional[1], kI32Min, kI32Max, "ENTRY"));
  const std::string& target = a.positional[2];
  TGeoDB db;
  const std::string base = OpenDb(db, a.positional[0], a);
  // The database writes the object through a temporary file and refuses its own files; an empty
  // target or one ending in a separator is a folder that receives the object's own name.
  if (!target.empty() && !StripPath(target).empty()) VetOutputTarget(target, base);
  ProgressBar bar("get");
  db.OnPercentDone = [&bar](TComponent*, int p) { bar.Show(p); };
  TMetaInfo m;
  const bool ok = db.RetrieveBLOB(entry, target, m);
  bar.Finish();
  if (!ok) throw std::runtime_error("entry " + a.positional[1] + " is not a binary object");
  std::cout << "written (source path " << m.FilePath.Str() << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string cmd = argv[1];
  try {
    if (cmd == "create") return CmdCreate(ParseArgs(argc, argv, {{"--description", 1}}));
    if (cmd == "info") return CmdInfo(ParseArgs(argc, argv, {}));
    if (cmd == "list") return CmdList(ParseArgs(argc, argv, {{"--box", 4}}));
    if (cmd == "add-town")
      return CmdAddTown(ParseArgs(argc, argv, {{"--class", 1}, {"--tag", 1}, {"--altitude", 1}}));
    if (cmd == "import") return CmdImport(ParseArgs(argc, argv, {{"--format", 1}}));
    if (cmd == "export") return CmdExport(ParseArgs(argc, argv, {{"--box", 4}, {"--format", 1}}));
    if (cmd == "put") return CmdPut(ParseArgs(argc, argv, {{"--name", 1}}));
    if (cmd == "get") return CmdGet(ParseArgs(argc, argv, {}));
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
      std::cout << kUsage;
      return 0;
    }
    std::cerr << "orvgdb: unknown command " << cmd << "\n" << kUsage;
    return 2;
  } catch (const UsageError& e) {
    std::cerr << "orvgdb: " << e.what() << "\nTry 'orvgdb --help'.\n";
    return 2;
  } catch (const json::exception&) {
    // The GeoJSON code reports its own errors; this only keeps the library's wording away.
    std::cerr << "orvgdb: " << cmd << ": unexpected malformed JSON data\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "orvgdb: " << cmd << ": out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "orvgdb: " << e.what() << "\n";
    return 1;
  }
}
