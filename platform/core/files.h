// File-system helpers: existence, length, modification time, rename, delete, atomic writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

/// True when name is an existing file that is not a directory (symbolic links are followed).
bool FileExists(const std::string& name);
/// True when name is an existing directory.
bool DirectoryExists(const std::string& name);
/// Length of the file in bytes, or -1 when it does not exist or is not a regular file.
std::int64_t FileLength(const std::string& name);
/// Last modification time of the file as a local date-time (days since 1899-12-30, the fraction
/// the time of day); 0 when the file does not exist. See TryFileModificationTime to tell
/// the two apart.
double FileModificationTime(const std::string& name);
/// Stores the file's last modification time (local date-time) in dateTime and returns true;
/// false (dateTime untouched) when the file does not exist.
bool TryFileModificationTime(const std::string& name, double& dateTime);
/// Renames (moves) oldName to newName when newName does not exist yet; false when the rename
/// fails or newName exists (an existing file is never overwritten).
bool RenameFile(const std::string& oldName, const std::string& newName);
/// Atomically replaces newName by oldName (rename over an existing file). Raises EInOutError
/// with the system's reason when it fails.
void ReplaceFile(const std::string& oldName, const std::string& newName);
/// Deletes a file; false when it does not exist or cannot be deleted.
bool DeleteFile(const std::string& name);
/// The file that writing to name replaces: name itself, or, when name is a symbolic link, the
/// file the chain of links ends at (relative links resolved against the folder of the link;
/// a dangling link gives the name it points to). Raises EInOutError when the chain is longer than
/// 40 links or loops.
std::string ResolveWriteTarget(const std::string& name);

/// A file replaced whole or not at all. The bytes go to a temporary file beside the target (a
/// name unique to the process, so two writers never share one), which Commit flushes to disk
/// (fsync) and renames over the target; until then readers see the old file, and a failure or a
/// replacement that is destroyed without Commit leaves the old file as it was and removes the
/// temporary file. Writing through a symbolic link replaces the file the link points to (the
/// link stays a link). The new file keeps the mode of the file it replaces (0600 stays 0600)
/// and, where the process may set it, its owner and group; a new file gets 0666 less the umask.
/// A target that is a device or a FIFO cannot be replaced and is written in place. Every failure
/// raises EInOutError naming the target.
///
/// Prepare and Commit are separate so that a pair of files (a map image and its calibration)
/// can both be written and flushed before either replaces its old version.
class TFileReplacement {
 public:
  /// Creates the temporary file for fileName (UTF-8; symbolic links are resolved here).
  explicit TFileReplacement(const std::string& fileName);
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;
  /// Removes the temporary file unless Commit has run: the target is left as it was.
  ~TFileReplacement();

  /// Appends bytes to the new content.
  void Write(const void* data, std::size_t size);
  /// Appends the bytes of a string.
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  /// Flushes the new content to disk and closes the temporary file; the target is unchanged.
  /// Writing after Prepare raises EInOutError. Preparing twice does nothing.
  void Prepare();
  /// Prepares (when not done yet) and renames the temporary file over the target. Committing
  /// twice does nothing.
  void Commit();
  /// Drops the new content: removes the temporary file and leaves the target as it was.
  void Discard() noexcept;

  /// The name given to the constructor.
  const std::string& FileName() const noexcept { return FFileName; }
  /// The file that Commit replaces (FileName with symbolic links resolved).
  const std::string& TargetName() const noexcept { return FTarget; }
  /// True once Commit has replaced the target.
  bool Committed() const noexcept { return FCommitted; }

 private:
  [[noreturn]] void Fail(int err, const char* action);

  std::string FFileName;
  std::string FTarget;
  std::string FTempName;
  int FHandle = -1;
  bool FPrepared = false;
  bool FCommitted = false;
  bool FDirect = false;  // the target is a device or FIFO, written in place
};

/// Writes data to path so that readers see either the old file or the complete new one (a
/// TFileReplacement written and committed at once: symbolic links are followed and the old
/// file's mode is kept). Raises EInOutError on any failure, leaving path unchanged and removing
/// the temporary file.
void WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
/// WriteFileAtomically for the bytes of a string.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace orv
