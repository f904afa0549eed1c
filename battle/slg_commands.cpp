/*
 * Runs the unit commands of the map battle as step machines: moving, undoing a move, attacking,
 * combination attacks, healing, self-support, charging, defending, covering and viewing ranges,
 * plus the enemy forms of some of them. Each public entry is called once per frame. It advances
 * the step counter Battle().phase_sub through a switch and returns kSlgCmdRunning, kSlgCmdDone or
 * kSlgCmdCancelled, so the caller keeps calling while the result is running. State carried between
 * frames lives in Battle().cmd: the move backup, the chosen target, the wait timer and the saved
 * map flags. Steps that close the range view poll Closed() before they go on.
 */
#include "battle/slg_commands.h"

#include "battle/battle_context.h"
#include "battle/slg_anm_obj.h"
#include "battle/slg_attack.h"
#include "battle/slg_events.h"
#include "battle/slg_formulas.h"
#include "battle/slg_geometry.h"
#include "battle/slg_hits.h"
#include "battle/slg_message.h"
#include "battle/slg_pad.h"
#include "battle/slg_range_markers.h"
#include "battle/slg_search.h"
#include "battle/slg_sound.h"
#include "battle/slg_unit.h"
#include "battle/slg_unit_sprite.h"
#include "engine/app/context.h"
#include "engine/core/frame_rate.h"

