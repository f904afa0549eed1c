// Minigame objects: animations, motion scripts, moves, flips, parents, layer lists and hit boxes,
// read back through the objects' getters and records after mg_obj_update.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/context.h"
#include "engine/sound/dsound_func.h"
#include "minigames/framework/minigame_framework.h"
#include "minigames/framework/minigame_object.h"
#include "minigames/framework/minigame_od.h"
#include "minigames/framework/minigame_surface.h"
#include "mg_fixture.h"
#include "platform/sound_buffer.h"
#include "testsupport/minigame_runner.h"
#include "testsupport/od_writer.h"
#include "testsupport/wav_writer.h"

namespace {

using mg_test::MgFixture;
using testsupport::OdWriter;

// Path of the object data file that Load writes and mg_obj_create reads; the runner test writes
// its own data to the same path.
constexpr const char* kOd = "tamvik3\\od\\mg_test.od";

// Packs each 16-bit word low byte first, so -1 becomes FF FF and 0x1004 becomes 04 10; RawAnim and
// RawScript use it to lay out records word by word.
std::vector<uint8_t> Words(const std::vector<int16_t>& words) {
  std::vector<uint8_t> out;
  for (int16_t w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  return out;
}

// Images 1-9 are 4 x 4 solids; records are added by the tests.
OdWriter SmallImages() {
  OdWriter od;
  // The third colour argument, 20 * i, runs from 20 to 180, so the cast to uint8_t never wraps and
  // each of the nine images gets a different value.
  for (int i = 1; i <= 9; ++i) od.Solid(i, 4, 4, static_cast<uint8_t>(20 * i), 0, 0);
  return od;
}

// Each test opens the minigame screen in SetUp and closes it in TearDown; between the two, Load
// builds the object table from an OD file, and mg_obj_update advances every object by one step.
class MinigameObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture must have opened before the screen is opened; an ASSERT in SetUp stops the test
    // body from running.
    ASSERT_TRUE(f.opened);
    ASSERT_EQ(mg_screen_open(), 1);
  }
  void TearDown() override { mg_screen_close(); }

  // Writes the built file to kOd, then creates the objects from it; the tests call this before
  // putting objects that use its animations or scripts.
  void Load(const OdWriter& od) {
    f.Write(kOd, od.Build());
    ASSERT_EQ(mg_obj_create(kOd), 1);
  }
  // Animation or script n from raw words.
  static void RawAnim(OdWriter& od, int n, const std::vector<int16_t>& words) {
    // od.Raw stores the bytes and returns their offset, which becomes entry n of the animation
    // table; RawScript does the same for the script table.
    od.Entry(OdWriter::kAnimations, n, od.Raw(Words(words)));
  }
  static void RawScript(OdWriter& od, int n, const std::vector<int16_t>& words) {
    od.Entry(OdWriter::kScripts, n, od.Raw(Words(words)));
  }
  // Dereferences mg_obj without a check, so it is only used for indices 0-255; the bounds test
  // shows that mg_obj gives nullptr outside that range.
  static const MgObject& O(int o) { return *mg_obj(o); }
  // Each call is one step; the frame durations, waits and move lengths in these tests are counted
  // in these calls.
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) mg_obj_update();
  }

  MgFixture f;
};

// ---- Animations ----

