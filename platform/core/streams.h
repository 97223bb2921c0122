// Byte streams (memory and file) and little-endian field helpers for binary file formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

/// Where a Seek offset counts from.
enum TSeekOrigin : std::uint8_t {
  soBeginning,  ///< from the first byte
  soCurrent,    ///< from the current position
  soEnd         ///< from the end (offsets are usually negative or 0)
};

/// Abstract byte stream with a position.
///
/// Read and Write move as many bytes as they can and return the count (a short count is not an
/// error); ReadBuffer and WriteBuffer demand the whole count and raise EInOutError otherwise.
/// Positions and sizes are 64-bit byte counts from the start.
class TStream {
 public:
  /// Streams are destroyed through base pointers.
  virtual ~TStream() = default;

  /// Reads up to count bytes into buffer; returns the number read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  /// Writes count bytes from buffer; returns the number written.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  /// Moves the position; returns the new position. A resulting negative position raises
  /// EInOutError. Positions beyond the end are allowed (a later write extends the stream).
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  /// Current size in bytes.
  virtual std::int64_t Size() = 0;
  /// Truncates or extends (with zero bytes) the stream to newSize bytes; the position is kept
  /// but limited to the new size.
  virtual void SetSize(std::int64_t newSize) = 0;

  /// Current position (bytes from the start).
  std::int64_t Position() { return Seek(0, soCurrent); }
  /// Moves to an absolute position.
  void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }

  /// Reads exactly count bytes; raises EInOutError ("Stream read error") on a short read.
  void ReadBuffer(void* buffer, std::size_t count);
  /// Writes exactly count bytes; raises EInOutError ("Stream write error") on a short write.
  void WriteBuffer(const void* buffer, std::size_t count);
  /// Copies count bytes from source's current position to this stream; count 0 copies the whole
  /// source from its beginning. Returns the number of bytes copied; raises EInOutError when the
  /// source ends early.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);

 protected:
  /// The file name reported in errors; empty for memory streams.
  virtual std::string ErrorName() const { return {}; }
};

/// A stream kept in memory; it grows as it is written.
class TMemoryStream : public TStream {
 public:
  /// An empty stream at position 0.
  TMemoryStream() = default;

  /// Copies up to count bytes from the position on.
  std::size_t Read(void* buffer, std::size_t count) override;
  /// Writes at the position, growing the stream (a gap after the old end is zero-filled).
  std::size_t Write(const void* buffer, std::size_t count) override;
  /// Moves the position; beyond the end is allowed, before the start raises EInOutError.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  /// Number of bytes held.
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  /// Truncates or zero-extends the contents.
  void SetSize(std::int64_t newSize) override;

  /// The stream's bytes (Size() of them); null or dangling after the stream grows.
  std::uint8_t* Memory() noexcept { return FData.data(); }
  /// Read-only view of the stream's bytes.
  const std::vector<std::uint8_t>& Bytes() const noexcept { return FData; }
  /// Empties the stream and resets the position to 0.
  void Clear() noexcept;
  /// Replaces the contents by the whole file; position 0. Raises EInOutError when the file
  /// cannot be read (the stream is then unchanged).
  void LoadFromFile(const std::string& fileName);
  /// Writes the whole contents to a file (created or replaced); raises EInOutError.
  void SaveToFile(const std::string& fileName) const;
  /// Replaces the contents by the rest of source from its current position; position 0.
  void LoadFromStream(TStream& source);
  /// Writes the whole contents to dest at its current position.
  void SaveToStream(TStream& dest) const;

