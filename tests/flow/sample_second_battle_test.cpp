// The sample install's second battle on the whole program (battle map 4 with map 5's event
// script, the program's own battle events and attack routines): the new game's third answer leads
// through the scene before it, which raises heroine 3's trust, and the offer to save into the
// battle; heroine 3 stands diagonally next to the hero with both gauges full, so her command
// window offers the combination attack; once she has acted the opponent (kind 28, its gauge full
// from the start) strikes with its special.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "battle/battle_context.h"
#include "battle/battle_extension.h"
#include "battle/slg_events.h"
#include "battle/slg_geometry.h"
#include "battle/slg_turn.h"
#include "battle/slg_unit.h"
#include "battle_effects/attack_dispatch.h"
#include "battle_events/events_install.h"
#include "game/system_data.h"
#include "testsupport/battle_script.h"
#include "testsupport/sample_data.h"
#include "testsupport/sample_road.h"

namespace {

using testsupport::BattleScript;
using testsupport::ProgramDriver;
using testsupport::SampleRoad;

constexpr int kHeroine3 = 3;
constexpr int kOpponentKind = 28;

// The road to the second battle and its play: the program's battle events (map 5's script in
// battle map 4's row) beside the road's attack routines; the attack routines that played, by
// name; the battle's messages closed with OK, one press every 30 frames.
struct SecondBattle {
  SampleRoad run{TAMVIK_SAMPLE_DIR, ""};
  ScopedBattleInstaller events{&InstallBattleEvents};
  BattleScript player{run.d};
  std::set<std::string> routines;
  int since_press = 0;

  // From the title to the battle's first frames: the new game's third answer, the scene before
  // the battle (its two messages), its offer to save (go on).
  bool Start() {
    if (!run.BootToTitleMenu()) return false;
    run.ChooseRow(0);  // new game
    if (!run.UntilMode(30, 300)) return false;
    if (!run.PressUntil(kGameKey0, "the choice", [] { return SampleRoad::ChoiceOpen(); }, 1500,
                        30)) {
      return false;
    }
    if (!run.Choose("the second battle", 3)) return false;
    // (its FIGHT passes mode 31 on to the offer, 34 and 36)
    if (!run.PressUntil(kGameKey0, "the scene before the battle",
                        [this] { return run.Mode() == 31 || run.Mode() == 34 || run.Mode() == 36; },
                        1500, 30)) {
      return false;
    }
    if (!run.AnswerTheSaveOffer(2)) return false;
    return run.UntilMode(27, 3000) &&
           run.d.RunUntil(testsupport::TraceContains("SLG INIT END"), 600);
  }

