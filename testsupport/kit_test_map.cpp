/*
 * Builds a small event table for kit tests: one opening row run by SeqRow over a fixed sequence,
 * joined with the generic rows kKitGeneric produces, plus a one-entry animation table, and adds
 * the messages those rows show.
 */
#include "testsupport/kit_test_map.h"

#include <array>

#include "battle_events/maps/kit/event_rows.h"
#include "battle_events/maps/kit/event_seq.h"
#include "battle_events/maps/kit/generic_rows.h"
#include "battle_events/runtime/event_anm_handlers.h"
#include "testsupport/script_writer.h"

namespace testsupport {
namespace {

namespace S = EventSeq;

constexpr auto kKitOpeningTalk = TalkList({{11, 10000}, {74, 10001}});

// Fades in, talks, plays a sound and the music, brings the prop on and waits a little.
constexpr S::Op kKitOpening[] = {
    S::FadeIn(),
    S::Messages(kKitOpeningTalk),
    S::Wait(10),
    S::Se(kKitOpeningSe),
    S::Bgm(kKitOpeningBgm),
    S::DeployKind(kKitPropKind),
    S::Wait(5),
    S::End(),
};
// The table fails to compile if the sequence does not pass S::Valid.
static_assert(S::Valid(kKitOpening));
constexpr SeqArgs kKitOpeningArgs{kKitOpening};

constexpr GenericTalkSet kKitTalks{.falls = {{{1, {{{36, 2029}, {36, 2027}, {31, 2028}}}}}}};
constexpr GenericDesc kKitGeneric{.talks = &kKitTalks, .falls = {.base = kKitFallId, .members = kITV}};

constexpr auto kStory = std::to_array<SlgEventEntry>({
    {.id = kKitOpeningId,
     .timing = 0x8000,
     .guard = {101, 0},
     .set = {101, 0},
     .handler = &SeqRow,
     .arg = &kKitOpeningArgs},
});
// JoinRows places the opening row before the generic rows; kTable has static storage, so the
// pointer kKitTestMap keeps into it stays valid.
constexpr auto kTable = JoinRows(kStory, GenericRows<kKitGeneric>());

constexpr SlgEventAnmHandler kAnm[] = {&EventAnmHandlerOf<event_anm::kHold>};

}  // namespace

const MapSetup kKitTestMap{.table = kTable.data(), .anm_table = kAnm};

void AddKitTestMessages(MessageTableWriter& messages) {
  // These ids cover the opening talk's two messages and the three ids in kKitTalks; each gets the
  // text "AB" with no voice word and an empty lip string.
  for (uint16_t id : {10000, 10001, 2027, 2028, 2029}) {
    messages.Add({.id = id, .voice_word = 0, .lip = "", .text = "AB"});
  }
}

}  // namespace testsupport
