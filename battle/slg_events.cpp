/*
 * Thin battle-side entry points over the current battle context: event flags packed eight to a
 * byte, the trust and script variables, a unit search, and placing a unit on the cell under it
 * after it moves. The event check, message and animation calls forward to Battle().events, and
 * CheckEvents answers 0 without asking while a command holds the map. The placement helpers share
 * the unit's cell_attr: EventObjPlace writes it before the lift and shade read it.
 */
#include "battle/slg_events.h"

#include "battle/battle_context.h"
#include "battle/slg_anm_obj.h"
#include "battle/slg_geometry.h"
#include "battle/slg_unit.h"
#include "battle/slg_unit_sprite.h"
#include "engine/core/debug_trace.h"
#include "game/macro_vars.h"

namespace {

// The shaded cells' bits of a cell word and the body shades.
constexpr uint32_t kShadedCell = 0x30000;
constexpr uint16_t kShadeNormal = 8192;
constexpr uint16_t kShadeShaded = 16384;

}  // namespace

int CheckEventFlag(int32_t n) {
  // Flag n lives in byte n/8, most significant bit first: n = 10 reads byte 1 with shift 7 - 2 =
  // 5, mask 0x20. A bad id reads as 1, so it counts as already set.
  if (n < 0 || n >= kEventFlagCount) return 1;
  return (Battle().event_flags[static_cast<size_t>(n / 8)] >> (7 - n % 8)) & 1;
}

// The parameter is unsigned, so a negative id arrives as a large value and fails the bound check.
void SetEventFlag(uint32_t n) {
  if (n >= kEventFlagCount) return;
  Battle().event_flags[n / 8] |= static_cast<uint8_t>(0x80u >> (n % 8));
}

void ClearEventFlag(uint32_t n) {
  if (n >= kEventFlagCount) return;
  Battle().event_flags[n / 8] &= static_cast<uint8_t>(~(0x80u >> (n % 8)));
}

int GetTrustVar(int character) {
  // Entry 0 is never read because only characters 1-6 index the table: character 1 reads P[11],
  // character 6 reads P[41].
  static constexpr int kTrustVar[7] = {11, 11, 21, 31, 51, 61, 41};
  const int var = character >= 1 && character <= 6 ? kTrustVar[character] : 11;
  // The stored value is biased by 32768: P = 32768 gives trust 0, P = 32700 gives -68.
  return static_cast<int>(GetMacroP(var)) - 32768;
}

uint16_t SlgGetMacroP(int n) { return GetMacroP(n); }
void SlgSetMacroP(int n, uint16_t value) { SetMacroP(n, value); }

int CheckEvents() {
  const BattleContext& b = Battle();
  if (b.cmd_busy != 0) return 0;
  return b.events.check_events();
}

int HasEventTable() { return Battle().events.has_event_table(); }
void EndEventCheck() { Battle().events.end_event_check(); }
void FixTaskUpdateAll(uint32_t tone) { Battle().events.fix_task_update_all(tone); }

SlgUnit* FindUnitByGroupKind(int group, int character) {
  SlgBattleState& s = Battle().state;
  SlgUnit* found = nullptr;
  // The search stops at the first match or at the first index SlgSlotInUse rejects, so records
  // past that index are not searched.
  for (uint32_t i = 0; found == nullptr && SlgSlotInUse(i); ++i) {
    SlgUnit& unit = s.units[i];
    if (unit.side == group && unit.character == character) found = &unit;
  }
  // The hook hears the result even when it is null.
  SlgTellUnitHook({.key = SlgUnitKey::kGroupCharacter, .a = group, .b = character, .unit = found});
  return found;
}

int GetEventUnitChara() {
  const BattleContext& b = Battle();
  const uint16_t slot = b.event_unit_ref[0];
  return SlgSlotInUse(slot) ? b.state.units[slot].character : -1;
}
int EventMessageNoWait(int face, int message) {
  return Battle().events.event_message_no_wait(face, message);
}
void SlgEventAnmUpdate(SlgUnit& unit, const SlgPair& screen) {
  Battle().events.event_anm_update(unit, screen);
}

uint32_t EventObjCellWord(const SlgUnit& unit) {
  // Positions are 16.16, so only the pixel part is snapped before the cell lookup.
  const SlgPoint snap = SnapPosToCell(unit.x >> 16, unit.y >> 16);
  return SlgCellWord(PosToCell(snap.x, snap.y));
}

void EventObjSetCellWord(SlgUnit& unit) { unit.cell_attr = EventObjCellWord(unit); }

int32_t EventObjHeightLift(const SlgUnit& unit) {
  // Height level times kSlgCellHeightPixels, then scaled by 65536 into 16.16.
  return static_cast<int32_t>(unit.cell_attr & kSlgCellHeightMask) * kSlgCellHeightPixels * 65536;
}

void EventObjSetHeightLift(SlgUnit& unit) { unit.lift = EventObjHeightLift(unit); }

void EventObjShadeMode(SlgUnit& unit) {
  if (unit.anm == nullptr) return;
  unit.anm->shade = (unit.cell_attr & kShadedCell) != 0 ? kShadeShaded : kShadeNormal;
}

void EventObjSetDepth(SlgUnit& unit) { SetAnmPriByPos(unit.anm, {unit.x, unit.y}); }

void EventObjPlace(SlgUnit& unit) {
  // The cell word must be stored before the lift and shade steps, which read cell_attr. The depth
  // step uses only the position.
  EventObjSetDepth(unit);
  EventObjSetCellWord(unit);
  EventObjSetHeightLift(unit);
  EventObjShadeMode(unit);
}

namespace Slg {
void SetupMapEvent(int map) { Battle().events.setup_map_event(map); }
}  // namespace Slg

// ---- The stand-ins of the event entries ----
namespace SlgStandIn {

int CheckEvents() { return 0; }
int HasEventTable() { return 0; }
void SetupMapEvent(int /*map*/) {}
void EndEventCheck() {}

void FixTaskUpdateAll(uint32_t /*tone*/) {}
int EventMessageNoWait(int /*face*/, int /*message*/) { return 1; }
void SlgEventAnmUpdate(SlgUnit& /*unit*/, const SlgPair& /*screen*/) {}

}  // namespace SlgStandIn

void TraceRefusedEventEntry(const char* name) {
  DebugPrint("SlgEventEntries: %s is null: the stand-in stays\n", name != nullptr ? name : "?");
}
