// orvgdb: create and inspect geographic databases, import and export GeoJSON, store objects.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <base/datetime.h>
#include <base/filenames.h>
#include <geodb/geodb.h>
#include <platform/core/inouterror.h>

namespace {

using nlohmann::json;
using namespace orv;

const char* kUsage =
    "usage: orvgdb COMMAND DB [ARGS]\n"
    "  create DB [--description TEXT]      create a new database (refuses an existing one)\n"
    "  info DB                              header and item counts per kind\n"
    "  list DB [--box LATLO LATHI LONLO LONHI]\n"
    "                                       items (entry, id, kind, name, box); with --box only\n"
    "                                       those whose box intersects the given one\n"
    "  add-town DB NAME LAT LON [--class N] [--tag N] [--altitude A]\n"
    "  import DB FILE.geojson               Point -> town, LineString -> road (or the \"kind\"\n"
    "                                       property), Polygon -> border (outer ring)\n"
    "  export DB FILE.geojson [--box LATLO LATHI LONLO LONHI]\n"
    "  put DB FILE [--name NAME]            store a file as a binary object\n"
    "  get DB ENTRY TARGET                  write binary object ENTRY to the file TARGET\n"
    "Properties in GeoJSON: name, class, tag, date (ISO yyyy-mm-ddTHH:MM:SS or a day number), kind.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A progress bar on standard error, drawn only while an operation runs long enough to matter.
class ProgressBar {
 public:
  explicit ProgressBar(std::string label) : label_(std::move(label)) {}
  ~ProgressBar() {
    if (drawn_) std::fputc('\n', stderr);
  }
  void Show(int percent) {
    if (percent == last_) return;
    last_ = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(40 - filled), '.').c_str(), percent);
    drawn_ = true;
  }

 private:
  std::string label_;
  int last_ = -1;
  bool drawn_ = false;
};

double ParseDouble(const std::string& s) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(s, &used);
  } catch (...) {
    throw UsageError("not a number: " + s);
  }
  if (used != s.size()) throw UsageError("not a number: " + s);
  return v;
}

// A whole number within lo..hi; checked before the conversion, which would be undefined for
// NaN, infinities and values outside the integer's range.
std::int64_t IntIn(double v, std::int64_t lo, std::int64_t hi, const std::string& what) {
  if (!(v >= static_cast<double>(lo) && v <= static_cast<double>(hi)) || v != std::trunc(v))
    throw std::runtime_error(what + " must be a whole number from " + std::to_string(lo) + " to " +
                             std::to_string(hi));
  return static_cast<std::int64_t>(v);
}

// A command-line integer within lo..hi; anything else is a usage error.
std::int64_t ParseInt(const std::string& s, std::int64_t lo, std::int64_t hi) {
  try {
    return IntIn(ParseDouble(s), lo, hi, s);
  } catch (const std::runtime_error& e) {
    throw UsageError(e.what());
  }
}

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;
};

