// The sample install's battle as a person sees it, headless on the battle rig: the sample's own
// files (its stage, its units' sets) in a battle the real mode manager starts, with the victory
// table in place of map 1's script (whose opening and demonstration the road tests play) and the
// game's attack routines. Every player unit ends its turn at once, so the enemies come up and
// attack: the first enemy's attack is seen from the front or the back as it turns to its target,
// and the unit it hits flinches in its hit pose where it stands. The command window, drawn alone
// on the sample's pictures, keeps what each column shows inside the column's box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "battle/battle_context.h"
#include "battle/battle_extension.h"
#include "battle/slg_anm_obj.h"
#include "battle/slg_comm_win.h"
#include "battle/slg_screen.h"
#include "battle/slg_sys_spr.h"
#include "battle/slg_unit.h"
#include "battle/slg_units.h"
#include "battle_effects/attack_dispatch.h"
#include "battle_effects/effects_install.h"
#include "game/system_data.h"
#include "testsupport/battle_board.h"
#include "testsupport/battle_rig.h"
#include "testsupport/battle_script.h"
#include "testsupport/event_tables.h"
#include "testsupport/sample_art.h"
#include "testsupport/sample_road.h"

namespace {

using testsupport::BattleRig;
using testsupport::sample::UnitPicture;
using testsupport::sample::UnitPose;

constexpr int kUnitW = 40;  // the sample's unit pictures
constexpr int kUnitH = 52;

// The skin of the sample's enemies as COLORREF (5-bit channels): the ASHIGARU's (31, 24, 19), the
// HINAWA's (29, 22, 17).
uint32_t SkinRef(int kind) { return kind == 15 ? 0x88B0E8 : 0x98C0F8; }

// The sample's battle on the rig: its files copied into the install directory, the program's
// attack routines, voices off, the victory table.
struct SampleBattle {
  static BattleRig::Options Options() {
    BattleRig::Options o;
    o.manager_mode = 26;
    o.memory_bytes = 1ull << 30;  // the memory of a machine of today: every set loaded at once
    return o;
  }

  SampleBattle() : rig(Options()), player(rig.driver()) {
    const std::string install = rig.driver().tree.install();
    testsupport::CopySample(TAMVIK_SAMPLE_DIR, install);
    rig.driver().host().files.SetWorkingDirectory(install);
    GetSystemData()->setVoiceOff(1);
    rig.InstallEventTable(testsupport::kVictoryEvents);
  }

  // Runs until `reached` holds after a frame, every player unit ending its turn as it comes;
  // whether it held within the limit.
  bool RunUntil(const std::string& name, const std::function<bool()>& reached, int limit) {
    return rig.RunUntil(name, [&] {
      if (!HasBattle()) return false;
      if (reached()) return true;
      const SlgUnit* acting = testsupport::BattleScript::ActingUnit();
      if (acting != nullptr && acting->side == 0 && player.Ready()) player.EndHeroTurn();
      return false;
    }, limit);
  }

  // The first unit of the enemy's side in its attack state, null while none is.
  static const SlgUnit* EnemyAttacking() {
    const SlgBattleState& s = Battle().state;
    for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i) {
      const SlgUnit& u = s.units[static_cast<size_t>(i)];
      if (u.side != 0 && u.state == 6) return &u;
    }
    return nullptr;
  }

  // The unit's anchor (its feet) on the screen: its map position less the scroll, drawn from
  // 216 rows above the screen's middle (row 240).
  static std::pair<int, int> Anchor(const SlgUnit& u) {
    const SlgBattleState& s = Battle().state;
    return {(u.x >> 16) - s.scroll_x - s.scroll_offset_x,
            ((u.y - u.lift) >> 16) - s.scroll_y - s.scroll_offset_y + 24};
  }

  BattleRig rig;
  ScopedBattleInstaller effects{&InstallBattleEffects};
  testsupport::BattleScript player;
};

bool Same5Bit(uint32_t a, uint32_t b) { return ((a ^ b) & 0xF8F8F8) == 0; }

// Skin pixels in the rows of a figure's head above the anchor (a face turned to the viewer shows
// one; a head from behind shows hair, and at most a hand).
int FacePixels(const BattleRig& rig, std::pair<int, int> anchor, uint32_t skin) {
  int n = 0;
  for (int y = anchor.second - kUnitH; y < anchor.second - kUnitH + 18; ++y) {
    for (int x = anchor.first - 12; x <= anchor.first + 12; ++x) {
      if (Same5Bit(rig.PixelAt(x, y), skin)) ++n;
    }
  }
  return n;
}

