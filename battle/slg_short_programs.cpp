/*
 * Per-kind enemy action programs for the battle map: the gunner, the marker, the spawners, the
 * transforming unit and kind 4. Each is called once a frame with the phase work and advances
 * through work->step on the acting unit. Most of them scroll the camera to the unit and wait for
 * it to arrive before acting. They share the search state's range list, which the range, move and
 * flood searches fill and which is read back through cell lookups. They leave the action through
 * EnemyThinkEnd, or through the common phase handling for steps they do not own.
 */
#include "battle/slg_short_programs.h"

#include <cstdlib>

#include "battle/battle_context.h"
#include "battle/slg_anm_obj.h"
#include "battle/slg_boss_terms.h"
#include "battle/slg_commands.h"
#include "battle/slg_enemy.h"
#include "battle/slg_enemy_think.h"
#include "battle/slg_events.h"
#include "battle/slg_geometry.h"
#include "battle/slg_search.h"
#include "battle/slg_think_search.h"
#include "battle/slg_turn.h"
#include "battle/slg_turn_order.h"
#include "battle/slg_unit.h"
#include "battle/slg_unit_sprite.h"
#include "engine/core/debug_trace.h"

namespace {

constexpr uint8_t kPlayerCategory = 0;
constexpr uint8_t kStateStand = 0;
constexpr uint8_t kStateProduce = 6;  // the spawners' production
constexpr uint8_t kStateDying = 15;
constexpr int kNearestFrom = 100;
constexpr int kSpawnFromAction = 4;
constexpr int kFrontDx = 48;
constexpr int kFrontDy = 24;
constexpr int kTransformFlag = 105;
constexpr int kTransformRadius = 5;
constexpr int kHeroKind = 0;

// Maps the i-th range-list position to its cell and returns whichever unit stands there, which may
// be kSlgNoUnit; the caller keeps i in bounds.
uint16_t SlotOnListed(uint32_t i) {
  const SlgRangePos p = Battle().search.range_list[i];
  const SlgCell c = PosToCell(p.x, p.y);
  return GetUnitAtCell(c.column, c.row);
}

// The end of an action the program carried out: its bit, the unit standing, the phase step.
void ActionOver(SlgMainWork* work, SlgUnit& unit, uint8_t bit, uint8_t phase) {
  BattleContext& b = Battle();
  b.control.action_done = static_cast<uint8_t>(b.control.action_done | bit);
  SetUnitState(unit, kStateStand);
  Slg::SetPhaseState(work, phase);
}

void Other(SlgMainWork* work, const char* program) {
  // Steps that the common phase handling knows are left to it; only an unrecognised step is traced
  // and ends the action.
  if (SlgCommonPhaseState(work)) return;
  DebugPrint("%s: phase step %d unknown: end of action\n", program, work->step);
  EnemyThinkEnd(work);
}

// ---- The gunner ----

// The nearest live category-0 unit on the range list (strictly nearer, from 100).
uint16_t NearestPlayerOnList(const SlgUnit& self) {
  const SlgSearchState& s = Battle().search;
  const SlgCell own = SlgUnitCell(self);
  int best = kNearestFrom;
  uint16_t found = kSlgNoUnit;
  // The loop is bounded by both the search count and kThinkListCap. Ties keep the earlier list
  // entry, and a unit at distance 100 or more is never chosen, which leaves kSlgNoUnit.
  for (uint32_t i = 0; i < s.range_count && i < static_cast<uint32_t>(kThinkListCap); ++i) {
    const uint16_t slot = SlotOnListed(i);
    if (!SlgSlotInUse(slot)) continue;
    const SlgUnit& unit = Battle().state.units[slot];
    if (unit.category != kPlayerCategory || !SlgUnitLive(unit)) continue;
    const int d = SlgCellDistance(own, SlgUnitCell(unit));
    if (d < best) {
      best = d;
      found = slot;
    }
  }
  return found;
}

// ---- The spawners ----

// The counter kept in the unit's body object.
uint8_t& SpawnCounter(SlgAnmObj& anm) { return anm.rest[0]; }
// Kind 44 has its own flag and every other kind uses spawn_43. The flags live in battle state, so
// all spawners of one kind share one flag.
uint8_t& SpawnFlag(const SlgUnit& unit) {
  SlgShortProgramsState& s = Battle().short_programs;
  return unit.kind == 44 ? s.spawn_44 : s.spawn_43;
}
bool FrontCellFree(const SlgUnit& unit) {
  // Positions are 16.16 fixed point, so the high half is the pixel. A unit at pixel (96, 48) tests
  // the cell holding (144, 72).
  const SlgCell c = PosToCell((unit.x >> 16) + kFrontDx, (unit.y >> 16) + kFrontDy);
  return GetUnitAtCell(c.column, c.row) == kSlgNoUnit;
}

// ---- The transforming unit ----

// A live category-0 unit on the radius-5 attack flood around the unit (searched for its side,
// so that the other camp is listed).
bool PlayerNear(const SlgUnit& self) {
  SlgSearchState& s = Battle().search;
  // The search is seeded with this unit's side and an emptied list before the flood fills it.
  s.side = self.side;
  s.range_count = 0;
  Slg::SearchMode1(SlgUnitSnap(self), kTransformRadius);
  for (uint32_t i = 0; i < s.range_count && i < static_cast<uint32_t>(kThinkListCap); ++i) {
    const uint16_t slot = SlotOnListed(i);
    if (!SlgSlotInUse(slot)) continue;
    const SlgUnit& unit = Battle().state.units[slot];
    if (unit.category == kPlayerCategory && SlgUnitLive(unit)) return true;
  }
  return false;
}

void Replace(SlgMainWork* work, SlgUnit& self) {
  BattleContext& b = Battle();
  const uint8_t old_slot = self.slot;
  // With no stage the creation counts as refused, so the old unit stays and the action ends.
  const uint8_t slot = b.stage ? Slg::CreateUnit(*b.stage, kTransformEntry) : kSlgCreateRefused;
  if (slot == kSlgCreateRefused) {
    DebugPrint("TransformProgram: unit %d stays: entry %d not created\n", old_slot,
               kTransformEntry);
    EnemyThinkEnd(work);
    return;
  }
  SlgUnit& old_unit = b.state.units[old_slot];  // the array did not move
  SlgUnit& made = b.state.units[slot];
  made.x = old_unit.x;
  made.y = old_unit.y;
  made.dir = old_unit.dir;
  // The old unit leaves its cell and is marked dead before the new one takes the same cell, so the
  // cell map holds only the replacement.
  ClearUnitCell(old_unit);
  old_unit.step = kSlgDeadStep;
  Slg::PlaceUnit(made);
  SetUnitCell(made);
  CalcStatTotals(made.stats);
  // The replacement joins the turn order and becomes the acting unit, so later lookups of the
  // acting unit find it.
  Slg::AppendToOrder(slot);
  b.state.acting_unit = slot;
  EnemyThinkEnd(work);
}

// ---- Kind 4 ----

void Kind4Flee(SlgMainWork* work) {
  BattleContext& b = Battle();
  // This is set before the search. If no walk starts this frame, the next think frame sees 1 and
  // ends the action. After a walk, control returns to think and ends the same way.
  b.enemy.think_step = 1;
  EnemyMoveCells();
  const SlgBattleState& st = b.state;
  const SlgUnit* hero = nullptr;
  // The first live unit of the hero kind in slot order is the one fled from.
  for (int i = 0; i < st.unit_count && i < kSlgMaxUnits && hero == nullptr; ++i) {
    const SlgUnit& unit = st.units[static_cast<size_t>(i)];
    if (unit.kind == kHeroKind && SlgUnitLive(unit)) hero = &unit;
  }
  if (hero == nullptr) return;  // nobody to flee from: no walk
  const SlgCell from = SlgUnitCell(*hero);
  const SlgSearchState& s = b.search;
  int best = -1;
  int chosen = 0;
  for (uint32_t i = 0; i < s.range_count && i < static_cast<uint32_t>(kThinkListCap); ++i) {
    const int score = SlgCellDistance(PosToCell(s.range_list[i].x, s.range_list[i].y), from);
    // The farthest listed cell wins, and later entries win ties; distances 3, 5, 5 choose index 2.
    if (score >= best) {
      best = score;
      chosen = static_cast<int>(i);
    }
  }
  // Index 0 is never walked to, so an empty list or a strictly farthest first entry leaves the
  // unit where it stands.
  if (chosen == 0) return;
  BossWalk(work, s.range_list[static_cast<size_t>(chosen)]);
}

}  // namespace

