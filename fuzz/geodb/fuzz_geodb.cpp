// libFuzzer target: opens databases whose seven files are cut from the input and uses them.
//
// Input layout: seven little-endian 16-bit lengths, then the bytes of the summary file, the data
// file and the five index files in that order (lengths are cut to what the input holds). Every
// operation must end normally or with EORVGeoDBError / EInOutError; anything else is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <geodb/geodb.h>
#include <platform/core/inouterror.h>

namespace {

// The folder of this process's files; never destroyed, so the clean-up at exit can still use it.
const std::string& Dir() {
  static const std::string* const dir = [] {
    auto* d = new std::string("/tmp/orvgeodb_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Dir(), ec);
    });
    return d;
  }();
  return *dir;
}

template <typename F>
void Guard(F&& f) {
  try {
    f();
  } catch (const orv::EORVGeoDBError&) {
  } catch (const orv::EInOutError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* ext[7] = {".orvgds", ".orvgdd", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"};
  const std::string base = Dir() + "/db";
  std::size_t pos = 14;
  for (int i = 0; i < 7; ++i) {
    std::size_t len = size >= 14 ? static_cast<std::size_t>(data[2 * i] | (data[2 * i + 1] << 8)) : 0;
    if (pos > size) pos = size;
    if (len > size - pos) len = size - pos;
    std::ofstream(base + ext[i], std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + pos), static_cast<std::streamsize>(len));
    pos += len;
  }
  std::filesystem::remove(base + ".orvgdd.gc");
  std::filesystem::remove(base + ".orvgds.gc");
  std::filesystem::remove(base + ".orvggc");

  orv::TGeoDB db;
  Guard([&] { db.SetDBName(base); });
  if (!db.IsOpen()) return 0;
  const std::int32_t n = db.NumEntries();
  for (std::int32_t e = 0; e <= n + 1; ++e) {
    (void)db.Data(e);
    (void)db.IxItemID(e);
    (void)db.IxLongHigh(e);
    orv::TgdbPolygon poly;
    Guard([&] { db.RetrievePolygon(e, poly); });
    orv::TMetaInfo m;
    orv::TMemoryStream s;
    Guard([&] { db.RetrieveBLOB(e, m, s); });
    Guard([&] { db.GetMetaInfo(e, m); });
  }
  (void)db.SearchForItemID(1);
  (void)db.GetClosestLatLowIx(0.5);
  (void)db.FindItemsInBox(-90, 90, -180, 180);
  Guard([&] { db.AddTown("fuzz", 0, 0, orv::TSCoords{1, 2}, 0, 0, 0); });
  Guard([&] { db.DeleteData(1); });
  if (size > 0 && (data[0] & 1) != 0) Guard([&] { db.GarbageCollection(); });  // it syncs: not every run
  Guard([&] { db.SetDBName(base); });
  (void)db.FindItemsInBox(0, 1, 0, 1);
  return 0;
}