TEST_F(MinigameObjects, AnimationEndsAndFramesFollowTheTable) {
  OdWriter od = SmallImages();
  // Animation records are pairs of image and duration closed by -1: record 10 shows image 1 for 2
  // steps, 2 for 1 and 3 for 3, which gives the "simple frames loop" row 1,1,2,3,3,3 and then
  // starts again at 1.
  RawAnim(od, 10, {1, 2, 2, 1, 3, 3, -1});
  RawAnim(od, 11, {1, 1, 2, 2, -1});
  RawAnim(od, 12, {1, 1, 2, 1, -1});
  // Animation 13 is the follow-on that the "next animation" case sets with mg_obj_set_next_anim.
  RawAnim(od, 13, {5, 1, -1});
  RawAnim(od, 14, {1, 0, 2, -3, 3, 1, -1});
  RawAnim(od, 15, {-1});
  // Image numbers 700 and 1023 sit around image 1, so that the expected row N,N,1,N shows that
  // only 1 draws.
  RawAnim(od, 16, {700, 1, 1023, 1, 1, 1, -1});
  RawAnim(od, 17, {-2, 4095, 0, 0, 1, 1, 1, -1});
  Load(od);

  // images holds the object's image after each update; ended means that mg_obj_anim_done gives 0
  // at the end; flags_after is checked only when it is not the 0xFFFFFFFF default.
  struct Case {
    const char* name;
    int32_t anim;
    uint32_t flags;
    int32_t next;
    std::vector<int32_t> images;  // per update
    bool ended;
    int32_t anim_after;
    uint32_t flags_after = 0xFFFFFFFF;  // checked when set
  };
  // Shorthand for the image value that means nothing is drawn.
  const int32_t N = mg::kNoImage;
  // The two delete cases both end without an image but leave different flags, 0 or 0x4000, and
  // only the one without 0x1000 reports the animation as ended.
  const std::vector<Case> cases = {
      {"simple frames loop", 10, 0, 0, {1, 1, 2, 3, 3, 3, 1, 1, 2}, true, 10},
      {"0x1000 holds the last frame", 11, 0x1000, 0, {1, 2, 2, 2, 2, 2}, true, 11},
      {"0x1000 | 0x40000 deletes", 12, 0x1000 | 0x40000, 0, {1, 2, N, N}, false, 0, 0},
      {"0x40000 alone deletes", 12, 0x40000, 0, {1, 2, N, N}, true, 0, 0x4000},
      {"the next animation starts at the end", 12, 0, 13, {1, 2, 5, 5, 5}, true, 13},
      {"0x80000 stands still", 10, 0x80000, 0, {1, 1, 1, 1, 1}, false, 10},
      {"a number without a record shows that image", 7, 0, 0, {7, 7}, false, 7},
      {"a number past the image slots shows none", 600, 0, 0, {N, N}, false, 600},
      {"durations 0 and -3 last one step", 14, 0, 0, {1, 2, 3, 1}, true, 14},
      {"[-1] alone ends and shows nothing", 15, 0, 0, {N, N, N}, true, 15},
      {"images 700 and 1023 are no image", 16, 0, 0, {N, N, 1, N}, true, 16},
      {"a composite part of image 4095 is no image", 17, 0, 0, {N, 1, N}, true, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing every object between cases keeps one case's animation, flags and timers out of the
    // next; object 1 is then put on layer 5 at the origin.
    mg_obj_clear_all();
    mg_obj_put(1, 0, 0, 5, c.anim, c.flags);
    if (c.next != 0) mg_obj_set_next_anim(1, c.next);
    EXPECT_EQ(mg_obj_anim_done(1), 1);
    std::vector<int32_t> images;
    for (size_t i = 0; i < c.images.size(); ++i) {
      mg_obj_update();
      images.push_back(O(1).image);
    }
    EXPECT_EQ(images, c.images);
    EXPECT_EQ(mg_obj_anim_done(1), c.ended ? 0 : 1);
    EXPECT_EQ(mg_obj_get_anim(1), c.anim_after);
    // The sentinel skips the flag check for rows that set no flags_after.
    if (c.flags_after != 0xFFFFFFFF) {
      EXPECT_EQ(O(1).flags, c.flags_after);
    }
  }
}

TEST_F(MinigameObjects, CompositeFrameKeepsItsPartsOffsetsAndMirrorBits) {
  OdWriter od = SmallImages();
  // Frame one has two parts lasting 2 steps: image 4 with mirror bit 0x1000 at (5, -6), and image
  // 2 with 0x2000 at (-7, 8). Frame two is image 3 for 1 step.
  od.Animation(20, {OdWriter::Composite({{0x1000 | 4, 5, -6}, {0x2000 | 2, -7, 8}}, 2),
                    OdWriter::Simple(3, 1)});
  Load(od);
  mg_obj_put(1, 0, 0, 5, 20, 0);
  mg_obj_update();
  const MgObject& o = O(1);
  // The object takes its image, offset and mirror bits from the first part with the mirror bits
  // split off, and extra_parts counts the parts after it.
  EXPECT_EQ(o.image, 4);
  EXPECT_EQ(o.extra_parts, 1);
  EXPECT_EQ(o.frame_x, 5);
  EXPECT_EQ(o.frame_y, -6);
  EXPECT_EQ(o.frame_mirror, 0x1000);
  // The part list holds both parts for the drawing.
  const uint8_t* parts = Minigame().od.buffer.data() + o.parts;
  auto word = [&](int i) { return static_cast<int16_t>(parts[2 * i] | parts[2 * i + 1] << 8); };
  EXPECT_EQ(word(0), 0x1000 | 4);
  EXPECT_EQ(word(3), 0x2000 | 2);
  EXPECT_EQ(word(4), -7);
  EXPECT_EQ(word(5), 8);
  mg_obj_update();
  EXPECT_EQ(o.image, 4) << "two steps";
  // The third update reaches the simple frame, which resets the offset, mirror bits, extra part
  // count and part offset to zero.
  mg_obj_update();
  EXPECT_EQ(o.image, 3);
  EXPECT_EQ(o.extra_parts, 0);
  EXPECT_EQ(o.frame_x, 0);
  EXPECT_EQ(o.frame_mirror, 0);
  EXPECT_EQ(o.parts, 0u);
}

TEST_F(MinigameObjects, StreamsCutByTheEndOfTheDataEndTheAnimation) {
  OdWriter od = SmallImages();
  // The last record of the file: two frames without -1, then a composite cut in its parts.
  const uint32_t at = od.Raw(Words({1, 1, 2, 1, -3, 3, 0, 0, 4}));
  // Animation 30 starts at the first word, and animation 31 at byte 8, which is word 4, where the
  // cut composite begins.
  od.Entry(OdWriter::kAnimations, 30, at).Entry(OdWriter::kAnimations, 31, at + 8);
  Load(od);
  mg_obj_put(1, 0, 0, 5, 30, 0);
  mg_obj_put(2, 0, 0, 5, 31, 0);
  std::vector<int32_t> a, b;
  for (int i = 0; i < 5; ++i) {
    mg_obj_update();
    a.push_back(O(1).image);
    b.push_back(O(2).image);
  }
  // Animation 30 runs into the cut composite after its two frames, so it ends and restarts
  // (1,2,1,2,1); animation 31 is only the cut composite and shows nothing, yet both report ended.
  EXPECT_EQ(a, (std::vector<int32_t>{1, 2, 1, 2, 1}));
  EXPECT_EQ(b, (std::vector<int32_t>(5, mg::kNoImage)));
  EXPECT_EQ(mg_obj_anim_done(1), 0);
  EXPECT_EQ(mg_obj_anim_done(2), 0);
}

// ---- Motion scripts ----

TEST_F(MinigameObjects, ScriptOpcodesTable) {
  OdWriter od = SmallImages();
  // Animation 2 (image 1 for 2 steps) is the one opcode 6 waits on; animation 3 holds image 3 for
  // 100 steps, so opcode 2's effect is seen at once.
  od.Animation(2, {OdWriter::Simple(1, 2)});
  od.Animation(3, {OdWriter::Simple(3, 100)});
  struct Case {
    const char* name;
    std::vector<int16_t> words;
    // check, when set, runs on object 1 after the last update of the case.
    std::vector<int32_t> x;  // x after each update (opcode 1 marks progress)
    std::function<void(const MgObject&)> check;
  };
  // Speed 16 moves one pixel per step, so the move to x 4 takes four updates. "4 n" counts the
  // step that reads it: x stays 1 for three updates. In the opcode 7 case, bit 6 sets 0x40, bit 3
  // is set and cleared, value 2 on bit 11 and bits 40 and -1 change nothing, bit 31 sets
  // 0x80000000, and the closing 0 removes the script flag.
  const std::vector<Case> cases = {
      {"1 sets the position", {1, 30, 40, 0}, {30},
       [](const MgObject& o) { EXPECT_EQ(o.y, 40); }},
      {"2 sets the animation, shown at once", {2, 3, 0}, {0},
       [](const MgObject& o) {
         EXPECT_EQ(o.anim, 3);
         EXPECT_EQ(o.image, 3);
       }},
      {"3 moves at the speed", {3, 4, 0, 16, 0}, {1, 2, 3, 4, 4},
       [](const MgObject& o) { EXPECT_EQ(o.flags & mg::kObjMoving, 0u); }},
      {"3 with speed 0 arrives at once", {3, 50, 60, 0, 0}, {50},
       [](const MgObject& o) {
         EXPECT_EQ(o.y, 60);
         EXPECT_EQ(o.flags & mg::kObjMoving, 0u);
       }},
      {"3 with speed -4 arrives at once", {3, 50, 60, -4, 0}, {50}, nullptr},
      {"4 n waits n steps", {1, 1, 0, 4, 3, 1, 2, 0, 0}, {1, 1, 1, 2}, nullptr},
      {"4 with a negative count does not wait", {4, -5, 1, 9, 0, 0}, {9}, nullptr},
      {"5 waits for the move", {3, 4, 0, 16, 5, 1, 99, 0, 0}, {1, 2, 3, 4, 4, 99}, nullptr},
      {"6 waits for the animation's end", {2, 2, 6, 1, 99, 0, 0}, {0, 0, 0, 0, 99}, nullptr},
      {"an unknown opcode is skipped, its word only", {9, 1, 5, 0, 0}, {5}, nullptr},
      {"0 clears 0x2 and waits 9999", {0}, {0},
       [](const MgObject& o) {
         EXPECT_EQ(o.flags, 0u);
         EXPECT_EQ(o.script_wait, 9998) << "9999, less this step";
       }},
      {"7 sets and clears bits 0-31 only",
       {7, 6, 1, 7, 3, 1, 7, 3, 0, 7, 11, 2, 7, 40, 1, 7, -1, 1, 7, 31, 1, 0}, {0},
       [](const MgObject& o) { EXPECT_EQ(o.flags, 0x40u | 0x80000000u); }},
  };
  // Script 10 + i belongs to case i; all of them are written before the single Load, and each case
  // only starts its own script.
  for (size_t i = 0; i < cases.size(); ++i) RawScript(od, static_cast<int>(10 + i), cases[i].words);
  Load(od);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    mg_obj_clear_all();
    // mg_obj_script starts the script on object 1, and the test expects 1 for a script that
    // exists.
    ASSERT_EQ(mg_obj_script(1, static_cast<int32_t>(10 + i)), 1);
    std::vector<int32_t> xs;
    for (size_t s = 0; s < c.x.size(); ++s) {
      mg_obj_update();
      xs.push_back(O(1).x);
    }
    EXPECT_EQ(xs, c.x);
    if (c.check) c.check(O(1));
  }
  // Opcode 7 hid the object: it is not listed (the cleared objects 2-255 are, on layer 0).
  EXPECT_EQ(Minigame().layer_heads[0], 255);
  // Walks the layer-0 list through link until it reaches 0, checking that the hidden object 1 is
  // not in it.
  for (int32_t o = Minigame().layer_heads[0]; o != 0; o = O(o).link) EXPECT_NE(o, 1);
}

