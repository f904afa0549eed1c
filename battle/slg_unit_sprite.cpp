/*
 * Places battle units on the map grid, loads their animation sets by kind, and keeps each sprite's
 * depth, shade and facing in step with the unit's 16.16 fixed-point position. A walk runs through
 * WalkRoute's steps. Step 0 saves a leg start with SaveLegStart. In step 1, UnitWalkStep replays
 * the leg from that saved start on every call, up to the present clock. Step 2 takes the next
 * direction from the path and starts a new leg, and steps 3 and 4 set the unit down on the
 * destination. The cell word under a unit gives its height lift and shade, and the fast-walk flag
 * and its start time are shared through the battle context.
 */
#include "battle/slg_unit_sprite.h"

#include <algorithm>
#include <cstdint>

#include "battle/battle_context.h"
#include "battle/slg_anm_pool.h"
#include "battle/slg_draw.h"
#include "battle/slg_geometry.h"
#include "battle/slg_sys_spr.h"
#include "battle/slg_tables.h"
#include "battle/slg_unit.h"
#include "engine/app/context.h"
#include "engine/core/frame_rate.h"
#include "scene/scene_context.h"
#include "scene/sprite/spx_anime.h"
#include "scene/sprite/tamvik_spr.h"
#include "scene/ui/tamvik_func.h"

// One entry per walk-animation frame: while the animation sits on a frame marked 1, UnitWalkStep
// spends that frame without moving the unit; frames 16 and later never pause.
const std::array<uint16_t, 16> kSlgWalkPause = {1, 1, 1, 1, 0, 0, 0, 0,
                                                0, 1, 1, 1, 1, 1, 0, 0};

namespace {

// One pixel in 16.16 fixed point; x >> 16 gives whole pixels.
constexpr int32_t kPx = 0x10000;
// Offset from the unit to the next cell in its direction, in whole pixels (used by FrontCellAttr).
constexpr int32_t kCellStepX = 48;
constexpr int32_t kCellStepY = 24;
// A leg covers 48 px of x. At the normal 2 px a frame that takes 24 moving frames. Once fast, at 8
// px a frame, the leg is cut at 42 px, so from the start six moves (40 px, then 48 px) end it.
constexpr int32_t kLegEnd = 48 * kPx;
constexpr int32_t kFastLegEnd = 42 * kPx;
// UnitMoveStep refuses a step whose probe point falls outside 1..2048 px on either axis.
constexpr int32_t kAreaEnd = 2048 * kPx;
constexpr uint16_t kSlgFlagNoShadow = 0x40;
constexpr int32_t kShadowDepth = 257;
// Mode SetUnitDir hands to ChangeUnitAnm when a unit turns.
constexpr uint8_t kChangeAnmMode = 4;
// Wait words with any of these bits are event frames: no display time of their own.
constexpr uint16_t kEventFrameBits = 0xF000;
// Frames 0-3 of the walk animation are all pause frames.
constexpr uint32_t kAllPausedFrames = 4;

// Signs of one step in direction 0-3 (right-up, right-down, left-down, left-up).
constexpr int32_t kDirSx[4] = {1, 1, -1, -1};
constexpr int32_t kDirSy[4] = {-1, 1, 1, -1};

CTamvikSpr& Units() { return Scene().tamvik_spr; }
SpxAnimeKind* Spx() { return Units().spx(); }
SlgBattleState& State() { return Battle().state; }
// The clock in milliseconds, cut to 32 bits; only differences are taken, through FramesBetween.
uint32_t Now() { return static_cast<uint32_t>(Ctx().frame_rate.GetTime()); }

// Callers turn this height into a lift by multiplying by kSlgCellHeightPixels and kPx.
int32_t Height(uint32_t word) { return static_cast<int32_t>(word & kSlgCellHeightMask); }

// Grid1At reads the cell word through SlgCellWord, while Grid2At reads the battle's second grid;
// both take 16.16 positions.
uint32_t Grid1At(int32_t x, int32_t y) { return SlgCellWord(PosToCell(x >> 16, y >> 16)); }
uint32_t Grid2At(int32_t x, int32_t y) {
  const SlgCell c = PosToCell(x >> 16, y >> 16);
  return Battle().cell_grid2[static_cast<size_t>(c.row * kSlgGridColumns + c.column)];
}

// Frames at 60 per second between two clock readings (signed, toward zero).
int32_t FramesBetween(uint32_t from, uint32_t to) {
  // The difference is taken in 32 bits, so a clock that wrapped between readings still gives the
  // short distance. For example, 1000 ms gives 60 frames and 50 ms gives 3, and a `to` earlier
  // than `from` gives a negative count.
  const int64_t ms = static_cast<int32_t>(to - from);
  return static_cast<int32_t>(ms * 60 / 1000);
}

void KeepDepth(SlgUnit& unit) { SetAnmPriByPos(unit.anm, {unit.x, unit.y}); }

// Step 3 and 4 of the walk: on the destination, the lift from its cell, in the grid.
int ArriveOnDest(SlgUnit& unit, SlgRangePos dest) {
  // y is the cell's own position with no lift added; the lift is kept apart in unit.lift.
  unit.x = int32_t{dest.x} * kPx;
  unit.y = int32_t{dest.y} * kPx;
  unit.cell_attr = Grid1At(unit.x, unit.y);
  unit.lift = Height(unit.cell_attr) * kSlgCellHeightPixels * kPx;
  SetUnitCellShade(unit);
  KeepDepth(unit);
  SetUnitCell(unit);
  // Returning 1 is what makes WalkRoute report the walk finished.
  return 1;
}

}  // namespace

