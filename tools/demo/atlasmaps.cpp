// The maps of the demo atlas and the calibration files that the first start writes for them.
#include "atlasmaps.h"

#include <geomap/calib/calibration.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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

const std::array<TDemoMap, 8> DemoMaps = {{
    {"world", "World (Blue Marble)", "bluemarble/bluemarble.jpg", 90.0, -180.0, -90.0, 180.0},
    {"europe-arctic", "Europe and the Arctic (SRTM relief)", "", 90.0, 0.0, 45.0, 45.0, 2},
    {"south-asia", "Arabia, India and Central Asia (SRTM relief)", "", 45.0, 45.0, 0.0, 90.0, 2},
    {"south-america", "South America (SRTM relief)", "", 0.0, -90.0, -45.0, -45.0, 2},
    {"central-europe", "Central Europe and the Alps (SRTM relief)", "", 67.5, 0.0, 45.0, 22.5, 3},
    {"himalaya", "Himalaya and Tibet (SRTM relief)", "", 45.0, 67.5, 22.5, 90.0, 3},
    {"central-andes", "Central Andes (SRTM relief)", "", 0.0, -90.0, -22.5, -67.5, 3},
    {"world-relief", "World relief (SRTM, 21600 x 10800)", "", 90.0, -180.0, -90.0, 180.0, 3, 2},
}};

TReliefRecipe ReliefRecipeOf(const TDemoMap& m) {
  TReliefRecipe s;
  s.Level = m.ReliefLevel;
  s.North = m.North, s.West = m.West, s.South = m.South, s.East = m.East;
  s.Scale = m.ReliefScale;
  // The grey levels are relative heights of roughly 20 to 100 metres each; the hillshade
  // exaggerates them more where a pixel spans more ground, so that relief shows at every level.
  s.ZFactor = m.ReliefLevel <= 2 ? 500 : 300;
  s.Overviews = m.ReliefScale > 1;
  return s;
}

namespace {

std::string PathText(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

fs::path AbsoluteFolder(const std::string& Dir) {
  // An empty or otherwise unusable folder name gives a relative path that names no file; it
  // raises nothing.
  std::error_code ec;
  fs::path dir = fs::absolute(fs::u8path(Dir), ec);
  if (ec) dir = fs::u8path(Dir);
  return dir.lexically_normal();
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

}  // namespace

std::string MapImagePath(const std::string& MarbleDir, const std::string& DataDir, const TDemoMap& m) {
  if (m.ReliefLevel > 0) return PathText(AbsoluteFolder(DataDir) / (std::string(m.Id) + ".tif"));
  return PathText(AbsoluteFolder(MarbleDir) / fs::u8path(std::string(m.Image)));
}

std::string TemporaryFileName(const std::string& Target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%08x%04x.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned>(rd()), counter.fetch_add(1) & 0xFFFFu);
  return Target + suffix;
}

void FlushFileToDisk(const std::string& FileName) {
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EInOutError::FromErrno(FileName, errno, "Cannot flush file");
  const int r = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  if (r != 0) throw EInOutError::FromErrno(FileName, e, "Cannot flush file");
}

void FlushFolderOf(const std::string& FileName) noexcept {
  const int dfd =
      ::open(PathText(fs::u8path(FileName).parent_path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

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

  const std::string tmp = TemporaryFileName(FileName);
  try {
    engine.SaveCalDataAsXML(tmp, std::string(m.Id));
    FlushFileToDisk(tmp);
    ReplaceFile(tmp, FileName);
  } catch (...) {
    std::error_code ec;
    fs::remove(fs::u8path(tmp), ec);
    throw;
  }
  // The rename itself reaches the disk with the folder; a failure here leaves a complete file.
  FlushFolderOf(FileName);
}

}  // namespace

std::vector<std::string> MissingImages(const std::string& MarbleDir) {
  std::vector<std::string> missing;
  std::vector<std::string> wanted;
  for (const TDemoMap& m : DemoMaps) {
    if (m.ReliefLevel > 0) {
      for (std::string& f : ReliefSourceTiles(MarbleDir, ReliefRecipeOf(m))) wanted.push_back(std::move(f));
    } else {
      wanted.push_back(MapImagePath(MarbleDir, "", m));
    }
  }
  for (const std::string& f : wanted) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(f), ec) &&
        std::find(missing.begin(), missing.end(), f) == missing.end())
      missing.push_back(f);
  }
  return missing;
}

namespace {

// The data folder, absolute, created when missing.
fs::path MakeDataFolder(const std::string& DataDir) {
  if (DataDir.empty()) throw std::runtime_error("the data folder has an empty name");
  std::error_code ec;
  fs::path dir = fs::absolute(fs::u8path(DataDir), ec);
  if (ec) throw EInOutError(DataDir, ec.message());
  dir = dir.lexically_normal();
  fs::create_directories(dir, ec);
  // Another start may create the folder at the same moment: what counts is that it is there.
  if (ec && !fs::is_directory(dir)) throw EInOutError(PathText(dir), ec.message());
  return dir;
}

// An exclusive lock on a file of the folder for the life of the object (flock: released by the
// system when the process ends, however it ends).
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& FileName) {
    FFd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd < 0) throw EInOutError::FromErrno(FileName, errno, "Cannot open lock file");
    while (::flock(FFd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(FFd);
      throw EInOutError::FromErrno(FileName, e, "Cannot lock file");
    }
  }
  ~TFolderLock() {
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int FFd = -1;
};

}  // namespace

std::vector<std::string> PrepareReliefFiles(const std::string& MarbleDir, const std::string& DataDir,
                                            const TReliefMapProgress& Progress,
                                            std::vector<std::string>& Written,
                                            std::vector<std::string>& Replaced) {
  const fs::path dir = MakeDataFolder(DataDir);
  const TFolderLock lock(PathText(dir / ".relief.lock"));
  std::vector<std::string> files;
  for (const TDemoMap& m : DemoMaps) {
    if (m.ReliefLevel <= 0) continue;
    const std::string file = MapImagePath(MarbleDir, PathText(dir), m);
    const TReliefRecipe recipe = ReliefRecipeOf(m);
    RemoveStaleTemporaries(file);
    std::error_code ec;
    std::string problem;
    if (fs::exists(fs::u8path(file), ec)) {
      problem = ReliefFileProblem(recipe, file);
      if (problem.empty()) {
        files.push_back(file);
        continue;
      }
    }
    MakeReliefFile(MarbleDir, recipe, file, [&Progress, &m](double done) {
      if (Progress) Progress(m, done);
    });
    Written.push_back(file);
    if (!problem.empty()) Replaced.push_back(file + ": " + problem);
    files.push_back(file);
  }
  return files;
}

std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written,
                                                 std::vector<std::string>& Replaced) {
  const fs::path dir = MakeDataFolder(DataDir);
  std::vector<std::string> files;
  for (const TDemoMap& m : DemoMaps) {
    const std::string image = MapImagePath(MarbleDir, PathText(dir), m);
    const std::string cal = PathText(dir / (std::string(m.Id) + ".xml"));
    int w = 0, h = 0;
    if (m.ReliefLevel > 0) {
      const TReliefRecipe recipe = ReliefRecipeOf(m);
      w = ReliefWidth(recipe);
      h = ReliefHeight(recipe);
    } else if (!ReadSize(image, w, h) || w <= 0 || h <= 0) {
      throw std::runtime_error("cannot read the size of the image " + image);
    }
    std::error_code ec;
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
