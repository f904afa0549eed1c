// Display set-up, the surface table, user surfaces, colour matching and the restore of lost
// surfaces.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "display_test_support.h"
#include "engine/app/doors.h"
#include "testsupport/trace_capture.h"

namespace {

using display_test::DisplayTest;
using platform::PixelLayout;
using platform::Surface;
using Step = platform::headless::HeadlessDisplay::Step;

// Fixture for the fixed table of display surfaces 1 to 13, run once for each pixel layout that
// INSTANTIATE_FOR_BOTH_LAYOUTS supplies; GetParam() is that layout.
class SurfaceTableTest : public DisplayTest {};
INSTANTIATE_FOR_BOTH_LAYOUTS(SurfaceTableTest);

// Every table surface is a full 640 x 480 screen in the selected layout, and GetSurfaceNo maps
// each pointer back to the id it came from.
TEST_P(SurfaceTableTest, IdsOneToThirteenExistWithTheirSizesMemoryAndClears) {
  auto& dd = ddraw();
  EXPECT_EQ(dd.IsFullScreen(), 1);
  EXPECT_EQ(dd.GetDirectDraw(), &display());
  for (SurfaceId id = 1; id <= 13; ++id) {
    SCOPED_TRACE(id);
    Surface* s = dd.GetSurface(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width(), 640);
    EXPECT_EQ(s->height(), 480);
    EXPECT_EQ(s->layout(), GetParam());
    EXPECT_GT(s->pitch(), 640 * 2);  // the test display pads every row
    EXPECT_EQ(dd.GetSurfaceNo(s), id);
    // GetSurfaceDesc reports the surface's byte size, which is rows times pitch. Pitch is used
    // rather than width * 2 because rows are padded.
    EXPECT_EQ(dd.GetSurfaceDesc(s), static_cast<uint32_t>(480 * s->pitch()));
    // Only the flip chain lives in video memory.
    EXPECT_EQ(dd.GetSurfaceCaps(s) != 0, id == 1 || id == 3);
  }
  // Ids outside 1 to 13 give null. That includes 0, negative ids and ids just past the end.
  for (SurfaceId id : {0, 14, 15, 99, -1}) EXPECT_EQ(dd.GetSurface(id), nullptr) << id;

  // The clears of the set-up: 2, 4, 12, 13 black; 5-11 transparent.
  for (SurfaceId id : {2, 4, 12, 13}) EXPECT_EQ(Pixel(id, 639, 479), 0) << id;
  // Key() is the packed colour key for the current layout. Surfaces 5 to 11 start filled with it
  // rather than with black.
  for (SurfaceId id = 5; id <= 11; ++id) EXPECT_EQ(Pixel(id, 639, 479), Key()) << id;
}

// Id 2 is looked up again on every GetSurface call: a nonzero flip mode, negative included, gives
// the flip buffer (id 3), and zero gives the back buffer.
TEST_P(SurfaceTableTest, IdTwoResolvesToTheFlipBufferExactlyWhileTheFlipModeIsNonzero) {
  auto& dd = ddraw();
  Surface* back = dd.GetSurface(2);
  Surface* flip = dd.GetSurface(3);
  ASSERT_NE(back, flip);
  struct Case {
    int mode;
    Surface* expected;
  };
  // Zero and nonzero modes alternate, so the result follows the latest mode and does not stick
  // after the first change.
  for (Case c : {Case{1, flip}, Case{0, back}, Case{2, flip}, Case{-1, flip}, Case{0, back}}) {
    dd.SetFlipMode(c.mode);
    EXPECT_EQ(dd.GetSurface(2), c.expected) << c.mode;
    // The flip buffer keeps its own number whatever id 2 stands for.
    EXPECT_EQ(dd.GetSurfaceNo(flip), 3);
  }
  // The two named setters only store the modes 1 and 0.
  dd.SetFlipDirect();
  EXPECT_EQ(dd.GetFlipMode(), 1);
  dd.SetFlipOneCussion();
  EXPECT_EQ(dd.GetFlipMode(), 0);

  // Pointers that are not in the numbered table, such as a user surface or null, get number 0.
  UserSurface n = dd.CreateUserSurface(32, 32);
  ASSERT_GE(n, 0);
  EXPECT_EQ(dd.GetSurfaceNo(dd.GetUserSurface(n)), 0);
  EXPECT_EQ(dd.GetSurfaceNo(nullptr), 0);
}

// ---- Colours ----

struct ColorCase {
  // The expected packed values for one layout: the colour key, then the red, green and blue
  // primaries.
  PixelLayout layout;
  uint32_t key, red, green, blue;
};

// The engine is built inside the test, with the trace running before InitDirectDraw, so the
// colour-key line the set-up writes is caught.
class ColorMatchTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorMatchTest, MatchesTheKeyAndPrimariesByTruncationAndTurnsBackByReplication) {
  const ColorCase& c = GetParam();
  testsupport::TestEngine engine;
  testsupport::TraceCapture trace;
  display_test::SelectLayout(engine, c.layout);
  auto& dd = engine.ctx().ddraw;
  ASSERT_EQ(dd.InitDirectDraw(), 1);
  EXPECT_EQ(dd.GetColorKey(), c.key);
  EXPECT_EQ(dd.GetPrimaryColor(0), c.red);
  EXPECT_EQ(dd.GetPrimaryColor(1), c.green);
  EXPECT_EQ(dd.GetPrimaryColor(2), c.blue);
  EXPECT_EQ(dd.MatchedLayout(), c.layout);
  // 0x00FFFF00 has blue and green full and red zero. In 565 that packs to 0x07E0 | 0x001F =
  // 0x07FF, which is the key.
  EXPECT_EQ(dd.ColorMatch(5, 0x00FFFF00), c.key);
  // Low bits are dropped, not rounded.
  EXPECT_EQ(dd.ColorMatch(12, 0x070307), 0u);
  // Unpacking fills the low bits by replicating the high ones. A full 6-bit or 5-bit field
  // therefore comes back as 0xFF, and 0x07FF turns back into 0xFFFF00.
  EXPECT_EQ(platform::UnpackToColorRef(static_cast<uint16_t>(c.key), c.layout), 0xFFFF00u);
  EXPECT_EQ(platform::UnpackToColorRef(static_cast<uint16_t>(c.red), c.layout), 0x0000FFu);
  // 32 bytes hold the label, up to eight hex digits, the newline and the terminator.
  char expected[32];
  std::snprintf(expected, sizeof expected, "dwColorKey = %x\n", c.key);
  EXPECT_TRUE(trace.Contains(expected));