void LoadUnitAnms(SlgUnit& unit) {
  // Higher tiers load more. Attack sets need tier 1 for most kinds, tier 2 for kinds 14-19, 34, 35
  // and 48-50, and tier 3 for kinds 20-32.
  const uint32_t tier = Battle().memory_tier;
  const int kind = unit.kind;
  auto base = [&] {
    LoadUnitAnmSlot(unit, kUnitAnmBaseBody);
    LoadUnitAnmSlot(unit, kUnitAnmBaseEffect);
  };
  auto attack = [&] {
    LoadUnitAnmSlot(unit, kUnitAnmAttackBody);
    LoadUnitAnmSlot(unit, kUnitAnmAttackEffect);
  };
  // A kind outside every branch loads nothing.
  if (kind == 0 || kind == 7) {
    base();
    if (tier != 0) attack();
    LoadUnitAnmSlot(unit, kUnitAnmAbilityEffect);
  } else if ((kind >= 1 && kind <= 3) || kind == 5 || kind == 6 || (kind >= 8 && kind <= 10) ||
             kind == 12 || kind == 13) {
    base();
    if (tier != 0) attack();
  } else if (kind == 4 || kind == 11) {
    base();
    if (tier != 0) attack();
    LoadUnitAnmSlot(unit, kUnitAnmTeleportBody);
    LoadUnitAnmSlot(unit, kUnitAnmTeleportEffect);
  } else if ((kind >= 14 && kind <= 19) || kind == 34 || kind == 35 ||
             (kind >= 48 && kind <= 50)) {
    base();
    if (tier > 1) attack();
    LoadUnitAnmSlot(unit, kUnitAnmDeadEffect);
  } else if (kind >= 20 && kind <= 32) {
    base();
    LoadUnitAnmSlot(unit, kUnitAnmDeadEffect);
    if (tier > 2) attack();
  } else if (kind == 33) {
    // Kind 33 gets no base body set, so ChangeUnitAnm has nothing to replay for it.
    LoadUnitAnmSlot(unit, kUnitAnmAttackEffect);
    LoadUnitAnmSlot(unit, kUnitAnmSpecialEffect);
    LoadUnitAnmSlot(unit, kUnitAnmSpecialEffect2);
  }
}

void CreateUnitAnmObj(SlgUnit& unit) {
  static constexpr uint8_t kPattern[4] = {3, 2, 2, 3};
  static constexpr uint16_t kAttr[4] = {0, 0, 16, 16};
  // A direction over 3 leaves unit.anm as it was; directions 2 and 3 get attribute 16.
  if (unit.dir > 3) return;
  unit.anm = CreateAnmObj(kPattern[unit.dir], kAttr[unit.dir]);
}

