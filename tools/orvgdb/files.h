// The files of the orvgdb tool: vetting a database's files without opening them, refusing the
// database's own files as outputs, and writing an output through a temporary file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orv::orvgdb {

/// The seven files of the database at `base` (summary, data, five indexes).
std::array<std::string, 7> DatabaseFiles(const std::string& base);

/// Checks the files of the database at `base` by their status only (nothing is opened, so a FIFO
/// or a device cannot block): the summary and the data file must exist, and every one of the
/// seven that exists must be a regular file (symbolic links are followed). Raises
/// std::runtime_error naming the file and the reason otherwise.
void VetExistingDatabase(const std::string& base);

/// Raises std::runtime_error when any of the seven files of the database at `base` exists
/// already, as anything (a dangling symbolic link included).
void VetNewDatabase(const std::string& base);

/// Checks that `path` is an existing regular file that may be opened for reading (status only).
/// Raises std::runtime_error naming the file and the reason otherwise.
void VetInputFile(const std::string& path);

/// Checks that `target` may receive an output of the database at `base`: it is refused when it
/// is the same file as one of the database's seven files, its journal or its lock file (compared by device
/// and inode after every symbolic link and ".." has been resolved, so hard links, symbolic links and other
/// spellings are caught), when it exists but is not a regular file, or when its status cannot be
/// read for another reason than its absence. Raises std::runtime_error naming the target.
void VetOutputTarget(const std::string& target, const std::string& base);

/// The file that `path` finally names: symbolic links followed (relative ones from the link's
/// folder), up to 40 deep, also when the last one points to nothing.
std::string ResolveLinks(const std::string& path);

/// Writes `content` to `target`: first into a new temporary file (a name unique to the process
/// and the call) in the target's folder, which is synchronised and then renamed over the target,
/// so the target is either replaced whole or left as it was. When `target` is a symbolic link,
/// the file it leads to is replaced and the link stays. An existing target keeps its permission
/// bits. When `base` is not empty the
/// target is checked with VetOutputTarget(target, base) before anything is written and again
/// just before the rename. Raises std::runtime_error naming the target on any failure; the
/// temporary file is removed then.
void WriteFileAtomically(const std::string& target, std::string_view content, const std::string& base);

}  // namespace orv::orvgdb