  // No surface, or one that cannot be locked: the failure value.
  EXPECT_EQ(dd.ColorMatch(0, 0xFFFFFF), 0xFFFFFFFFu);
  // A lost surface whose restore fails cannot be locked, so the match fails the same way.
  dd.GetSurface(12)->SetRestoreFails(true);
  dd.GetSurface(12)->SetLost(true);
  EXPECT_EQ(dd.ColorMatch(12, 0xFFFFFF), 0xFFFFFFFFu);
}

// Both keys are green plus blue at full strength. In 555 that is 0x03E0 | 0x001F = 0x03FF.
INSTANTIATE_TEST_SUITE_P(Layouts, ColorMatchTest,
                         ::testing::Values(ColorCase{PixelLayout::kRgb565, 0x07FF, 0xF800, 0x07E0,
                                                     0x001F},
                                           ColorCase{PixelLayout::kRgb555, 0x03FF, 0x7C00, 0x03E0,
                                                     0x001F}),
                         [](const auto& info) {
                           // Names the two instances after their layouts.
                           return info.param.layout == PixelLayout::kRgb565 ? "Rgb565" : "Rgb555";
                         });

// ---- User surfaces ----

class UserSurfaceTest : public DisplayTest {};
INSTANTIATE_FOR_BOTH_LAYOUTS(UserSurfaceTest);