void SetUnitCellShade(SlgUnit& unit) {
  if (unit.anm == nullptr) return;
  // Bits 16-17 of the cell word pick the shade; value 3 keeps the shade already set.
  switch ((unit.cell_attr >> 16) & 3u) {
    case 0: unit.anm->shade = 8192; break;
    case 1: unit.anm->shade = 16384; break;
    case 2: unit.anm->shade = 0; break;
    default: break;
  }
}

void SetAnmPriByPos(SlgAnmObj* obj, const SlgPair& pos) {
  if (obj == nullptr) return;
  // Depth comes from whole-pixel positions; a sprite that already has a handle takes the new
  // priority at once.
  obj->depth = static_cast<int16_t>(SlgCalcDepth(pos.x >> 16, pos.y >> 16));
  if (obj->handle != nullptr) SlgSprSetPri(obj->handle, obj->depth);
}

void SetUnitStandPattern(SlgUnit& unit) {
  static constexpr uint8_t kStand[4] = {3, 2, 2, 3};
  if (unit.anm == nullptr) return;
  // dir & 3 keeps the index in range even for a direction over 3.
  SetAnmPattern(unit.anm, kStand[unit.dir & 3]);
}

void ChangeUnitAnm(SlgUnit& unit, uint8_t mode) {
  SlgAnmObj* obj = unit.anm;
  if (obj == nullptr) return;
  SpxAnimeKind* spx = Spx();
  // Alpha and screen position are read only from a live sprite block, so the replay keeps a fade
  // and placement already in progress.
  const bool had = obj->handle != nullptr && spx != nullptr && spx->Block(obj->handle) != nullptr;
  BlendWord alpha = 256;
  int x = 0;
  int y = 0;
  if (had) {
    alpha = spx->GetSpxAlpha(obj->handle);
    spx->GetSpxPos(obj->handle, &x, &y);
  }
  // The mode is stored even when there is no base body list to replay.
  obj->mode = mode;
  SprAnm* list = unit.anims[kUnitAnmBaseBody];
  if (list == nullptr) return;
  SlgPlayAnm(list, obj->pattern, obj, SURFACE_ROOT);
  // Restored only when an old sprite existed and the replay left a handle; otherwise the replay's
  // own values stand.
  if (had && obj->handle != nullptr) {
    spx->SetSpxPos(obj->handle, x, y);
    spx->SetSpxAlpha(obj->handle, alpha);
  }
}

void PlayUnitAnm2(SlgUnit& unit, uint8_t mode) {
  SlgAnmObj* obj = unit.anm2;
  SprAnm* list = unit.anims[kUnitAnmBaseEffect];
  // With no second object or no effect list, nothing changes, not even the mode.
  if (obj == nullptr || list == nullptr) return;
  obj->mode = mode;
  SlgPlayAnm(list, obj->pattern, obj, SURFACE_ROOT);
}

void LoadUnitAnmSlot(SlgUnit& unit, int slot) {
  if (slot < 0 || slot >= kSlgUnitAnimSlots) return;
  SprAnm*& entry = unit.anims[static_cast<size_t>(slot)];
  // A filled slot is never reloaded; a different set needs ReleaseUnitAnmSlot first.
  if (entry == nullptr) entry = GetUnitAnm(unit.kind, slot);
}

void ReleaseUnitAnmSlot(SlgUnit& unit, int slot) {
  if (slot < 0 || slot >= kSlgUnitAnimSlots) return;
  SprAnm*& entry = unit.anims[static_cast<size_t>(slot)];
  if (entry == nullptr) return;
  ReleaseUnitAnm(&entry);
  // Nulled after the release, so a later LoadUnitAnmSlot loads afresh.
  entry = nullptr;
}

void LoadUnitEventAnm(SlgUnit& unit) {
  SprAnm*& entry = unit.anims[kUnitAnmBaseBody];
  // The event set fills only an empty base-body slot; a unit whose base set is already loaded
  // keeps it.
  if (entry == nullptr) entry = GetEventAnm(unit.kind);
}