TEST_F(MinigameObjects, ScriptStartReplacesTheFlagsAndAMissingScriptDoesNothing) {
  OdWriter od = SmallImages();
  RawScript(od, 1, {4, 10, 0});
  Load(od);
  // Object 1 starts with flags 0x40 | 0x1000, so the test can show that a failed start keeps them
  // and a successful one replaces them.
  mg_obj_put(1, 3, 4, 7, 1, 0x40 | 0x1000);
  // Script 2 has no record: the call gives 0 and leaves the flags and the idle state unchanged.
  EXPECT_EQ(mg_obj_script(1, 2), 0);
  EXPECT_EQ(O(1).flags, 0x40u | 0x1000u);
  EXPECT_EQ(mg_obj_script_idle(), 1);
  // The optional third argument moves the object to layer 33, and the flags become kObjScript
  // alone.
  EXPECT_EQ(mg_obj_script(1, 1, 33), 1);
  EXPECT_EQ(O(1).flags, mg::kObjScript);
  EXPECT_EQ(mg_obj_get_layer(1), 33);
  EXPECT_EQ(mg_obj_script_idle(), 0);
  // The script waits 10 steps and then ends on opcode 0, so 11 updates are enough for
  // mg_obj_script_idle to report no running script again.
  Steps(11);
  EXPECT_EQ(mg_obj_script_idle(), 1);
  // Object 0 does not count.
  EXPECT_EQ(mg_obj_script(0, 1), 1);
  EXPECT_EQ(mg_obj_script_idle(), 1);
}

