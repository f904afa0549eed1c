/*
 * Keeps freed pixel blocks in one vector, oldest first, under a mutex: Keep appends a block and
 * poisons it, and Take removes the oldest block of exactly the asked size whose maker differs from
 * the asker and unpoisons it. Eviction (Keep, KeepAtMost, Release) frees from the front.
 */
#include "platform/surface_blocks.h"

#include <atomic>
#include <cstdlib>

#include "platform/asan.h"

namespace platform {

SurfaceBlockCache::~SurfaceBlockCache() { Release(); }

void SurfaceBlockCache::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Block& b : blocks_) {
    TAMVIK_ASAN_UNPOISON(b.base, b.size);
    std::free(b.base);
  }
  blocks_.clear();
  kept_ = 0;
}

void SurfaceBlockCache::KeepAtMost(size_t blocks) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (blocks_.size() <= blocks) return;
  const size_t drop = blocks_.size() - blocks;
  for (size_t i = 0; i < drop; ++i) {
    TAMVIK_ASAN_UNPOISON(blocks_[i].base, blocks_[i].size);
    std::free(blocks_[i].base);
    kept_ -= blocks_[i].size;
  }
  blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void* SurfaceBlockCache::Take(size_t size, uint64_t maker) {
  // smallest_ is fixed at construction and Keep never stores a smaller block, so the search and
  // the lock are skipped.
  if (size < smallest_) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->size != size || it->maker == maker) continue;
    void* base = it->base;
    kept_ -= it->size;
    blocks_.erase(it);
    TAMVIK_ASAN_UNPOISON(base, size);
    return base;
  }
  return nullptr;
}

bool SurfaceBlockCache::Keep(void* block, size_t size, uint64_t maker) {
  if (size < smallest_ || size > capacity_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  size_t drop = 0;
  // Frees the oldest blocks until the new one fits. With capacity 4 MiB, 3 MiB kept and a 2 MiB
  // block, this drops blocks until at most 2 MiB remain kept.
  while (kept_ + size > capacity_ && drop < blocks_.size()) {
    TAMVIK_ASAN_UNPOISON(blocks_[drop].base, blocks_[drop].size);
    std::free(blocks_[drop].base);
    kept_ -= blocks_[drop].size;
    ++drop;
  }
  blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(drop));
  TAMVIK_ASAN_POISON(block, size);
  blocks_.push_back({block, size, maker});
  kept_ += size;
  return true;
}

size_t SurfaceBlockCache::kept_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_;
}

size_t SurfaceBlockCache::kept_blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

uint64_t SurfaceBlockCache::NewMaker() {
  // Starts at 1 so that no id is 0.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace platform
