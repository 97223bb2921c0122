// TStream, TMemoryStream, TFileStream and the little-endian field helpers.
#include <platform/core/streams.h>

#include <platform/core/inouterror.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

// ---- TStream ----

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A zero count returns before Read is called, so an empty request never raises, even at the end
  // of the stream.
  if (count == 0) return;
  // Any shortfall counts as failure, including Read returning 0 at the end. The error names the
  // file that ErrorName gives, which is empty for memory streams.
  if (Read(buffer, count) != count) throw EInOutError(ErrorName(), "Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (Write(buffer, count) != count) throw EInOutError(ErrorName(), "Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 means the whole source: it is rewound and Size() bytes are copied, so the return
  // value is the full size. An empty source returns 0.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // A negative count is rejected before any byte moves.
  if (count < 0) throw EInOutError(ErrorName(), "Invalid copy count");
  // Copies through a 64 KiB stack buffer. Example: a count of 150000 moves chunks of 65536, 65536
  // and 18928 bytes.
  std::uint8_t buf[65536];
  std::int64_t left = count;
  while (left > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof buf));
    // ReadBuffer raises when the source ends early. The chunks already written stay in this
    // stream, so a failure leaves a partial copy behind.
    source.ReadBuffer(buf, chunk);
    WriteBuffer(buf, chunk);
    left -= static_cast<std::int64_t>(chunk);
  }
  // Every chunk was either moved whole or raised, so the requested count is what was copied.
  return count;
}

// ---- TMemoryStream ----

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::int64_t size = Size();
  // A position past the end, which Seek allows, reads 0 bytes instead of failing.
  if (FPosition >= size || count == 0) return 0;
  // Example: with size 10, position 7 and count 5, 3 bytes are copied and the position becomes 10.
  const std::size_t n = std::min(static_cast<std::size_t>(size - FPosition), count);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // The position may lie beyond the end after a Seek. The resize below zero-fills the gap between
  // the old end and pos.
  const std::size_t pos = static_cast<std::size_t>(FPosition);
  // Comparing count with max_size() - pos avoids computing pos + count, which could wrap around.
  if (count > FData.max_size() - pos) throw EInOutError({}, "Stream too large");
  if (pos + count > FData.size()) {
    // Grow geometrically so that many small writes stay linear overall.
    if (pos + count > FData.capacity()) FData.reserve(std::max(pos + count, FData.capacity() * 2));
    // resize value-initialises the new bytes to zero, which is how a gap left by seeking past the
    // end reads back as zeros.
    FData.resize(pos + count);
  }
  std::memcpy(FData.data() + pos, buffer, count);
  FPosition += static_cast<std::int64_t>(count);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case soBeginning:
      base = 0;
      break;
    case soCurrent:
      base = FPosition;
      break;
    case soEnd:
      base = Size();
      break;
    default:
      throw EInOutError({}, "Invalid seek origin");
  }
  // The first test rejects a sum above the int64 maximum before it is computed. The second rejects
  // a negative result. Example: Seek(-6, soCurrent) at position 5 raises. Seek(100, soEnd) on 10
  // bytes gives 110 without growing the data.
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
    throw EInOutError({}, "Invalid stream position");
  FPosition = base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EInOutError({}, "Invalid stream size");
  FData.resize(static_cast<std::size_t>(newSize));
  // Example: shrinking to 40 bytes with the position at 70 moves the position to 40. Growing
  // leaves the position as it was.
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() noexcept {
  FData.clear();
  // shrink_to_fit is a non-binding request to release the capacity.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead);
  TMemoryStream tmp;
  // The file is loaded into a temporary stream and swapped in only on success, so an open or read
  // failure leaves this stream's contents untouched.
  tmp.LoadFromStream(f);
  FData.swap(tmp.FData);
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  // fmCreate creates the file, or truncates an existing one, before any byte is written.
  TFileStream f(fileName, fmCreate);
  f.WriteBuffer(FData.data(), FData.size());
}