TEST_F(MinigameObjects, ScriptsCutByTheEndOfTheDataStopThere) {
  OdWriter od = SmallImages();
  RawScript(od, 1, {1, 7, 8, 3, 1});  // the last record: opcode 3 lacks two arguments
  Load(od);
  ASSERT_EQ(mg_obj_script(1, 1), 1);
  // One update runs opcode 1 (x 7), then reaches the cut opcode 3, which behaves like opcode 0:
  // flags are cleared and the wait is 9999 less this step.
  mg_obj_update();
  EXPECT_EQ(mg_obj_get_x(1), 7);
  EXPECT_EQ(O(1).flags, 0u);
  EXPECT_EQ(O(1).script_wait, 9998);
}

TEST_F(MinigameObjects, Opcode8PlaysTheStaticSound) {
  // The sound object is set up with no window; it is released at the end of the test.
  ASSERT_EQ(Ctx().dsound.Init(nullptr), 1);
  const testsupport::WavFile wav = testsupport::PcmWav(1, 22050, 16, std::vector<int16_t>(4000, 1000));
  f.Write("se\\a.wav", wav.Bytes());
  // Slots 4 and 5 hold the same wave, so only the slot number decides which one plays.
  for (int slot : {4, 5}) ASSERT_EQ(Ctx().dsound.LoadWaveToBuffer(slot, "se\\a.wav"), 1);
  OdWriter od = SmallImages();
  // The script names slots 5, 700 and -1 in one step; only slot 5 is expected to play, while slot
  // 4 beside it stays silent.
  od.Script(1, {OdWriter::Sound(5), OdWriter::Sound(700), OdWriter::Sound(-1), OdWriter::End()});
  Load(od);
  ASSERT_EQ(mg_obj_script(1, 1), 1);
  mg_obj_update();
  EXPECT_TRUE(Ctx().dsound.static_se.slot[5]->IsPlaying());
  EXPECT_FALSE(Ctx().dsound.static_se.slot[4]->IsPlaying());
  Ctx().dsound.Release();
}

// ---- Moves ----

TEST_F(MinigameObjects, MoveAtSpeed16Over100PixelsTakes100Steps) {
  Load(SmallImages());
  mg_obj_put(1, 0, 0, 5, 0, 0);
  // From (0,0) to (60,80) is 100 pixels, and speed 16 covers one pixel per step, so the move takes
  // 100 updates.
  ASSERT_EQ(mg_obj_move(1, 60, 80, 16), 1);
  Steps(99);
  EXPECT_EQ(mg_obj_moving(1), 1);
  EXPECT_NE(mg_obj_get_y(1), 80);
  // mg_obj_idle gives 0 while any object is moving.
  EXPECT_EQ(mg_obj_idle(), 0);
  mg_obj_update();
  EXPECT_EQ(mg_obj_moving(1), 0);
  EXPECT_EQ(mg_obj_get_x(1), 60);
  EXPECT_EQ(mg_obj_get_y(1), 80);
  EXPECT_EQ(mg_obj_idle(), 1);
}

TEST_F(MinigameObjects, EasedMovesOver3000StepsStayMonotonicAndEndExactly) {
  Load(SmallImages());
  for (uint32_t ease : {mg::kObjEaseOut, mg::kObjEaseIn}) {
    SCOPED_TRACE(ease);
    // The start is (0, 20000), and the eased move runs for exactly 3000 steps to (30000, -20000),
    // so x only rises and y only falls.
    mg_obj_put(1, 0, 20000, 5, 0, ease);
    ASSERT_EQ(mg_obj_move_n(1, 30000, -20000, 3000), 1);
    int32_t last_x = 0, last_y = 20000;
    int32_t half_x = 0;
    for (int s = 1; s <= 3000; ++s) {
      mg_obj_update();
      const int32_t x = mg_obj_get_x(1), y = mg_obj_get_y(1);
      ASSERT_GE(x, last_x) << s;
      ASSERT_LE(y, last_y) << s;
      ASSERT_LE(x, 30000) << s;
      if (s == 1500) half_x = x;
      last_x = x;
      last_y = y;
    }
    EXPECT_EQ(last_x, 30000);
    EXPECT_EQ(last_y, -20000);
    // On arrival both the moving flag and the ease flag are cleared.
    EXPECT_EQ(O(1).flags & (mg::kObjMoving | ease), 0u);
    // Ease-out decelerates (3/4 of the way at half time), ease-in accelerates (1/4).
    EXPECT_EQ(half_x, ease == mg::kObjEaseOut ? 22500 : 7500);
  }
}

TEST_F(MinigameObjects, MovesWithoutStepsArriveOnTheNextUpdate) {
  Load(SmallImages());
  const std::vector<std::function<int()>> moves = {
      [] { return mg_obj_move_n(1, 40, 50, 0); },
      [] { return mg_obj_move_n(1, 40, 50, -5); },
      [] { return mg_obj_move(1, 40, 50, 0); },
      [] { return mg_obj_move(1, 40, 50, -16); },
      [] { return mg_obj_move_z(1, 40, 50, 9, 0); },
  };
  for (size_t i = 0; i < moves.size(); ++i) {
    SCOPED_TRACE(i);
    // Each move is tried on a freshly put object 1 at the origin on layer 9.
    mg_obj_put(1, 0, 0, 9, 0, 0);
    ASSERT_EQ(moves[i](), 1);
    // A move with zero or negative steps or speed still reports moving until the next update,
    // which places the object exactly on the target.
    EXPECT_EQ(mg_obj_moving(1), 1);
    mg_obj_update();
    EXPECT_EQ(mg_obj_moving(1), 0);
    EXPECT_EQ(mg_obj_get_x(1), 40);
    EXPECT_EQ(mg_obj_get_y(1), 50);
  }
}

