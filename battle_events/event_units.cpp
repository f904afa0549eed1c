/*
 * Finds, deploys, removes and changes the battle's units for map scripts, working directly on the
 * unit records in Battle().state.units and on the loaded stage table. Look-ups scan the slots from
 * 0. Deploys walk the stage's placement list and make a unit from each matching entry, either as
 * an event object with EventObjSetup or as an ordinary placed unit. Undeploys only step a unit's
 * deploy state. Each look-up and placement walk first reports its key to the test unit hook
 * through Named. Positions are 16.16 fixed point throughout.
 */
#include "battle_events/event_units.h"

#include "battle/battle_context.h"
#include "battle/slg_anm_obj.h"
#include "battle/slg_attack.h"
#include "battle/slg_draw.h"
#include "battle/slg_events.h"
#include "battle/slg_geometry.h"
#include "battle/slg_test_hooks.h"
#include "battle/slg_turn.h"
#include "battle/slg_unit.h"
#include "battle/slg_unit_sprite.h"
#include "battle_events/core/event_queries.h"
#include "battle_events/event_npc.h"
#include "engine/core/debug_trace.h"

namespace {

// Positions are held as pixels times 0x10000, so pixel 5 is stored as 0x50000; x >> 16 turns a
// stored value back into whole pixels.
constexpr int32_t kPx = 0x10000;
constexpr uint32_t kShowBit = kUnitShown;
// These are the two attack slots that EventLoadUnitExtraAnm loads, in this order.
constexpr int kExtraAnmSlots[] = {kUnitAnmAttackBody, kUnitAnmAttackEffect};

// Each placement entry of the stage whose class has this kind, in list order: each(n, entry).
template <class Each>
void ForEachEntryOfKind(int32_t kind, Each each) {
  const StageTable* stage = Battle().stage.get();
  // With no stage loaded, no entry is visited, so callers that index the stage after a match never
  // reach it without one.
  if (stage == nullptr) return;
  for (int n = 0; n < stage->unit_count(); ++n) {
    const StageUnitEntry e = stage->unit(n);
    if (stage->class_entry(e.class_index).kind == kind) each(n, e);
  }
}

// The first placement entry of the kind that `match` accepts; -1 when none.
template <class Match>
int FirstEntryOfKind(int32_t kind, Match match) {
  int found = -1;
  ForEachEntryOfKind(kind, [&](int n, const StageUnitEntry& e) {
    // The walk still visits every entry, but the found < 0 test keeps only the first accepted
    // index.
    if (found < 0 && match(e)) found = n;
  });
  return found;
}

// Each record in use of this kind.
template <class Each>
void ForEachUnitOfKind(int32_t kind, Each each) {
  SlgBattleState& s = Battle().state;
  // The scan starts at slot 0 and stops at the first slot that SlgSlotInUse rejects.
  for (uint32_t i = 0; SlgSlotInUse(i); ++i) {
    if (s.units[i].kind == kind) each(s.units[i]);
  }
}

// Whether the entry's placement number is `number` (given as number x 256).
bool HasNumber(const StageUnitEntry& e, int32_t number) {
  // The placement number is widened before the multiply; placement_number 3 matches a number of
  // 768.
  return int32_t{e.placement_number} * 256 == number;
}

// Tells a test's unit hook how the story named a unit (battle/slg_test_hooks.h).
void Named(SlgUnitKey key, int32_t a, int32_t b = 0, const SlgUnit* found = nullptr) {
  SlgTellUnitHook({.key = key, .a = a, .b = b, .unit = found});
}

// A slot CreateUnit gave, as a record; null (traced) when it refused.
SlgUnit* Created(uint8_t slot, const char* who, int n) {
  // kSlgCreateRefused is CreateUnit's sentinel for "nothing made"; any other value indexes the
  // unit array.
  if (slot == kSlgCreateRefused) {
    DebugPrint("%s: entry %d: no unit made\n", who, n);
    return nullptr;
  }
  return &Battle().state.units[slot];
}

// An ordinary unit made from entry n and placed.
void Redeploy(int n) {
  SlgTellUnitHook({.use = SlgUnitUse::kMade, .entry = n});
  if (SlgUnit* unit = Created(Slg::CreateUnit(*Battle().stage, n), "EventRedeploy", n)) {
    Slg::PlaceUnit(*unit);
  }
}

// 2 -> 3 (freed by its next step), 1 -> 0 (never started).
void Undeploy(SlgUnit& unit) {
  // A running object is marked to leave, and its own next step frees it. One deployed but not yet
  // run just drops back to not deployed. Any other state is left unchanged.
  if (unit.deploy_state == kEventObjRunning) {
    unit.deploy_state = kEventObjLeaving;
  } else if (unit.deploy_state == kEventObjDeployed) {
    unit.deploy_state = kEventObjNotDeployed;
  }
}

}  // namespace

