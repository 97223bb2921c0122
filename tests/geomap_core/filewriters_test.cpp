// Every file writer of the calibration and landmark modules replaces its file whole or not at all.
#include <geomap/calib/calibration.h>
#include <geomap/calib/georef.h>
#include <geomap/core/landmarkfile.h>
#include <geomap/core/symbolrepository.h>
#include <platform/core/inouterror.h>
#include "fulldisk.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

// A writer under test: writes its (several kilobytes of) content to the file named.
struct TWriter {
  const char* Name;
  std::function<void(const std::string& path)> Write;
};

// Builds 200 calibration points on a 20 by 10 grid: i % 20 sets the row (latitude down 0.1°, y up
// 40 px) and i / 20 the column (longitude up 0.3°, x up 100 px); for example, i = 25 gives
// latitude 47.5, longitude 10.3 at pixel (100, 200).
TCalibrationEngine PointsEngine() {
  TCalibrationEngine e;
  e.SetComponentName("GeoMap1");
  e.SetCalibModel(cmEquiRect, 1000, 800);
  for (int i = 0; i < 200; ++i)
    e.AddCalibPoint(48.0 - (i % 20) * 0.1, 10.0 + (i / 20) * 0.3, (i / 20) * 100, (i % 20) * 40, 1000, 800);
  return e;
}

std::vector<TWriter> Writers() {
  // The static locals are built once and shared by every call, so the capture-less lambdas below
  // can use them and each test iteration writes the same content.
  static const TCalibrationEngine engine = PointsEngine();
  static const TLandMarkList landmarks = [] {
    TLandMarkList list;
    for (int i = 0; i < 100; ++i) {
      TLandMark lm;
      lm.Latitude = i;
      lm.Caption.Text = "landmark " + std::to_string(i);
      list.Append(lm);
    }
    return list;
  }();
  static const auto symbols = [] {
    auto r = std::make_shared<TSymbolRepository>();
    // Entries are filled by index 1 to 100 after SetNEntries(100) sizes the repository.
    r->SetNEntries(100);
    for (int i = 1; i <= 100; ++i) {
      TSymbol s = DefaultSymbolRecord();
      s.Name = "symbol " + std::to_string(i);
      r->SetValues(i, s);
    }
    return r;
  }();
  return {
      {"SaveCalDataAsXML", [](const std::string& p) { engine.SaveCalDataAsXML(p, "set"); }},
      {"ExportQGISPoints",
       [](const std::string& p) { ExportQGISPoints(p, engine.CalibData(), engine.CalibModel()); }},
      {"ExportOziMap",
       [](const std::string& p) { ExportOziMap(p, engine.CalibData(), engine.CalibModel(), 1000, 800); }},
      {"SaveLandMarksToFile", [](const std::string& p) { SaveLandMarksToFile(p, "lm", landmarks); }},
      {"StoreOnFile", [](const std::string& p) { symbols->StoreOnFile(p, "sym"); }},
  };
}

class FileWriters : public test::TempDirTest {
 protected:
  // The names in the test's folder.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // Directory iteration order is unspecified, so the names are sorted before they are compared
    // with the expected lists.
    for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The old content is shorter than the 1024-byte limit and ends in CR LF, so any partial rewrite or
// line-ending change shows in the byte comparison.
const std::string kOld = "the old file\r\n";

TEST_F(FileWriters, FullDiskLeavesTheOldFileByteIdentical) {
  for (const TWriter& w : Writers()) {
    WriteBytes("out", kOld);
    {
      // The limit lasts only for this block, so reading the file back and the unlimited write
      // below run with no limit.
      test::DiskFullAfter full(1024);  // every writer writes more than this
      EXPECT_THROW(w.Write(PathOf("out")), EInOutError) << w.Name;
    }
    EXPECT_EQ(ReadBytes("out"), kOld) << w.Name;
    // A single entry shows the writer left no temporary or partial file next to the target.
    EXPECT_EQ(Entries(), std::vector<std::string>{"out"}) << w.Name << ": a temporary file was left";
    // Without the limit the same call writes the whole new file.
    w.Write(PathOf("out"));
    EXPECT_GT(ReadBytes("out").size(), 1024u) << w.Name;
    // Removing the output leaves the folder empty for the next writer, which the entry checks rely
    // on.
    fs::remove(PathOf("out"));
  }
}

TEST_F(FileWriters, ThroughASymbolicLinkTheTargetIsReplaced) {
  for (const TWriter& w : Writers()) {
    w.Write(PathOf("direct"));
    WriteBytes("target", kOld);
    // The link's target is relative, so it resolves inside the test folder.
    fs::create_symlink("target", PathOf("link"));
    w.Write(PathOf("link"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(PathOf("link")))) << w.Name;
    EXPECT_EQ(fs::read_symlink(PathOf("link")), fs::path("target")) << w.Name;
    EXPECT_EQ(ReadBytes("target"), ReadBytes("direct")) << w.Name;
    // Any extra entry would mean the writer created a new file beside the link instead of writing
    // through it.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"direct", "link", "target"})) << w.Name;
    for (const char* n : {"direct", "link", "target"}) fs::remove(PathOf(n));
  }
}

TEST_F(FileWriters, TheReplacedFileKeepsItsMode) {
  for (const TWriter& w : Writers()) {
    WriteBytes("out", kOld);
    // The mode check below masks with 07777, so setuid, setgid and sticky bits must also match
    // 0600.
    ASSERT_EQ(::chmod(PathOf("out").c_str(), 0600), 0);
    w.Write(PathOf("out"));
    struct stat st {};
    ASSERT_EQ(::stat(PathOf("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << w.Name;
    // Different content proves the file was actually replaced and not merely left with its mode.
    EXPECT_NE(ReadBytes("out"), kOld) << w.Name;
    fs::remove(PathOf("out"));
  }
}

TEST_F(FileWriters, RefusedIdentifiersWriteNothing) {
  // A data identifier that cannot be read back is refused before any file is created.
  TLandMarkList list;
  list.Append(TLandMark{});
  TSymbolRepository repo;
  repo.SetNEntries(1);
  WriteBytes("out", kOld);
  // A quote in the landmark identifier and a newline in the symbol identifier are each expected to
  // throw before the old file is touched.
  EXPECT_THROW(SaveLandMarksToFile(PathOf("out"), "a\"b", list), EORVGeoMapError);
  EXPECT_THROW(repo.StoreOnFile(PathOf("out"), "a\nb"), EORVGeoMapError);
  EXPECT_EQ(ReadBytes("out"), kOld);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace orv