// The table has 1024 slots, numbered 0 to 1023. Each creation takes the lowest free number, and
// creation returns -1 once all are taken.
TEST_P(UserSurfaceTest, NumbersAreTheLowestFreeAndTheTableHoldsOneThousandTwentyFour) {
  auto& dd = ddraw();
  for (int n = 0; n < 1024; ++n) ASSERT_EQ(dd.CreateUserSurface(2, 2), n);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), -1);
  // Deleting any in-range number returns 1, even when the slot is already free.
  EXPECT_EQ(DeleteUserSurface(700), 1);
  EXPECT_EQ(dd.GetUserSurface(700), nullptr);
  EXPECT_EQ(DeleteUserSurface(700), 1);  // freeing a free number changes nothing
  EXPECT_EQ(DeleteUserSurface(5), 1);
  // With 5 and 700 free, the lowest goes first: 5 here, then 700 on the next creation. That leaves
  // the table full again.
  EXPECT_EQ(CreateUserSurface(4, 4), 5);
  EXPECT_EQ(dd.GetUserSurface(5)->width(), 4);
  EXPECT_EQ(dd.CreateUserSurfaceEx(4, 4, 1), 700);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), -1);

  // A number freed by releasing its surface directly, a failed creation, and the release of the
  // whole display each leave the lowest free number to the next creation.
  dd.ReleaseSurface(dd.GetUserSurface(900));
  // Releasing a user surface directly also clears its slot, as the null lookup shows.
  dd.ReleaseSurface(dd.GetUserSurface(3));
  EXPECT_EQ(dd.GetUserSurface(3), nullptr);
  // A zero width fails and takes no number, so the next two creations fill 3 and then 900.
  EXPECT_EQ(dd.CreateUserSurface(0, 2), -1);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), 3);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), 900);
  EXPECT_EQ(DeleteUserSurface(1023), 1);
  EXPECT_EQ(DeleteUserSurface(2), 1);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), 2);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), 1023);
  // Releasing and setting up the display again empties the whole table, so numbering starts over
  // at 0.
  dd.ReleaseDirectDraw();
  ASSERT_EQ(dd.InitDirectDraw(), 1);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), 0);
  EXPECT_EQ(dd.CreateUserSurface(2, 2), 1);
}

// Memory kind 0 asks for system memory and 1 for video memory. Any other kind is refused.
TEST_P(UserSurfaceTest, MemoryKindsAndFailedCreationsLeaveTheSlotFree) {
  auto& dd = ddraw();
  UserSurface sys = dd.CreateUserSurfaceEx(8, 8, 0);
  UserSurface vid = dd.CreateUserSurfaceEx(8, 8, 1);
  EXPECT_EQ(dd.GetSurfaceCaps(dd.GetUserSurface(sys)), 0u);
  EXPECT_EQ(dd.GetSurfaceCaps(dd.GetUserSurface(vid)), kSurfaceCapsVideoMemory);
  // When video memory cannot be had, kind 1 still succeeds but the surface lands in system memory,
  // so its caps read 0.
  display().video_memory_fails = true;  // video memory gone: system memory instead
  UserSurface fallback = dd.CreateUserSurfaceEx(8, 8, 1);
  ASSERT_GE(fallback, 0);
  EXPECT_EQ(dd.GetSurfaceCaps(dd.GetUserSurface(fallback)), 0u);

  testsupport::TraceCapture trace;
  EXPECT_EQ(dd.CreateUserSurfaceEx(8, 8, 2), -1);
  EXPECT_EQ(dd.CreateUserSurfaceEx(8, 8, -1), -1);
  EXPECT_EQ(dd.CreateUserSurface(0, 8), -1);
  EXPECT_TRUE(trace.Contains("CDdrawFunc::CreateSurface Failed\n"));
  // Numbers 0 to 2 went to sys, vid and fallback. The refused requests took none, so 3 is next.
  EXPECT_EQ(dd.CreateUserSurface(8, 8), 3);  // the failures took no number
}

