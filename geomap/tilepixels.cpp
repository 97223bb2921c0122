// The tiles' pixel memory: slabs of tile-sized slots, each slot's image reused once no other copy
// of it is held, so that decoding a tile never waits for fresh pages.
#include "geomap/tiledmap_p.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace orv {

namespace {

#if !defined(__unix__)
// Slabs from the heap start on cache lines (mapped ones start on pages).
constexpr std::align_val_t SlabAlign{64};
#endif

// A slab's memory straight from the system where it can be had so (a mapping of its own), else
// from the heap; null when there is none. Through the heap, large blocks allocated on a decoding
// thread grow that thread's heap a few pages at a time, and each step changes the process's
// mappings, which holds up the page faults of every other thread.
std::byte* AllocateSlab(std::size_t bytes) {
#if defined(__unix__)
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::byte*>(p);
#else
  return static_cast<std::byte*>(::operator new(bytes, SlabAlign, std::nothrow));
#endif
}

void FreeSlab(std::byte* memory, std::size_t bytes) noexcept {
#if defined(__unix__)
  ::munmap(memory, bytes);
#else
  (void)bytes;
  ::operator delete(memory, SlabAlign);
#endif
}

}  // namespace

struct TTilePixels::TSlab {
  std::byte* Memory = nullptr;
  std::size_t Bytes = 0;
  std::size_t SlotBytes = 0;
  std::int32_t SlotW = 0, SlotH = 0;
  std::vector<QImage> Images;        // the pool's image over each slot (null once given up)
  std::atomic<std::size_t> Refs{1};  // images over its slots still alive, and one for the pool
};

void TTilePixels::Unref(TSlab* slab) noexcept {
  if (slab->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  FreeSlab(slab->Memory, slab->Bytes);
  delete slab;
}

void TTilePixels::Cleanup(void* slab) { Unref(static_cast<TSlab*>(slab)); }

TTilePixels::~TTilePixels() {
  for (TSlab* slab : FSlabs) {
    slab->Images.clear();  // each image's cleanup drops its reference (those shared live on)
    Unref(slab);
  }
}

QImage TTilePixels::Take(std::int32_t w, std::int32_t h, std::int32_t slotW, std::int32_t slotH,
                         std::uint32_t*& pixels) {
  pixels = nullptr;
  if (w < 1 || h < 1 || slotW < w || slotH < h) return QImage();
  // Slots start on cache lines.
  const std::size_t slotBytes =
      (static_cast<std::size_t>(slotW) * static_cast<std::size_t>(slotH) * 4 + 63) & ~std::size_t{63};
  std::lock_guard lock(FMutex);
  // A slot no image but the pool's shares, looked for from the slab of the last one on.
  TSlab* slab = nullptr;
  std::size_t slot = 0;
  for (std::size_t i = 0; i < FSlabs.size() && slab == nullptr; ++i) {
    TSlab* s = FSlabs[(FCursor + i) % FSlabs.size()];
    if (s->SlotW != slotW || s->SlotH != slotH) continue;
    for (std::size_t j = 0; j < s->Images.size(); ++j)
      if (s->Images[j].isDetached()) {
        slab = s;
        slot = j;
        FCursor = (FCursor + i) % FSlabs.size();
        break;
      }
  }
  try {
    if (slab == nullptr) {
      // A new slab, its images made together (their records side by side, not one per decode).
      const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(FSlabBytes) / slotBytes);
      FSlabs.reserve(FSlabs.size() + 1);
      auto fresh = std::make_unique<TSlab>();
      fresh->Bytes = n * slotBytes;
      fresh->SlotBytes = slotBytes;
      fresh->SlotW = slotW;
      fresh->SlotH = slotH;
      fresh->Images.reserve(n);
      fresh->Memory = AllocateSlab(fresh->Bytes);
      if (fresh->Memory == nullptr) return QImage();
      TSlab* made = fresh.release();
      for (std::size_t j = 0; j < n; ++j) {
        made->Refs.fetch_add(1, std::memory_order_relaxed);
        QImage img(reinterpret_cast<uchar*>(made->Memory + j * slotBytes), slotW, slotH,
                   static_cast<qsizetype>(slotW) * 4, QImage::Format_RGB32, &TTilePixels::Cleanup, made);
        if (img.isNull()) {
          made->Refs.fetch_sub(1, std::memory_order_relaxed);  // Qt did not take it
          break;
        }
        made->Images.push_back(std::move(img));
      }
      FSlabs.push_back(made);
      if (made->Images.empty()) return QImage();
      slab = made;
      slot = 0;
      FCursor = FSlabs.size() - 1;
    }
    // Whoever dropped the slot's last other image read its pixels before.
    std::atomic_thread_fence(std::memory_order_acquire);
    QImage& img = slab->Images[slot];
    if (img.width() != w || img.height() != h) {
      // An edge tile (or a full one after it): the slot's image takes the tile's size.
      slab->Refs.fetch_add(1, std::memory_order_relaxed);
      QImage sized(reinterpret_cast<uchar*>(slab->Memory + slot * slotBytes), w, h,
                   static_cast<qsizetype>(w) * 4, QImage::Format_RGB32, &TTilePixels::Cleanup, slab);
      if (sized.isNull()) {
        slab->Refs.fetch_sub(1, std::memory_order_relaxed);
        return QImage();
      }
      img = std::move(sized);
    }
    pixels = reinterpret_cast<std::uint32_t*>(slab->Memory + slot * slotBytes);
    return img;
  } catch (const std::bad_alloc&) {
    return QImage();
  }
}

void TTilePixels::Trim() {
  std::lock_guard lock(FMutex);
  std::vector<TSlab*> kept;
  for (TSlab* slab : FSlabs) {
    const bool free = std::all_of(slab->Images.begin(), slab->Images.end(),
                                  [](const QImage& img) { return img.isDetached(); });
    if (!free) {
      kept.push_back(slab);
      continue;
    }
    slab->Images.clear();
    Unref(slab);
  }
  FSlabs.swap(kept);
  FCursor = 0;
}

std::size_t TTilePixels::FreeSlots() const {
  std::lock_guard lock(FMutex);
  std::size_t n = 0;
  for (const TSlab* slab : FSlabs)
    n += static_cast<std::size_t>(std::count_if(slab->Images.begin(), slab->Images.end(),
                                                [](const QImage& img) { return img.isDetached(); }));
  return n;
}

std::int64_t TTilePixels::SlabBytes() const {
  std::lock_guard lock(FMutex);
  std::int64_t n = 0;
  for (const TSlab* slab : FSlabs) n += static_cast<std::int64_t>(slab->Bytes);
  return n;
}

}  // namespace orv
