// The tag reader of the library's small XML dialect, and the stream line writer.
#pragma once

#include <platform/core/streams.h>
#include <platform/core/textfile.h>

#include <span>
#include <string>
#include <string_view>

namespace orv {

/// Largest attribute or content text the tag reader keeps (16 MiB); characters beyond it are
/// skipped so that hostile input cannot exhaust memory.
inline constexpr std::size_t TagReaderMaxText = 16u << 20;

/// Reads up to and including the next tag whose name is in tags[0..high-1] and returns its index.
///
/// tags[high] is the end-of-input entry: it is returned when the input ends before such a tag,
/// and it never matches a tag itself. high is limited to the list's last index; an empty list
/// returns -1.
///
/// A tag is "<", its name, the attribute text and ">". The name runs to the first blank, tab,
/// line end, ">" or "/" after its first character ("/geomap" is one name) and is compared with
/// the list without regard to letter case. On return:
///  - attributes holds the text after the name up to the closing ">" unchanged (leading blank
///    and a trailing "/" of an empty-element tag included);
///  - content holds the text after the tag up to the next "<" (exclusive), and the source is
///    left on that "<" so that the next call starts with that tag.
/// Tags not in the list are skipped with their content, and so are comments ("<!-- ... -->").
/// Inside a double-quoted attribute value "<" and ">" are plain characters; a quote left open
/// ends at the line end, so one damaged value cannot swallow the rest of the file. A "<" outside
/// quotes before the closing ">" abandons the broken tag and starts over at the new "<". An unterminated tag
/// at the end of the input returns high. Line ends inside attributes and content are delivered as
/// "\n". Attributes and content longer than TagReaderMaxText are cut there.
int ReadNextTagInTextFile(TTextFile& f, std::span<const std::string_view> tags, int high,
                          std::string& attributes, std::string& content);
/// ReadNextTagInTextFile with a list of std::string.
int ReadNextTagInTextFile(TTextFile& f, std::span<const std::string> tags, int high, std::string& attributes,
                          std::string& content);
/// ReadNextTagInTextFile with a list of C strings.
int ReadNextTagInTextFile(TTextFile& f, std::span<const char* const> tags, int high, std::string& attributes,
                          std::string& content);

/// The tag reader over a stream, from its current position; bytes are 8-bit characters and
/// CR LF, LF and CR line ends are delivered as "\n". The stream is left on the "<" of the
/// following tag, or at its end.
int ReadNextTagInStream(TStream& s, std::span<const std::string_view> tags, int high, std::string& attributes,
                        std::string& content);
/// ReadNextTagInStream with a list of std::string.
int ReadNextTagInStream(TStream& s, std::span<const std::string> tags, int high, std::string& attributes,
                        std::string& content);
/// ReadNextTagInStream with a list of C strings.
int ReadNextTagInStream(TStream& s, std::span<const char* const> tags, int high, std::string& attributes,
                        std::string& content);

/// Reads one line from the stream's position: the bytes up to the next LF, which is consumed
/// and dropped together with a CR just before it (a CR LF line end), or up to the end of the
/// stream, which sets `eof` and returns the bytes as they are. The stream is left just behind
/// the LF. The same result as ReadStreamLine(s, eof, 0) of the calibration text helpers, read in
/// blocks instead of byte by byte. A line longer than TagReaderMaxText raises EORVError.
std::string ReadLnStream(TStream& s, bool& eof);

/// Writes line followed by CR LF at the stream's position; raises EInOutError on a short write.
void WriteLnStream(TStream& s, std::string_view line);

}  // namespace orv