// The share (percent) of the picture's pixels the latest frame shows where the unit stands: the
// picture hanging from its anchor by its feet, mirrored when `mirrored`.
int ShownShare(const BattleRig& rig, const testsupport::sample::Canvas& picture,
               std::pair<int, int> anchor, bool mirrored) {
  int drawn = 0;
  int shown = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const uint8_t v = picture.At(x, y);
      if (v == 0) continue;
      ++drawn;
      const testsupport::SprRgb c = picture.colours()[v];
      const uint32_t ref = static_cast<uint32_t>(c.r << 3 | c.g << 11 | c.b << 19);
      const int sx = anchor.first - kUnitW / 2 + (mirrored ? picture.width() - 1 - x : x);
      if (Same5Bit(rig.PixelAt(sx, anchor.second - kUnitH + y), ref)) ++shown;
    }
  }
  return drawn == 0 ? 0 : shown * 100 / drawn;
}

// An enemy comes up and attacks: its kind's own routine plays its stroke, drawn turned to its
// target (the face shows when the target is below it, directions 1 and 2), and the target loses
// life.
TEST(SampleBattle, AnEnemyAttacksTurnedToItsTargetAndTheTargetLosesLife) {
  SampleBattle b;
  ASSERT_TRUE(b.RunUntil("an enemy's attack", [] { return SampleBattle::EnemyAttacking() != nullptr; },
                         3000));
  const SlgUnit& attacker = *SampleBattle::EnemyAttacking();
  const int target_slot = Battle().cmd.target_unit;
  ASSERT_LT(target_slot, Battle().state.unit_count);
  const SlgUnit& target = Battle().state.units[static_cast<size_t>(target_slot)];
  EXPECT_EQ(target.side, 0);
  const int16_t life_before = target.stats.life;
  const bool toward_viewer = attacker.dir == 1 || attacker.dir == 2;
  int most_face = 0;
  ASSERT_TRUE(b.rig.RunUntil("the attack's end", [&] {
    most_face = std::max(most_face, FacePixels(b.rig, SampleBattle::Anchor(attacker), SkinRef(attacker.kind)));
    return attacker.state != 6;
  }, 600));
  EXPECT_STREQ(AttackRoutineName(Battle().Extension<AttackDispatch>().last_routine),
               attacker.kind == 15 ? "WakijiM::Attack" : "EnemyNormalAttack");
  if (toward_viewer) {
    EXPECT_GE(most_face, 40) << "the stroke is drawn from behind, turned away from its target";
  } else {
    EXPECT_LT(most_face, 40) << "the stroke is drawn from the front, turned away from its target";
  }
  ASSERT_TRUE(b.rig.RunUntil("the damage applied", [&] { return target.stats.life < life_before; },
                             300));
}

// The unit an enemy hits is drawn in its hit pose where it stands while it flinches (the pose of
// the kind's figure, from the front or behind as it faces, mirrored as it is turned), not hidden.
TEST(SampleBattle, TheUnitAnEnemyHitsFlinchesInItsHitPoseWhereItStands) {
  SampleBattle b;
  ASSERT_TRUE(b.RunUntil("an enemy's attack", [] { return SampleBattle::EnemyAttacking() != nullptr; },
                         3000));
  const SlgUnit& target = Battle().state.units[Battle().cmd.target_unit];
  ASSERT_TRUE(b.rig.RunUntil("the hit", [&] { return target.state == 9 && target.anm != nullptr; },
                             600));
  int best = 0;
  for (int f = 0; f < 30 && target.state == 9; ++f) {
    ASSERT_TRUE(b.rig.Step());
    if (target.anm == nullptr) break;
    const bool back = target.anm->pattern % 2 == 1;
    const bool hard = target.anm->pattern == 10 || target.anm->pattern == 11;
    const auto picture =
        UnitPicture(target.kind, 0, hard ? UnitPose::kHitHard : UnitPose::kHit, back);
    best = std::max(best, ShownShare(b.rig, picture, SampleBattle::Anchor(target),
                                     (target.anm->attr & 16) != 0));
  }
  EXPECT_GE(best, 70) << "the hit pose is not drawn where the unit stands";
}