int CountHitUnits() {
  const SlgBattleState& s = State();
  int count = 0;
  // Bounded by both unit_count and the array size, as every loop over the units here is.
  for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i) {
    if ((s.units[static_cast<size_t>(i)].flags & kUnitInDamageList) != 0) ++count;
  }
  return count;
}

namespace Slg {

void PlaceUnit(SlgUnit& unit) {
  // Snapped in whole pixels, then scaled back to 16.16. Unlike ArriveOnDest, the lift is read from
  // the second grid and added to y.
  const SlgPoint snap = SnapPosToCell(unit.x >> 16, unit.y >> 16);
  // A unit far off the map snaps to a point past the 16.16 range: held to the range, it stays
  // far off the map.
  const auto held = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  unit.x = held(int64_t{snap.x} * kPx);
  unit.y = held(int64_t{snap.y} * kPx);
  unit.walk = 0;
  unit.cell_attr = Grid2At(unit.x, unit.y);
  unit.lift = Height(unit.cell_attr) * kSlgCellHeightPixels * kPx;
  unit.y = held(int64_t{unit.y} + unit.lift);
  LoadUnitAnms(unit);
  // Categories 0-2 get a fresh object, which stays null for a direction over 3 since
  // CreateUnitAnmObj then leaves the cleared pointer. Only category 0 has its state reset,
  // category 4 loses its objects, and other categories keep what they had.
  switch (unit.category) {
    case 0:
    case 1:
    case 2:
      unit.anm = nullptr;
      unit.anm2 = nullptr;
      CreateUnitAnmObj(unit);
      InitUnitSprite(unit);
      if (unit.category == 0) SetUnitState(unit, 0);
      break;
    case 4:
      unit.anm = nullptr;
      unit.anm2 = nullptr;
      break;
    default:
      break;
  }
}

void InitUnitSprite(SlgUnit& unit) {
  SlgAnmObj* obj = unit.anm;
  if (obj == nullptr) return;
  obj->attr2 = 16;
  obj->mode = kSlgAnmStartStopped;
  unit.state = 0;
  SetAnmPriByPos(obj, {unit.x, unit.y});
  SetUnitCellShade(unit);
  SetUnitCell(unit);
}

void SetUnitDir(SlgUnit& unit, uint32_t d) {
  static constexpr uint8_t kWalkPattern[4] = {1, 0, 0, 1};
  static constexpr uint16_t kAttr[4] = {0, 0, 16, 16};
  // A direction over 3 keeps the old facing, but the animation is still replayed.
  if (d <= 3) {
    unit.dir = static_cast<uint8_t>(d);
    if (unit.anm != nullptr) {
      unit.anm->pattern = kWalkPattern[d];
      unit.anm->attr = kAttr[d];
    }
  }
  ChangeUnitAnm(unit, kChangeAnmMode);
  // Applied after the replay, on the handle the replay left.
  if (Battle().fast_walk != 0 && unit.anm != nullptr && unit.anm->handle != nullptr &&
      Spx() != nullptr)
    Spx()->SetSpeed(unit.anm->handle, kSlgFastWalkSpeed);
}

void FreezeAllUnits() { SetAllUnitFlags(kUnitFrozen); }
void UnfreezeAllUnits() { ClearAllUnitFlags(kUnitFrozen); }

void SetAllUnitFlags(uint8_t bits) {
  SlgBattleState& s = State();
  for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i) s.units[static_cast<size_t>(i)].flags |= bits;
}

void ClearAllUnitFlags(uint8_t bits) {
  SlgBattleState& s = State();
  for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i)
    s.units[static_cast<size_t>(i)].flags &= ~uint32_t{bits};
}

void DrawUnitShadow(const SlgPair& point) {
  if ((Battle().flags & kSlgFlagNoShadow) != 0) return;
  // Offsets in screen pixels from the map-to-screen point.
  SlgSysSprPut(kSysShadow, 0, (point.x >> 16) + 272, (point.y >> 16) + 216, kShadowDepth);
}

