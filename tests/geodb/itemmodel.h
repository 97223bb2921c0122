// Shared by the database's fault and kill campaigns (no test framework): items as the campaigns
// set them, reading them back, and the model of which states each item may be found in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <geodb/geodb.h>

namespace orv::test {

// An item as far as the workload sets it. Present false: no such item. The header's description
// is item -1 (identifiers count from 1), its text in Name.
struct TItem {
  bool Present = false;
  TgdbItem Kind = gitUndefined;
  std::string Name;
  std::int32_t Tag = 0;
  TSCoords Loc{};                   // towns
  TgdbPolygon Poly;                 // outlines
  std::vector<std::uint8_t> Bytes;  // objects
  std::string Comment;              // objects: the meta information's comment
  std::string Keywords;             // objects: its keywords (first sector; the comment is in the last)
  friend bool operator==(const TItem&, const TItem&) = default;
};

inline std::string Describe(const TItem& it) {
  if (!it.Present) return "absent";
  // A short hash of the content tells states apart that agree in their sizes.
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const std::uint8_t*>(p)[i]) * 16777619u;
  };
  mix(it.Poly.data(), it.Poly.size() * sizeof(TSCoords));
  mix(it.Bytes.data(), it.Bytes.size());
  mix(it.Comment.data(), it.Comment.size());
  mix(it.Keywords.data(), it.Keywords.size());
  mix(&it.Loc, sizeof it.Loc);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", h);
  return std::string(GDB_ITEMNAMES[it.Kind]) + " \"" + it.Name + "\" tag " + std::to_string(it.Tag) + ", " +
         std::to_string(it.Poly.size()) + " points, " + std::to_string(it.Bytes.size()) + " bytes, content " +
         hash;
}

constexpr std::int32_t kDescription = -1;

// Every acknowledged state of every item, with the step that acknowledged it (-1: the initial
// database), and the states the step under way meant to give.
class TModel {
 public:
  struct TVersion {
    int Step;
    TItem Item;
  };
  std::map<std::int32_t, std::vector<TVersion>> History;
  std::vector<std::pair<std::int32_t, TItem>> Intents;
  int Durable = 0;              // what was acknowledged before this step survives a power cut
  std::int32_t MaxAckedId = 0;  // the largest identifier handed out and acknowledged

  const TItem& Current(std::int32_t id) const {
    static const TItem none;
    const auto it = History.find(id);
    return it == History.end() || it->second.empty() ? none : it->second.back().Item;
  }
  void Intend(std::int32_t id, TItem item) { Intents.emplace_back(id, std::move(item)); }
  void Record(int step, std::int32_t id, const TItem& item) {
    History[id].push_back(TVersion{step, item});
    if (id > MaxAckedId) MaxAckedId = id;
  }
  void Ack(int step) {
    for (const auto& [id, item] : Intents) Record(step, id, item);
    Intents.clear();
  }
  // True when a change from step g on, or the change under way, touched item id.
  bool TouchedSince(std::int32_t id, int g) const {
    for (const auto& [i, item] : Intents)
      if (i == id) return true;
    const auto it = History.find(id);
    if (it == History.end()) return true;  // never heard of: only a change under way can make it
    for (const TVersion& v : it->second)
      if (v.Step >= g) return true;
    return false;
  }
  // The states item id may be in when everything acknowledged before step g is guaranteed: its
  // state at g, every state acknowledged since, and the state the change under way meant.
  std::vector<TItem> Allowed(std::int32_t id, int g) const {
    std::vector<TItem> out{TItem{}};
    const auto it = History.find(id);
    if (it != History.end()) {
      for (const TVersion& v : it->second) {
        if (v.Step < g)
          out[0] = v.Item;
        else
          out.push_back(v.Item);
      }
    }
    for (const auto& [i, item] : Intents)
      if (i == id) out.push_back(item);
    return out;
  }
  std::set<std::int32_t> Ids() const {
    std::set<std::int32_t> ids;
    for (const auto& e : History) ids.insert(e.first);
    for (const auto& e : Intents) ids.insert(e.first);
    return ids;
  }
};

