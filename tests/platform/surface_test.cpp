// The portable surface: colour packing, sizes and pitch, locks, loss and restore, the flip chain.

#include "platform/surface.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/config.h"
#include "platform/display.h"
#include "platform/headless/headless_display.h"
#include "platform/surface_blocks.h"

namespace {

using platform::PixelLayout;
using platform::Surface;

TEST(ColorPacking, EveryPixelSurvivesTheTripToAColorRefAndBack) {
  for (PixelLayout layout : {PixelLayout::kRgb565, PixelLayout::kRgb555}) {
    const uint32_t limit = layout == PixelLayout::kRgb565 ? 0x10000 : 0x8000;
    for (uint32_t p = 0; p < limit; ++p) {
      uint32_t c = platform::UnpackToColorRef(static_cast<uint16_t>(p), layout);
      ASSERT_EQ(c & 0xFF000000u, 0u);
      ASSERT_EQ(platform::PackColorRef(c, layout), p) << std::hex << p;
    }
  }
  // The top byte of a COLORREF is ignored; channels are taken from 0x00BBGGRR.
  EXPECT_EQ(platform::PackColorRef(0xAB0000FF, PixelLayout::kRgb565), 0xF800);
  EXPECT_EQ(platform::PackColorRef(0x00FF0000, PixelLayout::kRgb555), 0x001F);
}

// The compile-time traits and the run-time lookup give the same layout, field by field, and the
// layout of matched colours is RGB555 only for exactly its fields.
template <PixelLayout L>
void ExpectTraitsMatchLookup() {
  using T = platform::PixelTraits<L>;
  const platform::PixelFormat& f = platform::FormatOf(L);
  EXPECT_EQ(f.layout, L);
  EXPECT_EQ(T::kRedMask, f.red.mask());
  EXPECT_EQ(T::kGreenMask, f.green.mask());
  EXPECT_EQ(T::kBlueMask, f.blue.mask());
  EXPECT_EQ(T::kFields, f.fields());
  EXPECT_EQ(T::kRedMask | T::kGreenMask | T::kBlueMask, T::kFields);
  EXPECT_EQ(T::kRedMask & T::kGreenMask, 0);
  EXPECT_EQ(T::kGreenMask & T::kBlueMask, 0);
  // The matched primaries (full channels) OR to the fields and give the layout back.
  const uint32_t primaries = platform::PackColorRef(0x0000FF, L) |
                             platform::PackColorRef(0x00FF00, L) |
                             platform::PackColorRef(0xFF0000, L);
  EXPECT_EQ(primaries, T::kFields);
  EXPECT_EQ(platform::LayoutOfFields(primaries), L);
}

TEST(PixelTraits, CompileTimeAndRunTimeAgree) {
  ExpectTraitsMatchLookup<PixelLayout::kRgb565>();
  ExpectTraitsMatchLookup<PixelLayout::kRgb555>();
  // Nothing matched (no display yet) and anything unexpected count as RGB565.
  for (uint32_t fields : {0u, 0x7FFEu, 0x8000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(platform::LayoutOfFields(fields), PixelLayout::kRgb565) << std::hex << fields;
  }
}

TEST(SurfaceCreate, RefusesImpossibleSizesAndPadsThePitchWhenAsked) {
  for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 10}, {Surface::kMaxSide + 1, 1},
                      {Surface::kMaxSide, Surface::kMaxSide}}) {
    EXPECT_EQ(Surface::Create(w, h, PixelLayout::kRgb565), nullptr) << w << "x" << h;
  }
  auto plain = Surface::Create(3, 2, PixelLayout::kRgb555);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->pitch(), 6);
  EXPECT_EQ(plain->size_bytes(), 12u);
  EXPECT_FALSE(plain->video_memory());
  EXPECT_EQ(plain->Row(1)[2], 0);  // starts zeroed

  platform::SurfaceOptions options;
  options.pitch_padding = 7;  // rounded up to even
  options.video_memory = true;
  auto padded = Surface::Create(3, 2, PixelLayout::kRgb565, options);
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ(padded->pitch(), 14);
  EXPECT_TRUE(padded->video_memory());
  EXPECT_EQ(padded->Row(1) - padded->Row(0), 7);
}

