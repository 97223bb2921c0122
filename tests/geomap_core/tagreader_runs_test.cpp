// The dialect's tag reader takes runs of plain characters at once from its buffers; it must read
// exactly what a character-by-character reading of its rules gives, wherever the buffers end
// (a CR LF split between two reads, a quote or a '>' at a buffer's edge), from a file and from a
// stream.
#include <base/tagreader.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>
#include "tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
namespace {

// These are the tags the readers search for. Only indexes below kHigh are searched, so
// "invalidtag" at index 4 never matches.
constexpr std::array<std::string_view, 5> kTags = {"landmark", "/geomap", "symbol", "gmlandmarks",
                                                   "invalidtag"};
// Returned as the tag index at the end of input or inside an unfinished tag; it also ends the
// expected list.
constexpr int kHigh = 4;

// Reads are compared as a whole, so a different tag index, attribute text or content fails the
// same assertion.
struct TRead {
  int Tag;
  std::string Attributes, Content;
  friend bool operator==(const TRead&, const TRead&) = default;
};

// The rules character by character over the text with its line ends (CR LF, CR, LF) as '\n'.
class TReference {
 public:
  // Every line end becomes a single '\n' before reading, so "a\r\r\nb" becomes "a\n\nb".
  explicit TReference(const std::string& raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        T += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        T += raw[i];
      }
    }
  }
  bool Peek(char& c) const {
    if (P >= T.size()) return false;
    c = T[P];
    return true;
  }
  bool Get(char& c) {
    if (P >= T.size()) return false;
    c = T[P++];
    return true;
  }
  // Only A-Z in the read name are folded; the tag list is already lower case.
  static bool Same(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (x != b[i]) return false;
    }
    return true;
  }
  TRead Next() {
    TRead r{kHigh, "", ""};
    char c;
    bool atTag = false;
    for (;;) {
      if (!atTag) {
        do {
          if (!Get(c)) return {kHigh, "", ""};
        } while (c != '<');
      }
      atTag = false;
      std::string name;
      // "<!--" opens a comment that ends only at a '>' coming after at least two dashes, so the
      // '>' in "<!-- c > -->" does not end it. Any other "<!" start gives a name beginning with
      // '!', which matches no tag.
      if (Peek(c) && c == '!') {
        Get(c);
        if (Peek(c) && c == '-') {
          Get(c);
          if (Peek(c) && c == '-') {
            Get(c);
            int dashes = 0;
            for (;;) {
              if (!Get(c)) return {kHigh, "", ""};
              if (c == '>' && dashes >= 2) break;
              dashes = c == '-' ? dashes + 1 : 0;
            }
            continue;
          }
        }
        name = "!";
      }
      // The name ends at white space, '>' or '<', and at '/' only once it holds a character, so
      // "</geomap>" keeps its slash.
      while (Peek(c)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '>' || c == '<' || (c == '/' && !name.empty())) break;
        Get(c);
        name.push_back(c);
      }
      std::string attrs;
      bool inQuote = false, closed = false;
      // The attribute text keeps its quotes. A quote runs to the next '"' or line end, and a '<'
      // outside quotes abandons the tag and starts a new one at that '<'.
      while (!closed) {
        if (!Get(c)) return {kHigh, "", ""};
        if (inQuote) {
          if (c == '"' || c == '\n') inQuote = false;
        } else if (c == '"') {
          inQuote = true;
        } else if (c == '>') {
          closed = true;
          break;
        } else if (c == '<') {
          atTag = true;
          break;
        }
        attrs.push_back(c);
      }
      if (!closed) continue;
      int found = -1;
      for (int i = 0; i < kHigh && found < 0; ++i)
        if (Same(name, kTags[static_cast<std::size_t>(i)])) found = i;
      if (found < 0) continue;
      std::string content;
      // Content runs up to the next '<', which is left in place for the following read.
      while (Peek(c) && c != '<') {
        Get(c);
        content.push_back(c);
      }
      return {found, attrs, content};
    }
  }

 private:
  std::string T;
  std::size_t P = 0;
};

// Random text of tags, quotes, comments and line ends of every kind, long enough to cross the
// readers' buffers many times.
std::string RandomText(std::uint32_t seed, std::size_t size) {
  std::mt19937 r(seed);
  const char* const pieces[] = {
      "<landmark", "<LANDMARK", " lat=\"1.5\"", " a=\"x>y<z\"",  "\"",   ">",         "<",
      "\r\n",      "\r",        "\n",           "<!-- c > -->",  "<!x>", "</geomap>", " /",
      "<symbol",   "text ",     "\t",           "<unknown a=1>", "--",   "<!--"};
  std::string s;
  while (s.size() < size) {
    const auto k = std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(r);
    s += pieces[k];
    // Every third piece index adds a run of up to 3000 'p' characters. These long plain runs are
    // what the readers take at once, and they end at varied buffer offsets.
    if (k % 3 == 0) s += std::string(std::uniform_int_distribution<std::size_t>(0, 3000)(r), 'p');
  }
  return s;
}

class TagReaderRuns : public test::TempDirTest {};

TEST_F(TagReaderRuns, FileAndStreamReadWhatTheRulesGiveCharacterByCharacter) {
  // There are twelve fixed seeds, each giving 300000 characters; the reference reads are gathered
  // first and end with the kHigh read.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string text = RandomText(seed, 300000);
    TReference ref(text);
    std::vector<TRead> expected;
    for (;;) {
      expected.push_back(ref.Next());
      if (expected.back().Tag == kHigh) break;
    }
    WriteBytes("t.xml", text);
    TTextFile f;
    f.OpenRead(PathOf("t.xml"));
    TMemoryStream s;
    // The stream gets the same raw bytes, CR included, so both readers must fold line ends as the
    // reference does.
    s.WriteBuffer(text.data(), text.size());
    s.SetPosition(0);
    // The file and the stream are read in step, tag by tag, up to and including the final kHigh.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      TRead fromFile{0, "", ""}, fromStream{0, "", ""};
      fromFile.Tag = ReadNextTagInTextFile(f, kTags, kHigh, fromFile.Attributes, fromFile.Content);
      fromStream.Tag = ReadNextTagInStream(s, kTags, kHigh, fromStream.Attributes, fromStream.Content);
      ASSERT_EQ(fromFile, expected[i]) << "seed " << seed << ", tag " << i << ": " << expected[i].Attributes;
      ASSERT_EQ(fromStream, expected[i]) << "seed " << seed << ", tag " << i;
    }
  }
}

}  // namespace
}  // namespace orv
