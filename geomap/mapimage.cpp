// TGeoMap map image files: JPEG and BMP loading with the host's request hook and the pixel limit.
#include "geomap/geomap.h"

#include <platform/gui/jpeg.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace orv {

void TGeoMap::SetMapImgName(const std::string& value) {
  const std::string given = value;
  std::string name = value;
  if (OnMapImageRequest) OnMapImageRequest(this, name);
  FCacheMag = 0;
  std::error_code ec;
  if (name.empty() || !std::filesystem::is_regular_file(std::filesystem::u8path(name), ec)) {
    FMapImgName.clear();
    FMapImgWidth = 0;
    FMapImgHeight = 0;
    Paint();
    return;
  }
  std::string ext = std::filesystem::u8path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  // The picture is read aside and taken over only when it is acceptable.
  TBitmap picture;
  bool read = false;
  if (ext == ".jpg" || ext == ".jpeg") {
    TJPEGImage jpg;
    jpg.OnProgress = OnDataLoading;
    jpg.LoadFromFile(name);
    jpg.AssignTo(picture);
    read = true;
  } else if (ext == ".bmp") {
    picture.OnProgress = OnDataLoading;
    picture.LoadFromFile(name);
    read = true;
  }
  if (read) {
    CheckPixelLimit(picture.Width(), picture.Height());
    GrafBmp.Swap(picture);
  }
  FMapImgName = given;
  FMapImgWidth = GrafBmp.Width();
  FMapImgHeight = GrafBmp.Height();
  AuxBmp.SetSize(GrafBmp.Width(), GrafBmp.Height());
  FTopLeft = {0, 0};
  Paint();
}

bool TGeoMap::LoadCalDataFromXML(const std::string& FName, const std::string& DataID) {
  // Shares the reader of calibmethods.cpp: the map image loads without painting and the picture
  // is composed once, after the fit.
  return ReadCalibration([&](TCalibrationEngine& e, const TMapImageLoader& loader) {
    return e.LoadCalDataFromXML(FName, DataID, FMapImgWidth, FMapImgHeight, loader);
  });
}

void TGeoMap::SetCalibDataFile(const std::string& value) {
  std::error_code ec;
  if (!value.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(value), ec)) {
    FCalDatName = value;
    LoadCalDataFromXML(value, "");
  } else {
    FMapImgName.clear();
    FMapImgWidth = 0;
    FMapImgHeight = 0;
  }
  Paint();
}

}  // namespace orv