// A destroyed surface's block waits in the store; only another maker's surface of the same size
// takes it, cleared; the store keeps no more than its capacity, dropping the oldest first.
TEST(SurfaceBlocks, AnotherMakersSurfaceOfTheSizeTakesTheBlockCleared) {
  platform::SurfaceBlockCache cache(3 * 1024, 0);
  platform::SurfaceOptions first;
  first.cache = &cache;
  first.maker = 1;
  auto a = Surface::Create(16, 16, PixelLayout::kRgb565, first);  // 512 bytes and the alignment
  ASSERT_NE(a, nullptr);
  a->Row(15)[15] = 0x1234;
  const uint16_t* a_pixels = a->Row(0);
  a.reset();
  EXPECT_EQ(cache.kept_blocks(), 1u);

  auto same_maker = Surface::Create(16, 16, PixelLayout::kRgb565, first);
  EXPECT_EQ(cache.kept_blocks(), 1u);  // not its own block back
  auto other_size = Surface::Create(16, 8, PixelLayout::kRgb565, [&] {
    auto o = first;
    o.maker = 2;
    return o;
  }());
  EXPECT_EQ(cache.kept_blocks(), 1u);
  platform::SurfaceOptions second = first;
  second.maker = 2;
  auto b = Surface::Create(16, 16, PixelLayout::kRgb565, second);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cache.kept_blocks(), 0u);
  EXPECT_EQ(b->Row(0), a_pixels);  // the same block
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(b->Row(y)[x], 0) << x << "," << y;
  }

  // Blocks of 576 and 320 bytes: five fill the capacity, and two more push out the two oldest
  // (the 16 x 8 one among them).
  same_maker.reset();
  b.reset();
  other_size.reset();
  std::vector<std::unique_ptr<Surface>> more;
  for (int i = 0; i < 5; ++i) more.push_back(Surface::Create(16, 16, PixelLayout::kRgb565, first));
  more.clear();
  EXPECT_EQ(cache.kept_blocks(), 5u);
  EXPECT_EQ(cache.kept_bytes(), 5u * 576);

  // Released, the store is empty and the next surface has a block of its own.
  cache.Release();
  EXPECT_EQ(cache.kept_blocks(), 0u);
  EXPECT_EQ(cache.kept_bytes(), 0u);
  auto fresh = Surface::Create(16, 16, PixelLayout::kRgb565, second);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(cache.kept_blocks(), 0u);
}

// Trimmed to a count, the store gives back its oldest blocks and keeps the newest.
TEST(SurfaceBlocks, KeepAtMostDropsTheOldestBlocks) {
  platform::SurfaceBlockCache cache(1 << 20, 0);
  platform::SurfaceOptions options;
  options.cache = &cache;
  options.maker = 1;
  for (int side : {8, 16, 32}) Surface::Create(side, side, PixelLayout::kRgb565, options).reset();
  ASSERT_EQ(cache.kept_blocks(), 3u);
  cache.KeepAtMost(5);
  EXPECT_EQ(cache.kept_blocks(), 3u);
  cache.KeepAtMost(1);
  EXPECT_EQ(cache.kept_blocks(), 1u);
  EXPECT_EQ(cache.kept_bytes(), 32u * 64 + 64);  // the 32 x 32 block and its alignment room
  options.maker = 2;
  auto newest = Surface::Create(32, 32, PixelLayout::kRgb565, options);
  EXPECT_EQ(cache.kept_blocks(), 0u);
  cache.KeepAtMost(0);
  EXPECT_EQ(cache.kept_bytes(), 0u);
}

// A display keeps its own freed blocks out of reach of its surfaces until it takes a new maker id;
// then its earlier blocks come back, the oldest first.
TEST(SurfaceBlocks, ADisplaysNewMakerTakesTheBlocksItFreedBefore) {
  platform::SurfaceBlockCache cache(1 << 20, 0);
  platform::MemoryConfig config;
  platform::headless::HeadlessDisplay display(config);
  display.surface_blocks = &cache;
  auto first = display.CreateSurface(platform::SurfaceRole::kSystem, 16, 16);
  ASSERT_NE(first, nullptr);
  const uint16_t* first_pixels = first->Row(0);
  first.reset();
  auto second = display.CreateSurface(platform::SurfaceRole::kSystem, 16, 16);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->Row(0), first_pixels);
  second.reset();
  EXPECT_EQ(cache.kept_blocks(), 2u);

  display.TakeNewMaker();
  auto third = display.CreateSurface(platform::SurfaceRole::kSystem, 16, 16);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Row(0), first_pixels);
  EXPECT_EQ(cache.kept_blocks(), 1u);
}