void GunnerProgram(SlgMainWork* work) {
  SlgUnit* unit = SlgActingUnit();
  if (unit == nullptr) {
    EnemyThinkEnd(work);
    return;
  }
  BattleContext& b = Battle();
  switch (work->step) {
    case kEnemyPhaseEntry: {
      // The kind's built-in think and the attack-0 ranges fill the list that the nearest player
      // unit is then picked from.
      b.think_search.think = EnemyBuiltInThink(unit->kind);
      EnemyRangeCells(0);
      const uint16_t target = NearestPlayerOnList(*unit);
      b.think_search.target = target;
      if (target == kSlgNoUnit) {
        EnemyThinkEnd(work);
        return;
      }
      Slg::SetPhaseState(work, kEnemyPhaseThink);
      Slg::ScrollToUnit(unit->slot);
      break;
    }
    case kEnemyPhaseThink:
      if (!BossCameraArrived()) return;
      // Runs once the camera has arrived, passing 1 only when the unit's kiai is full.
      BossAttack(work, FullKiai(*unit) ? 1 : 0);
      break;
    case kEnemyPhaseAttack:
      if (Slg::EnemyAttack(*unit) == kSlgCmdRunning) break;
      ActionOver(work, *unit, kEnemyDidAttack, kEnemyPhaseWait);
      break;
    case kEnemyPhaseWait:
      // The action ends only once no unit is in the dying state, so the deaths finish playing
      // first.
      if (AnyUnitInState(kStateDying) == 0) EnemyThinkEnd(work);
      break;
    default:
      Other(work, "GunnerProgram");
      break;
  }
}

