// Where tests leave the pictures they draw, for a person to look at: <build folder>/test-pictures.
#pragma once

#include <filesystem>
#include <string>

namespace test {

/// Path of the picture file `name` in the build folder's test-pictures folder (created on first
/// use). Pictures stay there after the run; the next run overwrites them.
inline std::string PicturePath(const std::string& name) {
  const std::filesystem::path dir = ORV_TEST_PICTURE_DIR;
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace test