TEST_F(MinigameObjects, MoveZReachesTheLayerAndSpinEndsWithTheMove) {
  Load(SmallImages());
  mg_obj_put(1, 0, 0, 200, 0, 0);
  // The layer travels with x and y: from 200 to 100 over the same 100 steps, so it is 150, with x
  // 5, at the halfway point.
  ASSERT_EQ(mg_obj_move_z(1, 10, 20, 100, 16), 1);
  Steps(50);
  EXPECT_EQ(mg_obj_get_layer(1), 150);
  EXPECT_EQ(mg_obj_get_x(1), 5);
  Steps(50);
  EXPECT_EQ(mg_obj_get_layer(1), 100);
  EXPECT_EQ(mg_obj_get_x(1), 10);
  EXPECT_EQ(mg_obj_moving(1), 0);

  // With kObjSpin set, a 4-step move adds 32 to spin on each step while kObjRotate is set; x
  // reaches 4 on the fourth update, and the next update clears spin and both flags.
  mg_obj_put(2, 0, 0, 5, 0, mg::kObjSpin);
  mg_obj_move_n(2, 4, 0, 4);
  for (int32_t want : {32, 64, 96}) {
    mg_obj_update();
    EXPECT_EQ(O(2).spin, want);
    EXPECT_NE(O(2).flags & mg::kObjRotate, 0u);
  }
  mg_obj_update();  // arrives
  EXPECT_EQ(mg_obj_get_x(2), 4);
  mg_obj_update();
  EXPECT_EQ(O(2).flags & (mg::kObjSpin | mg::kObjRotate), 0u);
  EXPECT_EQ(O(2).spin, 0);
}

// ---- Flips ----

TEST_F(MinigameObjects, FlipChangesThePictureOnStep8AndEndsOnStep16) {
  OdWriter od = SmallImages();
  // Each animation holds a single image for 100 steps, so only the flip can change the picture.
  od.Animation(1, {OdWriter::Simple(1, 100)}).Animation(2, {OdWriter::Simple(2, 100)});
  Load(od);
  mg_obj_put(1, 0, 0, 5, 1, 0);
  mg_obj_update();
  // Flipping to animation 2 makes mg_obj_flipping report 1 and mg_obj_idle report 0 until the flip
  // ends.
  ASSERT_EQ(mg_obj_flip(1, 2), 1);
  EXPECT_EQ(mg_obj_flipping(1), 1);
  EXPECT_EQ(mg_obj_idle(), 0);
  for (int s = 1; s <= 16; ++s) {
    mg_obj_update();
    EXPECT_EQ(O(1).image, s < 8 ? 1 : 2) << s;
    if (s < 16) {
      // turn starts at 128 and adds 8 each step (136 on step 1, 248 on step 15); the image
      // switches on step 8, and on step 16 turn returns to 0 and both flags clear.
      EXPECT_EQ(O(1).turn, 128 + 8 * s) << s;
      EXPECT_EQ(O(1).flags & (mg::kObjFlipping | mg::kObjRotate),
                mg::kObjFlipping | mg::kObjRotate) << s;
    }
  }
  EXPECT_EQ(O(1).turn, 0);
  EXPECT_EQ(O(1).flags & (mg::kObjFlipping | mg::kObjRotate), 0u);
  EXPECT_EQ(mg_obj_flipping(1), 0);
  EXPECT_EQ(mg_obj_idle(), 1);
}

// ---- Layer lists, parents, freezes ----

TEST_F(MinigameObjects, LayerListsPutTheLowerIndexLast) {
  Load(SmallImages());
  // Object 7 is put before object 3 on layer 5, yet the list reads 7 then 3: the list order
  // depends on the index, not on the order of the calls.
  mg_obj_put(7, 0, 0, 5, 1, 0);
  mg_obj_put(3, 0, 0, 5, 1, 0);
  // Object 4 is hidden, and objects 5 (layer 1024) and 6 (layer -1) lie outside 0-1023, so none of
  // the three is listed.
  mg_obj_put(4, 0, 0, 5, 1, mg::kObjHidden);
  mg_obj_put(5, 0, 0, 1024, 1, 0);
  mg_obj_put(6, 0, 0, -1, 1, 0);
  // Object 0 is put too, but the count below covers only objects 1-255.
  mg_obj_put(0, 0, 0, 5, 1, 0);
  // Layer 1023, the last valid layer, holds object 8 alone, ending with link 0.
  mg_obj_put(8, 0, 0, 1023, 1, 0);
  mg_obj_update();
  const auto& heads = Minigame().layer_heads;
  // Every other object stands on layer 0 (cleared objects).
  std::vector<int32_t> layer5;
  for (int32_t o = heads[5]; o != 0; o = O(o).link) layer5.push_back(o);
  EXPECT_EQ(layer5, (std::vector<int32_t>{7, 3}));
  EXPECT_EQ(heads[1023], 8);
  EXPECT_EQ(O(8).link, 0);
  int listed = 0;
  for (int32_t layer = 0; layer < mg::kLayerCount; ++layer) {
    for (int32_t o = heads[static_cast<size_t>(layer)]; o != 0; o = O(o).link) {
      EXPECT_NE(o, 4);
      EXPECT_NE(o, 5);
      EXPECT_NE(o, 6);
      ++listed;
    }
  }
  EXPECT_EQ(listed, 255 - 3) << "all of 1-255 but the hidden one and those outside 0-1023";
}

