// The tag reader: finds the next listed tag in a text file or stream, with its attributes and content.
#include <base/tagreader.h>

#include <base/errors.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace orv {

namespace {

// Characters of a text file, line ends already delivered as '\n' by TTextFile.
class TextFileSource {
 public:
  explicit TextFileSource(TTextFile& f) : FFile(f) {}
  bool Peek(char& c) { return FFile.PeekChar(c); }
  bool Get(char& c) { return FFile.ReadChar(c); }
  // The raw bytes ahead (line ends untranslated), empty at the end; Skip consumes n of them.
  std::string_view Span() { return FFile.ReadBuffer(); }
  void Skip(std::size_t n) { FFile.Advance(n); }
  void Finish() {}

 private:
  TTextFile& FFile;
};

// Bytes of a stream read in blocks; CR LF and CR become '\n'. Finish() moves the stream back to
// the first byte not consumed, so the next reader starts exactly there.
class StreamSource {
 public:
  explicit StreamSource(TStream& s) : FStream(s), FStart(s.Position()) {}
  bool Peek(char& c) {
    if (!Avail()) return false;
    c = FBuf[FPos] == '\r' ? '\n' : static_cast<char>(FBuf[FPos]);
    return true;
  }
  bool Get(char& c) {
    if (!Avail()) return false;
    c = static_cast<char>(FBuf[FPos++]);
    ++FConsumed;
    if (c == '\r') {
      c = '\n';
      if (Avail() && FBuf[FPos] == '\n') ++FPos, ++FConsumed;
    }
    return true;
  }
  std::string_view Span() {
    if (!Avail()) return {};
    return {reinterpret_cast<const char*>(FBuf) + FPos, FLen - FPos};
  }
  void Skip(std::size_t n) {
    FPos += n;
    FConsumed += static_cast<std::int64_t>(n);
  }
  void Finish() { FStream.Seek(FStart + FConsumed, soBeginning); }

 private:
  bool Avail() {
    if (FPos < FLen) return true;
    if (FEnd) return false;
    FLen = FStream.Read(FBuf, sizeof FBuf);
    FPos = 0;
    if (FLen == 0) FEnd = true;
    return FLen > 0;
  }
  TStream& FStream;
  std::int64_t FStart;
  std::int64_t FConsumed = 0;
  std::uint8_t FBuf[8192];
  std::size_t FPos = 0, FLen = 0;
  bool FEnd = false;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

void AppendCapped(std::string& s, char c) {
  if (s.size() < TagReaderMaxText) s.push_back(c);
}

void AppendCapped(std::string& s, std::string_view text) {
  if (s.size() < TagReaderMaxText) s.append(text.substr(0, TagReaderMaxText - s.size()));
}

// Length of the run at the start of text free of the bytes in stops (at most 4 of them).
std::size_t RunWithout(std::string_view text, const char* stops) {
  const std::size_t n = text.size();
  const char a = stops[0], b = stops[1], c = stops[2], d = stops[3];
  std::size_t i = 0;
  while (i < n) {
    const char x = text[i];
    if (x == a || x == b || x == c || x == d) break;
    ++i;
  }
  return i;
}

// The longest name worth keeping: longer names cannot match any list entry anyway.
constexpr std::size_t kMaxName = 256;

template <typename Source>
int ReadNextTag(Source& src, std::span<const std::string_view> tags, int high, std::string& attributes,
                std::string& content) {
  attributes.clear();
  content.clear();
  if (tags.empty() || high < 0) return -1;
  const int last = std::min(high, static_cast<int>(tags.size()) - 1);
  std::string name;
  char c;
  bool atTag = false;  // true when a '<' has just been consumed
  // The end of the input: the list's last index, with empty attributes and content.
  auto atEnd = [&] {
    attributes.clear();
    content.clear();
    return last;
  };
  for (;;) {
    if (!atTag) {
      // Straight to the next '<' (what lies before it is skipped, line ends included).
      for (;;) {
        const std::string_view span = src.Span();
        if (span.empty()) return atEnd();
        const void* lt = std::memchr(span.data(), '<', span.size());
        if (lt != nullptr) {
          src.Skip(static_cast<std::size_t>(static_cast<const char*>(lt) - span.data()) + 1);
          break;
        }
        src.Skip(span.size());
      }
    }
    atTag = false;
    // A comment "<!-- ... -->" may hold anything, '>' and '<' included.
    if (src.Peek(c) && c == '!') {
      src.Get(c);
      if (src.Peek(c) && c == '-') {
        src.Get(c);
        if (src.Peek(c) && c == '-') {
          src.Get(c);
          int dashes = 0;
          for (;;) {
            if (!src.Get(c)) return atEnd();
            if (c == '>' && dashes >= 2) break;
            dashes = c == '-' ? dashes + 1 : 0;
          }
          continue;
        }
      }
      name = "!";  // another declaration: read and skip it like an unknown tag
    } else {
      name.clear();
    }
    while (src.Peek(c)) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '>' || c == '<' || (c == '/' && !name.empty())) break;
      src.Get(c);
      if (name.size() <= kMaxName) name.push_back(c);
    }
    attributes.clear();
    bool inQuote = false, closed = false;
    while (!closed) {
      // The rules below, applied to the buffered bytes in one pass and the run appended whole;
      // a CR (a line end to translate), and '>' or '<' outside quotes, go through the
      // character-wise rules.
      {
        const std::string_view span = src.Span();
        std::size_t k = 0;
        for (; k < span.size(); ++k) {
          const char x = span[k];
          if (x == '\r') break;
          if (inQuote) {
            if (x == '"' || x == '\n') inQuote = false;
          } else if (x == '"') {
            inQuote = true;
          } else if (x == '>' || x == '<') {
            break;
          }
        }
        if (k > 0) {
          AppendCapped(attributes, span.substr(0, k));
          src.Skip(k);
        }
      }
      if (!src.Get(c)) return atEnd();  // unterminated tag at the end of the input
      if (inQuote) {
        // A quote left open ends at the line end, so a damaged value stays on its line.
        if (c == '"' || c == '\n') inQuote = false;
      } else if (c == '"') {
        inQuote = true;
      } else if (c == '>') {
        closed = true;
        break;
      } else if (c == '<') {
        atTag = true;  // a tag without its '>': drop it and start over at the new '<'
        break;
      }
      AppendCapped(attributes, c);
    }
    if (!closed) continue;
    int found = -1;
    for (int i = 0; i < last && found < 0; ++i)
      if (EqualNoCase(name, tags[static_cast<std::size_t>(i)])) found = i;
    if (found < 0) continue;
    for (;;) {
      const std::string_view span = src.Span();
      const std::size_t run = RunWithout(span, "<\r<<");
      if (run > 0) {
        AppendCapped(content, span.substr(0, run));
        src.Skip(run);
      }
      if (!src.Peek(c) || c == '<') break;
      src.Get(c);
      AppendCapped(content, c);
    }
    return found;
  }
}

