/*
 * Each lookup scans the unit slots in order until SlgSlotInUse fails, and returns the first unit
 * that passes its filters. Restoring a member, removing kinds and rebuilding a fallen member all
 * act on those same slot records.
 */
#include "battle_events/maps/kit/party_units.h"

#include "battle/battle_context.h"
#include "battle/slg_events.h"
#include "battle/slg_formulas.h"
#include "battle/slg_stage_table.h"
#include "battle/slg_unit.h"
#include "battle/slg_unit_sprite.h"
#include "battle_events/event_units.h"
#include "engine/core/debug_trace.h"

SlgUnit* LivePartyUnit(int32_t character) {
  BattleContext& b = Battle();
  // The scan ends at the first slot not in use, so a unit in a later slot is never reached.
  for (uint32_t i = 0; SlgSlotInUse(i); ++i) {
    SlgUnit& unit = b.state.units[i];
    // Event objects share side 0 and carry character bytes of their own: they are not the party.
    if (unit.side == 0 && unit.character == character && unit.kind < kSlgEventObjKindFirst &&
        SlgUnitLive(unit)) {
      return &unit;
    }
  }
  return nullptr;
}

SlgUnit* LiveUnitOfKind(int32_t kind) {
  BattleContext& b = Battle();
  for (uint32_t i = 0; SlgSlotInUse(i); ++i) {
    SlgUnit& unit = b.state.units[i];
    if (unit.kind == kind && SlgUnitLive(unit)) return &unit;
  }
  return nullptr;
}

SlgUnit* LiveUnitByIndex(int32_t kind, int32_t number) {
  SlgUnit* unit = FindUnitByIndex(kind, number);
  return unit != nullptr && SlgUnitLive(*unit) ? unit : nullptr;
}

void RestorePartyMember(SlgUnit& unit) {
  unit.stats.life = unit.stats.max_life;
  unit.stats.kiai = static_cast<uint16_t>(unit.stats.max_kiai);
  // A kind beyond the type table (an event object) has a zeroed type copy (Slg::CreateUnit).
  unit.stats.counter = unit.kind < kSlgUnitType.size() ? kSlgUnitType[unit.kind].counter : 0;
}

void RemoveUnitsOfKinds(int32_t first, int32_t last) {
  BattleContext& b = Battle();
  for (uint32_t i = 0; SlgSlotInUse(i); ++i) {
    SlgUnit& unit = b.state.units[i];
    if (unit.kind >= first && unit.kind <= last && SlgUnitLive(unit)) EventRemoveUnit(&unit);
  }
}

namespace {

// The first usable placement entry of the player's character; -1 when none.
int PartyEntry(const StageTable& stage, int32_t character) {
  for (int n = 0; n < stage.unit_count(); ++n) {
    const StageUnitEntry e = stage.unit(n);
    // Picks the lowest-numbered entry that is on side 0, has the character and is usable.
    if (e.side == 0 && e.character == character && stage.usable(n)) return n;
  }
  return -1;
}

}  // namespace

bool BringBackPartyMember(int32_t character, const char* scene) {
  // With no stage loaded, nothing is removed or made.
  if (Battle().stage == nullptr) return false;
  const StageTable& stage = *Battle().stage;
  // The old record is removed before the entry is looked up. A false return for lack of an entry
  // or a refused creation therefore still leaves her off the map.
  EventRemoveChara(0, character);
  const int entry = PartyEntry(stage, character);
  if (entry < 0) {
    DebugPrint("%s: character %d has no placement entry: not brought back\n", scene, character);
    return false;
  }
  const uint8_t slot = Slg::CreateUnit(stage, entry);
  if (slot == kSlgCreateRefused) {
    DebugPrint("%s: character %d: entry %d: no unit made\n", scene, character, entry);
    return false;
  }
  SlgUnit& unit = Battle().state.units[slot];
  Slg::PlaceUnit(unit);
  // This runs after placement, on the record the created slot names.
  Slg::RecalcUnitStats(unit);
  return true;
}