void UpdateUnit(SlgUnit& unit) {
  const SlgPair screen = SlgMapToScreen(unit);
  SetAnmPriByPos(unit.anm, {unit.x, unit.y});
  // A category past the table's end or with a null entry only gets the depth update.
  if (unit.category >= State().category_update.size()) return;
  const SlgCategoryUpdate update = State().category_update[unit.category];
  if (update != nullptr) update(unit, screen);
}

int UnitWalkStep(SlgUnit& unit) {
  BattleContext& b = Battle();
  // While a height change is clamped, the leg does not advance and its saved frame restarts at 0.
  if (unit.state == kUnitStateHeightChange && (unit.flags & kUnitJumpClamp) != 0) {
    unit.walk_state[4] = 0;
    return 0;
  }
  const uint32_t leg_start = static_cast<uint32_t>(unit.walk_state[0]);
  // n counts frames from the leg start to now. f counts frames from the leg start to the fast-walk
  // start; it is negative when fast walk began earlier, so fast applies from the first frame.
  const int32_t n = FramesBetween(leg_start, Now());
  const int32_t f = FramesBetween(leg_start, b.fast_walk_start);
  // The walk animation. Without one, or with one of at most four frames (all of them pause
  // frames, so the leg would never move and the walk never end), the leg runs untimed, as for
  // kind 25.
  SprAnm* list = unit.anm != nullptr ? unit.anm->anims : nullptr;
  const uint32_t pattern = unit.anm != nullptr ? unit.anm->pattern : 0;
  uint32_t k = list != nullptr ? Units().GetAnmFrameNum(list, pattern) : 0;
  const bool untimed = k <= kAllPausedFrames;
  // Keeps the modulo below from dividing by zero.
  if (k == 0) k = 1;

  // Every call restores the saved start and replays all n frames; only the result at the present
  // frame is kept.
  unit.x = unit.walk_state[1];
  unit.y = unit.walk_state[2];
  unit.walk = unit.walk_state[3];
  uint32_t frame = static_cast<uint32_t>(unit.walk_state[4]) % k;
  int32_t timer = 0;
  int32_t sx = 2 * kPx;
  int32_t sy = 1 * kPx;
  for (int32_t i = 0; i < n; ++i) {
    ++timer;
    // Once fast, the replay stays fast: steps become 8 px by 4 px, and the timer gains 4 a frame,
    // so frame waits pass four times sooner.
    const bool fast = b.fast_walk != 0 && i >= f;
    if (fast) {
      timer += 3;
      sx = 8 * kPx;
      sy = 4 * kPx;
    }
    if (unit.kind == kSlgUntimedWalkKind || unit.state != kUnitStateWalk || untimed) {
      if (fast && unit.walk >= kFastLegEnd) {
        unit.walk = 0;
        return 1;
      }
    } else {
      // A wait word with an event bit moves on at once. Otherwise the frame advances when the
      // timer reaches its wait: a wait of 6 takes six normal frames or two fast ones (4, then 8).
      const uint16_t wait = Units().GetAnmFrameWait(list, pattern, frame);
      if ((wait & kEventFrameBits) != 0 || timer >= wait) {
        frame = (frame + 1) % k;
        timer = 0;
      }
      // A pause frame neither moves the unit nor ends the leg.
      if (frame < kSlgWalkPause.size() && kSlgWalkPause[frame] == 1) continue;
      if (fast && unit.walk >= kFastLegEnd) {
        unit.walk = 0;
        return 1;
      }
    }
    // Untimed at normal speed, the first 24 frames move and the 25th finds 48 px walked and ends
    // the leg.
    if (unit.walk >= kLegEnd) {
      unit.walk = 0;
      return 1;
    }
    // A step the map area refuses (a leg toward a cell at its edge) ends the leg where the unit
    // stands: repeated, it would refuse again every frame and the walk would never end.
    if (UnitMoveStep(unit, sx, sy) == 0) {
      unit.walk = 0;
      return 1;
    }
    // walk counts x distance only; y moves half as far each step.
    unit.walk += sx;
  }
  // 0 means the leg is still running at the present time; the next call replays it again from its
  // start.
  return 0;
}

