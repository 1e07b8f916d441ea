// The allocator behind the memory tracker. Large blocks that are released are kept for reuse,
// so that the pictures of a show do not pay the system's page-fault cost again for every new
// image-sized buffer.
#pragma once

#include <cstddef>

namespace velmora::blockpool {

// Blocks of at least this many bytes are kept for reuse when released.
constexpr size_t kLargeBlock = size_t{1} << 20;
// Released large blocks kept at most, in bytes.
constexpr size_t kCacheLimit = size_t{768} << 20;

void* Allocate(size_t size);  // nullptr on failure
// Grows or shrinks a block, keeping its first min(oldSize, newSize) bytes; nullptr on failure
// (the block is then unchanged).
void* Resize(void* block, size_t oldSize, size_t newSize);
// False when the block is not one of this allocator's (it is then left alone).
bool Release(void* block);
// Returns every kept block to the system.
void Trim();
size_t CachedBytes();

}  // namespace velmora::blockpool