  // Runs until `reached` holds, each frame noting the attack routine playing, closing messages
  // and handing the acting player unit to `turn` when the script may press.
  bool Play(const std::string& name, const std::function<bool()>& reached,
            const std::function<void(const SlgUnit&)>& turn, int limit) {
    return run.d.RunUntil(name, [&](const ProgramDriver&) {
      if (!HasBattle()) return false;
      if (const char* r = AttackRoutineName(Battle().Extension<AttackDispatch>().last_routine)) {
        routines.insert(r);
      }
      if (reached()) return true;
      if (Battle().event_busy != 0) {
        if (++since_press >= 30) {
          since_press = 0;
          run.Press(kGameKey0);
        }
        return false;
      }
      const SlgUnit* acting = BattleScript::ActingUnit();
      if (acting != nullptr && acting->side == 0 && player.Ready()) turn(*acting);
      return false;
    }, limit);
  }
};

SlgCell CellOf(const SlgUnit& u) { return PosToCell(u.x >> 16, u.y >> 16); }

// The enemy nearest the unit (by cells), null with none.
const SlgUnit* NearestEnemy(const SlgUnit& of) {
  const SlgBattleState& s = Battle().state;
  const SlgUnit* best = nullptr;
  int best_d = 1 << 30;
  for (int i = 0; i < s.unit_count && i < kSlgMaxUnits; ++i) {
    const SlgUnit& u = s.units[static_cast<size_t>(i)];
    if (u.side == 0 || !SlgUnitLive(u) || u.category != 1) continue;
    const int d = std::abs((u.x >> 16) - (of.x >> 16)) + 2 * std::abs((u.y >> 16) - (of.y >> 16));
    if (d < best_d) {
      best_d = d;
      best = &u;
    }
  }
  return best;
}

// Heroine 3's first turn: her command window offers the combination attack with the hero beside
// her; chosen on the nearest soldier, the combination routine plays (the battle's events held
// while it runs) and the soldier loses life.
TEST(SampleSecondBattle, HeroineThreeBesideTheHeroJoinsHimInTheCombinationAttack) {
  SecondBattle b;
  ASSERT_TRUE(b.Start());
  EXPECT_EQ(GetSystemData()->battleMap(), testsupport::kSampleSecondBattleMap);
  EXPECT_EQ(GetTrustVar(kHeroine3), testsupport::kSecondBattleTrust);  // the scene before it
  const SlgUnit* heroine = FindUnitByGroupKind(0, kHeroine3);
  ASSERT_NE(heroine, nullptr);
  const SlgUnit* target = nullptr;
  int16_t life_before = 0;
  uint8_t partner = kSlgNoPartner;
  ASSERT_TRUE(b.Play("the combination attack's damage", [&] {
    return target != nullptr && target->stats.life < life_before;
  }, [&](const SlgUnit& acting) {
    if (acting.character != kHeroine3) {
      b.player.EndHeroTurn();
      return;
    }
    if (target == nullptr) {
      partner = Battle().control.combo_partner;
      target = NearestEnemy(acting);
      ASSERT_NE(target, nullptr);
      life_before = target->stats.life;
    }
    b.player.CombinationAttack(CellOf(*target));
  }, 6000)) << ::testing::PrintToString(b.routines);
  EXPECT_EQ(partner, heroine->slot);
  EXPECT_TRUE(b.routines.contains("GattaiAction")) << ::testing::PrintToString(b.routines);
  EXPECT_EQ(heroine->stats.kiai, 0);  // both gauges spent
  EXPECT_EQ(FindUnitByGroupKind(0, 0)->stats.kiai, 0);
  EXPECT_TRUE(b.run.d.host_window().boxes.empty());
  for (const std::string& missing : b.run.NotFound()) ADD_FAILURE() << missing;
}

// The party's life, unit by unit (slots 0 up to the count).
std::vector<int16_t> PartyLife() {
  std::vector<int16_t> life;
  for (int i = 0; i < Battle().state.unit_count; ++i) {
    const SlgUnit& u = Battle().state.units[static_cast<size_t>(i)];
    life.push_back(u.side == 0 ? u.stats.life : 0);
  }
  return life;
}

// Every player unit ends its turns: once heroine 3 has acted (her line opens the opponent's gate),
// the opponent, its gauge full, strikes with its special; the special plays to its end (its story
// flag set), the gauge is spent, and the turn leaves one of the party with less life than it
// began with.
TEST(SampleSecondBattle, OnceHeroineThreeHasActedTheOpponentStrikesWithItsSpecial) {
  SecondBattle b;
  ASSERT_TRUE(b.Start());
  const SlgUnit* opponent = nullptr;
  for (int i = 0; i < Battle().state.unit_count; ++i) {
    const SlgUnit& u = Battle().state.units[static_cast<size_t>(i)];
    if (u.kind == kOpponentKind) opponent = &u;
  }
  ASSERT_NE(opponent, nullptr);
  ASSERT_EQ(opponent->stats.kiai, opponent->stats.max_kiai);
  std::vector<int16_t> life_before;  // as the opponent's turn begins
  ASSERT_TRUE(b.Play("the opponent's special and the end of its turn", [&] {
    const bool its_turn = BattleScript::ActingUnit() == opponent;
    if (its_turn && life_before.empty()) life_before = PartyLife();
    return !life_before.empty() && !its_turn && CheckEventFlag(901) != 0;
  }, [&](const SlgUnit&) { b.player.EndHeroTurn(); }, 9000)) << ::testing::PrintToString(b.routines);
  EXPECT_TRUE(b.routines.contains("Vevaz::SpecialAttack")) << ::testing::PrintToString(b.routines);
  EXPECT_EQ(opponent->stats.kiai, 0);  // spent on the special
  const std::vector<int16_t> life_after = PartyLife();
  ASSERT_EQ(life_after.size(), life_before.size());
  int hit = 0;
  for (size_t i = 0; i < life_after.size(); ++i) hit += life_after[i] < life_before[i] ? 1 : 0;
  EXPECT_GE(hit, 1) << ::testing::PrintToString(life_before) << " -> "
                    << ::testing::PrintToString(life_after);
  EXPECT_TRUE(b.run.d.host_window().boxes.empty());
}

}  // namespace
