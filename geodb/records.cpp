// Byte layouts of the database records: encoding and decoding field by field, little-endian.
#include <geodb/records.h>

#include <cstring>

#include <geodb/detail_p.h>
#include <platform/core/codepage.h>
#include <platform/core/streams.h>

namespace orv {

const std::array<const char*, 9> GDB_ITEMNAMES = {"Border", "Town",  "City", "Lake",     "River",
                                                  "Road",   "Route", "BLOB", "Undefined"};

// Cuts the converted single-byte text to Capacity and puts its length in byte 0; for example
// "Lake" gives byte 0 = 4, bytes 1–4 the text and every later byte 0x20.
TgdbName MakeItemName(const std::string& utf8) {
  const std::string raw = Utf8ToWin1252(utf8);
  std::array<std::uint8_t, TgdbName::ByteSize> bytes;
  // Because every byte after the text is a space, two names with the same text encode to identical
  // bytes.
  bytes.fill(0x20);
  const std::size_t len = std::min<std::size_t>(raw.size(), TgdbName::Capacity);
  bytes[0] = static_cast<std::uint8_t>(len);
  if (len > 0) std::memcpy(bytes.data() + 1, raw.data(), len);
  return TgdbName::FromBytes(bytes.data());
}

void TgdbData::Encode(std::uint8_t* p) const noexcept {
  // Zeroing first keeps the gaps between fields (bytes 69–71, 109–111 and 117–119) at zero, so no
  // leftover bytes of the caller's buffer reach the file.
  std::memset(p, 0, ByteSize);
  PutI32(p + 0, ItemId);
  std::memcpy(p + 4, Name.Bytes().data(), TgdbName::ByteSize);
  PutF32(p + 64, Altitude);
  PutU8(p + 68, ClassFlag);
  PutI32(p + 72, Tag);
  PutI32(p + 76, BlobOffset);
  PutF64(p + 80, Date);
  PutI32(p + 88, StateFlag);
  PutF32(p + 92, LatLow);
  PutF32(p + 96, LatHigh);
  PutF32(p + 100, LongLow);
  PutF32(p + 104, LongHigh);
  PutU8(p + 108, static_cast<std::uint8_t>(ItemKind));
  PutI32(p + 112, NumPoints);
  PutU8(p + 116, Closed ? 1 : 0);
}

TgdbData TgdbData::Decode(const std::uint8_t* p) noexcept {
  TgdbData d;
  d.ItemId = detail::LeI32(p + 0);
  d.Name.LoadBytes(p + 4);
  d.Altitude = detail::LeF32(p + 64);
  d.ClassFlag = p[68];
  d.Tag = detail::LeI32(p + 72);
  d.BlobOffset = detail::LeI32(p + 76);
  d.Date = detail::LeF64(p + 80);
  d.StateFlag = detail::LeI32(p + 88);
  d.LatLow = detail::LeF32(p + 92);
  d.LatHigh = detail::LeF32(p + 96);
  d.LongLow = detail::LeF32(p + 100);
  d.LongHigh = detail::LeF32(p + 104);
  // A byte above 8 reads as gitUndefined, so using ItemKind as an index into the nine
  // GDB_ITEMNAMES entries stays in range.
  d.ItemKind = ItemKindFromByte(p[108]);
  d.NumPoints = detail::LeI32(p + 112);
  // Any non-zero byte reads as true; Encode writes only 0 or 1.
  d.Closed = p[116] != 0;
  return d;
}

void TgdbSystemData::Encode(std::uint8_t* p) const noexcept {
  std::memset(p, 0, ByteSize);
  PutI32(p + 0, HighestID);
  PutI32(p + 4, DBVersion);
  std::memcpy(p + 8, Description.Bytes().data(), decltype(Description)::ByteSize);
  PutI32(p + 72, Revision);
  // Reserved fills bytes 76 to 259 (76 + 184 = 260) and goes back exactly as Decode read it, so
  // bytes this code does not interpret survive a rewrite of the header.
  std::memcpy(p + 76, Reserved.data(), Reserved.size());
}

TgdbSystemData TgdbSystemData::Decode(const std::uint8_t* p) noexcept {
  TgdbSystemData h;
  h.HighestID = GetI32(p + 0);
  h.DBVersion = GetI32(p + 4);
  h.Description.LoadBytes(p + 8);
  h.Revision = GetI32(p + 72);
  std::memcpy(h.Reserved.data(), p + 76, h.Reserved.size());
  return h;
}

// The five copies of 256, 128, 128, 256 and 256 bytes together cover all 1024 bytes, so no zero
// fill is needed.
void TMetaInfo::Encode(std::uint8_t* p) const noexcept {
  std::memcpy(p + 0, Keywords.Bytes().data(), 256);
  std::memcpy(p + 256, Caption.Bytes().data(), 128);
  std::memcpy(p + 384, FilePath.Bytes().data(), 128);
  std::memcpy(p + 512, Descriptor.Bytes().data(), 256);
  std::memcpy(p + 768, Comment.Bytes().data(), 256);
}

TMetaInfo TMetaInfo::Decode(const std::uint8_t* p) noexcept {
  TMetaInfo m;
  m.Keywords.LoadBytes(p + 0);
  m.Caption.LoadBytes(p + 256);
  m.FilePath.LoadBytes(p + 384);
  m.Descriptor.LoadBytes(p + 512);
  m.Comment.LoadBytes(p + 768);
  return m;
}

void ClearMetaInfo(TMetaInfo& MetaInfo) {
  MetaInfo.Keywords.Clear();
  MetaInfo.Caption.Clear();
  MetaInfo.FilePath.Clear();
  MetaInfo.Descriptor.Clear();
  MetaInfo.Comment.Clear();
}

// Takes the low edges, so an item with a box gives its south-west corner.
TSCoords ExtractLocation(const TgdbData& GdbData) { return TSCoords{GdbData.LatLow, GdbData.LongLow}; }

}  // namespace orv
