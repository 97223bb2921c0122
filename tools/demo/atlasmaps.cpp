// The maps of the demo atlas and the calibration files that the first start writes for them.
#include "atlasmaps.h"

#include <geomap/calib/calibration.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace orv::demo {

namespace fs = std::filesystem;

const std::array<TDemoMap, 7> DemoMaps = {{
    {"world", "World (Blue Marble)", "bluemarble/bluemarble.jpg", 90.0, -180.0, -90.0, 180.0},
    {"europe-arctic", "Europe and the Arctic (SRTM relief)", "srtm/2/000000/000000_000004.jpg", 90.0, 0.0,
     45.0, 45.0},
    {"south-asia", "Arabia, India and Central Asia (SRTM relief)", "srtm/2/000001/000001_000005.jpg", 45.0,
     45.0, 0.0, 90.0},
    {"south-america", "South America (SRTM relief)", "srtm/2/000002/000002_000002.jpg", 0.0, -90.0, -45.0,
     -45.0},
    {"central-europe", "Central Europe and the Alps (SRTM relief)", "srtm/3/000001/000001_000008.jpg", 67.5,
     0.0, 45.0, 22.5},
    {"himalaya", "Himalaya and Tibet (SRTM relief)", "srtm/3/000002/000002_000011.jpg", 45.0, 67.5, 22.5,
     90.0},
    {"central-andes", "Central Andes (SRTM relief)", "srtm/3/000004/000004_000004.jpg", 0.0, -90.0, -22.5,
     -67.5},
}};

