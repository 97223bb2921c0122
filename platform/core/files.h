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
/// Writes data to path so that readers see either the old file or the complete new one: the
/// bytes go to a temporary file in the same directory, which is flushed to disk (fsync) and
/// renamed over path. Raises EInOutError on any failure, leaving path unchanged and removing
/// the temporary file.
void WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
/// WriteFileAtomically for the bytes of a string.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace orv