namespace {

// SlgFlags bits the commands set and clear.
constexpr uint16_t kFlagBusy = 0x1;       // bit 0: a command holds the map
constexpr uint16_t kFlagUnitsShown = 0x2;
constexpr uint16_t kFlagMouse = 0x8;      // bit 3: the mouse cursor shown
constexpr uint32_t kAttackedFlags = 0x8A;  // shown, frozen, flag 2

// Unit states.
constexpr uint8_t kStateStand = 0;
constexpr uint8_t kStateWalkStart = 3;
constexpr uint8_t kStateWalkStop = 4;
constexpr uint8_t kStateLeadIn = 5;
constexpr uint8_t kStateAttackEnd = 7;
constexpr uint8_t kStateReady = 8;
constexpr uint8_t kStateCharge = 11;
constexpr uint8_t kStateHeal = 12;
constexpr uint8_t kStateDefend = 13;
constexpr uint8_t kStateCover = 14;
constexpr uint8_t kStateCombination = 19;

constexpr uint8_t kAttackSpecial = 1;
constexpr uint8_t kAttackCombination = 5;
constexpr uint8_t kHeroCharacter = 0;
constexpr uint8_t kLastMessageCharacter = 6;
constexpr int kCoverMessage = 19990;
constexpr int kSeInfo = 15;
constexpr uint16_t kAttackWaitFrames = 20;
constexpr uint16_t kTurnCoverDone = 0x0010;
constexpr uint32_t kCombinationEventFlag = 951;
constexpr int kSearchParty = 5;
constexpr int kSearchHeal = 6;

// The frame clock's time; the attack wait in step 5 treats differences of it as milliseconds.
uint32_t Now() { return static_cast<uint32_t>(Ctx().frame_rate.GetTime()); }

// Every handler reads and writes this one counter, so each command starts from step 0 and leaves
// it wherever it finished.
uint32_t& Step() { return Battle().phase_sub; }
SlgCommandState& Cmd() { return Battle().cmd; }

SlgUnit& Unit(uint32_t slot) { return Battle().state.units[slot]; }

// The snapped centre of the cell the unit stands on.
SlgRangePos CellOf(const SlgUnit& unit) {
  // Unit positions are 16.16 fixed point; the shift keeps the whole pixel, so x = 0x00300000 gives
  // 48.
  const SlgPoint p = SnapPosToCell(unit.x >> 16, unit.y >> 16);
  return {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
}

// SlgFlags: bit 0 set and bit 3 cleared while the command holds the map, the other way after.
void HoldMap() {
  BattleContext& b = Battle();
  // Example: flags 0xA (bits 1 and 3) become (0xA & ~0x8) | 0x1 = 0x3.
  b.flags = static_cast<uint16_t>((b.flags & ~kFlagMouse) | kFlagBusy);
}
void ReleaseMap() {
  BattleContext& b = Battle();
  b.flags = static_cast<uint16_t>((b.flags & ~kFlagBusy) | kFlagMouse);
}
// The support commands keep bits 0 and 3 as they found them and give them back at the end.
void SaveAndHoldMap() {
  // Only bits 0 and 3 are saved; every other bit stays live while the command runs.
  Cmd().saved_flags = static_cast<uint16_t>(Battle().flags & (kFlagBusy | kFlagMouse));
  HoldMap();
}
void RestoreMap() {
  BattleContext& b = Battle();
  // Example: saved 0x8 and current flags 0x3 give (0x3 & ~0x9) | 0x8 = 0xA, so bit 1, set
  // meanwhile, survives.
  b.flags = static_cast<uint16_t>((b.flags & ~(kFlagBusy | kFlagMouse)) | Cmd().saved_flags);
}

// CloseRange and OpenRange only request a change; the view is shut once range_view reads
// kSlgRangeClosed, which the handlers poll before their next step.
bool Closed() { return Cmd().range_view == kSlgRangeClosed; }
void CloseRange() { Cmd().range_view = kSlgRangeClose; }
void OpenRange() { Cmd().range_view = kSlgRangeOpen; }
// ScrollArrived reports 1 once the camera has reached the unit it was sent to; the name is passed
// through to it.
bool ScrollDone(const char* command) { return Slg::ScrollArrived(command) == 1; }
bool StandsStill(const SlgUnit& unit) {
  return unit.state == kStateStand || unit.state == kStateReady;
}

// The unit on the map cursor's cell when the current range reached that cell; kSlgNoUnit
// otherwise (a cursor cell off the map included).
uint16_t UnitAtCursor() {
  const BattleContext& b = Battle();
  const int column = b.state.cursor_cell[0];
  const int row = b.state.cursor_cell[1];
  if (column < 0 || column >= kSlgGridColumns || row < 0 || row >= kSlgGridRows) return kSlgNoUnit;
  // Row-major index into the grid, so column 3 of row 2 is 2 * kSlgGridColumns + 3; the bounds
  // check above keeps it inside the array.
  const auto index = static_cast<size_t>(row * kSlgGridColumns + column);
  // A cell the last search did not reach yields no unit, so a unit outside the shown range can
  // never be picked.
  if (b.search.range_cost[index] == kSlgCostUnreached) return kSlgNoUnit;
  const uint16_t slot = b.unit_grid[index];
  // The grid cell can hold a value that is not a slot in use, which is reported as no unit.
  return SlgSlotInUse(slot) ? slot : kSlgNoUnit;
}

// The hero's record, or null when no unit of character 0 is on the map.
SlgUnit* Hero() {
  const uint16_t slot = Slg::FindUnitByChara(kHeroCharacter);
  return SlgSlotInUse(slot) ? &Unit(slot) : nullptr;
}

// Runs the handler's step, then the range markers of this frame.
template <typename F>
int WithMarkers(F step) {
  // The markers are drawn after the step, so a range opened or closed this frame is already
  // reflected in them.
  const int result = step();
  Slg::RangeMarkers();
  return result;
}

// ---- Move ----

void SaveBackup(const SlgUnit& unit) {
  SlgMoveBackup& m = Cmd().move_backup;
  m.x = unit.x;
  m.y = unit.y;
  m.lift = unit.lift;
  m.cell_attr = unit.cell_attr;
  m.life = unit.stats.life;
  // The marker tells CmdUndoMove that a backup exists; attack and combination step 0 and
  // ClearMoveBackup set it to 0.
  m.marker = 1;
}

// Puts the unit back where the backup holds it, entered in the grid again.
void RestoreBackup(SlgUnit& unit) {
  const SlgMoveBackup& m = Cmd().move_backup;
  // The unit leaves the grid at its current cell before its position changes, so that cell is not
  // left holding it.
  ClearUnitCell(unit);
  unit.x = m.x;
  unit.y = m.y;
  unit.lift = m.lift;
  unit.cell_attr = m.cell_attr;
  unit.stats.life = m.life;
  Slg::ScrollToUnit(unit.slot);
  SetUnitCell(unit);
  SetUnitCellShade(unit);
}

// Steps: 0 searches and opens the move range; 1 waits for cancel or an accepted destination; 2
// walks; 3 waits for the ready state; 4 confirms, or cancels back to step 1 with the backup
// restored; 5 and 6 wait for the view to close.
int MoveStep(SlgUnit& unit) {
  BattleContext& b = Battle();
  SlgCommandState& c = b.cmd;
  switch (Step()) {
    case 0:
      // cmd_busy stays set for the whole command and is cleared only when step 5 or 6 finds the
      // view closed.
      b.cmd_busy = 1;
      b.search.range_centre = CellOf(unit);
      Slg::MoveSearch(unit.character, CellOf(unit), unit.stats.total_move);
      OpenRange();
      Step() = 1;
      break;
    case 1:
      if (Slg::IsPressCancel() != 0) {
        // Both cancel and a chosen destination clear the unit's follow-up flag.
        unit.flags &= ~kUnitFollowUp;
        Slg::ScrollToUnit(unit.slot);
        CloseRange();
        Step() = 6;
      } else if (Slg::IsPressOK() != 0 && Slg::AcceptMoveDest(unit) != 0) {
        SetUnitState(unit, kStateWalkStart);
        CloseRange();
        // The backup is taken when OK is accepted and before the walk, so it holds the starting
        // position and life.
        SaveBackup(unit);
        HoldMap();
        unit.flags &= ~kUnitFollowUp;
        c.unit_acting = 1;
        Step() = 2;
      }
      break;
    case 2:
      // WalkPath returns 1 on the last frame of the path; the camera follows the unit on every
      // frame of the walk.
      if (Slg::WalkPath(unit) == 1) {
        SetUnitState(unit, kStateWalkStop);
        Step() = 3;
      }
      Slg::ScrollToUnit(unit.slot);
      Slg::ScrollStep();
      Slg::DrawMoveDest();
      break;
    case 3:
      if (unit.character != kSlgTeleportCharacter) Slg::DrawMoveDest();
      if (unit.state == kStateReady) {
        Slg::ScrollToUnit(unit.slot);
        Step() = 4;
      }
      break;
    case 4:
      Slg::ScrollStep();
      if (Slg::IsPressOK() != 0) {
        ReleaseMap();
        c.unit_acting = 0;
        // Only a confirmed move enters the unit at its new cell; a cancel goes through
        // RestoreBackup instead.
        SetUnitCell(unit);
        Step() = 5;
      } else if (Slg::IsPressCancel() != 0) {
        // Cancel after the walk returns to the destination choice with the range reopened and the
        // unit back at its saved place.
        OpenRange();
        c.unit_acting = 0;
        Step() = 1;
        ReleaseMap();
        RestoreBackup(unit);
      }
      break;
    case 5:
    case 6:
      // Steps 5 and 6 differ only in the result: 5 was reached by confirming, 6 by cancelling.
      if (Closed()) {
        b.cmd_busy = 0;
        return Step() == 5 ? kSlgCmdDone : kSlgCmdCancelled;
      }
      break;
    default:
      return kSlgCmdDone;
  }
  return kSlgCmdRunning;
}

// ---- Attack ----

const SlgAttackRangeRow& AttackRow(const SlgUnit& unit) {
  const uint32_t mode = Cmd().attack_mode != 0 ? 1 : 0;
  // Two rows per kind, plain then special, wrapped to the table size; kind 3 in special mode reads
  // row 3 * 2 + 1 = 7.
  return kSlgAttackRange[(static_cast<size_t>(unit.kind) * 2 + mode) % kSlgAttackRange.size()];
}
int AttackSearchMode() { return Cmd().attack_mode != 0 ? 1 : 0; }

// The chosen target: the enemy program's for an enemy, else the unit on the marked cursor cell.
uint16_t AttackTarget(const SlgUnit& unit) {
  // An enemy (side not 0) takes the target its think step chose; player units take the unit under
  // the cursor.
  if (unit.side != 0) {
    const uint16_t t = Battle().think_search.target;
    return SlgSlotInUse(t) ? t : kSlgNoUnit;
  }
  return UnitAtCursor();
}

void CancelAttack(SlgUnit& unit) {
  Slg::ScrollToUnit(unit.slot);
  CloseRange();
  // Step 8 waits for the view to close, then clears the turn flags and the busy bit and returns
  // cancelled.
  Step() = 8;
}

// Step 5 onward: the lead-in after the wait. Returns the handler's result.
int StartAttack(SlgUnit& unit) {
  SlgCommandState& c = Cmd();
  c.attack_wait = 1;
  HideUnflaggedUnits();
  unit.flags |= kAttackedFlags;
  SetUnitState(unit, kStateLeadIn);
  CalcUnitAction(unit, kSlgActPower);
  SelectUnitVoice(unit);
  // With no unit hit, the attack ends at once as done and skips the animation steps 6 and 7.
  if (Slg::MarkHitUnits(unit) == 0) {
    unit.stats.attack_type = 0;
    Slg::ResetUnitTurnFlags();
    c.unit_acting = 0;
    SetUnitState(unit, kStateAttackEnd);
    return kSlgCmdDone;
  }
  const SlgUnit* hero = Hero();
  // While the hero is in his cover state the attacker stands, and step 12 waits for his cover move
  // before the lead-in restarts.
  if (hero != nullptr && hero->state == kStateCover) {
    Step() = 12;
    SetUnitState(unit, kStateStand);
  } else {
    Step() = 6;
  }
  return kSlgCmdRunning;
}

// Step 7: the attack is over once the attacker stands still.
int FinishAttack(SlgUnit& unit) {
  BattleContext& b = Battle();
  if (!StandsStill(unit)) return kSlgCmdRunning;
  SlgUnit* hero = Hero();
  if (hero != nullptr && hero->state == kStateCover) {
    // Clearing the hold ends his cover move: he goes back to his own place.
    hero->cover_hold() = 0;
    // Marks cover as done for this turn in the turn flags.
    b.state.turn_flags = static_cast<uint16_t>(b.state.turn_flags | kTurnCoverDone);
    const uint8_t covered = hero->covered_slot();
    // The covered unit's slot is passed on to the event code before the hero's own record of it is
    // cleared.
    b.event_unit_ref[1] = covered;
    hero->covered_slot() = 0;
    if (SlgSlotInUse(covered)) SetUnitCellShade(Unit(covered));
  }
  unit.stats.attack_type = 0;
  Slg::ApplyHits(unit);
  Slg::ResetUnitTurnFlags();
  b.cmd.unit_acting = 0;
  return kSlgCmdDone;
}

// Steps: 0 searches, then 9 (aim shape) or 10 (area shape) wait for the camera; 1 picks a target;
// 2 searches the area around it; 3 confirms; 5 waits; 12 waits for cover; 6 runs the animation; 7
// finishes; 8 and 11 handle cancelling.
int AttackStep(SlgUnit& unit) {
  BattleContext& b = Battle();
  SlgCommandState& c = b.cmd;
  SlgSearchState& s = b.search;
  switch (Step()) {
    case 0: {
      b.chosen_voice = -1;
      b.voice_request = 0;
      unit.stats.attack_type = c.attack_mode;
      // Clearing the marker means an undo after an attack has begun no longer puts the unit back.
      c.move_backup.marker = 0;
      c.target_pos[0] = static_cast<int16_t>(unit.x >> 16);
      c.target_pos[1] = static_cast<int16_t>(unit.y >> 16);
      s.range_centre = CellOf(unit);
      // Aim-shaped attacks choose a target cell first (step 1); area-shaped attacks search around
      // the unit and go straight to confirmation (step 3).
      if (AttackRow(unit).aim_shape != 1) {
        Slg::AimSearch(CellOf(unit), unit, AttackSearchMode());
        Step() = 9;
      } else {
        Slg::AreaSearch(CellOf(unit), unit, AttackSearchMode());
        Step() = 10;
      }
      Slg::ScrollToUnit(Slg::NearestListedUnit(unit));
      OpenRange();
      break;
    }
    case 9:
    case 10:
      // Step 9 continues at 1 and step 10 at 3.
      if (ScrollDone("Slg::CmdAttack")) Step() = Step() == 9 ? 1 : 3;
      break;
    case 1:
      if (Slg::IsPressCancel() != 0) {
        CancelAttack(unit);
      } else if (Slg::IsPressOK() != 0) {
        const uint16_t t = AttackTarget(unit);
        // An enemy with no target cancels the attack; a player pressing OK on an empty cell or on
        // itself stays in step 1.
        if (t == kSlgNoUnit && unit.side != 0) {
          CancelAttack(unit);
        } else if (t != kSlgNoUnit && t != unit.slot) {
          c.target_unit = t;
          CloseRange();
          Step() = 2;
        }
      }
      break;
    case 2:
      if (Closed()) {
        const SlgBattleState& st = b.state;
        // The area is centred on the enemy's target unit, or on the snapped cursor position for
        // the player.
        if (unit.side != 0 && SlgSlotInUse(c.target_unit)) {
          c.target_pos[0] = static_cast<int16_t>(Unit(c.target_unit).x >> 16);
          c.target_pos[1] = static_cast<int16_t>(Unit(c.target_unit).y >> 16);
        } else {
          c.target_pos[0] = st.cursor_snap[0];
          c.target_pos[1] = st.cursor_snap[1];
        }
        OpenRange();
        unit.dir = Slg::DirToward(unit, c.target_unit);
        const SlgPoint centre = SnapPosToCell(c.target_pos[0], c.target_pos[1]);
        s.range_centre = {static_cast<int16_t>(centre.x), static_cast<int16_t>(centre.y)};
        Slg::AreaSearch(s.range_centre, unit, AttackSearchMode());
        Step() = 3;
      }
      break;
    case 3:
      if (Slg::IsPressCancel() != 0) {
        CloseRange();
        // For an aim-shaped attack, cancel goes through step 11 back to step 0 to choose again;
        // for an area-shaped attack it cancels the whole command.
        Step() = AttackRow(unit).aim_shape != 1 ? 11 : 8;
      } else if (Slg::IsPressOK() != 0) {
        const uint16_t t = AttackTarget(unit);
        if (t != kSlgNoUnit && t != unit.slot) {
          HoldMap();
          c.unit_acting = 1;
          c.target_unit = t;
          // The target slot is also kept in action_bytes[0] and aux, cut to 8 bits.
          unit.stats.action_bytes[0] = static_cast<uint8_t>(t);
          unit.aux = static_cast<uint8_t>(t);
          // For area shape 0 the target turns to face the attacker: (dir + 2) & 3, so dir 1 gives
          // 3.
          if (AttackRow(unit).area_shape == 0)
            Unit(t).dir = static_cast<uint8_t>((unit.dir + 2) & 3);
          CloseRange();
          // attack_wait is not counted down during step 5; it only holds the 20 that the elapsed
          // frames are compared with.
          c.attack_wait = kAttackWaitFrames;
          c.attack_wait_start = Now();
          Step() = 5;
        }
      }
      break;
    case 11:
      if (Closed()) Step() = 0;
      break;
    case 5: {
      // The int32 cast keeps the unsigned difference right across a wrap of the clock; 333 ms
      // gives 19 frames and 334 ms gives 20, the first that starts the attack.
      const int64_t frames = int64_t{static_cast<int32_t>(Now() - c.attack_wait_start)} * 60 / 1000;
      if (frames >= kAttackWaitFrames) return StartAttack(unit);
      break;
    }
    case 12: {
      const SlgUnit* hero = Hero();
      // The hero's cover move sets his cover-hold byte once he stands in the covered unit's place.
      if (hero == nullptr || hero->cover_hold() != 0) {
        // A missing hero, or a set cover-hold byte, lets the attacker's lead-in start again.
        Step() = 6;
        SetUnitState(unit, kStateLeadIn);
      }
      break;
    }
    case 6:
      if (unit.state != kStateAttackEnd) {
        // Each voice request plays once, and never for a special attack.
        if (unit.stats.attack_type != kAttackSpecial && b.voice_request != 0) {
          b.voice_request = 0;
          PlayUnitVoice();
        }
      } else {
        // StartAttack set attack_wait to 1, so the first frame in the end state moves on to step
        // 7.
        const uint16_t was = c.attack_wait;
        c.attack_wait = static_cast<uint16_t>(c.attack_wait - 1);
        if (was == 1) {
          b.flags = static_cast<uint16_t>(b.flags | kFlagUnitsShown);
          Slg::MarkFlaggedUnits();
          SetUnitCellShade(unit);
          Step() = 7;
        }
      }
      break;
    case 7:
      return FinishAttack(unit);
    case 8:
      if (Closed()) {
        Slg::ResetUnitTurnFlags();
        // Only the busy bit is cleared here; the mouse bit is left as it is.
        b.flags = static_cast<uint16_t>(b.flags & ~kFlagBusy);
        Slg::ClearMoveBackup();
        return kSlgCmdCancelled;
      }
      break;
    default:
      return kSlgCmdCancelled;
  }
  return kSlgCmdRunning;
}

// ---- Combination, heal, cover, range view ----

int CombinationStep(SlgUnit& unit) {
  // Steps: 0 searches the combination area; 1 waits for the camera; 2 picks a target of the other
  // side; 3 waits for a cancel to close; 4 hides the other units and starts the action; 5 waits
  // for stand; 6 applies the hits.
  BattleContext& b = Battle();
  SlgCommandState& c = b.cmd;
  switch (Step()) {
    case 0:
      c.move_backup.marker = 0;
      // The acting character is stored in action_bytes[2], and the attack type becomes the
      // combination type.
      unit.stats.action_bytes[2] = unit.character;
      unit.stats.attack_type = kAttackCombination;
      b.search.range_centre = CellOf(unit);
      Slg::ComboAreaSearch(CellOf(unit), unit);
      Slg::ScrollToUnit(Slg::NearestListedUnit(unit));
      OpenRange();
      Step() = 1;
      break;
    case 1:
      if (ScrollDone("Slg::CmdCombination")) Step() = 2;
      break;
    case 2:
      if (Slg::IsPressCancel() != 0) {
        CloseRange();
        Step() = 3;
      } else if (Slg::IsPressOK() != 0) {
        const uint16_t t = UnitAtCursor();
        if (t != kSlgNoUnit && Unit(t).side != unit.side) {
          c.target_unit = t;
          CloseRange();
          Step() = 4;
        }
      }
      break;
    case 3:
      return Closed() ? kSlgCmdCancelled : kSlgCmdRunning;
    case 4:
      if (Closed()) {
        // The walk over slots stops at the first slot not in use.
        for (uint32_t i = 0; SlgSlotInUse(i); ++i) {
          if (i == unit.slot) continue;
          Unit(i).flags &= ~kUnitShown;
          Slg::HideUnit(Unit(i));
        }
        unit.flags |= kAttackedFlags;
        HoldMap();
        c.unit_acting = 1;
        SetUnitState(unit, kStateCombination);
        CalcUnitAction(unit, kSlgActCombined);
        Slg::MarkHitUnits(unit);
        Step() = 5;
      }
      break;
    case 5:
      if (unit.state == kStateStand) {
        // Example: flags 0x1 become (0x1 | 0x2 | 0x8) & ~0x1 = 0xA.
        b.flags = static_cast<uint16_t>((b.flags | kFlagUnitsShown | kFlagMouse) & ~kFlagBusy);
        c.unit_acting = 0;
        Slg::MarkFlaggedUnits();
        Step() = 6;
      }
      break;
    case 6:
      if (StandsStill(unit)) {
        // One event flag per character: character 2 sets flag 953.
        SetEventFlag(kCombinationEventFlag + unit.character);
        Slg::ApplyHits(unit);
        Slg::ResetUnitTurnFlags();
        SetUnitCellShade(unit);
        if (SlgUnit* hero = Hero()) SetUnitCellShade(*hero);
        return kSlgCmdDone;
      }
      break;
    default:
      return kSlgCmdDone;
  }
  return kSlgCmdRunning;
}

// Steps 0 and 1 only pass on to step 2; step 3 picks the target, 4 waits for the close, 5 starts
// the heal on the target, 6 waits for it to end, and 7 handles cancel.
int HealStep(SlgUnit& unit) {
  BattleContext& b = Battle();
  SlgCommandState& c = b.cmd;
  switch (Step()) {
    case 0:
    case 1:
      Step() = 2;
      break;
    case 2:
      b.search.range_centre = CellOf(unit);
      Slg::SupportSearch(unit, kSearchHeal, 0);
      OpenRange();
      Step() = 3;
      break;
    case 3:
      if (Slg::IsPressCancel() != 0) {
        Slg::ScrollToUnit(unit.slot);
        CloseRange();
        Step() = 7;
      } else if (Slg::IsPressOK() != 0) {
        const uint16_t t = UnitAtCursor();
        if (t != kSlgNoUnit) {
          c.heal_target = t;
          CloseRange();
          Step() = 4;
        }
      }
      break;
    case 4:
      if (Closed()) Step() = 5;
      break;
    case 5:
      if (!SlgSlotInUse(c.heal_target)) return kSlgCmdDone;
      SetUnitState(Unit(c.heal_target), kStateHeal);
      // The healer's slot goes into the target's attack_type field, as EnemyHeal also does.
      Unit(c.heal_target).stats.attack_type = unit.slot;
      HoldMap();
      CloseRange();
      Step() = 6;
      break;
    case 6:
      // The command ends when the target slot is no longer in use or the target stands still
      // again.
      if (!SlgSlotInUse(c.heal_target) || StandsStill(Unit(c.heal_target))) {
        ReleaseMap();
        return kSlgCmdDone;
      }
      break;
    case 7:
      return Closed() ? kSlgCmdCancelled : kSlgCmdRunning;
    default:
      return kSlgCmdDone;
  }
  return kSlgCmdRunning;
}

int CoverStep(SlgUnit& unit) {
  SlgCommandState& c = Cmd();
  switch (Step()) {
    case 0: {
      const SlgUnit* hero = Hero();
      if (hero == nullptr) return kSlgCmdCancelled;
      Slg::ScrollToUnit(hero->slot);
      for (uint32_t i = 0; SlgSlotInUse(i); ++i) {
        // The camera is sent to the hero first, then to every unit currently flagged as covered.
        if ((Unit(i).flags & kUnitCovered) != 0) Slg::ScrollToUnit(i);
      }
      Battle().search.range_centre = CellOf(unit);
      Slg::SupportSearch(unit, kSearchParty, 0);
      OpenRange();
      Step() = 100;
      break;
    }
    case 100:
      if (ScrollDone("Slg::CmdCover")) Step() = 1;
      break;
    case 1:
      if (Slg::IsPressCancel() != 0) {
        Slg::ScrollToUnit(unit.slot);
        CloseRange();
        Step() = 3;
      } else if (Slg::IsPressOK() != 0) {
        const uint16_t t = UnitAtCursor();
        if (t != kSlgNoUnit) {
          // Only one unit is flagged as covered at a time; choosing the acting unit itself leaves
          // none flagged and just moves the camera.
          for (uint32_t i = 0; SlgSlotInUse(i); ++i) Unit(i).flags &= ~kUnitCovered;
          c.cover_unit = t;
          if (t == unit.slot)
            Slg::ScrollToUnit(t);
          else
            Unit(t).flags |= kUnitCovered;
          CloseRange();
          Step() = 2;
        }
      }
      break;
    case 2:
      if (Closed()) {
        // Characters 0 to 6 have a message: character 3 shows message 19993; any other character
        // ends the command without one.
        if (!SlgSlotInUse(c.cover_unit) || Unit(c.cover_unit).character > kLastMessageCharacter)
          return kSlgCmdDone;
        Slg::OpenMessageWindow();
        Slg::ShowMessage(0, 0, 0, kCoverMessage + Unit(c.cover_unit).character);
        Step() = 4;
      }
      break;
    case 4:
      if (Slg::MessageWait() == 1) {
        Slg::CloseMessageWindow();
        return kSlgCmdDone;
      }
      break;
    case 3:
      return Closed() ? kSlgCmdCancelled : kSlgCmdRunning;
    default:
      return kSlgCmdDone;
  }
  return kSlgCmdRunning;
}

void ViewMoveRange(const SlgUnit& unit) {
  Battle().search.range_centre = CellOf(unit);
  Slg::MoveSearch(unit.character, CellOf(unit), unit.stats.total_move);
  OpenRange();
  Step() = 1;
}

// Step 0 takes the unit on the cursor cell and shows its move range (step 1); the info button
// swaps to its threat range (steps 2 and 3); a second press closes it (step 6).
int ViewRangesStep() {
  BattleContext& b = Battle();
  SlgCommandState& c = b.cmd;
  switch (Step()) {
    case 0: {
      const SlgBattleState& st = b.state;
      // Unlike UnitAtCursor, this looks at the grid without checking range_cost, so any unit on
      // the cursor cell counts.
      const uint16_t slot = GetUnitAtCell(st.cursor_cell[0], st.cursor_cell[1]);
      if (!SlgSlotInUse(slot)) return kSlgCmdDone;
      c.view_unit = slot;
      ViewMoveRange(Unit(slot));
      break;
    }
    case 1:
    case 3:
      if (Slg::IsPressInfo() != 0) {
        SlgSePlay(kSeInfo);
        CloseRange();
        // Step 1 goes on to the threat view (2), and step 3 goes on to closing (6).
        Step() = Step() == 1 ? 2 : 6;
      }
      break;
    case 2:
      if (Closed()) {
        if (!SlgSlotInUse(c.view_unit)) return kSlgCmdDone;
        const SlgUnit& unit = Unit(c.view_unit);
        b.search.range_centre = CellOf(unit);
        Slg::ThreatSearch(CellOf(unit), unit, 0);
        OpenRange();
        Step() = 3;
      }
      break;
    case 6:
      return Closed() ? kSlgCmdDone : kSlgCmdRunning;
    case 4:
      if (ScrollDone("Slg::CmdViewRanges")) Step() = 3;
      break;
    case 5:
      if (Closed()) Step() = 0;
      break;
    case 7:
      if (ScrollDone("Slg::CmdViewRanges")) {
        if (!SlgSlotInUse(b.state.acting_unit)) return kSlgCmdDone;
        ViewMoveRange(Unit(b.state.acting_unit));
      }
      break;
    case 8:
      if (Closed() && ScrollDone("Slg::CmdViewRanges")) Step() = 0;
      break;
    default:
      return kSlgCmdDone;
  }
  return kSlgCmdRunning;
}

// The support commands that wait for the unit to stand still (or be ready) again.
int SupportStep(SlgUnit& unit, uint8_t state, bool ready_only) {
  // Step 0 sets the state and takes the map; every later call polls the unit. A charge waits only
  // for the ready state; self-support also ends on stand.
  switch (Step()) {
    case 0:
      SetUnitState(unit, state);
      SaveAndHoldMap();
      Step() = 1;
      break;
    default: {
      // ready_only is true only for CmdCharge.
      const bool over = ready_only ? unit.state == kStateReady : StandsStill(unit);
      if (over) {
        RestoreMap();
        return kSlgCmdDone;
      }
      break;
    }
  }
  return kSlgCmdRunning;
}

int DefendStep(SlgUnit& unit, bool player) {
  // The player's form spends one frame in step 0 and closes the range view; the enemy's form falls
  // through and starts guarding in the same frame.
  switch (Step()) {
    case 0:
      if (player) {
        Step() = 1;
        break;
      }
      [[fallthrough]];
    case 1:
      unit.flags |= kUnitGuarding;
      SaveAndHoldMap();
      SetUnitState(unit, kStateDefend);
      if (player) CloseRange();
      Step() = 2;
      break;
    default:
      if (StandsStill(unit)) {
        RestoreMap();
        return kSlgCmdDone;
      }
      break;
  }
  return kSlgCmdRunning;
}

int EnemyMoveStep(SlgUnit& unit) {
  BattleContext& b = Battle();
  switch (Step()) {
    case 0: {
      Slg::EnemyMoveSearch(CellOf(unit), unit.stats.total_move);
      const SlgRangePos dest = b.think_search.destination;
      // A destination off the stage is no walk, as one without a path.
      if (Slg::IsOnMap({int32_t{dest.x} * 65536, int32_t{dest.y} * 65536}) == 0) return kSlgCmdDone;
      // A destination off the map, or one with no path, ends the command at once without moving
      // the unit.
      if (Slg::BuildPath(unit, dest.x, dest.y) == 0) return kSlgCmdDone;
      SetUnitState(unit, kStateWalkStart);
      // Only the mouse bit is cleared; this handler never sets it again.
      b.flags = static_cast<uint16_t>(b.flags & ~kFlagMouse);
      b.cmd.unit_acting = 1;
      unit.flags &= ~kUnitFollowUp;
      Step() = 1;
      break;
    }
    case 1:
      if (Slg::WalkPath(unit) == 1) {
        SetUnitState(unit, kStateWalkStop);
        Step() = 2;
      }
      Slg::ScrollToUnit(unit.slot);
      Slg::ScrollStep();
      break;
    case 2:
      if (StandsStill(unit)) Step() = 3;
      break;
    default:
      b.cmd.unit_acting = 0;
      Slg::ScrollToUnit(unit.slot);
      // The unit is entered in the grid at its new cell only after it has stopped.
      SetUnitCell(unit);
      return kSlgCmdDone;
  }
  return kSlgCmdRunning;
}

}  // namespace

namespace Slg {

int CmdMove(SlgUnit& unit) {
  return WithMarkers([&] { return MoveStep(unit); });
}

int CmdUndoMove(SlgUnit& unit) {
  return WithMarkers([&] {
    // The backup is restored only if its marker is set, and it is cleared either way; the command
    // then waits for the camera.
    if (Step() == 0) {
      if (Cmd().move_backup.marker != 0) RestoreBackup(unit);
      ClearMoveBackup();
      Slg::ScrollToUnit(unit.slot);
      Step() = 1;
    }
    return ScrollDone("Slg::CmdUndoMove") ? kSlgCmdDone : kSlgCmdRunning;
  });
}

int EnemyMove(SlgUnit& unit) {
  return WithMarkers([&] { return EnemyMoveStep(unit); });
}

int CmdAttack(SlgUnit& unit) {
  return WithMarkers([&] { return AttackStep(unit); });
}

int EnemyAttack(SlgUnit& unit) {
  // Enemies use only the plain and special modes; any higher mode, such as 5, becomes 0.
  if (Cmd().attack_mode > kAttackSpecial) Cmd().attack_mode = 0;
  return CmdAttack(unit);
}

int CmdCombination(SlgUnit& unit) {
  return WithMarkers([&] { return CombinationStep(unit); });
}

int CmdHeal(SlgUnit& unit) {
  return WithMarkers([&] { return HealStep(unit); });
}

int EnemyHeal(SlgUnit& unit) {
  return WithMarkers([&] {
    // The support target is read on every frame, so it must stay valid until the heal state ends.
    const uint16_t t = Battle().think_search.support_target;
    if (!SlgSlotInUse(t)) return kSlgCmdDone;  // kSlgNoUnit: nobody to support
    if (Step() == 0) {
      Unit(t).stats.attack_type = unit.slot;
      SetUnitState(Unit(t), kStateHeal);
      Step() = 1;
      return kSlgCmdRunning;
    }
    return StandsStill(Unit(t)) ? kSlgCmdDone : kSlgCmdRunning;
  });
}

int CmdSelfSupport(SlgUnit& unit) {
  return WithMarkers([&] { return SupportStep(unit, kStateHeal, false); });
}

int CmdCharge(SlgUnit& unit) {
  return WithMarkers([&] { return SupportStep(unit, kStateCharge, true); });
}

int CmdDefend(SlgUnit& unit) {
  return WithMarkers([&] { return DefendStep(unit, true); });
}

int EnemyDefend() {
  return WithMarkers([&] {
    const uint16_t slot = Battle().state.acting_unit;
    if (!SlgSlotInUse(slot)) return kSlgCmdDone;
    return DefendStep(Unit(slot), false);
  });
}

int CmdCover(SlgUnit& unit) {
  return WithMarkers([&] { return CoverStep(unit); });
}

int CmdViewRanges() {
  return WithMarkers([] { return ViewRangesStep(); });
}

// Only the marker is cleared; the saved position and life stay in place until the next SaveBackup.
void ClearMoveBackup() { Battle().cmd.move_backup.marker = 0; }

}  // namespace Slg
