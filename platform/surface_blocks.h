#pragma once
// A store of freed pixel blocks that later surfaces of the same size take again.
//
// Every new engine makes its screen surfaces and layers (a dozen blocks of 600 KB and more), and
// a process that makes engine after engine (the test programs) would otherwise have each block
// mapped fresh from the system, every page of it faulted in and cleared, and unmapped again at
// the engine's end: most of a short headless run. Kept blocks are made inaccessible to the address
// sanitizer while they wait, so a stale pointer into one is still reported.
//
// A block is never handed back to the maker that freed it (the maker: an id of the display that
// makes the surfaces, one per engine): inside one engine a freed surface's memory stays out of
// reach as the allocator's own quarantine keeps it, and only a later engine reuses it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class SurfaceBlockCache {
 public:
  // Keeps at most `capacity` bytes; the oldest blocks go back to the system first. Blocks under
  // `smallest` bytes are not kept: the allocator hands small blocks out cheaply from its own free
  // lists, and a store full of sprites' blocks would only be long to search.
  explicit SurfaceBlockCache(size_t capacity, size_t smallest = size_t{64} << 10)
      : capacity_(capacity), smallest_(smallest) {}
  ~SurfaceBlockCache();
  SurfaceBlockCache(const SurfaceBlockCache&) = delete;
  SurfaceBlockCache& operator=(const SurfaceBlockCache&) = delete;

  // A kept block of exactly `size` bytes that `maker` did not free (the oldest such), made
  // accessible again with its contents undefined; null when there is none.
  void* Take(size_t size, uint64_t maker);
  // Keeps the block (made with std::malloc or std::calloc, `size` bytes) for reuse. False when
  // it is smaller than the store keeps or larger than the whole store: the caller frees it.
  bool Keep(void* block, size_t size, uint64_t maker);

  // Gives the oldest kept blocks back to the system until at most `blocks` remain.
  void KeepAtMost(size_t blocks);

  // Gives every kept block back to the system. The leak checker scans every block it knows of
  // for pointers, and a full store is far more than any engine's live memory: a check (at exit,
  // or one a test asks for) is much cheaper after this.
  void Release();

  size_t kept_bytes() const;
  size_t kept_blocks() const;

  // A new maker id (never 0).
  static uint64_t NewMaker();

 private:
  struct Block {
    void* base = nullptr;
    size_t size = 0;
    uint64_t maker = 0;
  };

  mutable std::mutex mutex_;
  std::vector<Block> blocks_;  // oldest first
  size_t kept_ = 0;
  size_t capacity_ = 0;
  size_t smallest_ = 0;
};

}  // namespace platform
