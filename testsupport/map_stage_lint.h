#pragma once
// The stage lint: whether a map's small stage (testsupport/map_stages.h) holds every unit the
// map's events name, present, absent or hidden at the start as the story has it, so that no map
// test passes only because a unit is missing.
//
// The units come from two places:
//   - the rows as data (RowUnitNames): the conditions A, B and C, read with query functions that
//     keep their unit arguments (NP, PP, PFP, HP, KP, CP and LP a player character; NU a kind;
//     PGU, FGU, HGU, KGU, XGU, YGU and UAJ a group and kind; NG a group); the step sequences' ops
//     (deploys, removals, focus, walks, a message by presence, the kinds answering a hold, the
//     conditions of If and of a hold); the characters of the shared fall and turn-talk scenes and
//     the hero the favourite talk turns to;
//   - the event code as it runs (the harness's unit namings, testsupport/event_recorder.h): every
//     look-up, deploy, walk, show and make of the event kit, with the row that ran it.
// A name whose argument is computed (NP(IMR()), a variable) is not a name of a unit: query
// functions answer -1 to the lint, and negative arguments are passed over.
//
// The faults:
//   - a name the stage holds no unit for (no placement entry matches; a group-and-character name
//     matches a fighting unit, not an event object), unless the stage lists it as one its story
//     does not place (MapStage::unplaced);
//   - a stage unit the stage itself lists as not placed by the story;
//   - a show of a unit on the map from the start that was shown already (the stage made it shown
//     though the story reveals it: it must start hidden; a unit the events made is left to its
//     entry, which the scripts hide with a mark until they reveal it);
//   - a unit made from its placement entry while that entry's unit is on the map already (the
//     stage made it at the start though the story brings it later).
// The last two only mean something in a run from the set-up on (pass the namings of such a run).
// Only the namings made in a battle of the stage's battle map count.
//
//   auto h = testsupport::MakeMapHarness(setup, *stage);
//   h->Start(); ... run ...
//   for (const std::string& f : LintMapStage(*stage, RowUnitNames(setup), h->unit_namings()))
//     ADD_FAILURE() << f;
//
// Every harness laid with a map's stage (LayMapStage, MakeMapChainHarness) runs LintStageNames on
// what its story named when it goes, against that map's own description (FindMapStage: a test
// that leaves a unit out on purpose does not count), so each map test checks the rows it reaches.

#include <string>
#include <vector>

#include "battle_events/map_setup.h"
#include "testsupport/event_recorder.h"
#include "testsupport/map_stages.h"

namespace testsupport {

// A unit as an event names it, and where.
struct StageUnitName {
  StageUnitKey unit;
  std::string where;  // "row 5 (id 2100) condition B", "row 5 (id 2100) op 3", ...
};

// The units a map's rows name as data (see the head of this file), in row order.
std::vector<StageUnitName> RowUnitNames(const MapSetup& setup);

// The lint's faults, each a line of text naming the map, where and the unit ("" lines none).
std::vector<std::string> LintMapStage(const MapStage& stage,
                                      const std::vector<StageUnitName>& names,
                                      const std::vector<UnitNaming>& namings);
// Only whether the stage holds the units the namings name: for a run that did not start at the
// set-up (a story's flags set, units made by hand) or a chain of stages.
std::vector<std::string> LintStageNames(const MapStage& stage,
                                        const std::vector<UnitNaming>& namings);

}  // namespace testsupport