int UnitMoveStep(SlgUnit& unit, int32_t sx, int32_t sy) {
  if (unit.dir > 3) return 0;
  const int64_t x = int64_t{unit.x} + int64_t{kDirSx[unit.dir]} * sx;
  const int64_t y = int64_t{unit.y} + int64_t{kDirSy[unit.dir]} * sy;
  // The probe point lies 14 px by 8 px beyond the new position; 64-bit sums keep it from
  // overflowing.
  const int64_t px = x + int64_t{kDirSx[unit.dir]} * 14 * kPx;
  const int64_t py = y + int64_t{kDirSy[unit.dir]} * 8 * kPx;
  if (px < 1 || px >= kAreaEnd || py < 1 || py >= kAreaEnd) return 0;
  // The cell word comes from the new position itself, not from the probe.
  unit.cell_attr = Grid1At(static_cast<int32_t>(x), static_cast<int32_t>(y));
  SetUnitCellShade(unit);
  unit.x = static_cast<int32_t>(x);
  unit.y = static_cast<int32_t>(y);
  return 1;
}

uint32_t FrontCellAttr(const SlgUnit& unit) {
  const uint32_t d = unit.dir & 3u;
  // For example, direction 1 at (100, 50) looks at the cell under (148, 74).
  const int32_t x = (unit.x >> 16) + kDirSx[d] * kCellStepX;
  const int32_t y = (unit.y >> 16) + kDirSy[d] * kCellStepY;
  return SlgCellWord(PosToCell(x, y));
}

int CheckFrontHeight(SlgUnit& unit) {
  // 0 leaves the state alone; 1 means the unit now waits in the height-change state.
  if (Height(unit.cell_attr) == Height(FrontCellAttr(unit))) return 0;
  unit.state = kUnitStateHeightChange;
  if (unit.anm != nullptr) unit.anm->state = 0;
  return 1;
}

void SaveLegStart(SlgUnit& unit) {
  int32_t frame = 0;
  if (unit.anm != nullptr && unit.anm->handle != nullptr)
    frame = Units().GetAnmFrameNo(unit.anm->handle);
  // The five words are start clock, x, y, walk and animation frame (a negative frame is held at
  // 0); UnitWalkStep replays from these.
  unit.walk_state = {static_cast<int32_t>(Now()), unit.x, unit.y, unit.walk, frame < 0 ? 0 : frame};
}

void SetFastWalk(SlgUnit& unit, uint32_t fast) {
  BattleContext& b = Battle();
  // A value of 0 only clears the flag; the start time of an earlier fast walk stays.
  b.fast_walk = fast;
  if (fast == 0) return;
  if (unit.anm != nullptr && unit.anm->handle != nullptr && Spx() != nullptr)
    Spx()->SetSpeed(unit.anm->handle, kSlgFastWalkSpeed);
  b.fast_walk_start = Now();
}

int WalkRoute(SlgUnit& unit, const SlgWalkRoute& route, uint32_t fast) {
  const bool walking_state = unit.state == kUnitStateWalk || unit.state == kUnitStateHeightChange;
  switch (unit.step) {
    case 0:
      ClearUnitCell(unit);
      // A teleporting unit never walks: it stays at step 0 until its state is walking, then skips
      // to arrival.
      if (unit.character == kSlgTeleportCharacter) {
        if (walking_state) unit.step = 3;
        return 0;
      }
      unit.cell_attr = Grid1At(unit.x, unit.y);
      CheckFrontHeight(unit);
      SetFastWalk(unit, fast);
      // The step stays at 0 and is retried on the next call until the state is walk or height
      // change.
      if (unit.state != kUnitStateWalk && unit.state != kUnitStateHeightChange) return 0;
      SaveLegStart(unit);
      unit.step = 1;
      return 0;
    case 1:
      KeepDepth(unit);
      if (UnitWalkStep(unit) == 1) unit.step = 2;
      return 0;
    case 2:
      // Waits while a height change runs.
      if (unit.state == kUnitStateHeightChange) return 0;
      KeepDepth(unit);
      unit.cell_attr = Grid1At(unit.x, unit.y);
      // Directions are read from the end backwards: with 3 legs left, indices 2, 1 and 0. Adding 2
      // and masking turns code 0 into direction 2 and code 3 into direction 1.
      if (*route.legs > 0) {
        *route.legs = static_cast<uint16_t>(*route.legs - 1);
        Battle().search.path_count = *route.legs;
        const uint8_t code = route.dirs[*route.legs % kSlgPathSize];
        const uint32_t d = (code + 2u) & 3u;
        if (d != unit.dir) SetUnitDir(unit, d);
        if (Height(unit.cell_attr) != Height(FrontCellAttr(unit)))
          SetUnitState(unit, kUnitStateHeightChange);
        SaveLegStart(unit);
        unit.step = 1;
        return 0;
      }
      unit.step = 3;
      return 0;
    case 3:
      if (unit.state == kUnitStateHeightChange) return 0;
      // Arrival is the only place WalkRoute returns 1.
      return ArriveOnDest(unit, route.dest);
    case 4:
      // Step 4 arrives at once, even during a height change.
      return ArriveOnDest(unit, route.dest);
    default:
      return 0;
  }
}