Args ParseArgs(int argc, char** argv, const std::map<std::string, int>& optionArity) {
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

bool OpenExisting(TGeoDB& db, const std::string& name) {
  if (!std::ifstream(StripExtension(name) + ".orvgds") || !std::ifstream(StripExtension(name) + ".orvgdd"))
    return false;
  db.SetDBName(name);
  return true;
}

void RequireDb(TGeoDB& db, const std::string& name) {
  if (!OpenExisting(db, name)) throw std::runtime_error("no database at " + StripExtension(name));
}

std::array<double, 4> Box(const Args& a) {
  const auto& v = a.options.at("--box");
  return {ParseDouble(v[0]), ParseDouble(v[1]), ParseDouble(v[2]), ParseDouble(v[3])};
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

// The shortest decimal that reads back as the same single, as a JSON number.
double Coord(float f) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

std::string IsoDate(double d) { return FormatDateTime("yyyy-mm-ddTHH:MM:SS", d); }

double DateOf(const json& props) {
  if (!props.contains("date")) return Now();
  const json& d = props["date"];
  if (d.is_number()) return d.get<double>();
  if (d.is_string()) {
    int pos = 1;
    const std::string s = d.get<std::string>();
    const double v = ScanDateTime(s, "yyyy-mm-ddTHH:MM:SS", lanEnglish, pos);
    if (pos > 1) return v;
    throw std::runtime_error("invalid date: " + s);
  }
  throw std::runtime_error("invalid date property");
}

// An integer property (0 when absent), range-checked before it is converted.
std::int64_t IntProp(const json& props, const char* key, std::int64_t lo, std::int64_t hi) {
  if (!props.contains(key)) return 0;
  const json& v = props.at(key);
  if (!v.is_number()) throw std::runtime_error(std::string("property ") + key + " is not a number");
  return IntIn(v.get<double>(), lo, hi, std::string("property ") + key);
}

TgdbItem KindByName(const std::string& s, TgdbItem fallback) {
  for (std::size_t k = 0; k < GDB_ITEMNAMES.size(); ++k)
    if (s == GDB_ITEMNAMES[k]) return static_cast<TgdbItem>(k);
  return fallback;
}

TgdbPolygon Ring(const json& coords) {
  TgdbPolygon p;
  for (const json& c : coords) {
    if (!c.is_array() || c.size() < 2) throw std::runtime_error("invalid position in GeoJSON");
    if (!c[0].is_number() || !c[1].is_number()) throw std::runtime_error("invalid position in GeoJSON");
    const double lon = c[0].get<double>(), lat = c[1].get<double>();
    if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180))
      throw std::runtime_error("position out of range in GeoJSON");
    p.push_back(TSCoords{static_cast<float>(lat), static_cast<float>(lon)});
  }
  return p;
}

int CmdCreate(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("create DB");
  const std::string base = StripExtension(a.positional[0]);
  if (std::ifstream(base + ".orvgds") || std::ifstream(base + ".orvgdd"))
    throw std::runtime_error("a database exists already at " + base);
  TGeoDB db;
  db.SetDBName(base);
  if (a.options.count("--description")) db.SetDescription(a.options.at("--description")[0]);
  db.Close();
  std::cout << "created " << base << "\n";
  return 0;
}

int CmdInfo(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("info DB");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  std::cout << "database:    " << db.DBName() << "\n"
            << "version:     " << db.DBVersion() << "\n"
            << "description: " << db.Description() << "\n"
            << "revision:    " << db.Revision() << "\n"
            << "highest id:  " << db.HighestID() << "\n"
            << "items:       " << db.NumEntries() << "\n";
  std::array<int, 9> counts{};
  for (std::int32_t e = 1; e <= db.NumEntries(); ++e) ++counts[db.Data(e).ItemKind];
  for (std::size_t k = 0; k < counts.size(); ++k)
    if (counts[k]) std::cout << "  " << GDB_ITEMNAMES[k] << ": " << counts[k] << "\n";
  return 0;
}

int CmdList(const Args& a) {
  if (a.positional.size() != 1) throw UsageError("list DB [--box ...]");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  std::cout << "entry\tid\tkind\tname\tlatlow\tlathigh\tlonglow\tlonghigh\n";
  for (std::int32_t e : Selection(db, a)) {
    const TgdbData d = db.Data(e);
    std::cout << e << '\t' << d.ItemId << '\t' << GDB_ITEMNAMES[d.ItemKind] << '\t' << d.Name.Str() << '\t'
              << d.LatLow << '\t' << d.LatHigh << '\t' << d.LongLow << '\t' << d.LongHigh << '\n';
  }
  return 0;
}

