/*
 * Lays several maps' stages on one tree, records a battle's event rows through a scope object, and
 * plays a map's battle one frame at a time. LayMapStages dresses and lays each map on its own,
 * then merges the lines of every map's text tables, without repeats, and lays the merged tables
 * once at the end. ProgramMapEvents registers installers for its lifetime, and its observer writes
 * notes through a file-level pointer that only one live scope may own. MapProgramPlayer picks one
 * input per frame, and HerosTurn reads the acting unit.
 */
#include "testsupport/map_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "battle/battle_context.h"
#include "battle/slg_events.h"
#include "battle/slg_objects_state.h"
#include "battle/slg_unit.h"
#include "battle_events/core/event_check.h"
#include "battle_events/event_units.h"
#include "engine/input/dinput.h"
#include "program/game_wiring.h"
#include "testsupport/battle_install.h"
#include "testsupport/battle_rig.h"
#include "testsupport/map_stages.h"
#include "testsupport/script_writer.h"
#include "testsupport/story_map.h"
#include "testsupport/temp_tree.h"

namespace testsupport {
namespace {

// The live ProgramMapEvents. The observer that Observe installs captures nothing, so it reaches
// the scope's notes and rig only through this pointer. Outside a scope it is null and events are
// dropped.
ProgramMapEvents* g_current_map_events = nullptr;

// The lines of a table's text (each ended by CR LF).
std::vector<std::string> Lines(const std::string& text) {
  // Example: "a\r\nb\r\n" gives {"a", "b"}, with no empty last line; "a\r\nb" gives the same.
  // Empty text gives no lines.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

}  // namespace

void LayMapStages(GameTree& tree, std::initializer_list<int> maps) {
  SlgTableWriter tables;
  // For each table, the lines already written, so a row that two maps share goes in once, in the
  // order first seen.
  std::vector<std::string> seen[SlgTableWriter::kTableCount];
  for (const int map : maps) {
    const MapStage* stage = FindMapStage(map);
    if (stage == nullptr) {
      ADD_FAILURE() << "map " << map << " has no stage description";
      // The other maps are still laid.
      continue;
    }
    BattleInstall install;
    MessageTableWriter messages;
    DressMapStage(*stage, install, messages);
    // Each unit's kind is added once to the sprite sets, after dressing, so kinds the dressing
    // already chose are not repeated.
    for (const MapStageUnit& u : stage->units) {
      auto& kinds = install.sprite_kinds;
      if (std::find(kinds.begin(), kinds.end(), u.kind) == kinds.end()) kinds.push_back(u.kind);
    }
    install.stage.face_conv.fill(1);  // every event face opens internal face 0
    install.Lay(tree);
    tree.Write(SlgMessageRel(install.stage.map), messages.Bytes());
    const SlgTableWriter own = install.Tables();
    for (int t = 0; t < SlgTableWriter::kTableCount; ++t) {
      const auto table = static_cast<SlgTableWriter::Table>(t);
      for (const std::string& line : Lines(own.Text(table))) {
        std::vector<std::string>& lines = seen[t];
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) continue;
        lines.push_back(line);
        tables.Raw(table, line);
      }
    }
  }
  // Laid once, after every map's rows have been gathered.
  tables.Lay(tree);
  LayEventFaces(tree);
}

ProgramMapEvents::ProgramMapEvents(BattleRig& rig) : rig_(rig), recorder_(rig.driver()) {
  // A second scope is reported but still takes the pointer, so notes then go to the newer scope.
  if (g_current_map_events != nullptr) ADD_FAILURE() << "two program map event scopes at once";
  g_current_map_events = this;
  for (const BattleInstaller installer : BattleExtensionInstallers()) {
    installers_.push_back(std::make_unique<ScopedBattleInstaller>(installer));
  }
  // Registered after the composition root's installers.
  installers_.push_back(std::make_unique<ScopedBattleInstaller>(&Observe));
  recorder_.Attach(rig_.battle());
}

ProgramMapEvents::~ProgramMapEvents() {
  recorder_.Detach(rig_.battle());
  // Clears the observer so the battle stops calling back once the notes vector is gone.
  rig_.battle().Extension<SlgEventCheckState>().observer = nullptr;
  installers_.clear();
  g_current_map_events = nullptr;
}

void ProgramMapEvents::Observe(BattleContext& battle) {
  battle.Extension<SlgEventCheckState>().observer = [](const SlgEventEntry& row,
                                                       SlgEventMoment moment) {
    if (g_current_map_events == nullptr) return;
    // Each note pairs a row and moment with the rig's current frame; AfterFrame hands the gathered
    // notes to the recorder.
    g_current_map_events->notes_.push_back({row.id, moment, g_current_map_events->rig_.frame()});
  };
}

void MapProgramPlayer::BeforeFrame() {
  if (!HasBattle() || !script_.Ready()) return;
  // A waiting message comes first. The hero's turn ends only when AnswerGameOver reports that it
  // did not answer a menu.
  if (Battle().message.wait_state == 1) {
    script_.Press(kGameKey0);
  } else if (!script_.AnswerGameOver(give_up)) {
    script_.EndHeroTurn();
  }
}

bool HerosTurn() {
  const SlgUnit* acting = BattleScript::ActingUnit();
  return acting != nullptr && acting->side == 0 && acting->character == 0 &&
         Battle().state.round >= 1;
}

}  // namespace testsupport