void MarkerProgram(SlgMainWork* work) {
  SlgUnit* self = SlgActingUnit();
  if (self != nullptr) {
    SlgBattleState& st = Battle().state;
    const SlgCell own = SlgUnitCell(*self);
    // Runs in a single frame: every other live unit sharing this unit's cell gets this unit's slot
    // as its attack type, plus the follow-up flag.
    for (int i = 0; i < st.unit_count && i < kSlgMaxUnits; ++i) {
      SlgUnit& unit = st.units[static_cast<size_t>(i)];
      if (&unit == self || !SlgUnitLive(unit)) continue;
      const SlgCell c = SlgUnitCell(unit);
      if (c.column != own.column || c.row != own.row) continue;
      unit.stats.attack_type = self->slot;
      unit.flags |= kUnitFollowUp;
    }
  }
  EnemyThinkEnd(work);
}

void SpawnerProgram(SlgMainWork* work) {
  SlgUnit* unit = SlgActingUnit();
  // No spawning happens once the map holds kSpawnerMostUnits or more units.
  if (unit == nullptr || Battle().state.unit_count >= kSpawnerMostUnits) {
    EnemyThinkEnd(work);
    return;
  }
  if (unit->anm == nullptr) {
    DebugPrint("SpawnerProgram: unit %d has no body object: end of action\n", unit->slot);
    EnemyThinkEnd(work);
    return;
  }
  uint8_t& counter = SpawnCounter(*unit->anm);
  uint8_t& flag = SpawnFlag(*unit);
  switch (work->step) {
    case kEnemyPhaseEntry: {
      // Saturates at 255, so a spawner left waiting never wraps back below the threshold.
      if (counter < 255) ++counter;
      // Both kinds test the same condition and only the order differs, so kind 44 skips the
      // front-cell lookup when its flag is already set. With kSpawnFromAction at 4, a fresh
      // counter first produces on the fourth entry, provided the front cell is free or the flag is
      // set.
      const bool go = unit->kind == 44 ? (flag != 0 || FrontCellFree(*unit))
                                        : (FrontCellFree(*unit) || flag != 0);
      if (counter < kSpawnFromAction || !go) {
        EnemyThinkEnd(work);
        return;
      }
      // The flag stays set until this unit's production finishes and clears it.
      flag = 1;
      Slg::ScrollToUnit(unit->slot);
      Slg::SetPhaseState(work, kEnemyPhaseThink);
      break;
    }
    case kEnemyPhaseThink:
      if (Slg::ScrollArrived("SpawnerProgram") == 0) return;
      Slg::SetPhaseState(work, kEnemyPhaseAttack);
      SetUnitState(*unit, kStateProduce);
      break;
    case kEnemyPhaseAttack:
      // Production runs as a unit state. The action waits until the unit stands again, then resets
      // both the counter and the flag.
      if (unit->state != kStateStand) return;
      counter = 0;
      flag = 0;
      EnemyThinkEnd(work);
      break;
    default:
      Other(work, "SpawnerProgram");
      break;
  }
}