// Checks the invariants of the open database's five indexes against its records: NumEntries()
// records each, every entry once, keys equal to the records' fields bit for bit, ascending.
// Returns an empty text when they hold, else what breaks first.
inline std::string IndexFault(const TGeoDB& db) {
  const std::int32_t n = db.NumEntries();
  std::vector<TgdbData> data(static_cast<std::size_t>(n));
  for (std::int32_t e = 1; e <= n; ++e) data[static_cast<std::size_t>(e - 1)] = db.Data(e);
  std::vector<char> seen;
  for (int k = 0; k < 5; ++k) {
    seen.assign(static_cast<std::size_t>(n) + 1, 0);
    double previous = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      std::int32_t entry = 0;
      double key = 0;
      bool same = false;
      if (k == 0) {
        const TIxItemIDRec r = db.IxItemID(i);
        entry = r.index;
        key = r.ItemID;
        same = entry >= 1 && entry <= n && data[static_cast<std::size_t>(entry - 1)].ItemId == r.ItemID;
      } else {
        const TIxLLRec r = k == 1   ? db.IxLatLow(i)
                           : k == 2 ? db.IxLatHigh(i)
                           : k == 3 ? db.IxLongLow(i)
                                    : db.IxLongHigh(i);
        entry = r.index;
        key = r.LLValue;
        if (entry >= 1 && entry <= n) {
          const TgdbData& d = data[static_cast<std::size_t>(entry - 1)];
          const float want = k == 1 ? d.LatLow : k == 2 ? d.LatHigh : k == 3 ? d.LongLow : d.LongHigh;
          same = std::memcmp(&want, &r.LLValue, 4) == 0;
        }
      }
      const std::string at = "index " + std::to_string(k) + " position " + std::to_string(i);
      if (!same) return at + ": not the key of its entry";
      if (seen[static_cast<std::size_t>(entry)]++) return at + ": entry " + std::to_string(entry) + " twice";
      if (i > 1 && key < previous) return at + ": keys descend";
      previous = key;
    }
  }
  return {};
}

inline TItem ReadItem(TGeoDB& db, std::int32_t e) {
  const TgdbData d = db.Data(e);
  TItem it;
  it.Present = true;
  it.Kind = d.ItemKind;
  it.Name = d.Name.Str();
  it.Tag = d.Tag;
  if (d.ItemKind == gitTown) it.Loc = TSCoords{d.LatLow, d.LongLow};
  if (IsOutlineKind(d.ItemKind) && !db.RetrievePolygon(e, it.Poly))
    throw std::runtime_error("the outline cannot be retrieved");
  if (d.ItemKind == gitBLOB) {
    TMetaInfo m;
    TMemoryStream s;
    if (!db.RetrieveBLOB(e, m, s)) throw std::runtime_error("the object cannot be retrieved");
    it.Bytes = s.Bytes();
    it.Comment = m.Comment.Str();
    it.Keywords = m.Keywords.Str();
  }
  return it;
}

inline TItem DescriptionItem(const std::string& text) {
  TItem it;
  it.Present = true;
  it.Name = text;
  return it;
}

inline TgdbPolygon Poly(int n, int seed) {
  TgdbPolygon p;
  for (int i = 0; i < n; ++i)
    p.push_back(TSCoords{static_cast<float>(seed % 50) + 0.5f * static_cast<float>(i),
                         static_cast<float>(seed % 90) - 0.25f * static_cast<float>(i)});
  return p;
}

inline std::vector<std::uint8_t> Bytes(std::size_t n, int seed) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed)) >> 3);
  return b;
}

inline TItem Town(const std::string& name, std::int32_t tag, float lat, float lon) {
  TItem it;
  it.Present = true;
  it.Kind = gitTown;
  it.Name = name;
  it.Tag = tag;
  it.Loc = TSCoords{lat, lon};
  return it;
}

inline TItem Outline(TgdbItem kind, const std::string& name, std::int32_t tag, TgdbPolygon poly) {
  TItem it;
  it.Present = true;
  it.Kind = kind;
  it.Name = name;
  it.Tag = tag;
  it.Poly = std::move(poly);
  return it;
}

// The keywords that go with a comment: the meta information's first and last parts change
// together, so that a write of it torn between sectors shows.
inline std::string KeywordsFor(const std::string& comment) {
  return comment.empty() ? std::string() : "keywords of " + comment;
}

inline TItem Blob(const std::string& name, std::int32_t tag, std::vector<std::uint8_t> bytes,
                  const std::string& comment) {
  TItem it;
  it.Present = true;
  it.Kind = gitBLOB;
  it.Name = name;
  it.Tag = tag;
  it.Bytes = std::move(bytes);
  it.Comment = comment;
  it.Keywords = KeywordsFor(comment);
  return it;
}

inline TMetaInfo Meta(const std::string& comment) {
  TMetaInfo m;
  m.Comment.Assign(comment);
  m.Keywords.Assign(KeywordsFor(comment));
  return m;
}

}  // namespace orv::test