TEST_F(MinigameObjects, ParentsGiveTheirLayerOrTheirYPlus256) {
  Load(SmallImages());
  // The parent, object 1, stands at y 70 on layer 40.
  mg_obj_put(1, 0, 70, 40, 1, 0);
  struct Case {
    uint32_t flags;
    int32_t parent;
    int32_t layer;
  };
  // No flag: the child takes the parent's layer, 40. kObjOwnLayer keeps its own layer, 9.
  // kObjParentYLayer gives 70 + 256 = 326, even with kObjOwnLayer set. Parents 0, 300 and -2 count
  // as none, so the child keeps 9.
  const std::vector<Case> cases = {
      {0, 1, 40},
      {mg::kObjOwnLayer, 1, 9},
      {mg::kObjParentYLayer, 1, 326},
      {mg::kObjParentYLayer | mg::kObjOwnLayer, 1, 326},
      {mg::kObjParentYLayer, 0, 9},
      {0, 300, 9},
      {0, -2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " parent " << c.parent);
    mg_obj_put(2, 0, 0, 9, 1, c.flags);
    mg_obj_set_parent(2, c.parent);
    mg_obj_update();
    EXPECT_EQ(mg_obj_get_layer(2), c.layer);
  }
}

TEST_F(MinigameObjects, ObjectsOnOrBehindAFrozenLayerAreNotUpdated) {
  OdWriter od = SmallImages();
  od.Animation(1, {OdWriter::Simple(1, 2), OdWriter::Simple(2, 2)});
  Load(od);
  for (int o : {1, 2, 3}) {
    // Objects 1-3 stand on layers 100-102, and each moves 100 pixels over 10 steps, 10 pixels per
    // step.
    mg_obj_put(o, 0, 0, 99 + o, 1, 0);
    mg_obj_move_n(o, 100, 0, 10);
  }
  // A frozen freeze at layer 101 holds objects 2 and 3, on layers 101 and 102; object 1, on layer
  // 100, keeps running.
  Minigame().freeze_b = MgFreeze{mg::kFreezeFrozen, 0, 101};
  Minigame().freeze_a = MgFreeze{mg::kFreezeCapture, 0, 50};  // capturing: no effect
  Steps(3);
  // Object 1 moves 10 pixels per step, so x is 30 after three steps, and its first frame of 2
  // steps has given way to image 2.
  EXPECT_EQ(mg_obj_get_x(1), 30);
  EXPECT_EQ(O(1).image, 2);
  for (int o : {2, 3}) {
    EXPECT_EQ(mg_obj_get_x(o), 0) << o;
    // Held objects keep frame_timer 1 and move_left 10, the values they had after mg_obj_put and
    // mg_obj_move_n.
    EXPECT_EQ(O(o).frame_timer, 1) << o;
    EXPECT_EQ(O(o).move_left, 10) << o;
  }
  // The held object on layer 101 is not put into the layer list, while object 1 still heads layer
  // 100.
  EXPECT_EQ(Minigame().layer_heads[101], 0);
  EXPECT_EQ(Minigame().layer_heads[100], 1);
  // mg_reset turns the freeze off and resets the objects, so object 1 is back at x 0.
  mg_reset();
  EXPECT_EQ(Minigame().freeze_b.state, mg::kFreezeOff);
  EXPECT_EQ(mg_obj_get_x(1), 0);
}

// With both freezes set, the nearer frozen layer holds still (a capturing freeze holds nothing).
TEST_F(MinigameObjects, TheNearerOfTwoFrozenLayersHoldsStill) {
  struct Case {
    MgFreeze a, b;
    int32_t first_still;  // objects on layers 100-103: those from this layer on stay
  };
  const int32_t k = mg::kFreezeFrozen;
  // The lower frozen layer decides: frozen 102 and 101 hold from 101 on; a capturing or off freeze
  // holds nothing, so 104 means all four move; layer -5 holds everything (0).
  for (const Case& c :
       {Case{{k, 0, 102}, {k, 0, 101}, 101}, Case{{k, 0, 101}, {k, 0, 103}, 101},
        Case{{mg::kFreezeCapture, 0, 100}, {k, 0, 102}, 102},
        Case{{k, 0, 103}, {mg::kFreezeOff, 0, 100}, 103},
        Case{{mg::kFreezeOff, 0, 100}, {mg::kFreezeCapture, 0, 100}, 104},
        Case{{k, 0, -5}, {k, 0, INT32_MAX}, 0}}) {
    SCOPED_TRACE(testing::Message() << c.a.layer << " " << c.b.layer);
    // Resetting and loading again for each case keeps the previous case's freezes and objects from
    // carrying over.
    mg_reset();
    OdWriter od = SmallImages();
    od.Animation(1, {OdWriter::Simple(1, 2), OdWriter::Simple(2, 2)});
    Load(od);
    for (int o = 1; o <= 4; ++o) {
      mg_obj_put(o, 0, 0, 99 + o, 1, 0);
      mg_obj_move_n(o, 100, 0, 10);
    }
    Minigame().freeze_a = c.a;
    Minigame().freeze_b = c.b;
    Steps(2);
    for (int o = 1; o <= 4; ++o) {
      // Objects that run move 10 pixels per step, so they reach x 20 after the two updates.
      EXPECT_EQ(mg_obj_get_x(o), 99 + o >= c.first_still ? 0 : 20) << o;
    }
  }
}

// ---- Hit boxes ----

