// TTextFile: line-oriented 8-bit text files (reads LF, CR LF and CR lines; writes CR LF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

/// A text file read or written line by line, as 8-bit text (bytes are passed through unchanged;
/// code page conversion is the caller's business, see codepage.h).
///
/// Reading accepts LF, CR LF and CR as line ends, and a last line without an end. Writing ends
/// each line with CR LF. Besides whole lines the file can be read character by character
/// (ReadChar/PeekChar, which deliver every line end as a single '\n'); the two ways mix freely,
/// so a reader can take a header line with ReadLn and then scan the rest character by character.
/// Every failure raises EInOutError with the file name and the system's reason.
class TTextFile {
 public:
  /// A closed text file.
  TTextFile() = default;
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;
  /// Closes the file; write errors at this point are swallowed (call Close() to see them).
  ~TTextFile();

  /// Opens an existing file for reading (Reset).
  void OpenRead(const std::string& fileName);
  /// Creates or truncates a file for writing (Rewrite).
  void OpenWrite(const std::string& fileName);
  /// Opens a file for writing at its end, creating it when missing (Append).
  void OpenAppend(const std::string& fileName);
  /// Flushes pending output and closes; raises EInOutError when the data cannot be written.
  /// Closing a closed file does nothing.
  void Close();

  /// True while a file is open.
  bool IsOpen() const noexcept { return FHandle >= 0; }
  /// True when the file is open for writing or appending.
  bool IsWriting() const noexcept { return FWriting; }
  /// The name the file was opened with.
  const std::string& FileName() const noexcept { return FFileName; }

  /// True when no character is left to read (also for a closed file or one open for writing).
  bool Eof();
  /// Reads the rest of the current line without its line end; empty at the end of the file.
  std::string ReadLn();
  /// Reads a line into line; false (line emptied) when the file was already at its end.
  bool ReadLn(std::string& line);
  /// Reads one character into c, line ends as '\n'; false at the end of the file.
  bool ReadChar(char& c);
  /// Looks at the next character without consuming it (line ends as '\n'); false at the end.
  bool PeekChar(char& c);

  /// Writes text without a line end.
  void Write(std::string_view text);
  /// Writes text followed by CR LF.
  void WriteLn(std::string_view text = {});

 private:
  void Open(const std::string& fileName, int flags, bool writing);
  bool Fill();
  void FlushOut();
  bool EnsureReading();
  void EnsureWriting();

  std::string FFileName;
  int FHandle = -1;
  bool FWriting = false;
  std::string FBuf;        // read buffer, or pending output
  std::size_t FPos = 0;    // next unread byte in FBuf
  bool FAtEnd = false;     // the system reported the end of the file
  std::size_t FChunk = 0;  // bytes asked for per read: a small file needs no full-size buffer
};

}  // namespace orv