// The count of user surfaces made rises by one for each surface made (a work surface, a
// layer's larger stand-in), never for a refusal or a delete: a frame benchmark tells the frames
// that build content from those that only draw it by this count.
TEST_P(UserSurfaceTest, UserSurfacesMadeCountsEachSurfaceMadeAndNoRefusal) {
  // Each case pairs an action with the change it should make to user_surfaces_made(). The count is
  // read before and after each case, so the cases do not depend on each other.
  auto& dd = ddraw();
  UserSurface kept = -1;
  const struct {
    const char* what;
    std::function<void()> act;
    uint64_t made;
  } cases[] = {
      {"a system-memory surface", [&] { kept = dd.CreateUserSurface(8, 8); }, 1},
      {"a video-memory surface", [&] { dd.CreateUserSurfaceEx(8, 8, 1); }, 1},
      {"a layer's larger stand-in", [&] { dd.ResizeSurface(SURFACE_BG, 0, 800, 600); }, 1},
      {"a stand-in made anew", [&] { dd.ResizeSurface(SURFACE_BG, 0, 900, 600); }, 1},
      {"an unknown memory kind", [&] { dd.CreateUserSurfaceEx(8, 8, 2); }, 0},
      {"an empty size", [&] { dd.CreateUserSurface(0, 8); }, 0},
      {"a resize of a surface that is no layer",
       [&] { dd.ResizeSurface(SURFACE_SCRATCH, 0, 800, 600); }, 0},
      {"a delete", [&] { DeleteUserSurface(kept); }, 0},
  };
  for (const auto& c : cases) {
    const uint64_t before = dd.user_surfaces_made();
    c.act();
    EXPECT_EQ(dd.user_surfaces_made() - before, c.made) << c.what;
  }
}

// Out-of-range numbers are refused everywhere. Unlike a free in-range number, deleting one returns
// 0.
TEST_P(UserSurfaceTest, NumbersOutsideTheTableAreRefused) {
  auto& dd = ddraw();
  for (UserSurface n : {-1, 1024, -1000, 1 << 30}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dd.GetUserSurface(n), nullptr);
    EXPECT_EQ(DeleteUserSurface(n), 0);
    EXPECT_EQ(dd.AttachUserSurface(5, n), 0);
  }
  // The refused attaches left layer 5 where it was.
  EXPECT_NE(dd.GetSurface(5), nullptr);
}

// The surfaces tried first are all refused, so attaching only works for the ids the code accepts
// as layers. Layer 5 is one of them.
TEST_P(UserSurfaceTest, AttachExchangesWithALayerAndASecondAttachExchangesBack) {
  auto& dd = ddraw();
  UserSurface n = dd.CreateUserSurface(700, 500);
  Surface* user = dd.GetUserSurface(n);
  Surface* layer = dd.GetSurface(5);

  for (SurfaceId id : {1, 2, 3, 9, 10, 13, 14, 0}) EXPECT_EQ(dd.AttachUserSurface(id, n), 0) << id;
  // n is 0, so slot 3 is empty here and the attach is refused.
  EXPECT_EQ(dd.AttachUserSurface(5, 3), 0);  // empty user slot
  EXPECT_EQ(dd.GetSurface(5), layer);

  // A successful attach swaps the two pointers: the layer id now resolves to the user surface and
  // the user slot holds the old layer.
  ASSERT_EQ(dd.AttachUserSurface(5, n), 1);
  EXPECT_EQ(dd.GetSurface(5), user);
  EXPECT_EQ(dd.GetUserSurface(n), layer);
  EXPECT_EQ(dd.GetSurfaceNo(user), 5);
  // Attaching the same pair again swaps them back.
  ASSERT_EQ(dd.AttachUserSurface(5, n), 1);
  EXPECT_EQ(dd.GetSurface(5), layer);
  EXPECT_EQ(dd.GetUserSurface(n), user);
}

// ---- Set-up failures and release ----

struct FailCase {
  const char* name;
  Step step;
  // Used only by kSurface cases: which surface creation in the set-up fails.
  int surface_index;  // for kSurface
};

class InitFailureTest : public ::testing::TestWithParam<FailCase> {};

