// TTextFile: buffered line and character reading, CR LF line writing.
#include <platform/core/textfile.h>

#include <platform/core/files.h>
#include <platform/core/inouterror.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {
constexpr std::size_t kBufSize = 65536;
constexpr std::size_t kMinChunk = 4096;
}  // namespace

TTextFile::~TTextFile() {
  // Unwinding from an error while a new content was being written: keep the old file.
  if (FReplacement && std::uncaught_exceptions() > FUncaught) FReplacement.reset();
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; callers who care about write errors call Close().
  }
}

void TTextFile::Open(const std::string& fileName, int flags, bool writing) {
  Close();
  int h;
  do {
    h = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  } while (h < 0 && errno == EINTR);
  if (h < 0)
    throw EInOutError::FromErrno(fileName, errno, writing ? "Cannot create file" : "Cannot open file");
  struct stat st {};
  if (::fstat(h, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(h);
    throw EInOutError::FromErrno(fileName, EISDIR, "Cannot open file");
  }
  if (!writing) {
    // Opened without blocking (a FIFO without a writer would wait forever in open); only a
    // regular file is read, and it is read in the ordinary blocking way.
    if (!S_ISREG(st.st_mode)) {
      ::close(h);
      throw EInOutError(fileName, "Cannot open file (not a regular file)");
    }
    const int fl = ::fcntl(h, F_GETFL);
    if (fl >= 0) ::fcntl(h, F_SETFL, fl & ~O_NONBLOCK);
  }
  // A small regular file is read with a buffer of its own size (plus one byte, which finds the
  // end in the same read; at least kMinChunk, in case the file grows): zero-filling and touching
  // a full buffer would cost a small file more than reading it.
  FChunk = kBufSize;
  if (S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) < kBufSize)
    FChunk = std::max(static_cast<std::size_t>(st.st_size) + 1, kMinChunk);
  FHandle = h;
  FFileName = fileName;
  FWriting = writing;
  FBuf.clear();
  FPos = 0;
  FAtEnd = false;
}

void TTextFile::OpenRead(const std::string& fileName) { Open(fileName, O_RDONLY | O_NONBLOCK, false); }

void TTextFile::OpenWrite(const std::string& fileName) {
  Close();
  FReplacement = std::make_unique<TFileReplacement>(fileName);
  FPrepared = false;
  FFileName = fileName;
  FWriting = true;
  FUncaught = std::uncaught_exceptions();
  FBuf.clear();
  FPos = 0;
  FAtEnd = false;
}

void TTextFile::OpenAppend(const std::string& fileName) {
  Open(fileName, O_WRONLY | O_CREAT | O_APPEND, true);
}

void TTextFile::Prepare() {
  if (!FReplacement) throw EInOutError(FFileName, "File not open for output");
  FlushOut();
  FReplacement->Prepare();
  FPrepared = true;
}

void TTextFile::Close() {
  if (FReplacement) {
    // Whatever happens, the file is closed afterwards; a failure discards the new content.
    std::unique_ptr<TFileReplacement> r = std::move(FReplacement);
    FWriting = false;
    FPrepared = false;
    std::string pending;
    pending.swap(FBuf);
    FPos = 0;
    if (!pending.empty()) r->Write(pending);
    r->Commit();
    return;
  }
  if (FHandle < 0) return;
  std::string err;
  int code = 0;
  if (FWriting) {
    try {
      FlushOut();
    } catch (const EInOutError& e) {
      err = e.Reason();
      code = e.ErrorCode();
    }
  }
  const int h = FHandle;
  FHandle = -1;
  FWriting = false;
  FBuf.clear();
  FPos = 0;
  if (::close(h) != 0 && err.empty() && errno != EINTR) {
    code = errno;
    err = "close";
  }
  if (!err.empty()) {
    if (code) throw EInOutError::FromErrno(FFileName, code, "Write error");
    throw EInOutError(FFileName, err);
  }
}

bool TTextFile::Fill() {
  // Called when FPos has reached the end of the buffer.
  if (FAtEnd) return false;
  FBuf.resize(FChunk);
  FPos = 0;
  for (;;) {
    const ssize_t n = ::read(FHandle, FBuf.data(), FChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      FBuf.clear();
      throw EInOutError::FromErrno(FFileName, e, "Read error");
    }
    FBuf.resize(static_cast<std::size_t>(n));
    if (n == 0) FAtEnd = true;
    return n > 0;
  }
}

bool TTextFile::EnsureReading() {
  if (FWriting) throw EInOutError(FFileName, "File not open for input");
  if (FHandle < 0) throw EInOutError(FFileName, "File not open");
  return FPos < FBuf.size() || Fill();
}

void TTextFile::EnsureWriting() {
  if (FHandle < 0 && !FReplacement) throw EInOutError(FFileName, "File not open");
  if (FPrepared) throw EInOutError(FFileName, "File not open for output (its content is complete)");
  if (!FWriting) throw EInOutError(FFileName, "File not open for output");
}

bool TTextFile::Eof() {
  if (FHandle < 0 || FWriting) return true;
  return !EnsureReading();
}

bool TTextFile::PeekCharSlow(char& c) {
  if (!EnsureReading()) return false;
  c = FBuf[FPos] == '\r' ? '\n' : FBuf[FPos];
  return true;
}

bool TTextFile::ReadCharSlow(char& c) {
  if (!EnsureReading()) return false;
  c = FBuf[FPos++];
  if (c == '\r') {
    c = '\n';
    // A CR followed by LF is one line end; the LF may sit in the next buffer.
    if ((FPos < FBuf.size() || Fill()) && FBuf[FPos] == '\n') ++FPos;
  }
  return true;
}

bool TTextFile::ReadLn(std::string& line) {
  line.clear();
  if (!EnsureReading()) return false;
  for (;;) {
    const std::size_t start = FPos;
    while (FPos < FBuf.size() && FBuf[FPos] != '\n' && FBuf[FPos] != '\r') ++FPos;
    if (line.size() + (FPos - start) > TextFileMaxLine) {
      line.clear();
      throw EInOutError(FFileName, "Line too long (more than 16 MiB)");
    }
    line.append(FBuf, start, FPos - start);
    if (FPos < FBuf.size()) {
      const char end = FBuf[FPos++];
      if (end == '\r' && (FPos < FBuf.size() || Fill()) && FBuf[FPos] == '\n') ++FPos;
      return true;
    }
    if (!Fill()) return true;  // last line without a line end
  }
}

std::string TTextFile::ReadLn() {
  std::string line;
  ReadLn(line);
  return line;
}

void TTextFile::FlushOut() {
  if (FReplacement) {
    if (FBuf.empty()) return;
    std::string pending;
    pending.swap(FBuf);
    FReplacement->Write(pending);
    return;
  }
  std::size_t done = 0;
  while (done < FBuf.size()) {
    const ssize_t n = ::write(FHandle, FBuf.data() + done, FBuf.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      FBuf.clear();
      throw EInOutError::FromErrno(FFileName, e, "Write error");
    }
    done += static_cast<std::size_t>(n);
  }
  FBuf.clear();
}

void TTextFile::Write(std::string_view text) {
  EnsureWriting();
  FBuf.append(text);
  if (FBuf.size() >= kBufSize) FlushOut();
}

void TTextFile::WriteLn(std::string_view text) {
  EnsureWriting();
  FBuf.append(text);
  FBuf.append("\r\n");
  if (FBuf.size() >= kBufSize) FlushOut();
}

}  // namespace orv