int WalkPath(SlgUnit& unit) {
  BattleContext& b = Battle();
  // Key 0 triggered or key 2 held switches fast walk on mid-walk. WalkRoute's step 0 still sets
  // the flag from its own argument, which is 0 here.
  if ((IsKeyTriggered(0) != 0 || IsKeyHeld(2) != 0) && b.fast_walk == 0) SetFastWalk(unit, 1);
  SlgSearchState& path = b.search;
  return WalkRoute(unit, {path.path_dir.data(), &path.path_count, path.move_dest}, 0);
}

int InViewArea(int32_t x, int32_t y) {
  // Inclusive bounds, wider below than above in y.
  return x >= -447 && x <= 447 && y >= -287 && y <= 351 ? 1 : 0;
}

uint16_t UnitAtRangeCell(int32_t x, int32_t y) {
  const SlgPoint snap = SnapPosToCell(x, y);
  const SlgCell c = PosToCell(snap.x, snap.y);
  const size_t index = static_cast<size_t>(c.row * kSlgGridColumns + c.column);
  // A cell the range search never reached reports no unit, even if one stands there.
  if (Battle().search.range_cost[index] == kSlgCostUnreached) return kSlgNoUnit;
  return Battle().unit_grid[index];
}

uint8_t DirToward(const SlgUnit& unit, uint32_t other) {
  const SlgBattleState& s = State();
  if (other >= s.unit_count || other >= kSlgMaxUnits) return unit.dir;
  const SlgUnit& o = s.units[other];
  const int64_t dx = int64_t{o.x} - unit.x;
  const int64_t dy = int64_t{o.y} - unit.y;
  // For example, a unit 10 px right and 5 px up gives 0 (right-up); the same position gives 3.
  if (dx < 1) return dy < 1 ? 3 : 2;
  return dy > 0 ? 1 : 0;
}

uint16_t FindUnitByChara(uint8_t character) {
  const SlgBattleState& s = State();
  for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i) {
    const SlgUnit& u = s.units[static_cast<size_t>(i)];
    // A dead record (step 255, until the purge) is no longer on the map: its callers look for
    // the hero who can cover or is covering.
    if (u.character == character && u.side <= 2 && u.step != kSlgDeadStep) return u.slot;
  }
  return kSlgNoUnit;
}

void ReleaseUnitSprites(SlgUnit& unit) {
  // Sprite handles are released first, then every set slot. The objects stay in the pool, which
  // ReleaseAllUnitSprites empties once every unit is done.
  if (unit.anm2 != nullptr && unit.anm2->handle != nullptr) Units().ReleaseAnm(&unit.anm2->handle);
  if (unit.anm != nullptr && unit.anm->handle != nullptr) Units().ReleaseAnm(&unit.anm->handle);
  for (int i = 0; i < kSlgUnitAnimSlots; ++i) ReleaseUnitAnmSlot(unit, i);
}

void ReleaseAllUnitSprites() {
  SlgBattleState& s = State();
  for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i)
    ReleaseUnitSprites(s.units[static_cast<size_t>(i)]);
  ClearAnmObjPool();
}

}  // namespace Slg
