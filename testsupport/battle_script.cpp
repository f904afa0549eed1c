/*
 * Plays the battle as a person at the keys would, turning what the running battle shows into timed
 * key rows on the program driver. Press schedules one tap and blocks the next until it is
 * released. HoldArrows keeps `held_` in step with the arrows it has pressed, so that only changes
 * are scheduled. The turn helpers read the acting unit, the player work's step and `phase_sub`
 * each frame and press one key toward a goal. They return false when they have nothing to do in
 * that state.
 */
#include "testsupport/battle_script.h"

#include "battle/battle_context.h"
#include "battle/slg_attack.h"
#include "battle/slg_player.h"
#include "battle/slg_turn.h"
#include "engine/app/context.h"
#include "engine/core/game_task.h"
#include "testsupport/program_driver.h"

namespace testsupport {

// For example, a Press at frame 10 puts the key down at 11 and up at 12, so Ready turns true at
// 13.
bool BattleScript::Ready() const { return driver_.frame() >= next_press_; }

void BattleScript::Press(GameKeyBits key) {
  driver_.Schedule({GameKeyDown(driver_.frame() + 1, key), GameKeyUp(driver_.frame() + 2, key)});
  next_press_ = driver_.frame() + 3;
}

// Only arrows whose wanted state differs from `held_` get a row, so holding the same set over many
// frames schedules nothing new.
void BattleScript::HoldArrows(GameKeyBits keys) {
  for (const GameKeyBits k : {kGameKeyUp, kGameKeyDown, kGameKeyLeft, kGameKeyRight}) {
    const bool want = (keys & k) != 0;
    if (want == ((held_ & k) != 0)) continue;
    driver_.Schedule(want ? GameKeyDown(driver_.frame() + 1, k) : GameKeyUp(driver_.frame() + 1, k));
    held_ = want ? (held_ | k) : (held_ & ~k);
  }
}

// This acts only for an acting unit of side 0 with a player work. In the command window it steps
// right until the selection is the end of the turn, then presses OK.
bool BattleScript::EndHeroTurn() {
  const BattleContext& b = Battle();
  const SlgUnit* acting = ActingUnit();
  if (acting == nullptr || acting->side != 0 || b.control.main_work == nullptr) return false;
  const uint8_t state = b.control.main_work->step;
  if (state == kSlgPlayerFree) {
    Press(kGameKey0);
    return true;
  }
  if (state == kSlgPlayerCommand && b.phase_sub == 3) {
    Press(SlgCommandChoice() == kSlgPlayerEndTurn ? kGameKey0 : kGameKeyRight);
    return true;
  }
  return false;
}

bool BattleScript::ArrowsUpAndOk() {
  HoldArrows(0);
  Press(kGameKey0);
  return true;
}

const SlgUnit* BattleScript::PlayerActing() {
  const SlgUnit* acting = ActingUnit();
  if (acting == nullptr || acting->side != 0 || Battle().control.main_work == nullptr) {
    HoldArrows(0);
    return nullptr;
  }
  return acting;
}

// The cursor counts as on the cell only when its cell matches exactly. Until then the arrows steer
// it, and this returns true while it still moves.
bool BattleScript::OkOnCell(SlgCell to) {
  const SlgBattleState& s = Battle().state;
  if (s.cursor_cell[0] == to.column && s.cursor_cell[1] == to.row) {
    return ArrowsUpAndOk();
  }
  return !SteerCursor(to);
}

bool BattleScript::HeroWalksAndAttacks(SlgCell to) {
  const BattleContext& b = Battle();
  const SlgUnit* acting = PlayerActing();
  if (acting == nullptr) return false;
  // The unit's position is shifted down 16 bits before PosToCell turns it into a cell.
  const SlgCell at = PosToCell(acting->x >> 16, acting->y >> 16);
  const bool there = at.column == to.column && at.row == to.row;
  switch (b.control.main_work->step) {
    case kSlgPlayerFree:  // OK opens the command window
      return ArrowsUpAndOk();
    case kSlgPlayerCommand: {
      // The walk, or the attack once beside the enemy: the selection steps right to its column
      // (and down within the attack column, from the combination or the special above it to the
      // normal attack, when the selection stands on one of those).
      if (b.phase_sub != 3) break;
      HoldArrows(0);
      const int want = there ? kSlgPlayerAttack : kSlgPlayerMove;
      const int choice = SlgCommandChoice();
      const bool attack_column = choice == kSlgPlayerSpecial || choice == kSlgPlayerCombination;
      // When the choice is already the wanted one, OK takes it. To reach the normal attack from
      // the special or the combination, the selection steps down. Anything else steps right.
      Press(choice == want                                ? kGameKey0
            : want == kSlgPlayerAttack && attack_column ? kGameKeyDown
                                                          : kGameKeyRight);
      return true;
    }
    case kSlgPlayerMove: {
      if (b.phase_sub == 4) {  // OK once the walk has ended
        return ArrowsUpAndOk();
      }
      if (b.phase_sub != 1) break;
      return OkOnCell(to);
    }
    case kSlgPlayerAttack:  // OK on the target, OK again on its area
      if (b.phase_sub != 1 && b.phase_sub != 3) break;
      return ArrowsUpAndOk();
    default:
      break;
  }
  HoldArrows(0);
  return false;
}

bool BattleScript::CombinationAttack(SlgCell target) {
  const BattleContext& b = Battle();
  if (PlayerActing() == nullptr) return false;
  switch (b.control.main_work->step) {
    case kSlgPlayerFree:  // OK opens the command window
      return ArrowsUpAndOk();
    case kSlgPlayerCommand: {
      // Right to the attack column, then up within it to the combination at its top.
      if (b.phase_sub != 3) break;
      HoldArrows(0);
      const int choice = SlgCommandChoice();
      // The combination takes OK. The attack or the special steps up toward it. Anything else
      // steps right toward the attack column.
      Press(choice == kSlgPlayerCombination                               ? kGameKey0
            : choice == kSlgPlayerAttack || choice == kSlgPlayerSpecial ? kGameKeyUp
                                                                          : kGameKeyRight);
      return true;
    }
    case kSlgPlayerCombination:  // the cursor to the target, OK on it
      if (b.phase_sub != 2) break;
      return OkOnCell(target);
    default:
      break;
  }
  HoldArrows(0);
  return false;
}

bool BattleScript::AnswerGameOver(bool give_up) {
  const BattleContext& b = Battle();
  if (Ctx().game_task.FindTask(kSlgGameOverTaskName) == nullptr || b.turn.game_over_step != 5) {
    return false;
  }
  // On giving up, Right is pressed while the menu's choice is not 0. Once it is 0, or when not
  // giving up, OK answers.
  Press(give_up && b.game_over.choice != 0 ? kGameKeyRight : kGameKey0);
  return true;
}

const SlgUnit* BattleScript::ActingUnit() {
  const SlgBattleState& s = Battle().state;
  // The index must be below both the battle's unit count and the array size.
  return s.acting_unit < s.unit_count && s.acting_unit < kSlgMaxUnits
             ? &s.units[s.acting_unit]
             : nullptr;
}

bool BattleScript::SteerCursor(SlgCell to) {
  const SlgBattleState& s = Battle().state;
  const SlgPoint aim = CellCentre(to);
  GameKeyBits keys = 0;
  // The cursor may be up to 8 points off the centre across and 4 points down before an arrow is
  // held.
  if (s.cursor_point[0] < aim.x - 8) keys |= kGameKeyRight;
  if (s.cursor_point[0] > aim.x + 8) keys |= kGameKeyLeft;
  if (s.cursor_point[1] < aim.y - 4) keys |= kGameKeyDown;
  if (s.cursor_point[1] > aim.y + 4) keys |= kGameKeyUp;
  HoldArrows(keys);
  return keys == 0;
}

SlgPoint BattleScript::CellCentre(SlgCell c) {
  // Odd rows shift half a cell right. For example, column 2, row 3 gives ((4 + 1) × 48, 72 − 24) =
  // (240, 48).
  return {static_cast<int32_t>((2 * c.column + (c.row & 1)) * 48),
          static_cast<int32_t>(24 * c.row - 24)};
}

void BattleScript::InstallAttackStubs(std::initializer_list<int> kinds) {
  for (const int kind : kinds) {
    // Kinds outside the action table are skipped.
    if (kind < 0 || kind >= kSlgActionRows) continue;
    Battle().action_table[static_cast<size_t>(kind)] = [](SlgUnit& unit, SlgPair&) {
      EndAttack(unit);
    };
  }
}

}  // namespace testsupport
