// File-name helpers.
#include <base/filenames.h>

#include <cstring>

namespace orv {

namespace {
std::size_t NameStart(std::string_view name) {
  // Both separators count: "maps/alps.jpg" gives 5, and a name without a separator gives 0.
  const std::size_t p = name.find_last_of("/\\");
  return p == std::string_view::npos ? 0 : p + 1;
}
// Position of the extension's dot, or npos.
std::size_t ExtDot(std::string_view name) {
  const std::size_t start = NameStart(name);
  const std::size_t dot = name.find_last_of('.');
  // A dot in a directory part, or at the start of the last component, is no extension: ".profile"
  // and "a.b/c" both give npos.
  if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string StripPath(std::string_view name) { return std::string(name.substr(NameStart(name))); }
std::string ExtractFileName(std::string_view name) { return StripPath(name); }
std::string ExtractFilePath(std::string_view name) { return std::string(name.substr(0, NameStart(name))); }

std::string StripExtension(std::string_view name) {
  const std::size_t dot = ExtDot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string ExtractFileExt(std::string_view name) {
  const std::size_t dot = ExtDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ReduceStringToFN83CompliantChars(std::string_view text) {
  static const char kExtra[] = ".!#$%&'()-@^_`{}~";
  std::string out;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The '\0' test is needed because strchr also finds the terminating null of kExtra.
    if (alnum || (c != '\0' && std::strchr(kExtra, c))) out.push_back(c);
  }
  // Results made only of dots, such as "." or "..", would name directories; an empty result stays
  // empty.
  if (out.find_first_not_of('.') == std::string::npos) out.clear();
  return out;
}

}  // namespace orv