 private:
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

/// How a TFileStream opens its file.
enum TFileMode : std::uint8_t {
  fmCreate,        ///< create or truncate, read and write
  fmOpenRead,      ///< existing file, read only
  fmOpenReadWrite  ///< existing file, read and write
};

/// A stream over a file on disk. Raises EInOutError with the file name and the system's reason
/// when the file cannot be opened, and on read, write or seek failures of the system.
class TFileStream : public TStream {
 public:
  /// Opens fileName (UTF-8 path) in the given mode.
  TFileStream(const std::string& fileName, TFileMode mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  /// Closes the file.
  ~TFileStream() override;

  /// Reads up to count bytes; a system error raises EInOutError.
  std::size_t Read(void* buffer, std::size_t count) override;
  /// Writes count bytes; a system error (disk full, read-only handle) raises EInOutError.
  std::size_t Write(const void* buffer, std::size_t count) override;
  /// Moves the file position; raises EInOutError when the system refuses.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  /// Current length of the file.
  std::int64_t Size() override;
  /// Truncates or extends the file.
  void SetSize(std::int64_t newSize) override;

  /// The name the stream was opened with.
  const std::string& FileName() const noexcept { return FFileName; }
  /// Forces written data to the disk (fsync); raises EInOutError on failure.
  void Flush();

 protected:
  /// Errors of this stream name its file.
  std::string ErrorName() const override { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
};

// Little-endian fields at a byte pointer. The caller guarantees that the bytes exist.

/// Unsigned byte at p.
inline std::uint8_t GetU8(const std::uint8_t* p) noexcept { return p[0]; }
/// Little-endian unsigned 16-bit value at p.
std::uint16_t GetU16(const std::uint8_t* p) noexcept;
/// Little-endian signed 16-bit value at p.
std::int16_t GetI16(const std::uint8_t* p) noexcept;
/// Little-endian unsigned 32-bit value at p.
std::uint32_t GetU32(const std::uint8_t* p) noexcept;
/// Little-endian signed 32-bit value at p.
std::int32_t GetI32(const std::uint8_t* p) noexcept;
/// Little-endian unsigned 64-bit value at p.
std::uint64_t GetU64(const std::uint8_t* p) noexcept;
/// Little-endian signed 64-bit value at p.
std::int64_t GetI64(const std::uint8_t* p) noexcept;
/// Little-endian IEEE binary32 at p.
float GetF32(const std::uint8_t* p) noexcept;
/// Little-endian IEEE binary64 at p.
double GetF64(const std::uint8_t* p) noexcept;

/// Stores an unsigned byte at p.
inline void PutU8(std::uint8_t* p, std::uint8_t v) noexcept { p[0] = v; }
/// Stores v little-endian at p (2 bytes).
void PutU16(std::uint8_t* p, std::uint16_t v) noexcept;
/// Stores v little-endian at p (2 bytes).
void PutI16(std::uint8_t* p, std::int16_t v) noexcept;
/// Stores v little-endian at p (4 bytes).
void PutU32(std::uint8_t* p, std::uint32_t v) noexcept;
/// Stores v little-endian at p (4 bytes).
void PutI32(std::uint8_t* p, std::int32_t v) noexcept;
/// Stores v little-endian at p (8 bytes).
void PutU64(std::uint8_t* p, std::uint64_t v) noexcept;
/// Stores v little-endian at p (8 bytes).
void PutI64(std::uint8_t* p, std::int64_t v) noexcept;
/// Stores v as little-endian IEEE binary32 at p (4 bytes).
void PutF32(std::uint8_t* p, float v) noexcept;
/// Stores v as little-endian IEEE binary64 at p (8 bytes).
void PutF64(std::uint8_t* p, double v) noexcept;

// The same fields through a stream; reads raise EInOutError when the stream ends early.

/// Reads one byte.
std::uint8_t ReadU8(TStream& s);
/// Reads a little-endian unsigned 16-bit value.
std::uint16_t ReadU16(TStream& s);
/// Reads a little-endian signed 16-bit value.
std::int16_t ReadI16(TStream& s);
/// Reads a little-endian unsigned 32-bit value.
std::uint32_t ReadU32(TStream& s);
/// Reads a little-endian signed 32-bit value.
std::int32_t ReadI32(TStream& s);
/// Reads a little-endian unsigned 64-bit value.
std::uint64_t ReadU64(TStream& s);
/// Reads a little-endian signed 64-bit value.
std::int64_t ReadI64(TStream& s);
/// Reads a little-endian IEEE binary32.
float ReadF32(TStream& s);
/// Reads a little-endian IEEE binary64.
double ReadF64(TStream& s);

/// Writes one byte.
void WriteU8(TStream& s, std::uint8_t v);
/// Writes v little-endian (2 bytes).
void WriteU16(TStream& s, std::uint16_t v);
/// Writes v little-endian (2 bytes).
void WriteI16(TStream& s, std::int16_t v);
/// Writes v little-endian (4 bytes).
void WriteU32(TStream& s, std::uint32_t v);
/// Writes v little-endian (4 bytes).
void WriteI32(TStream& s, std::int32_t v);
/// Writes v little-endian (8 bytes).
void WriteU64(TStream& s, std::uint64_t v);
/// Writes v little-endian (8 bytes).
void WriteI64(TStream& s, std::int64_t v);
/// Writes v as little-endian IEEE binary32.
void WriteF32(TStream& s, float v);
/// Writes v as little-endian IEEE binary64.
void WriteF64(TStream& s, double v);

}  // namespace orv
