// TTextFile: line-oriented 8-bit text files (reads LF, CR LF and CR lines; writes CR LF).
#pragma once

#include <platform/core/files.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

/// Longest line ReadLn accepts (16 MiB, the tag reader's limit): a longer one raises EInOutError
/// instead of growing without bound (a file of one endless line, a device that never ends).
inline constexpr std::size_t TextFileMaxLine = 16u << 20;

/// A text file read or written line by line, as 8-bit text (bytes are passed through unchanged;
/// code page conversion is the caller's business, see codepage.h).
///
/// Reading accepts LF, CR LF and CR as line ends, and a last line without an end. Writing ends
/// each line with CR LF. Besides whole lines the file can be read character by character
/// (ReadChar/PeekChar, which deliver every line end as a single '\n'); the two ways mix freely,
/// so a reader can take a header line with ReadLn and then scan the rest character by character.
/// Every failure raises EInOutError with the file name and the system's reason.
///
/// Only regular files are read: a folder, a FIFO or a device is refused when it is opened
/// (reading one could block forever or never end). A file opened with OpenWrite is replaced
/// whole or not at all (see TFileReplacement): the lines go to a temporary file that Close
/// renames over the target, so a failure part-way (a full disk) leaves the old file as it was.
class TTextFile {
 public:
  /// A closed text file.
  TTextFile() = default;
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;
  /// Closes the file; write errors at this point are swallowed (call Close() to see them). A file
  /// opened with OpenWrite that is destroyed while an exception unwinds the stack is discarded
  /// (the old file stays); otherwise it is committed as Close would.
  ~TTextFile();

  /// Opens an existing file for reading (Reset).
  void OpenRead(const std::string& fileName);
  /// Starts a new content for a file (Rewrite); the file is replaced when Close succeeds, and a
  /// symbolic link's target is replaced through the link, keeping its mode.
  void OpenWrite(const std::string& fileName);
  /// Opens a file for writing at its end, creating it when missing (Append).
  void OpenAppend(const std::string& fileName);
  /// For a file opened with OpenWrite: writes what is pending and flushes the new content to disk
  /// without replacing the target yet (Close replaces it); nothing more can be written. Lets a
  /// pair of files be written whole before either replaces its old version. Raises EInOutError
  /// when the content cannot be written (the old file stays) or the file is not open by OpenWrite.
  void Prepare();
  /// Flushes pending output and closes (for OpenWrite: replaces the target with the new content);
  /// raises EInOutError when the data cannot be written, leaving the old file. Closing a closed
  /// file does nothing.
  void Close();

  /// True while a file is open.
  bool IsOpen() const noexcept { return FHandle >= 0 || FReplacement != nullptr; }
  /// True when the file is open for writing or appending.
  bool IsWriting() const noexcept { return FWriting; }
  /// The name the file was opened with.
  const std::string& FileName() const noexcept { return FFileName; }

  /// True when no character is left to read (also for a closed file or one open for writing).
  bool Eof();
  /// Reads the rest of the current line without its line end; empty at the end of the file.
  /// A line longer than TextFileMaxLine raises EInOutError.
  std::string ReadLn();
  /// Reads a line into line; false (line emptied) when the file was already at its end.
  bool ReadLn(std::string& line);
  /// Reads one character into c, line ends as '\n'; false at the end of the file.
  bool ReadChar(char& c) {
    // Inline for the common case, a character of the read buffer that is not a CR: the tag
    // reader takes files character by character.
    if (!FWriting && FPos < FBuf.size() && FBuf[FPos] != '\r') {
      c = FBuf[FPos++];
      return true;
    }
    return ReadCharSlow(c);
  }
  /// Looks at the next character without consuming it (line ends as '\n'); false at the end.
  bool PeekChar(char& c) {
    if (!FWriting && FPos < FBuf.size() && FBuf[FPos] != '\r') {
      c = FBuf[FPos];
      return true;
    }
    return PeekCharSlow(c);
  }

  /// For readers that scan many characters at once: the unread bytes of the read buffer as they
  /// are in the file (line ends not translated), refilled from the file when it is used up;
  /// empty at the end of the file. Valid until the next read. Errors as ReadChar.
  std::string_view ReadBuffer() {
    return EnsureReading() ? std::string_view(FBuf).substr(FPos) : std::string_view();
  }
  /// Marks the first n bytes of ReadBuffer() as read (n at most its size).
  void Advance(std::size_t n) noexcept { FPos += n; }

  /// Writes text without a line end.
  void Write(std::string_view text);
  /// Writes text followed by CR LF.
  void WriteLn(std::string_view text = {});

 private:
  void Open(const std::string& fileName, int flags, bool writing);
  bool Fill();
  void FlushOut();
  bool EnsureReading();
  bool ReadCharSlow(char& c);
  bool PeekCharSlow(char& c);
  void EnsureWriting();

  std::string FFileName;
  int FHandle = -1;
  std::unique_ptr<TFileReplacement> FReplacement;  // the new content of a file opened by OpenWrite
  int FUncaught = 0;                               // exceptions in flight when OpenWrite ran
  bool FPrepared = false;                          // Prepare ran: the new content is complete
  bool FWriting = false;
  std::string FBuf;        // read buffer, or pending output
  std::size_t FPos = 0;    // next unread byte in FBuf
  bool FAtEnd = false;     // the system reported the end of the file
  std::size_t FChunk = 0;  // bytes asked for per read: a small file needs no full-size buffer
};

}  // namespace orv
