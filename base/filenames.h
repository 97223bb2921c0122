// File-name helpers: path and extension parts, short-file-name character reduction.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// Both '/' and '\' count as directory separators, so names written on Windows are handled too.

/// The name without its directory part: everything after the last separator.
std::string StripPath(std::string_view name);
/// The name without its extension: the last "." and what follows, when that dot lies in the
/// last path component and is not its first character (".profile" keeps its dot).
std::string StripExtension(std::string_view name);
/// Same as StripPath.
std::string ExtractFileName(std::string_view name);
/// The directory part including the last separator ("maps/alps.jpg" → "maps/"); empty when
/// there is none.
std::string ExtractFilePath(std::string_view name);
/// The extension including its dot ("alps.JPG" → ".JPG"), by the rule of StripExtension;
/// empty when there is none.
std::string ExtractFileExt(std::string_view name);
/// Keeps only the characters allowed in short (8.3) file names: ASCII letters and digits,
/// "." and ! # $ % & ' ( ) - @ ^ _ ` { } ~. Everything else (blanks, separators, ':' and
/// '*', '?', non-ASCII) is dropped. A result made of dots only becomes empty, so the result
/// never names a directory (".." cannot escape a folder).
std::string ReduceStringToFN83CompliantChars(std::string_view text);

}  // namespace orv