// ---- Look-ups ----

SlgUnit* FindUnitByKind(int32_t kind) {
  SlgUnit* found = FindFirstUnitOfKind(kind);
  // The hook is told after the search, with the unit found or null.
  Named(SlgUnitKey::kKind, kind, 0, found);
  return found;
}

SlgUnit* FindUnitByIndex(int32_t kind, int32_t number) {
  BattleContext& b = Battle();
  SlgUnit* found = nullptr;
  // The loop ends at the first match, at the first slot not in use, or at once when no stage is
  // loaded; found then stays null.
  for (uint32_t i = 0; b.stage != nullptr && found == nullptr && SlgSlotInUse(i); ++i) {
    SlgUnit& unit = b.state.units[i];
    if (unit.kind == kind && HasNumber(b.stage->unit(unit.entry), number)) found = &unit;
  }
  // The hook gets the whole placement number: 768 / 256 = 3.
  Named(SlgUnitKey::kKindNumber, kind, number / 256, found);
  return found;
}

// ---- Positions ----

void EventObjSnap(SlgUnit& unit) {
  // The fraction is dropped when converting to cells; the returned pixel point is scaled back to
  // 16.16, so the result always lies on whole pixels.
  const SlgPoint p = CellToPosHeight(unit.x >> 16, unit.y >> 16);
  unit.x = p.x * kPx;
  unit.y = p.y * kPx;
}

SlgPair EventObjScreenPos(const SlgUnit& unit) { return SlgMapToScreen(unit); }

// ---- Deploying and removing ----

void EventDeployKind(int32_t kind) {
  // The hook hears of the walk once, not once per entry deployed.
  Named(SlgUnitKey::kKind, kind);
  ForEachEntryOfKind(kind, [](int n, const StageUnitEntry&) { EventDeployEntry(n); });
}

void EventDeployKindNo(int32_t kind, int32_t character) {
  Named(SlgUnitKey::kKindCharacter, kind, character);
  ForEachEntryOfKind(kind, [&](int n, const StageUnitEntry& e) {
    if (e.character == character) EventDeployEntry(n);
  });
}

void EventDeployEntry(int32_t n) {
  BattleContext& b = Battle();
  if (b.stage == nullptr) {
    DebugPrint("EventDeployEntry: entry %d: no stage\n", n);
    return;
  }
  // The kind is checked before CreateUnit, so an entry with no handler never takes a slot.
  const int kind = b.stage->class_entry(b.stage->unit(n).class_index).kind;
  if (EventKindBeyondTable(kind)) {
    DebugPrint("EventDeployEntry: entry %d: kind %d has no handler in the event-animation table: "
               "not deployed\n",
               n, kind);
    return;
  }
  SlgUnit* unit = Created(Slg::CreateUnit(*b.stage, n), "EventDeployEntry", n);
  if (unit == nullptr) return;
  // Deploy state 1 is set before EventObjSetup runs on the new record.
  unit->deploy_state = kEventObjDeployed;
  EventObjSetup(*unit);
}

void EventRedeployKind(int32_t kind) {
  Named(SlgUnitKey::kKind, kind);
  ForEachEntryOfKind(kind, [](int n, const StageUnitEntry&) { Redeploy(n); });
  // The current unit number is restored after all creates, even when no entry matched.
  Slg::ResetCurrentUnit();
}

void EventRedeployKindNo(int32_t kind, int32_t number) {
  Named(SlgUnitKey::kKindNumber, kind, number / 256);
  const int n = FirstEntryOfKind(kind, [&](const StageUnitEntry& e) { return HasNumber(e, number); });
  if (n >= 0) Redeploy(n);
  Slg::ResetCurrentUnit();
}

void EventUndeployKind(int32_t kind) {
  Named(SlgUnitKey::kKind, kind);
  ForEachUnitOfKind(kind, &Undeploy);
}

void EventUndeployKindChara(int32_t kind, int32_t character) {
  Named(SlgUnitKey::kKindCharacter, kind, character);
  ForEachUnitOfKind(kind, [&](SlgUnit& unit) {
    if (unit.character == character) Undeploy(unit);
  });
}

void EventRemoveChara(int32_t group, int32_t character) {
  EventRemoveUnit(FindUnitByGroupKind(group, character));
}

void EventRemoveKindNo(int32_t kind, int32_t number) {
  EventRemoveUnit(FindUnitByIndex(kind, number));
}

