// Image files are replaced whole or not at all: through symbolic links, keeping modes, on full disks.
#include "fulldisk.h"
#include "qtapp.h"
#include "tempdir.h"

#include <platform/core/inouterror.h>
#include <platform/gui/graphics.h>
#include <platform/gui/jpeg.h>

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One way of writing an image file, and how to tell that a file holds what it wrote.
struct Writer {
  const char* name;
  std::function<void(const TBitmap&, const std::string&)> save;
};

std::vector<Writer> Writers() {
  return {
      {"jpeg",
       [](const TBitmap& b, const std::string& f) {
         TJPEGImage j;
         j.Assign(b);
         j.SaveToFile(f);
       }},
      {"bmp", [](const TBitmap& b, const std::string& f) { b.SaveToFile(f); }},
      {"png", [](const TBitmap& b, const std::string& f) { b.SaveToPngFile(f); }},
  };
}

// A 120 × 90 picture (tens of kilobytes in every format).
void Picture(TBitmap& b) {
  b.SetSize(120, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      b.SetPixel(x, y, RGBColor((x * 13) & 0xFF, (y * 29) & 0xFF, (x * y) & 0xFF));
}

class ImageWrites : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  // Names in the folder other than `keep` (temporary files left behind).
  std::vector<std::string> Others(const std::vector<std::string>& keep) const {
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(tmp_.Dir())) {
      const std::string n = e.path().filename().string();
      if (std::find(keep.begin(), keep.end(), n) == keep.end()) others.push_back(n);
    }
    return others;
  }
  test::TempDir tmp_{"imgwrite"};
};

// Writing through a symbolic link replaces the link's target, and the link stays a link.
TEST_F(ImageWrites, SymbolicLinkKeepsPointingAtTheReplacedTarget) {
  TBitmap pic;
  Picture(pic);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string target = Path(std::string("target.") + w.name),
                      link = Path(std::string("link.") + w.name);
    WriteAll(target, Bytes(10, 'x'));
    fs::create_symlink(target, link);
    w.save(pic, link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), target);
    const QImage back(QString::fromStdString(target));
    EXPECT_EQ(back.width(), 120);
    EXPECT_EQ(back.height(), 90);
  }
}

// The replaced file keeps its mode (0600 here, where a new file would get 0644 or so).
TEST_F(ImageWrites, ReplacedFileKeepsItsMode) {
  TBitmap pic;
  Picture(pic);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string file = Path(std::string("mode.") + w.name);
    WriteAll(file, Bytes(10, 'x'));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    w.save(pic, file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QImage(QString::fromStdString(file)).width(), 120);
  }
}

// A disk that fills while the new file is written leaves the old file byte for byte, and no
// temporary file behind; the error is an input/output error.
TEST_F(ImageWrites, FullDiskLeavesTheOldFile) {
  TBitmap pic;
  Picture(pic);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string name = std::string("full.") + w.name, file = Path(name);
    Bytes old(3000);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7);
    WriteAll(file, old);
    {
      const test::DiskFullAfter full(4096);
      EXPECT_THROW(w.save(pic, file), EInOutError);
    }
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(Others({"full.jpeg", "full.bmp", "full.png"}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace orv