// A store with a smallest size keeps only blocks of at least that size (the small ones go back to
// the allocator), and is not searched for them.
TEST(SurfaceBlocks, BlocksUnderTheSmallestSizeAreNotKept) {
  platform::SurfaceBlockCache cache(1 << 20, 4096);
  platform::SurfaceOptions options;
  options.cache = &cache;
  options.maker = 1;
  Surface::Create(16, 16, PixelLayout::kRgb565, options).reset();  // 512 bytes and alignment
  EXPECT_EQ(cache.kept_blocks(), 0u);
  Surface::Create(64, 64, PixelLayout::kRgb565, options).reset();  // 8 KB
  EXPECT_EQ(cache.kept_blocks(), 1u);
}

TEST(SurfaceLoss, LostSurfacesRefuseLocksAndComeBackWithJunk) {
  auto s = Surface::Create(4, 4, PixelLayout::kRgb565);
  s->Row(0)[0] = 0x1234;
  platform::SurfaceLock lock;
  ASSERT_TRUE(s->Lock(lock));
  ASSERT_TRUE(s->Lock(lock));  // locks nest
  s->Unlock();
  EXPECT_TRUE(s->locked());
  s->Unlock();
  EXPECT_FALSE(s->locked());

  s->SetLost(true);
  lock = {};
  EXPECT_FALSE(s->Lock(lock));
  EXPECT_EQ(lock.bits, nullptr);
  s->SetRestoreFails(true);
  EXPECT_FALSE(s->Restore());
  EXPECT_TRUE(s->IsLost());
  s->SetRestoreFails(false);
  EXPECT_TRUE(s->Restore());
  EXPECT_FALSE(s->IsLost());
  EXPECT_EQ(s->Row(0)[0], platform::kLostSurfaceJunk);
  s->Row(0)[0] = 0x1234;
  EXPECT_TRUE(s->Restore());  // restoring a surface that is not lost keeps its pixels
  EXPECT_EQ(s->Row(0)[0], 0x1234);
}

// A lock for writing moves the change stamp on (the pixels may change through it); a lock for
// reading leaves it, but holds the surface locked all the same and is refused on a lost surface.
TEST(SurfaceLock, OnlyALockForWritingMovesTheChangeStamp) {
  auto s = Surface::Create(4, 4, PixelLayout::kRgb565);
  ASSERT_NE(s, nullptr);
  platform::SurfaceLock lock;
  const uint64_t before = s->stamp();
  ASSERT_TRUE(s->LockForReading(lock));
  EXPECT_EQ(lock.bits, reinterpret_cast<const uint8_t*>(std::as_const(*s).Row(0)));
  EXPECT_EQ(lock.pitch, s->pitch());
  EXPECT_TRUE(s->locked());
  s->Unlock();
  EXPECT_FALSE(s->locked());
  EXPECT_EQ(s->stamp(), before);
  ASSERT_TRUE(s->Lock(lock));
  s->Unlock();
  EXPECT_NE(s->stamp(), before);
  s->SetLost(true);
  EXPECT_FALSE(s->LockForReading(lock));
  EXPECT_FALSE(s->locked());
}

TEST(FlipChain, TheBackBufferIsLostWithItsFrontAndBuffersExchange) {
  auto front = Surface::Create(4, 4, PixelLayout::kRgb565);
  auto back = Surface::Create(4, 4, PixelLayout::kRgb565);
  front->AttachBackBuffer(*back);
  front->Row(0)[0] = 1;
  back->Row(0)[0] = 2;
  ASSERT_TRUE(front->ExchangePixels(*back));
  EXPECT_EQ(front->Row(0)[0], 2);
  EXPECT_EQ(back->Row(0)[0], 1);

  front->SetLost(true);
  EXPECT_TRUE(back->IsLost());
  EXPECT_TRUE(back->Restore());  // restoring either restores the chain
  EXPECT_FALSE(front->IsLost());
  EXPECT_EQ(back->Row(0)[0], platform::kLostSurfaceJunk);

  auto other = Surface::Create(5, 4, PixelLayout::kRgb565);
  EXPECT_FALSE(front->ExchangePixels(*other));
  auto other_layout = Surface::Create(4, 4, PixelLayout::kRgb555);
  EXPECT_FALSE(front->ExchangePixels(*other_layout));
  back.reset();  // the front forgets a back buffer that is gone
  EXPECT_EQ(front->back_buffer(), nullptr);
}

