#pragma once
// Hooks a test sets on a battle context to watch what the battle does between two frames: every
// effect task made and ended (the task layer traces nothing of its own), every call of the
// battle's sound layer (effects, voices, music volume), the messages, fades, music,
// backgrounds and movies a story asks for, and the units a story names. Plain function pointers
// with the test's own argument, null when unset; nothing is allocated. The attack recorder
// (testsupport/attack_trace.h) and the event harness (testsupport/event_harness.h) use them; the
// program never sets them.

#include <cstdint>

struct SlgEffectTask;
struct SlgUnit;

enum class SlgTaskEvent : uint8_t {
  kCreated,  // the record is carried by its engine task (name, owner and start are set)
  kEnded,    // SlgTaskEnd is about to free the record's blocks (the name still readable)
};

enum class SlgSoundCall : uint8_t {
  kEffect,       // SePlay(n, 1): value n
  kEffectStop,   // SePlay(n, 2): value n
  kVoice,        // VoicePlay(n): value n
  kBgmVolume,    // the music volume set: value the volume, frames the fade's length
};

// What the battle shows and plays at a story's request, for the event scripts' recorders.
enum class SlgShowCall : uint8_t {
  kMessage,  // Slg::FaceMessageOpen: a the event face, b the message number
  kFade,     // SlgFade: a the level it goes to (256 dark, 0 clear), b the mode (0 black, 1 white)
  kBgm,      // BGMPlayStart: a the music number
  // The events' background picture (a its number): shown, a slide-in or fade begun, freed.
  kBgShown,
  kBgSlid,
  kBgFadedIn,
  kBgFadedOut,
  kBgFreed,
  kMovieStarted,  // an event movie started: a the group, b the index of its number
  kMovieEnded,    // the event movie step finished (played, skipped or failed to start)
};

// How a story names a unit: the keys of the event kit's look-ups and placement walks.
enum class SlgUnitKey : uint8_t {
  kKind,            // a the unit kind (the first unit, or every placement entry, of the kind)
  kKindNumber,      // a the kind, b the placement number (1, 2, ...; not x 256)
  kGroupCharacter,  // a the group (side), b the character
  kKindCharacter,   // a the kind, b the character byte
};

// What the story does with the unit it names.
enum class SlgUnitUse : uint8_t {
  kNamed,   // looked up, deployed, walked, turned, removed, ...: `unit` the record found or null
  kMade,    // placement entry `entry` made into an ordinary unit (EventRedeployKind and -No, which
            // name the unit first)
  kShown,   // `unit` shown (flag 0x80 set and shown, or revealed); told before the change
};

struct SlgUnitNote {
  // kNamed: the name.
  SlgUnitKey key = SlgUnitKey::kKind;
  int a = 0;
  int b = 0;
  SlgUnitUse use = SlgUnitUse::kNamed;
  const SlgUnit* unit = nullptr;
  int entry = -1;
};

struct SlgTestHooks {
  void* user = nullptr;
  void (*task)(void* user, SlgTaskEvent event, const SlgEffectTask& task) = nullptr;
  void (*sound)(void* user, SlgSoundCall call, int value, int frames) = nullptr;
  void (*show)(void* user, SlgShowCall call, int a, int b) = nullptr;
  void (*unit)(void* user, const SlgUnitNote& note) = nullptr;
};

// Tells the show hook, when one is set.
void SlgTellShowHook(SlgShowCall call, int a, int b);
// Tells the unit hook, when one is set.
void SlgTellUnitHook(const SlgUnitNote& note);