// Whichever set-up step fails, InitDirectDraw returns 0 and shows exactly one error box owned by
// the window.
TEST_P(InitFailureTest, ShowsTheErrorBoxReturnsZeroAndReleasesSafely) {
  const FailCase& c = GetParam();
  testsupport::TestEngine engine;
  auto& display = engine.host.display;
  display.fail_step = c.step;
  display.fail_surface_index = c.surface_index;
  auto& dd = engine.ctx().ddraw;
  int sprites_deleted = 0;
  // Counts the hook's calls so the test can check whether release deleted all sprites.
  dd.hooks().delete_all_sprites = [&] { ++sprites_deleted; };

  EXPECT_EQ(dd.InitDirectDraw(), 0);
  const auto& boxes = engine.host.window.boxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].owned);
  EXPECT_EQ(boxes[0].caption, "ERROR");
  EXPECT_EQ(boxes[0].text, "DirectX 的初始化失敗了。\n結束程式。");

  dd.ReleaseDirectDraw();
  // The second release must find nothing left to give back.
  dd.ReleaseDirectDraw();
  EXPECT_FALSE(display.open);
  EXPECT_FALSE(display.mode_set);
  // Sprites are deleted only when the display got past opening.
  EXPECT_EQ(sprites_deleted, c.step == Step::kOpen ? 0 : 1);
  for (SurfaceId id = 1; id <= 13; ++id) EXPECT_EQ(dd.GetSurface(id), nullptr) << id;
  EXPECT_EQ(dd.GetDirectDraw(), nullptr);
  // Releasing shows no further box.
  EXPECT_EQ(boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InitFailureTest,
    ::testing::Values(FailCase{"Open", Step::kOpen, 0}, FailCase{"Exclusive", Step::kExclusive, 0},
                      FailCase{"Mode", Step::kMode, 0}, FailCase{"Primary", Step::kPrimary, 0},
                      FailCase{"FlipBuffer", Step::kFlipBuffer, 0},
                      FailCase{"BackBuffer", Step::kSurface, 0},
                      FailCase{"Layer4", Step::kSurface, 4},
                      FailCase{"Debug2", Step::kSurface, 10},
                      FailCase{"Clipper", Step::kClipper, 0},
                      FailCase{"ShowDesktop", Step::kShowDesktop, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With no display seam, set-up fails and shows the box. Release is still called afterwards.
TEST(InitWithoutDisplay, FailsWithTheBox) {
  platform::headless::HeadlessPlatform host;
  host.seams().display = nullptr;
  EngineContext context(host.seams());
  ContextScope scope(context);
  EXPECT_EQ(context.ddraw.InitDirectDraw(), 0);
  EXPECT_EQ(host.window.boxes.size(), 1u);
  context.ddraw.ReleaseDirectDraw();
}

TEST_P(SurfaceTableTest, ReleaseGivesEverythingBackOnceAndSetUpPresentsAtBothEnds) {
  auto& dd = ddraw();
  int sprites_deleted = 0;
  // The hook checks that sprites go before the surfaces are freed, because sprite entries draw
  // onto those surfaces.
  dd.hooks().delete_all_sprites = [&] {
    ++sprites_deleted;
    EXPECT_NE(dd.GetSurface(2), nullptr);  // sprites go while the surfaces still exist
  };
  UserSurface n = dd.CreateUserSurface(16, 16);
  // Set-up presents one frame. Release presents a second and calls show-desktop once more.
  EXPECT_EQ(display().frames_presented, 1);  // the set-up's desktop flip
  const int desktop = display().show_desktop_calls;

  dd.ReleaseDirectDraw();
  EXPECT_EQ(sprites_deleted, 1);
  EXPECT_EQ(display().frames_presented, 2);
  EXPECT_EQ(display().show_desktop_calls, desktop + 1);
  EXPECT_FALSE(display().open);
  EXPECT_EQ(dd.GetUserSurface(n), nullptr);
  for (SurfaceId id = 1; id <= 13; ++id) EXPECT_EQ(dd.GetSurface(id), nullptr);

  // A second release presents nothing and deletes no sprites.
  dd.ReleaseDirectDraw();
  EXPECT_EQ(sprites_deleted, 1);
  EXPECT_EQ(display().frames_presented, 2);
}

// ---- Restore ----

class RestoreTest : public DisplayTest {
 protected:
  // Paints the back buffer and work surfaces 10 to 13 with a marker, so the restore's clears can
  // be seen.
  void PaintAll() {
    for (SurfaceId id : {2, 10, 11, 12, 13}) Paint(id, {0, 0, 640, 480}, 0x1234);
  }
};
INSTANTIATE_FOR_BOTH_LAYOUTS(RestoreTest);

// Losing the primary also loses the flip buffer. Restoring brings every surface back, clears the
// back buffer and work surfaces to black or the key, leaves layers alone, and runs the text redraw
// hook once.
TEST_P(RestoreTest, RestoresPrimaryAndTheFourWorkSurfacesWithTheirClears) {
  auto& dd = ddraw();
  int redraws = 0;
  dd.hooks().redraw_text = [&] { ++redraws; };
  PaintAll();
  Paint(5, {0, 0, 640, 480}, 0x1234);
  for (SurfaceId id : {1, 10, 11, 12, 13}) dd.GetSurface(id)->SetLost(true);
  EXPECT_TRUE(dd.GetSurface(3)->IsLost());  // the flip buffer goes with the primary

  ASSERT_EQ(dd.RestoreAllSurfaces(), 1);
  for (SurfaceId id = 1; id <= 13; ++id) EXPECT_FALSE(dd.GetSurface(id)->IsLost()) << id;
  EXPECT_EQ(Pixel(2, 100, 100), 0);  // the primary's case clears the back buffer to black
  EXPECT_EQ(Pixel(10, 100, 100), Key());
  EXPECT_EQ(Pixel(11, 100, 100), Key());
  EXPECT_EQ(Pixel(12, 100, 100), 0);
  EXPECT_EQ(Pixel(13, 100, 100), 0);
  EXPECT_EQ(Pixel(5, 100, 100), 0x1234);  // layers are not touched
  EXPECT_EQ(redraws, 1);
}

// Restoring goes through the primary, then 10, 11, 12, 13, and returns 0 at the first failure
// without calling the redraw hook.
TEST_P(RestoreTest, AFailedRestoreReturnsZeroAtOnce) {
  auto& dd = ddraw();
  int redraws = 0;
  dd.hooks().redraw_text = [&] { ++redraws; };
  PaintAll();
  for (SurfaceId id : {10, 11, 12, 13}) dd.GetSurface(id)->SetLost(true);
  dd.GetSurface(11)->SetRestoreFails(true);

  EXPECT_EQ(dd.RestoreAllSurfaces(), 0);
  // Checked in order primary, 10, 11, 12, 13: 10 came back and was cleared, 11 failed, and the
  // ones after it were not tried.
  EXPECT_FALSE(dd.GetSurface(10)->IsLost());
  EXPECT_EQ(Pixel(10, 0, 0), Key());
  EXPECT_TRUE(dd.GetSurface(11)->IsLost());
  EXPECT_TRUE(dd.GetSurface(12)->IsLost());
  EXPECT_TRUE(dd.GetSurface(13)->IsLost());
  EXPECT_EQ(Pixel(2, 0, 0), 0x1234);  // primary was not lost: back buffer kept
  EXPECT_EQ(redraws, 0);
}

TEST_P(SurfaceTableTest, LockSurfaceHandsOutPointerAndPitch) {
  auto& dd = ddraw();
  Surface* s = dd.GetSurface(12);
  SurfaceDesc desc;
  ASSERT_EQ(dd.LockSurface(s, &desc), 1);
  EXPECT_EQ(desc.pitch, s->pitch());
  EXPECT_EQ(desc.width, 640);
  // Row 3 starts 3 * pitch bytes in, and pixel 7 of that row is 14 bytes further on, since each
  // pixel is two bytes.
  reinterpret_cast<uint16_t*>(desc.bits + 3 * desc.pitch)[7] = 0x4321;
  s->Unlock();
  EXPECT_EQ(Pixel(12, 7, 3), 0x4321);
  // A null or lost surface cannot be locked, so LockSurface returns 0.
  EXPECT_EQ(dd.LockSurface(nullptr, &desc), 0);
  s->SetLost(true);
  EXPECT_EQ(dd.LockSurface(s, &desc), 0);
}

TEST_P(SurfaceTableTest, ReleasedSurfacesAreForgottenAndUnknownOnesIgnored) {
  auto& dd = ddraw();
  Surface* s = dd.CreateSurface(10, 10);
  ASSERT_NE(s, nullptr);
  // Releasing the same pointer twice, or null, does nothing.
  dd.ReleaseSurface(s);
  dd.ReleaseSurface(s);  // already gone: nothing happens
  dd.ReleaseSurface(nullptr);
  Surface* v = dd.CreateSurfaceVideo(10, 10);
  EXPECT_EQ(dd.GetSurfaceCaps(v), kSurfaceCapsVideoMemory);
}

}  // namespace