void TMemoryStream::LoadFromStream(TStream& source) {
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  for (;;) {
    // Reads until Read returns 0 rather than trusting Size. The bytes are collected in a local
    // vector, so an exception from the source leaves this stream unchanged.
    const std::size_t n = source.Read(buf, sizeof buf);
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  FData.swap(data);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const { dest.WriteBuffer(FData.data(), FData.size()); }

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
  // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
  int flags = O_CLOEXEC;
  const char* action = "Cannot open file";
  switch (mode) {
    case fmCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      action = "Cannot create file";
      break;
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      throw EInOutError(fileName, "Invalid file mode");
  }
  do {
    // The 0666 mode applies only when O_CREAT creates the file, and the umask then reduces it.
    FHandle = ::open(fileName.c_str(), flags, 0666);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) throw EInOutError::FromErrno(fileName, errno, action);
  struct stat st {};
  // A directory can be opened read-only on POSIX, so fstat rejects it with EISDIR. The descriptor
  // is closed here because the destructor does not run when a constructor throws.
  if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EInOutError::FromErrno(fileName, EISDIR, action);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    // read may return fewer bytes than asked for, so the loop continues. Each call is capped at 1
    // GiB (1u << 30).
    const ssize_t n = ::read(FHandle, p + done, std::min<std::size_t>(count - done, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno(FFileName, errno, "Read error");
    }
    // A return of 0 means end of file. The short count goes back to the caller, and ReadBuffer
    // turns it into an error.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(FHandle, p + done, std::min<std::size_t>(count - done, 1u << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno(FFileName, errno, "Write error");
    }
    // A zero-byte write makes no progress, so the loop ends with a short count.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  switch (origin) {
    case soBeginning:
      whence = SEEK_SET;
      break;
    case soCurrent:
      whence = SEEK_CUR;
      break;
    case soEnd:
      whence = SEEK_END;
      break;
    default:
      throw EInOutError(FFileName, "Invalid seek origin");
  }
  // lseek accepts positions past the end of the file. A negative resulting position makes it fail,
  // and that failure raises here.
  const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (r < 0) throw EInOutError::FromErrno(FFileName, errno, "Seek error");
  return static_cast<std::int64_t>(r);
}

std::int64_t TFileStream::Size() {
  struct stat st {};
  // The size is read from the descriptor on each call, so it includes data written so far.
  if (::fstat(FHandle, &st) != 0) throw EInOutError::FromErrno(FFileName, errno, "Cannot get file size");
  return static_cast<std::int64_t>(st.st_size);
}

void TFileStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EInOutError(FFileName, "Invalid stream size");
  // ftruncate does not move the file offset. The saved position is pulled back to newSize when it
  // would lie past the new end. Example: position 500 with SetSize(200) gives position 200.
  const std::int64_t pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
    throw EInOutError::FromErrno(FFileName, errno, "Cannot set file size");
  if (pos > newSize) Seek(newSize, soBeginning);
}

void TFileStream::Flush() {
  // fsync pushes the data through to the storage device, not only into the system cache.
  if (::fsync(FHandle) != 0) throw EInOutError::FromErrno(FFileName, errno, "Cannot flush file");
}

// ---- little-endian fields ----

