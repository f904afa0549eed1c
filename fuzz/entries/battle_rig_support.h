#pragma once
// The battle entries' surroundings: the shared display rig's engine (its display set up once)
// with a fresh game, a battle context (fresh, or one the entry keeps) and the rig's shared scene
// for one input; the shared tree is the install directory. Sprite-buffer entries an input left
// are removed when it ends, so the next input starts with the whole pool.

#include "battle/battle_context.h"
#include "engine/app/context.h"
#include "fuzz/entries/entry_support.h"
#include "game/game_context.h"
#include "scene/scene_context.h"

namespace fuzz::detail {

struct BattleOnRig {
  // With a fresh battle context of its own (made in storage kept for the whole process, and
  // ended with the input).
  BattleOnRig();
  // With a battle context the caller keeps (and resets as far as its input reaches).
  explicit BattleOnRig(BattleContext& kept);
  ~BattleOnRig();
  BattleOnRig(const BattleOnRig&) = delete;
  BattleOnRig& operator=(const BattleOnRig&) = delete;

  // Removes every entry of the back buffer's and the layers' sprite buffers; how many there were.
  static int TakeSpriteEntries();
  // Whether the free entries of the sprite pool lie within the pool.
  static bool EntriesWithinPool();

  DisplayRig& rig;
  ContextScope engine_scope;
  GameContext game;
  GameScope game_scope{game};
  SceneContext& scene = SharedScene(false);
  SceneScope scene_scope{scene};
  bool own_battle = false;
  BattleContext& battle;
  BattleScope battle_scope{battle};
};

// Writes, once per process, the sprite files the builder's dressed tables and System.Tab name
// ("install/tamvik2/...", exact case).
void LayBattleSprites();

// Writes the builder's dressed text tables and System.Tab ("install/tamvik2/...", exact case)
// and the sprite files they name, once per process and again after slg_tables wrote its input
// in their place.
void LayDressedTables();

// The sprite files LayBattleSprites writes (the builder's system sprites, its unit files of kinds 0
// and 14 and its event file), decoded once per process and held in the rig's scene, so that a
// battle's start finds each of them there (TamvikFunc::LoadAnmFile hands back the record of a
// name the scene holds) instead of decoding the same files for every input: that decoding was
// most of the stage target's time. The files are the harness's, never the input's, and the
// battle entries load them at full brightness, as held (the builder's tables shade no file by
// night, and slg_tables has no map to make the night). Made for one input, on a BattleOnRig: the
// alpha words an input set on the held sprites are put back when it ends, and a set whose
// pictures it baked is let go (loaded again by the next input), so that no input sees another's.
class KeptBattleSprites {
 public:
  KeptBattleSprites();
  ~KeptBattleSprites();
  KeptBattleSprites(const KeptBattleSprites&) = delete;
  KeptBattleSprites& operator=(const KeptBattleSprites&) = delete;
};

// (ForgetKeptBattleSprites, entry_support.h, forgets them once an entry deleted every record.)

}  // namespace fuzz::detail