TEST_F(MinigameObjects, HitBoxesAreHalfOpenAndClearedUnlessKept) {
  Load(SmallImages());
  // The box is at (10, 20) on layer 5 and is 30 wide and 40 high, so it covers x 10-39 and y
  // 20-59: the right and bottom edges are outside it.
  ASSERT_EQ(mg_obj_box(1, 10, 20, 5, 30, 40), 1);
  struct Probe {
    int32_t x, y;
    int hit;
  };
  for (const Probe& p : {Probe{10, 20, 1}, Probe{39, 59, 1}, Probe{40, 20, 0}, Probe{10, 60, 0},
                         Probe{9, 20, 0}, Probe{10, 19, 0}}) {
    EXPECT_EQ(mg_obj_hit(1, p.x, p.y), p.hit) << p.x << "," << p.y;
  }
  mg_obj_put(2, 0, 0, 5, 1, 0);
  // Object 2 is not a box, so the width and height set here by hand are cleared to 0 by the next
  // update, and then nothing hits it.
  Minigame().objects[2].width = 8;
  Minigame().objects[2].height = 8;
  mg_obj_update();
  EXPECT_EQ(mg_obj_get_width(1), 30);
  EXPECT_EQ(mg_obj_get_height(1), 40);
  EXPECT_EQ(O(1).image, mg::kNoImage) << "a box shows nothing";
  EXPECT_EQ(mg_obj_get_width(2), 0);
  EXPECT_EQ(mg_obj_get_height(2), 0);
  EXPECT_EQ(mg_obj_hit(2, 0, 0), 0);
}

TEST_F(MinigameObjects, HitPixelReadsTheImageWhereItIsDrawn) {
  OdWriter od = testsupport::UniversalOd();
  // Image 7 is 16 x 16; the object test treats it as the keyed image.
  od.Solid(7, 16, 16, 10, 200, 30, 2);
  // Animation 7 draws image 7 as a single composite part at offset (2, 3) for 100 steps.
  od.Animation(7, {OdWriter::Composite({{7, 2, 3}}, 100)});
  Load(od);
  // A key pixel at (3, 4) of the keyed image 7.
  ASSERT_EQ(mg_pixel_set(7, 3, 4, 0xFFFF00), 1);  // cyan, the colour key
  ASSERT_EQ(mg_pixel_get(7, 3, 4), mg_color_key());
  mg_obj_put(1, 10, 5, 5, 1, 0);
  mg_obj_put(2, 100, 50, 5, 7, 0);
  // The parent at (10, 5) adds its position, so the image is drawn at (112, 58) and covers x
  // 112-127 and y 58-73.
  mg_obj_set_parent(2, 1);
  mg_obj_update();
  // Drawn at 100 + 10 + 2, 50 + 5 + 3.
  struct Probe {
    int32_t x, y;
    int hit;
  };
  // (115, 62) is the key pixel (3, 4) moved by (112, 58), so it misses; (127, 73) is the last
  // pixel drawn; the other three points lie just outside the image.
  for (const Probe& p : {Probe{112, 58, 1}, Probe{115, 62, 0}, Probe{127, 73, 1},
                         Probe{128, 58, 0}, Probe{111, 58, 0}, Probe{112, 74, 0}}) {
    EXPECT_EQ(mg_obj_hit_pixel(2, p.x, p.y), p.hit) << p.x << "," << p.y;
  }
  // No image: nothing hit.
  mg_obj_put(3, 0, 0, 5, 700, 0);
  mg_obj_update();
  EXPECT_EQ(mg_obj_hit_pixel(3, 0, 0), 0);
}

// ---- Index bounds ----

TEST_F(MinigameObjects, OperationsOutsideTheTableDoNothing) {
  Load(SmallImages());
  // Indices just past the table, negative, and far out of range are each expected to give nullptr
  // and 0 from every call.
  for (int o : {256, -1, 1000000}) {
    SCOPED_TRACE(o);
    EXPECT_EQ(mg_obj(o), nullptr);
    const std::vector<std::function<int()>> ops = {
        [&] { return mg_obj_put(o, 1, 2, 3, 4, 5); },
        [&] { return mg_obj_put(o, 1, 2, 4, 5); },
        [&] { return mg_obj_box(o, 1, 2, 3, 4, 5); },
        [&] { return mg_obj_pointer(o, 1); },
        [&] { return mg_obj_flag(o, 1, 1); },
        [&] { return mg_obj_test(o, ~0u); },
        [&] { return mg_obj_set_pos(o, 1, 2); },
        [&] { return mg_obj_set_pos(o, 1, 2, 3); },
        [&] { return mg_obj_set_parent(o, 1); },
        [&] { return mg_obj_get_x(o); },
        [&] { return mg_obj_anim(o, 1); },
        [&] { return mg_obj_anim_done(o); },
        [&] { return mg_obj_move(o, 1, 2, 3); },
        [&] { return mg_obj_move_z(o, 1, 2, 3, 4); },
        [&] { return mg_obj_flip(o, 1); },
        [&] { return mg_obj_script(o, 1); },
        [&] { return mg_obj_hit(o, 0, 0); },
        [&] { return mg_obj_hit_pixel(o, 0, 0); },
        [&] { return mg_obj_clip(o, 0, 0, 1, 1); },
        [&] { return mg_obj_link(o, 1, 0, 0, 1); },
    };
    // Every call in the list gives 0 for these indices, and the index i in the message names the
    // one that doesn't.
    for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i](), 0) << i;
  }
  // Fields out of their ranges count as none.
  mg_obj_put(1, 4, 5, 6, 1, mg::kObjParentYLayer);
  // Parent 300, overlay -2, link 999 and surface 5000 are all stored but read back as 0; since the
  // parent counts as none, kObjParentYLayer leaves the layer at 6.
  mg_obj_set_parent(1, 300);
  mg_obj_set_overlay(1, -2);
  mg_obj_link(1, 999, 1, 1, 6);
  mg_obj_set_target_surface(1, 5000);
  mg_obj_update();
  const MgObject& o = O(1);
  EXPECT_EQ(o.layer, 6);
  EXPECT_EQ(mg_obj_parent_of(o), 0);
  EXPECT_EQ(mg_obj_overlay_of(o), 0);
  EXPECT_EQ(mg_obj_linked_of(o), 0);
  EXPECT_EQ(mg_obj_surface_of(o), 0);
  EXPECT_EQ(mg_obj_hit_pixel(1, 4, 5), 1) << "parent 300 adds nothing";
  // Valid values, parent 2 and surface 1017, are read back as set, without an update in between.
  mg_obj_set_parent(1, 2);
  mg_obj_set_target_surface(1, 1017);
  EXPECT_EQ(mg_obj_parent_of(o), 2);
  EXPECT_EQ(mg_obj_surface_of(o), 1017);
}