template <typename Source>
int Run(Source&& src, std::span<const std::string_view> tags, int high, std::string& attributes,
        std::string& content) {
  const int r = ReadNextTag(src, tags, high, attributes, content);
  src.Finish();
  return r;
}

std::vector<std::string_view> Views(std::span<const std::string> tags) { return {tags.begin(), tags.end()}; }
std::vector<std::string_view> Views(std::span<const char* const> tags) {
  std::vector<std::string_view> v;
  v.reserve(tags.size());
  // A null entry becomes a name no tag can have.
  for (const char* t : tags) v.emplace_back(t ? std::string_view(t) : std::string_view("\x01"));
  return v;
}

}  // namespace

int ReadNextTagInTextFile(TTextFile& f, std::span<const std::string_view> tags, int high,
                          std::string& attributes, std::string& content) {
  return Run(TextFileSource(f), tags, high, attributes, content);
}
int ReadNextTagInTextFile(TTextFile& f, std::span<const std::string> tags, int high, std::string& attributes,
                          std::string& content) {
  return Run(TextFileSource(f), Views(tags), high, attributes, content);
}
int ReadNextTagInTextFile(TTextFile& f, std::span<const char* const> tags, int high, std::string& attributes,
                          std::string& content) {
  return Run(TextFileSource(f), Views(tags), high, attributes, content);
}

int ReadNextTagInStream(TStream& s, std::span<const std::string_view> tags, int high, std::string& attributes,
                        std::string& content) {
  return Run(StreamSource(s), tags, high, attributes, content);
}
int ReadNextTagInStream(TStream& s, std::span<const std::string> tags, int high, std::string& attributes,
                        std::string& content) {
  return Run(StreamSource(s), Views(tags), high, attributes, content);
}
int ReadNextTagInStream(TStream& s, std::span<const char* const> tags, int high, std::string& attributes,
                        std::string& content) {
  return Run(StreamSource(s), Views(tags), high, attributes, content);
}

std::string ReadLnStream(TStream& s, bool& eof) {
  std::string line;
  eof = false;
  char buf[1024];
  for (;;) {
    const std::size_t n = s.Read(buf, sizeof buf);
    if (n == 0) {
      eof = true;
      return line;
    }
    const auto* lf = static_cast<const char*>(std::memchr(buf, '\n', n));
    if (lf == nullptr) {
      if (line.size() + n > TagReaderMaxText) throw EORVError("Line too long (more than 16 MiB)");
      line.append(buf, n);
      continue;
    }
    const std::size_t used = static_cast<std::size_t>(lf - buf) + 1;
    if (line.size() + used - 1 > TagReaderMaxText) throw EORVError("Line too long (more than 16 MiB)");
    line.append(buf, used - 1);
    if (used < n) s.Seek(-static_cast<std::int64_t>(n - used), soCurrent);  // give back what follows
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
}

void WriteLnStream(TStream& s, std::string_view line) {
  s.WriteBuffer(line.data(), line.size());
  s.WriteBuffer("\r\n", 2);
}

}  // namespace orv