void TransformProgram(SlgMainWork* work) {
  SlgUnit* unit = SlgActingUnit();
  BattleContext& b = Battle();
  if (unit == nullptr || !b.stage) {
    EnemyThinkEnd(work);
    return;
  }
  // Entries whose think row is 2 or 3 never transform.
  const uint8_t variant = b.stage->unit(unit->entry).think_row;
  if (variant == 2 || variant == 3) {
    EnemyThinkEnd(work);
    return;
  }
  switch (work->step) {
    case kEnemyPhaseEntry:
      // Transformation needs event flag 105 set and a live category-0 unit within the radius-5
      // flood.
      if (CheckEventFlag(kTransformFlag) == 0 || !PlayerNear(*unit)) {
        EnemyThinkEnd(work);
        return;
      }
      Slg::ScrollToUnit(unit->slot);
      Slg::SetPhaseState(work, kTransformPhaseReplace);
      break;
    case kTransformPhaseReplace:
      if (Slg::ScrollArrived("TransformProgram") == 0) return;
      Replace(work, *unit);
      break;
    default:
      Other(work, "TransformProgram");
      break;
  }
}

void Kind4Program(SlgMainWork* work) {
  SlgUnit* unit = SlgActingUnit();
  if (unit == nullptr) {
    EnemyThinkEnd(work);
    return;
  }
  BattleContext& b = Battle();
  switch (work->step) {
    case kEnemyPhaseEntry:
      Slg::SetPhaseState(work, kEnemyPhaseThink);
      // Zero makes the first think frame look for a flee walk. Kind4Flee then sets it to 1, so the
      // next think frame ends the action.
      b.enemy.think_step = 0;
      Slg::ScrollToUnit(unit->slot);
      break;
    case kEnemyPhaseWalk:
      // The camera follows each frame while the walk runs. When the walk finishes, the walk bit is
      // recorded and control returns to think.
      if (Slg::EnemyMove(*unit) == kSlgCmdRunning) {
        Slg::ScrollStep();
        break;
      }
      ActionOver(work, *unit, kEnemyDidWalk, kEnemyPhaseThink);
      break;
    case kEnemyPhaseThink:
      if (b.enemy.think_step == 0) {
        Kind4Flee(work);
      } else {
        EnemyThinkEnd(work);
      }
      break;
    default:
      Other(work, "Kind4Program");
      break;
  }
}
