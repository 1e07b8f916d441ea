#include "base/blockpool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::blockpool {
namespace {

constexpr uint64_t kMagic = 0x56454C4D424C4B31ull;   // "VELMBLK1": in use
constexpr uint64_t kCached = 0x56454C4D434F4C44ull;  // "VELMCOLD": kept for reuse

// Under AddressSanitizer every block goes back to the system, so that a use after release is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
#else
constexpr bool kKeepBlocks = true;
#endif

// Sits in front of every block; 16 bytes keep the block as aligned as malloc's own.
struct Header {
  uint64_t capacity;
  uint64_t magic;
};
static_assert(sizeof(Header) == 16);

struct Cache {
  std::vector<Header*> blocks;
  size_t bytes = 0;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

Header* HeaderOf(void* block) { return static_cast<Header*>(block) - 1; }

void* Fresh(size_t size) {
  if (size > SIZE_MAX - sizeof(Header)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (h == nullptr) return nullptr;
  h->capacity = size;
  h->magic = kMagic;
  return h + 1;
}

// The smallest kept block that holds `size` bytes, taken out of the cache. A block that would
// stand mostly empty is passed over, as Resize would move the contents out of it again at once.
void* TakeCached(size_t size) {
  Cache& c = TheCache();
  auto best = c.blocks.end();
  for (auto it = c.blocks.begin(); it != c.blocks.end(); ++it) {
    const size_t capacity = (*it)->capacity;
    if (capacity >= size && size >= capacity / 2 &&
        (best == c.blocks.end() || capacity < (*best)->capacity))
      best = it;
  }
  if (best == c.blocks.end()) return nullptr;
  Header* h = *best;
  c.blocks.erase(best);
  c.bytes -= h->capacity;
  h->magic = kMagic;
  return h + 1;
}

// Kept blocks too small for a request that missed are not likely to serve the pictures to
// come either; giving them back keeps the peak near that of a fresh start.
void EvictSmallerThan(size_t size) {
  Cache& c = TheCache();
  auto keep = std::partition(c.blocks.begin(), c.blocks.end(),
                             [size](Header* h) { return h->capacity >= size; });
  for (auto it = keep; it != c.blocks.end(); ++it) {
    c.bytes -= (*it)->capacity;
    std::free(*it);
  }
  c.blocks.erase(keep, c.blocks.end());
}

}  // namespace

void* Allocate(size_t size) {
  if (size >= kLargeBlock) {
    if (void* block = TakeCached(size)) return block;
    EvictSmallerThan(size);
  }
  return Fresh(size);
}

void* Resize(void* block, size_t oldSize, size_t newSize) {
  Header* h = HeaderOf(block);
  const size_t capacity = h->capacity;
  // In place while it fits, unless a large block would mostly stand empty.
  if (newSize <= capacity && (capacity < kLargeBlock || newSize >= capacity / 2)) return block;
  void* fresh = Allocate(newSize);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, block, std::min({oldSize, newSize, capacity}));
  Release(block);
  return fresh;
}

bool Release(void* block) {
  if (block == nullptr) return false;
  Header* h = HeaderOf(block);
  if (h->magic != kMagic) return false;
  Cache& c = TheCache();
  if (kKeepBlocks && h->capacity >= kLargeBlock && c.bytes + h->capacity <= kCacheLimit) {
    h->magic = kCached;
    c.blocks.push_back(h);
    c.bytes += h->capacity;
    return true;
  }
  h->magic = 0;
  std::free(h);
  return true;
}

void Trim() {
  Cache& c = TheCache();
  for (Header* h : c.blocks) std::free(h);
  c.blocks.clear();
  c.bytes = 0;
}

size_t CachedBytes() { return TheCache().bytes; }

}  // namespace velmora::blockpool