// A fill written when the pixels are first reached: every way to the pixels (a row for writing or
// reading, a lock, a lock for reading, an exchange) sees the filled pixels with the row padding
// untouched; a restore after it shows the junk, not the fill; the fill moves the stamp on as a
// written fill does.
TEST(SurfaceFillWhenReached, EveryWayToThePixelsSeesTheFill) {
  enum class Way { kRow, kConstRow, kLock, kLockForReading, kExchange };
  struct Case {
    const char* name;
    Way way;
  };
  const uint16_t kFill = 0x5AC3;
  for (const Case& c : {Case{"row", Way::kRow}, Case{"const row", Way::kConstRow},
                        Case{"lock", Way::kLock}, Case{"lock for reading", Way::kLockForReading},
                        Case{"exchange", Way::kExchange}}) {
    SCOPED_TRACE(c.name);
    platform::SurfaceOptions options;
    options.pitch_padding = 6;
    auto s = Surface::Create(5, 3, PixelLayout::kRgb555, options);
    auto other = Surface::Create(5, 3, PixelLayout::kRgb555, options);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(other, nullptr);
    const uint64_t before = s->stamp();
    s->FillWhenReached(kFill);
    EXPECT_NE(s->stamp(), before);
    const uint64_t filled = s->stamp();
    const Surface* seen = s.get();
    const uint8_t* bits = nullptr;
    platform::SurfaceLock lock;
    switch (c.way) {
      case Way::kRow:
        bits = reinterpret_cast<const uint8_t*>(s->Row(0));
        break;
      case Way::kConstRow:
        bits = reinterpret_cast<const uint8_t*>(std::as_const(*s).Row(0));
        EXPECT_EQ(s->stamp(), filled) << "reading changes no picture";
        break;
      case Way::kLock:
        ASSERT_TRUE(s->Lock(lock));
        bits = lock.bits;
        s->Unlock();
        break;
      case Way::kLockForReading:
        ASSERT_TRUE(s->LockForReading(lock));
        bits = lock.bits;
        s->Unlock();
        EXPECT_EQ(s->stamp(), filled);
        break;
      case Way::kExchange:
        ASSERT_TRUE(s->ExchangePixels(*other));
        EXPECT_EQ(s->Row(0)[0], 0) << "the other surface's pixels";
        seen = other.get();
        bits = reinterpret_cast<const uint8_t*>(std::as_const(*other).Row(0));
        break;
    }
    for (int y = 0; y < 3; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(bits + y * seen->pitch());
      for (int x = 0; x < 5; ++x) EXPECT_EQ(row[x], kFill) << x << "," << y;
      for (int x = 5; x < seen->pitch() / 2; ++x) EXPECT_EQ(row[x], 0) << "padding " << x;
    }
  }

  auto s = Surface::Create(4, 2, PixelLayout::kRgb565);
  ASSERT_NE(s, nullptr);
  s->FillWhenReached(kFill);
  s->SetLost(true);
  platform::SurfaceLock lock;
  EXPECT_FALSE(s->LockForReading(lock));
  ASSERT_TRUE(s->Restore());
  EXPECT_EQ(std::as_const(*s).Row(1)[3], platform::kLostSurfaceJunk) << "no fill after a restore";
  s->FillWhenReached(1);
  s->FillWhenReached(2);
  EXPECT_EQ(s->Row(1)[3], 2) << "the last fill asked for";
  s->Row(0)[0] = 7;
  EXPECT_EQ(s->Row(0)[0], 7) << "a fill is written once";
}

TEST(DisplaySettings, PixelFormatKeyChoosesTheLayout) {
  platform::MemoryConfig config;
  EXPECT_EQ(platform::PixelLayoutSetting(config), PixelLayout::kRgb565);
  for (auto [value, layout] : {std::pair{"555", PixelLayout::kRgb555}, {"565", PixelLayout::kRgb565},
                               {"bogus", PixelLayout::kRgb565}, {"", PixelLayout::kRgb565}}) {
    config.Set("pixel format", value);
    EXPECT_EQ(platform::PixelLayoutSetting(config), layout) << value;
  }
}

}  // namespace