int CmdAddTown(const Args& a) {
  if (a.positional.size() != 4) throw UsageError("add-town DB NAME LAT LON");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  const auto opt = [&](const char* k, double def) {
    return a.options.count(k) ? ParseDouble(a.options.at(k)[0]) : def;
  };
  const double lat = ParseDouble(a.positional[2]), lon = ParseDouble(a.positional[3]);
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180) throw std::runtime_error("position out of range");
  const std::int32_t e =
      db.AddTown(a.positional[1], Now(), 0, TSCoords{static_cast<float>(lat), static_cast<float>(lon)},
                 static_cast<float>(opt("--altitude", 0)),
                 static_cast<std::uint8_t>(
                     ParseInt(a.options.count("--class") ? a.options.at("--class")[0] : "0", 0, 255)),
                 static_cast<std::int32_t>(
                     ParseInt(a.options.count("--tag") ? a.options.at("--tag")[0] : "0", kI32Min, kI32Max)));
  std::cout << "added entry " << e << " id " << db.Data(e).ItemId << "\n";
  return 0;
}

int CmdImport(const Args& a) {
  if (a.positional.size() != 2) throw UsageError("import DB FILE.geojson");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  std::ifstream in(a.positional[1]);
  if (!in) throw std::runtime_error("cannot read " + a.positional[1]);
  const json doc = json::parse(in);
  if (!doc.contains("features") || !doc["features"].is_array())
    throw std::runtime_error("not a FeatureCollection");
  const json& features = doc["features"];
  db.SetLazyWrite(true);
  ProgressBar bar("import");
  std::size_t done = 0, added = 0, skipped = 0;
  for (const json& f : features) {
    ++done;
    if (features.size() > 1000) bar.Show(static_cast<int>(done * 100 / features.size()));
    const json props =
        f.contains("properties") && f["properties"].is_object() ? f["properties"] : json::object();
    if (!f.contains("geometry") || !f["geometry"].is_object()) {
      ++skipped;
      continue;
    }
    const json& g = f["geometry"];
    const std::string type = g.value("type", "");
    const std::string name = props.value("name", "");
    const auto cls = static_cast<std::uint8_t>(IntProp(props, "class", 0, 255));
    const auto tag = static_cast<std::int32_t>(IntProp(props, "tag", kI32Min, kI32Max));
    const double date = DateOf(props);
    const TgdbItem kind = KindByName(props.value("kind", ""), type == "Point"     ? gitTown
                                                              : type == "Polygon" ? gitBorder
                                                                                  : gitRoad);
    if (type == "Point") {
      const TgdbPolygon p = Ring(json::array({g.at("coordinates")}));
      db.AddTown(name, date, 0, p[0], 0, cls, tag);
    } else if (type == "LineString" || type == "Polygon") {
      TgdbPolygon p = Ring(type == "Polygon" ? g.at("coordinates").at(0) : g.at("coordinates"));
      const bool closed = type == "Polygon";
      if (closed && p.size() > 1 && p.front() == p.back()) p.pop_back();
      switch (kind) {
        case gitCity:
          db.AddCity(name, p, closed, date, 0, 0, 0, 0, 0, 0, cls, tag);
          break;
        case gitLake:
          db.AddLake(name, p, date, 0, 0, 0, 0, 0, 0, cls, tag);
          break;
        case gitRiver:
          db.AddRiver(name, p, date, 0, 0, 0, 0, 0, 0, cls, tag);
          break;
        case gitRoute:
          db.AddRoute(name, p, date, 0, 0, 0, 0, 0, 0, cls, tag);
          break;
        case gitBorder:
          db.AddBorder(name, p, closed, date, 0, 0, 0, 0, 0, 0, cls, tag);
          break;
        default:
          db.AddRoad(name, p, date, 0, 0, 0, 0, 0, 0, cls, tag);
          break;
      }
    } else {
      ++skipped;
      continue;
    }
    ++added;
  }
  db.Close();
  std::cout << "imported " << added << " features, skipped " << skipped << "\n";
  return 0;
}