void EventSetKindPlaceCell(int32_t kind, int32_t x, int32_t y) {
  Named(SlgUnitKey::kKind, kind);
  const int n = FirstEntryOfKind(kind, [](const StageUnitEntry&) { return true; });
  // n >= 0 only when ForEachEntryOfKind found a stage, so Battle().stage is non-null here. The
  // change is made on the stage table, not on any unit already made.
  if (n >= 0) Battle().stage->SetUnitPos(n, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void EventSetKindNoPlaceCell(int32_t kind, int32_t number, int32_t x, int32_t y) {
  Named(SlgUnitKey::kKindNumber, kind, number / 256);
  const int n = FirstEntryOfKind(kind, [&](const StageUnitEntry& e) { return HasNumber(e, number); });
  if (n >= 0) Battle().stage->SetUnitPos(n, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// ---- Flags, state, direction, animations ----

void EventSetUnitFlag(SlgUnit* unit, uint32_t bits) {
  if (unit == nullptr) return;
  // Only bits equal to kShowBit alone show the unit; kShowBit combined with other bits is just
  // ORed in. The hook is told before the flag changes.
  if (bits == kShowBit) {
    SlgTellUnitHook({.use = SlgUnitUse::kShown, .unit = unit});
    unit->flags |= bits;
    Slg::ShowUnit(*unit);
    return;
  }
  unit->flags |= bits;
}

void EventClearUnitFlag(SlgUnit* unit, uint32_t bits) {
  if (unit == nullptr) return;
  unit->flags &= ~bits;
  // The flag is cleared first, then the unit is hidden only when the bits are exactly kShowBit.
  if (bits == kShowBit) Slg::HideUnit(*unit);
}

void EventSetKindFlag(int32_t kind, uint32_t bits) { EventSetUnitFlag(FindUnitByKind(kind), bits); }

void EventClearKindFlag(int32_t kind, uint32_t bits) {
  EventClearUnitFlag(FindUnitByKind(kind), bits);
}

void EventMarkKindNo(int32_t kind, int32_t number) {
  if (SlgUnit* unit = FindUnitByIndex(kind, number)) unit->flags |= kUnitHideNext;
}

void EventSetKindNoState(int32_t kind, int32_t number, uint8_t state) {
  SlgUnit* unit = FindUnitByIndex(kind, number);
  // The live check keeps a removed record from being brought back by SetUnitState.
  if (unit != nullptr && SlgUnitLive(*unit)) SetUnitState(*unit, state);
}

void EventSetCharaDir(int32_t character, uint32_t dir) {
  SlgUnit* unit = FindUnitByGroupKind(0, character);
  if (unit == nullptr || !SlgUnitLive(*unit)) return;
  Slg::SetUnitDir(*unit, dir);
  // State 0 follows the turn, so the unit is put back into state 0 after its direction changes.
  SetUnitState(*unit, 0);
}

void EventPlaceUnitAt(SlgUnit* unit, int32_t x, int32_t y, uint32_t dir) {
  if (unit == nullptr) return;
  // The old cell is left before the position changes. The new cell is entered last, once position,
  // cell word, lift, depth and direction are all set.
  ClearUnitCell(*unit);
  const SlgPoint snap = SnapPosToCell(x, y);
  unit->x = snap.x * kPx;
  unit->y = snap.y * kPx;
  EventObjSetCellWord(*unit);
  EventObjSetHeightLift(*unit);
  EventObjSetDepth(*unit);
  unit->dir = static_cast<uint8_t>(dir);
  SetUnitCell(*unit);
}

void EventResumeKindAnm(int32_t kind) {
  Named(SlgUnitKey::kKind, kind);
  ForEachUnitOfKind(kind, [](SlgUnit& unit) {
    if (unit.anm == nullptr) return;
    // The mask is narrowed to the mode byte, so only the start-stopped bit is cleared.
    unit.anm->mode &= static_cast<uint8_t>(~kSlgAnmStartStopped);
    SlgAnmShow(unit.anm->handle);
  });
}

int EventLoadUnitExtraAnm(SlgUnit* unit) {
  if (unit != nullptr) {
    for (const int slot : kExtraAnmSlots) LoadUnitAnmSlot(*unit, slot);
  }
  // The function returns 1 even when no unit was found, so a step that waits for non-zero goes on
  // at once.
  return 1;
}

int EventLoadKindNoExtraAnm(int32_t kind, int32_t number) {
  return EventLoadUnitExtraAnm(FindUnitByIndex(kind, number));
}

int EventLoadCharaExtraAnm(int32_t group, int32_t character) {
  return EventLoadUnitExtraAnm(FindUnitByGroupKind(group, character));
}

void EventLoadKindEventAnm(int32_t kind) {
  if (SlgUnit* unit = FindUnitByKind(kind)) LoadUnitEventAnm(*unit);
}