namespace {

std::string PathText(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string ImagePath(const std::string& MarbleDir, const TDemoMap& m) {
  // An empty or otherwise unusable folder name gives a relative path that names no file; it
  // raises nothing.
  std::error_code ec;
  fs::path dir = fs::absolute(fs::u8path(MarbleDir), ec);
  if (ec) dir = fs::u8path(MarbleDir);
  return PathText(dir.lexically_normal() / fs::u8path(std::string(m.Image)));
}

// The calibration the demo writes for map m: model cmEquiRect fitted to the four corners.
TCalibrationEngine FittedCalibration(const TDemoMap& m, const std::string& Image, int Width, int Height) {
  TCalibData data;
  data.MapFName = Image;
  data.Caption = std::string(m.Caption);
  data.NumCalQuads = 4;
  data.CalQuads[0] = {m.North, m.West, 0, 0};
  data.CalQuads[1] = {m.North, m.East, Width, 0};
  data.CalQuads[2] = {m.South, m.West, 0, Height};
  data.CalQuads[3] = {m.South, m.East, Width, Height};
  TCalibrationEngine engine;
  engine.SetCalibData(data);
  engine.SetCalibModel(cmEquiRect, Width, Height);  // fits, then corners and resolution
  return engine;
}

// Empty when the calibration of map m in FileName can be used as it is; otherwise why not. A
// usable file reads as a set, names Image, and its fit places the image's corners within a
// twentieth of the map's extent of the map's edges, with a resolution within a factor of 1.5 of
// the demo's own: a calibration the user refined passes, one that would show another place, fail
// to fit or divide by a zero resolution does not.
std::string CalibrationProblem(const TDemoMap& m, const std::string& FileName, const std::string& Image,
                               int Width, int Height) {
  try {
    TCalibData data;
    TCalibModel model = cmUndefined;
    if (!ParseCalibData(FileName, "", data, model)) return "it holds no calibration set";
    if (model == cmUndefined) return "its calibration model is undefined";
    if (data.MapFName != Image) return "it names the image \"" + data.MapFName + "\", not \"" + Image + "\"";
    if (!(data.Resolution > 0) || !std::isfinite(data.Resolution)) return "its resolution is not positive";
    TCalibrationEngine engine;
    engine.SetCalibData(data);
    engine.SetCalibModel(model, Width, Height);
    const double tolLat = std::abs(m.North - m.South) / 20, tolLong = std::abs(m.East - m.West) / 20;
    struct TEdge {
      int X, Y;
      double Lat, Long;
    };
    for (const TEdge& e : {TEdge{0, 0, m.North, m.West}, TEdge{Width, 0, m.North, m.East},
                           TEdge{0, Height, m.South, m.West}, TEdge{Width, Height, m.South, m.East}}) {
      bool v1 = false, v2 = false;
      const double lat = engine.CalcLatitude(e.X, e.Y, v1), lon = engine.CalcLongitude(e.X, e.Y, v2);
      if (!v1 || !v2) return "its calibration cannot place the image's corners";
      if (!(std::abs(lat - e.Lat) <= tolLat && std::abs(lon - e.Long) <= tolLong))
        return "its calibration puts the image's corners elsewhere";
    }
    const double expected = FittedCalibration(m, Image, Width, Height).CalibData().Resolution;
    const double ratio = data.Resolution / expected;
    if (!(ratio > 1 / 1.5 && ratio < 1.5)) return "its resolution does not suit the image";
    return {};
  } catch (const std::exception& e) {
    return std::string("it cannot be read: ") + e.what();
  }
}

// A name for a temporary file beside Target that no other process or thread picks: the process
// id and a random number.
std::string TemporaryName(const std::string& Target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%08x%04x.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned>(rd()), counter.fetch_add(1) & 0xFFFFu);
  return Target + suffix;
}

// Flushes a written file to the disk.
void FlushFile(const std::string& FileName) {
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EInOutError::FromErrno(FileName, errno, "Cannot flush file");
  const int r = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  if (r != 0) throw EInOutError::FromErrno(FileName, e, "Cannot flush file");
}

// Fits cmEquiRect to the four corners of the map and writes the set to FileName whole: into a
// temporary file of its own, flushed, then renamed over FileName, so that a reader (another start
// at the same moment included) sees the old file or the complete new one.
void WriteCalibration(const TDemoMap& m, const std::string& Image, int Width, int Height,
                      const std::string& FileName) {
  const TCalibrationEngine engine = FittedCalibration(m, Image, Width, Height);
  // The fit of four exact corners must give them back; anything else is a fault worth stopping for.
  const TCornerArray& c = engine.CalibData().Corners;
  const auto near = [](const TCoords& p, double lat, double lon) {
    return std::abs(p.Latit - lat) < 1e-6 && std::abs(p.Longit - lon) < 1e-6;
  };
  if (!near(c[gcoTopLeft], m.North, m.West) || !near(c[gcoBottomRight], m.South, m.East) ||
      !(engine.CalibData().Resolution > 0)) {
    throw std::runtime_error("the calibration of " + Image + " does not reproduce its corners");
  }

  const std::string tmp = TemporaryName(FileName);
  try {
    engine.SaveCalDataAsXML(tmp, std::string(m.Id));
    FlushFile(tmp);
    ReplaceFile(tmp, FileName);
  } catch (...) {
    std::error_code ec;
    fs::remove(fs::u8path(tmp), ec);
    throw;
  }
  // The rename itself reaches the disk with the folder; a failure here leaves a complete file.
  const int dfd =
      ::open(PathText(fs::u8path(FileName).parent_path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

std::vector<std::string> MissingImages(const std::string& MarbleDir) {
  std::vector<std::string> missing;
  for (const TDemoMap& m : DemoMaps) {
    const std::string image = ImagePath(MarbleDir, m);
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(image), ec)) missing.push_back(image);
  }
  return missing;
}

std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written,
                                                 std::vector<std::string>& Replaced) {
  if (DataDir.empty()) throw std::runtime_error("the data folder has an empty name");
  std::error_code ec;
  fs::path dir = fs::absolute(fs::u8path(DataDir), ec);
  if (ec) throw EInOutError(DataDir, ec.message());
  dir = dir.lexically_normal();
  fs::create_directories(dir, ec);
  // Another start may create the folder at the same moment: what counts is that it is there.
  if (ec && !fs::is_directory(dir)) throw EInOutError(PathText(dir), ec.message());

  std::vector<std::string> files;
  for (const TDemoMap& m : DemoMaps) {
    const std::string image = ImagePath(MarbleDir, m);
    const std::string cal = PathText(dir / (std::string(m.Id) + ".xml"));
    int w = 0, h = 0;
    if (!ReadSize(image, w, h) || w <= 0 || h <= 0)
      throw std::runtime_error("cannot read the size of the image " + image);
    if (!fs::exists(fs::u8path(cal), ec)) {
      WriteCalibration(m, image, w, h, cal);
      Written.push_back(cal);
    } else if (const std::string problem = CalibrationProblem(m, cal, image, w, h); !problem.empty()) {
      WriteCalibration(m, image, w, h, cal);
      Written.push_back(cal);
      Replaced.push_back(cal + ": " + problem);
    }
    files.push_back(cal);
  }
  return files;
}

std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written) {
  std::vector<std::string> replaced;
  return PrepareCalibrationFiles(MarbleDir, DataDir, ReadSize, Written, replaced);
}

}  // namespace orv::demo
