/*
 * Runs event kinds over inclusive ranges through the deploy, undeploy and nop calls, and gives two
 * per-frame step checks that return 1 when done and 0 to keep waiting. The sound effect wait keeps
 * its frame count in a battle extension that lasts one stage, and resets it whenever it finishes.
 */
#include "battle_events/maps/kit/map_common.h"

#include "battle/battle_context.h"
#include "battle/slg_screen.h"
#include "battle/slg_sound.h"
#include "battle_events/core/event_check.h"
#include "battle_events/event_units.h"
#include "battle_events/runtime/event_script_helpers.h"
#include "engine/core/debug_trace.h"

void DeployKinds(int32_t first, int32_t last) {
  // The range is inclusive; when first is greater than last, nothing is done.
  for (int32_t k = first; k <= last; ++k) EventDeployKind(k);
}
void UndeployKinds(int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; ++k) EventUndeployKind(k);
}
void NopKinds(int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; ++k) EventNopKind(k);
}

int FadeEnded() { return SlgIsFadeEnd() != 0 ? 1 : 0; }

namespace {
// The frames the running sound effect wait has waited, made afresh for each stage.
struct SeStopWait {
  static constexpr BattleExtensionLife kBattleLife = BattleExtensionLife::kStage;
  int32_t frames = 0;
};
}  // namespace

int SeStoppedOrLimit(int map) {
  int32_t& frames = Battle().Extension<SeStopWait>().frames;
  if (SlgIsSeStop() != 0) {
    frames = 0;
    return 1;
  }
  // The count goes 1 to 900 while the channel still plays, returning 0. The 901st such call traces
  // and finishes. It then resets to 0, so the next wait starts from zero.
  if (++frames <= kSeStopLimit) return 0;
  const SlgEventEntry* row = CurrentEvent();
  DebugPrint("map %d: event %d: the sound effect did not stop: going on\n", map,
             row != nullptr ? static_cast<int>(row->id) : -1);
  frames = 0;
  return 1;
}