std::uint16_t GetU16(const std::uint8_t* p) noexcept {
  // Example: bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The unsigned value is converted to signed by its bit pattern, so 0xFFFF gives -1.
std::int16_t GetI16(const std::uint8_t* p) noexcept { return static_cast<std::int16_t>(GetU16(p)); }
std::uint32_t GetU32(const std::uint8_t* p) noexcept {
  // Each byte is widened to 32 bits before shifting, so a shift by 24 never works on a signed int.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::int32_t GetI32(const std::uint8_t* p) noexcept { return static_cast<std::int32_t>(GetU32(p)); }
std::uint64_t GetU64(const std::uint8_t* p) noexcept {
  // The first four bytes form the low word and the next four the high word.
  return std::uint64_t{GetU32(p)} | (std::uint64_t{GetU32(p + 4)} << 32);
}
std::int64_t GetI64(const std::uint8_t* p) noexcept { return static_cast<std::int64_t>(GetU64(p)); }
// bit_cast reinterprets the bits without any numeric conversion.
float GetF32(const std::uint8_t* p) noexcept { return std::bit_cast<float>(GetU32(p)); }
double GetF64(const std::uint8_t* p) noexcept { return std::bit_cast<double>(GetU64(p)); }

void PutU16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutI16(std::uint8_t* p, std::int16_t v) noexcept { PutU16(p, static_cast<std::uint16_t>(v)); }
void PutU32(std::uint8_t* p, std::uint32_t v) noexcept {
  // Byte i receives bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutI32(std::uint8_t* p, std::int32_t v) noexcept { PutU32(p, static_cast<std::uint32_t>(v)); }
void PutU64(std::uint8_t* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutI64(std::uint8_t* p, std::int64_t v) noexcept { PutU64(p, static_cast<std::uint64_t>(v)); }
void PutF32(std::uint8_t* p, float v) noexcept { PutU32(p, std::bit_cast<std::uint32_t>(v)); }
void PutF64(std::uint8_t* p, double v) noexcept { PutU64(p, std::bit_cast<std::uint64_t>(v)); }

namespace {
template <std::size_t N>
void ReadBytes(TStream& s, std::uint8_t (&b)[N]) {
  s.ReadBuffer(b, N);
}
}  // namespace

std::uint8_t ReadU8(TStream& s) {
  std::uint8_t b[1];
  ReadBytes(s, b);
  return b[0];
}
std::uint16_t ReadU16(TStream& s) {
  std::uint8_t b[2];
  ReadBytes(s, b);
  return GetU16(b);
}
std::int16_t ReadI16(TStream& s) { return static_cast<std::int16_t>(ReadU16(s)); }
std::uint32_t ReadU32(TStream& s) {
  std::uint8_t b[4];
  ReadBytes(s, b);
  return GetU32(b);
}
std::int32_t ReadI32(TStream& s) { return static_cast<std::int32_t>(ReadU32(s)); }
std::uint64_t ReadU64(TStream& s) {
  std::uint8_t b[8];
  ReadBytes(s, b);
  return GetU64(b);
}
std::int64_t ReadI64(TStream& s) { return static_cast<std::int64_t>(ReadU64(s)); }
// Floats are read as integers and then have their bits reinterpreted, so they share the byte order
// of GetF32.
float ReadF32(TStream& s) { return std::bit_cast<float>(ReadU32(s)); }
double ReadF64(TStream& s) { return std::bit_cast<double>(ReadU64(s)); }

void WriteU8(TStream& s, std::uint8_t v) { s.WriteBuffer(&v, 1); }
void WriteU16(TStream& s, std::uint16_t v) {
  std::uint8_t b[2];
  PutU16(b, v);
  s.WriteBuffer(b, 2);
}
void WriteI16(TStream& s, std::int16_t v) { WriteU16(s, static_cast<std::uint16_t>(v)); }
void WriteU32(TStream& s, std::uint32_t v) {
  std::uint8_t b[4];
  PutU32(b, v);
  s.WriteBuffer(b, 4);
}
void WriteI32(TStream& s, std::int32_t v) { WriteU32(s, static_cast<std::uint32_t>(v)); }
void WriteU64(TStream& s, std::uint64_t v) {
  std::uint8_t b[8];
  PutU64(b, v);
  s.WriteBuffer(b, 8);
}
// A signed value is written as its two's-complement bit pattern.
void WriteI64(TStream& s, std::int64_t v) { WriteU64(s, static_cast<std::uint64_t>(v)); }
void WriteF32(TStream& s, float v) { WriteU32(s, std::bit_cast<std::uint32_t>(v)); }
void WriteF64(TStream& s, double v) { WriteU64(s, std::bit_cast<std::uint64_t>(v)); }

}  // namespace orv
