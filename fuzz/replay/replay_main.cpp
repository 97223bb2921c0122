// Replays saved inputs through a fuzz target's LLVMFuzzerTestOneInput without a fuzzing engine.
//
// Built with the normal compiler in the normal test build, once per target, so that CTest runs
// every seed and every saved crasher on each pass (release and sanitizers): a reader fault that
// once crashed a fuzzer stays fixed. Usage:
//   replay_<target> [--corpus DIR] [--crashers DIR] [FILE...]
// --corpus names a folder that must exist and hold at least one input; --crashers names a folder
// that may be missing or empty (no crash found so far). Files whose names begin with '.' are
// skipped. A failing input aborts the process the way it aborted the fuzzer (a sanitizer report,
// std::abort, an uncaught exception); the name of the input is printed before it runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional in a target, as with libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The regular files of a folder that do not begin with '.', sorted; false when it is no folder.
bool ListFolder(const fs::path& dir, std::vector<fs::path>& files) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') found.push_back(e.path());
  }
  if (ec) return false;
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

bool ReadFile(const fs::path& file, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> files;
  std::size_t corpusFolders = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--corpus" || arg == "--crashers") && i + 1 < argc) {
      const fs::path dir = argv[++i];
      const std::size_t before = files.size();
      const bool isFolder = ListFolder(dir, files);
      if (arg == "--corpus") {
        ++corpusFolders;
        if (!isFolder || files.size() == before) {
          std::fprintf(stderr, "replay: the corpus folder %s is missing or empty\n", dir.c_str());
          return 2;
        }
      }
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: %s [--corpus DIR] [--crashers DIR] [FILE...]\n", argv[0]);
      return 2;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "replay: no input given\n");
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  for (const fs::path& f : files) {
    if (!ReadFile(f, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", f.c_str(), bytes.size());
    // An empty vector's data() may be null; libFuzzer never passes null, so neither do we.
    static const std::uint8_t kNone = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNone : bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs (%zu corpus folders)\n", files.size(), corpusFolders);
  return 0;
}