TEST_F(MinigameObjects, FlagOnlyAcceptsOneAndZero) {
  Load(SmallImages());
  mg_obj_put(1, 0, 0, 5, 0, 0x10);
  // Value 1 ORs the mask in: 0x10 | 0x80000001 gives 0x80000011.
  EXPECT_EQ(mg_obj_flag(1, 0x80000001u, 1), 1);
  EXPECT_EQ(O(1).flags, 0x80000011u);
  // Values 2 and -1 are ignored, leaving the flags unchanged.
  mg_obj_flag(1, 0x80000000u, 2);
  mg_obj_flag(1, 0x80000000u, -1);
  EXPECT_EQ(O(1).flags, 0x80000011u);
  // Value 0 clears the mask bits 0x80000010 and leaves bit 0.
  mg_obj_flag(1, 0x80000010u, 0);
  EXPECT_EQ(O(1).flags, 0x1u);
  // mg_obj_test gives 1 when any bit of the mask is set: 0x3 includes bit 0, and 0x2 does not.
  EXPECT_EQ(mg_obj_test(1, 0x3), 1);
  EXPECT_EQ(mg_obj_test(1, 0x2), 0);
  // The background and the pointer.
  mg_obj_bg(3);
  EXPECT_EQ(mg_obj_get_layer(255), 1023);
  EXPECT_EQ(O(255).flags, 0u);
  // The pointer is object 9, with only kObjPointer set and animation 2.
  mg_obj_pointer(9, 2);
  EXPECT_EQ(O(9).flags, mg::kObjPointer);
  EXPECT_EQ(mg_obj_get_anim(9), 2);
  // The second form of put keeps the layer; the change form starts only a different animation.
  mg_obj_put(1, 7, 8, 4, 0);
  EXPECT_EQ(mg_obj_get_layer(1), 5);
  mg_obj_set_next_anim(1, 6);
  // Animation 4 is already running, so the change does nothing and next_anim stays 6; a different
  // animation starts and clears next_anim.
  mg_obj_anim_change(1, 4);
  EXPECT_EQ(O(1).next_anim, 6) << "the same animation is not restarted";
  mg_obj_anim_change(1, 5);
  EXPECT_EQ(mg_obj_get_anim(1), 5);
  EXPECT_EQ(O(1).next_anim, 0);
}

// ---- Through the program ----

TEST(MinigameObjectsRunner, AProcedureObjectsFollowScriptsAndMoves) {
  testsupport::MinigameRunner runner;
  OdWriter od = testsupport::UniversalOd();
  // Script 3 places object 1 at (10, 10), moves it to (42, 10) at speed 32, waits for the move,
  // then sets animation 9 and ends.
  od.Script(3, {OdWriter::SetPos(10, 10), OdWriter::MoveTo(42, 10, 32), OdWriter::WaitMove(),
                OdWriter::SetAnim(9), OdWriter::End()});
  runner.WriteFile(kOd, od.Build());
  // On the load-pending state, the procedure starts script 3 on object 1 at layer 20, and puts
  // object 2 on layer 30 to move 60 down over 30 steps.
  runner.SetProc(0, [](int state) {
    if (state == mg::kStateLoadPending) {
      mg_obj_script(1, 3, 20);
      mg_obj_put(2, 0, 0, 30, 5, 0);
      mg_obj_move_n(2, 0, 60, 30);
    }
    return 1;
  });
  ASSERT_TRUE(runner.Start(0, mg::kModeFreePlay));
  // The first wait checks that the script is running and that object 2 is still moving.
  ASSERT_TRUE(runner.RunUntil("script started", [] { return mg_obj_script_idle() == 0; }, 5));
  EXPECT_EQ(mg_obj_moving(2), 1);
  // The second wait lasts until no object moves and no script runs.
  ASSERT_TRUE(runner.RunUntil("objects idle", [] { return mg_obj_idle() == 1 && mg_obj_script_idle() == 1; }, 120));
  EXPECT_EQ(mg_obj_get_x(1), 42);
  EXPECT_EQ(mg_obj_get_anim(1), 9);
  EXPECT_EQ(mg_obj(1)->image, 9);
  EXPECT_EQ(mg_obj_get_layer(1), 20);
  EXPECT_EQ(mg_obj_get_y(2), 60);
  // Object 1 heads the list of layer 20, the layer the script start gave it.
  EXPECT_EQ(Minigame().layer_heads[20], 1);
}

}  // namespace