int CmdExport(const Args& a) {
  if (a.positional.size() != 2) throw UsageError("export DB FILE.geojson");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  const std::vector<std::int32_t> sel = Selection(db, a);
  json features = json::array();
  ProgressBar bar("export");
  std::size_t done = 0;
  for (std::int32_t e : sel) {
    ++done;
    if (sel.size() > 1000) bar.Show(static_cast<int>(done * 100 / sel.size()));
    const TgdbData d = db.Data(e);
    json props = {{"name", d.Name.Str()},
                  {"class", d.ClassFlag},
                  {"tag", d.Tag},
                  {"date", IsoDate(d.Date)},
                  {"kind", GDB_ITEMNAMES[d.ItemKind]},
                  {"id", d.ItemId}};
    json geom;
    if (d.ItemKind == gitTown) {
      geom = {{"type", "Point"}, {"coordinates", {Coord(d.LongLow), Coord(d.LatLow)}}};
    } else if (IsOutlineKind(d.ItemKind)) {
      TgdbPolygon p;
      if (!db.RetrievePolygon(e, p)) continue;
      json coords = json::array();
      for (const auto& c : p) coords.push_back({Coord(c.Longit), Coord(c.Latit)});
      if (d.Closed && p.size() >= 3) {
        coords.push_back(coords.front());
        geom = {{"type", "Polygon"}, {"coordinates", json::array({coords})}};
      } else {
        geom = {{"type", "LineString"}, {"coordinates", coords}};
      }
    } else {
      continue;  // objects and undefined items have no geometry
    }
    features.push_back({{"type", "Feature"}, {"properties", props}, {"geometry", geom}});
  }
  std::ofstream out(a.positional[1]);
  out << json{{"type", "FeatureCollection"}, {"features", features}}.dump(1) << "\n";
  if (!out) throw std::runtime_error("cannot write " + a.positional[1]);
  std::cout << "exported " << features.size() << " features\n";
  return 0;
}

int CmdPut(const Args& a) {
  if (a.positional.size() != 2) throw UsageError("put DB FILE [--name NAME]");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  ProgressBar bar("put");
  db.OnPercentDone = [&bar](TComponent*, int p) { bar.Show(p); };
  const std::string shown = a.options.count("--name") ? a.options.at("--name")[0] : a.positional[1];
  const std::int32_t e = db.AddBLOB(a.positional[1], shown, 0, 0, 0, 0, 0, 0, 0, 0, 0, TMetaInfo{});
  std::cout << "\nstored as entry " << e << " (" << db.Data(e).Size << " bytes)\n";
  return 0;
}

int CmdGet(const Args& a) {
  if (a.positional.size() != 3) throw UsageError("get DB ENTRY TARGET");
  TGeoDB db;
  RequireDb(db, a.positional[0]);
  ProgressBar bar("get");
  db.OnPercentDone = [&bar](TComponent*, int p) { bar.Show(p); };
  TMetaInfo m;
  if (!db.RetrieveBLOB(static_cast<std::int32_t>(ParseInt(a.positional[1], kI32Min, kI32Max)),
                       a.positional[2], m))
    throw std::runtime_error("entry " + a.positional[1] + " is not a binary object");
  std::cout << "\nwritten (source path " << m.FilePath.Str() << ")\n";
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
    if (cmd == "import") return CmdImport(ParseArgs(argc, argv, {}));
    if (cmd == "export") return CmdExport(ParseArgs(argc, argv, {{"--box", 4}}));
    if (cmd == "put") return CmdPut(ParseArgs(argc, argv, {{"--name", 1}}));
    if (cmd == "get") return CmdGet(ParseArgs(argc, argv, {}));
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
      std::cout << kUsage;
      return 0;
    }
    std::cerr << "orvgdb: unknown command " << cmd << "\n" << kUsage;
    return 2;
  } catch (const UsageError& e) {
    std::cerr << "orvgdb: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "orvgdb: " << e.what() << "\n";
    return 1;
  }
}
