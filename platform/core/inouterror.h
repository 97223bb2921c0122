// EInOutError: the input/output error of files and streams, with the file name and the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace orv {

/// Raised when a file cannot be opened, read, written, renamed or deleted, and when a stream
/// transfer comes up short. The message is "<reason>: <file name>" (just the reason when there is
/// no file name). Deliberately not derived from EORVError: it is the platform's error, which
/// the components pass on to the caller unchanged.
class EInOutError : public std::runtime_error {
 public:
  /// Builds the error from the file name (UTF-8, may be empty) and the reason text.
  EInOutError(const std::string& fileName, const std::string& reason);
  /// Builds the error from the file name and an errno value; the reason is the system's text.
  static EInOutError FromErrno(const std::string& fileName, int err, const std::string& action = "");

  /// The file the failed operation worked on; empty for operations without a file.
  const std::string& FileName() const noexcept { return FFileName; }
  /// What went wrong, e.g. "Cannot open file (No such file or directory)".
  const std::string& Reason() const noexcept { return FReason; }
  /// The errno value the operation failed with, 0 when it was not a system call.
  int ErrorCode() const noexcept { return FErrorCode; }

 private:
  std::string FFileName;
  std::string FReason;
  int FErrorCode = 0;
};

}  // namespace orv
