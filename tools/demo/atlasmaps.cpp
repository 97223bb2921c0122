// The maps of the demo atlas and the calibration files that the first start writes for them.
#include "atlasmaps.h"

#include <geomap/calib/calibration.h>
#include <platform/core/inouterror.h>

#include <cmath>
#include <filesystem>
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
  return PathText(fs::absolute(fs::u8path(MarbleDir)).lexically_normal() / fs::u8path(std::string(m.Image)));
}

// True when the calibration file exists, reads as a set and names Image.
bool UsableCalibration(const std::string& FileName, const std::string& Image) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::u8path(FileName), ec)) return false;
  try {
    TCalibData data;
    TCalibModel model = cmUndefined;
    if (!ParseCalibData(FileName, "", data, model)) return false;
    return model != cmUndefined && data.MapFName == Image && data.Resolution > 0;
  } catch (const std::exception&) {
    return false;  // a damaged file is replaced
  }
}

// Fits cmEquiRect to the four corners of the map and writes the set to FileName.
void WriteCalibration(const TDemoMap& m, const std::string& Image, int Width, int Height,
                      const std::string& FileName) {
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

  // The fit of four exact corners must give them back; anything else is a fault worth stopping for.
  const TCornerArray& c = engine.CalibData().Corners;
  const auto near = [](const TCoords& p, double lat, double lon) {
    return std::abs(p.Latit - lat) < 1e-6 && std::abs(p.Longit - lon) < 1e-6;
  };
  if (!near(c[gcoTopLeft], m.North, m.West) || !near(c[gcoBottomRight], m.South, m.East) ||
      !(engine.CalibData().Resolution > 0)) {
    throw std::runtime_error("the calibration of " + Image + " does not reproduce its corners");
  }

  const std::string tmp = FileName + ".tmp";
  engine.SaveCalDataAsXML(tmp, std::string(m.Id));
  std::error_code ec;
  fs::rename(fs::u8path(tmp), fs::u8path(FileName), ec);
  if (ec) {
    fs::remove(fs::u8path(tmp), ec);
    throw EInOutError(FileName, "cannot replace the file");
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
                                                 std::vector<std::string>& Written) {
  const fs::path dir = fs::absolute(fs::u8path(DataDir)).lexically_normal();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw EInOutError(PathText(dir), ec.message());

  std::vector<std::string> files;
  for (const TDemoMap& m : DemoMaps) {
    const std::string image = ImagePath(MarbleDir, m);
    const std::string cal = PathText(dir / (std::string(m.Id) + ".xml"));
    if (!UsableCalibration(cal, image)) {
      int w = 0, h = 0;
      if (!ReadSize(image, w, h) || w <= 0 || h <= 0)
        throw std::runtime_error("cannot read the size of the image " + image);
      WriteCalibration(m, image, w, h, cal);
      Written.push_back(cal);
    }
    files.push_back(cal);
  }
  return files;
}

}  // namespace orv::demo