// The bounds of what the latest frame shows that is not black, within the area (x0, y0)-(x1, y1)
// (right and bottom past the last pixel); empty when nothing is.
struct Bounds {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < x0; }
  bool Holds(const Bounds& in) const {
    return in.Empty() || (in.x0 >= x0 && in.y0 >= y0 && in.x1 <= x1 && in.y1 <= y1);
  }
};
Bounds ShownIn(const BattleRig& rig, int x0, int y0, int x1, int y1) {
  Bounds b;
  for (int y = std::max(0, y0); y < std::min(480, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(640, x1); ++x) {
      if (rig.PixelAt(x, y) == 0) continue;
      b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
    }
  }
  return b;
}
std::string Describe(const Bounds& b) {
  return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) +
         ", " + std::to_string(b.y1) + ")";
}

// The command window on the sample's pictures, alone on a black screen, for each of the sample's
// player units (the hero and the three heroines, with the heal uses and cover count of their
// kinds), with and without a combination partner, each column selected on each of its entries:
// whatever the column shows above the window (its entries, the cursor, the count beside heal or
// cover) lies inside the column's box.
TEST(SampleBattle, TheCommandWindowsColumnsHoldTheirEntriesAndCounts) {
  BattleRig rig;
  const std::string install = rig.driver().tree.install();
  testsupport::CopySample(TAMVIK_SAMPLE_DIR, install);
  rig.driver().host().files.SetWorkingDirectory(install);
  ASSERT_GT(LoadSystemSprites(), 0);
  for (SurfaceId id = SURFACE_BG; id <= SURFACE_TEXT; ++id) SlgSetLayer(id, 0);
  SlgSetLayer(SURFACE_ROOT, 1);
  CommWinSetup();
  testsupport::BattleBoard board(rig.battle());
  SlgCommWinState& w = Battle().comm_win;
  int counts_seen = 0;
  for (const uint8_t kind : {0, 1, 2, 3}) {
    const uint8_t slot =
        board.AddUnit({.character = kind, .kind = kind, .x = static_cast<int16_t>(160 + 64 * kind),
                       .y = 240});
    ASSERT_NE(slot, 255);
    SlgUnitStats& stats = Battle().state.units[slot].stats;
    stats.counter = kSlgUnitType[kind].counter;
    stats.byte32 = kSlgUnitType[kind].byte32;
    stats.kiai = 10;
    stats.max_kiai = 100;
    for (const int partner : {0, 1}) {
      InitCommWin(slot, partner);
      CommWinOpenClose(0, slot, 0);
      int open = 1;
      for (int f = 0; f < 12 && open == 1; ++f) {
        rig.Step();
        open = CommWinOpenClose(0, slot, 1);
      }
      ASSERT_EQ(open, 2);
      const int px = w.pos_x >> 16, py = w.pos_y >> 16;
      for (int sel = 0; sel < w.record.main_count; ++sel) {
        const CommWinColumn& column = w.record.columns[sel];
        for (int sub = 0; sub < column.count; ++sub) {
          SCOPED_TRACE("kind " + std::to_string(kind) + ", partner " + std::to_string(partner) +
                       ", column " + std::to_string(sel) + ", entry " + std::to_string(sub));
          w.sel = static_cast<uint8_t>(sel);
          w.record.sub_sel[static_cast<size_t>(sel)] = static_cast<uint8_t>(sub);
          // The column's box alone, then the whole window.
          const CommWinBackground& bg = w.record.backgrounds[sel];
          SlgClearLayer(SURFACE_ROOT);
          SlgSysSprPutTop(bg.slot, bg.frame, px + bg.x, py + bg.y);
          rig.Step();
          const Bounds box = ShownIn(rig, px - 64, py - 160, px + 352, py + 64);
          ASSERT_FALSE(box.Empty());
          SlgClearLayer(SURFACE_ROOT);
          CommWinOpenClose(0, slot, 2);
          rig.Step();
          const Bounds above = ShownIn(rig, px - 64, py - 160, px + 352, py);
          EXPECT_TRUE(box.Holds(above)) << Describe(above) << " outside the box " << Describe(box);
          counts_seen += (sel == 2 && sub == 0 && stats.counter != 0) ||
                         (sel == 5 && sub == 0 && stats.byte32 != 0);
        }
      }
    }
  }
  // Heal on every unit twice, cover on the hero twice.
  EXPECT_EQ(counts_seen, 10);
  FreeSystemSprites();
}

}  // namespace
