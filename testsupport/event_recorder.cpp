/*
 * Collects a battle's story as frame-stamped texts in records_, from two sources: the Hooks
 * callbacks the battle calls as tasks are made, sounds play and pictures show, and AfterFrame,
 * which the caller runs after each frame. AfterFrame catches up on the event check's notes,
 * compares the live units with the last frame's, and scans new trace lines. notes_seen_ and
 * trace_seen_ are cursors into lists that are read from where they stopped, so each note and trace
 * line is recorded once. OnUnit fills namings_ instead, only while Listen(true) is set, and uses
 * RunningEventRow to say which row was running.
 */
#include "testsupport/event_recorder.h"

#include <algorithm>
#include <string_view>

#include "battle/battle_context.h"
#include "battle/slg_start.h"
#include "battle/slg_task.h"
#include "battle/slg_test_hooks.h"
#include "battle/slg_turn.h"
#include "battle/slg_unit.h"
#include "battle_events/core/event_check.h"
#include "battle_events/event_movie.h"
#include "battle_events/event_sound.h"
#include "engine/core/debug_trace.h"
#include "game/system_data.h"
#include "testsupport/event_tables.h"
#include "testsupport/program_driver.h"

namespace testsupport {
namespace {

// The traces that name a script's missing piece.
constexpr const char* kFaultTraces[] = {"not described", "out of table"};

}  // namespace

// Returns the check's current row only while its task is in the run or ended phase; with no task,
// no current row, no table, or any other phase, it returns null.
const SlgEventEntry* RunningEventRow() {
  const SlgEventCheckState& e = Battle().Extension<SlgEventCheckState>();
  if (e.task == nullptr || e.current == nullptr || e.table == nullptr ||
      (e.task->phase != kEventCheckRun && e.task->phase != kEventCheckEnded)) {
    return nullptr;
  }
  return e.current;
}

// Static callbacks matching the battle's test hook signatures; each casts the user pointer back to
// the EventRecorder that Attach registered.
struct EventRecorder::Hooks {
  static void OnTask(void* user, SlgTaskEvent event, const SlgEffectTask& task) {
    if (event != SlgTaskEvent::kCreated || task.name == nullptr) return;
    // Only creations of tasks with one of these names are recorded; other tasks and other task
    // events are ignored. Names are compared by content through string_view, not by pointer.
    static constexpr const char* kStory[] = {kSlgGameWinTaskName, kSlgGameOverTaskName,
                                             kSlgExchangeTaskName, kSlgExchangeNofadeTaskName,
                                             Eve::kFadeOutMusicTask};
    for (const char* name : kStory) {
      if (std::string_view(task.name) == name) {
        static_cast<EventRecorder*>(user)->Record(std::string("task ") + task.name);
      }
    }
  }
  // Only effect starts and stops are recorded; other sound calls, and the frame count, are
  // dropped.
  static void OnSound(void* user, SlgSoundCall call, int value, int /*frames*/) {
    if (call == SlgSoundCall::kEffect) {
      static_cast<EventRecorder*>(user)->Record("se " + std::to_string(value));
    } else if (call == SlgSoundCall::kEffectStop) {
      static_cast<EventRecorder*>(user)->Record("stop se " + std::to_string(value));
    }
  }
  static void OnShow(void* user, SlgShowCall call, int a, int b) {
    auto* h = static_cast<EventRecorder*>(user);
    switch (call) {
      case SlgShowCall::kMessage:
        h->Record("message " + std::to_string(a) + ":" + std::to_string(b));
        break;
      case SlgShowCall::kFade:
        // Only b equal to 1 reads as white; any other value, including 0, is recorded as black.
        h->Record("fade " + std::to_string(a) + (b == 1 ? " white" : " black"));
        break;
      case SlgShowCall::kBgm:
        h->Record("bgm " + std::to_string(a));
        break;
      case SlgShowCall::kBgShown:
        h->Record("bg show " + std::to_string(a));
        break;
      case SlgShowCall::kBgSlid:
        h->Record("bg slide " + std::to_string(a));
        break;
      case SlgShowCall::kBgFadedIn:
        h->Record("bg fade-in " + std::to_string(a));
        break;
      case SlgShowCall::kBgFadedOut:
        h->Record("bg fade-out " + std::to_string(a));
        break;
      case SlgShowCall::kBgFreed:
        h->Record("bg free " + std::to_string(a));
        break;
      case SlgShowCall::kMovieStarted:
        // a and b go to MovieFileName, which gives the text recorded after "movie ".
        h->Record("movie " + MovieFileName(a, b));
        break;
      case SlgShowCall::kMovieEnded:
        h->Record("movie end");
        break;
    }
  }
  static void OnUnit(void* user, const SlgUnitNote& note) {
    auto* r = static_cast<EventRecorder*>(user);
    // Nothing is kept unless Listen(true) was called; the other hooks record whether or not it
    // was.
    if (!r->listening_) return;
    // The entry comes from the found unit when there is one, otherwise from the note itself; found
    // records which case applied.
    UnitNaming n{.frame = r->driver_.frame(),
                 .battle_map = static_cast<int>(GetSystemData()->battleMap()),
                 .key = note.key,
                 .a = note.a,
                 .b = note.b,
                 .use = note.use,
                 .entry = note.unit != nullptr ? note.unit->entry : note.entry,
                 .found = note.unit != nullptr};
    if (const SlgEventEntry* row = RunningEventRow()) {
      // The row index is the pointer's distance from the table start, so the third row gives 2;
      // outside an event, row stays -1 and id stays 0.
      n.row = static_cast<int>(row - Battle().Extension<SlgEventCheckState>().table);
      n.id = row->id;
    }
    // A kNamed look-up is kept only the first time its (map, row, key, a, b, found) tuple is seen,
    // because conditions repeat the same look-up every frame; emplace's second is false for a
    // repeat, and the naming is dropped.
    if (note.use == SlgUnitUse::kNamed &&
        !r->looked_up_.emplace(n.battle_map, n.row, static_cast<int>(n.key), n.a, n.b, n.found)
             .second) {
      return;
    }
    if (note.use == SlgUnitUse::kShown && note.unit != nullptr) {
      n.already = (note.unit->flags & kUnitShown) != 0;
    } else if (note.use == SlgUnitUse::kMade) {
      const SlgBattleState& s = Battle().state;
      // Scans slots until SlgSlotInUse rejects one; any live unit in them with the made entry sets
      // already.
      for (uint32_t slot = 0; SlgSlotInUse(slot); ++slot) {
        const SlgUnit& u = s.units[slot];
        if (u.entry == note.entry && SlgUnitLive(u)) n.already = true;
      }
    }
    r->namings_.push_back(n);
  }
};

void EventRecorder::Attach(BattleContext& battle) {
  // Replaces whatever hooks the battle held, so only the last attached recorder receives calls.
  battle.test_hooks = {this, &Hooks::OnTask, &Hooks::OnSound, &Hooks::OnShow, &Hooks::OnUnit};
}

void EventRecorder::Detach(BattleContext& battle) {
  // Clears the hooks only while they are still this recorder's, so detaching a recorder that was
  // replaced leaves the newer one in place.
  if (battle.test_hooks.user == this) battle.test_hooks = {};
}

void EventRecorder::AfterFrame(const std::vector<EventNote>& notes) {
  // Rows started and finished, from the event check's observer.
  for (; notes_seen_ < notes.size(); ++notes_seen_) {
    const EventNote& n = notes[notes_seen_];
    records_.push_back(
        {n.frame, std::string(n.moment == SlgEventMoment::kStarted ? "start " : "end ") +
                      std::to_string(n.id)});
  }
  // Units made and removed: by their placement entry (slots move when a record goes); all gone
  // once the battle has handed back.
  std::vector<std::pair<int, int>> live;
  // With no battle, live stays empty, so every unit alive after the last frame is reported
  // removed.
  if (HasBattle()) {
    const SlgBattleState& s = Battle().state;
    for (uint32_t slot = 0; slot < s.unit_count && slot < s.units.size(); ++slot) {
      const SlgUnit& u = s.units[slot];
      if (SlgUnitLive(u)) live.emplace_back(u.entry, u.kind);
    }
  }
  // Both lists are sorted (live_ is the previous call's sorted list), so binary_search can compare
  // them: a pair only in the new list is a deploy, one only in the old list a remove. A unit whose
  // kind changes under the same entry gives both a remove and a deploy.
  std::sort(live.begin(), live.end());
  for (const auto& [entry, kind] : live) {
    if (!std::binary_search(live_.begin(), live_.end(), std::make_pair(entry, kind))) {
      Record("deploy " + std::to_string(kind) + " entry " + std::to_string(entry));
    }
  }
  for (const auto& [entry, kind] : live_) {
    if (!std::binary_search(live.begin(), live.end(), std::make_pair(entry, kind))) {
      Record("remove " + std::to_string(kind) + " entry " + std::to_string(entry));
    }
  }
  live_ = std::move(live);
  // The traces that name a missing piece of a script.
  const std::vector<DebugTraceLine>& lines = driver_.trace().lines();
  // trace_seen_ skips lines already scanned; a line matching any fault text is recorded once with
  // trailing newlines stripped, and the break keeps a line holding both texts from being recorded
  // twice.
  for (; trace_seen_ < lines.size(); ++trace_seen_) {
    const std::string& text = lines[trace_seen_].text;
    for (const char* fault : kFaultTraces) {
      if (text.find(fault) != std::string::npos) {
        std::string line = text;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        Record("trace " + line);
        break;
      }
    }
  }
}

void EventRecorder::Record(std::string what) {
  // Stamps the driver's frame at the time of the call.
  records_.push_back({driver_.frame(), std::move(what)});
}

void EventRecorder::Drop(const std::string& prefix) {
  // rfind(prefix, 0) == 0 is a starts-with test; an empty prefix matches every record and drops
  // them all.
  std::erase_if(records_, [&prefix](const EventRecord& r) { return r.what.rfind(prefix, 0) == 0; });
}

std::vector<std::string> EventRecorder::Records(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const EventRecord& r : records_) {
    // Same starts-with test as Drop; an empty prefix copies every text.
    if (r.what.rfind(prefix, 0) == 0) out.push_back(r.what);
  }
  return out;
}

int EventRecorder::FrameOf(const std::string& what) const {
  for (const EventRecord& r : records_) {
    // Returns the first match in order, so a repeated text gives its earliest frame.
    if (r.what == what) return r.frame;
  }
  return -1;
}

}  // namespace testsupport
