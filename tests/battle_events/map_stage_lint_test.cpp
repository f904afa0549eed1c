// The stage lint over every map's small stage: the units its rows name as data and those its
// events name while the map runs from its set-up until no event runs; and stages planted with
// each fault it exists to catch.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battle_events/map_setup.h"
#include "testsupport/event_harness.h"
#include "testsupport/map_stage_lint.h"
#include "testsupport/map_stages.h"

namespace {

using testsupport::MapStage;
using testsupport::MapStageUnit;

// The frames a map's openings may take before the lint stops watching.
constexpr int kOpeningFrames = 20000;

// The lint of `stage` (map `stage.map`'s) after its map's set-up has run on it until no event
// runs.
std::vector<std::string> LintFromTheSetUp(const MapStage& stage) {
  const MapSetup& setup = *kMapEventSetupTable[static_cast<size_t>(stage.map - 1)];
  auto h = testsupport::MakeMapHarness(setup, stage);
  h->Start();
  h->RunUntilIdle(kOpeningFrames);  // a limit run out fails the test, naming the running row
  return testsupport::LintMapStage(stage, testsupport::RowUnitNames(setup), h->unit_namings());
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(MapStageLint, EveryStageHoldsTheUnitsItsEventsName) {
  ASSERT_EQ(testsupport::DescribedMaps().size(), static_cast<size_t>(kMapSetupRows));
  for (int map = 1; map <= kMapSetupRows; ++map) {
    SCOPED_TRACE("map " + std::to_string(map));
    const MapStage* stage = testsupport::FindMapStage(map);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(Lines(LintFromTheSetUp(*stage)), "");
  }
}

// Each planted fault is named with its map, where the events name the unit, and the unit. (The
// harness's own check when it goes holds the run to the map's own description, which is sound.)
TEST(MapStageLint, NamesEachPlantedFault) {
  const struct Case {
    const char* name;
    int map;
    std::function<void(MapStage&)> plant;
    std::vector<std::string> faults;  // a line of the lint holds each
  } cases[] = {
      {"a unit the openings hide and show, missing", 2,
       [](MapStage& s) {
         std::erase_if(s.units, [](const MapStageUnit& u) { return u.kind == 20; });
       },
       {"map 2: row 3 (id 2100) names kind 20, which the stage lacks",
        "map 2: row 4 (id 2101) names kind 20, which the stage lacks"}},
      {"a boss that only conditions name, missing", 2,
       [](MapStage& s) {
         std::erase_if(s.units, [](const MapStageUnit& u) { return u.kind == 22; });
       },
       {"map 2: row 10 (id 2108) condition B names group 2 kind 22, which the stage lacks"}},
      {"a unit the story reveals, shown at the start", 7,
       [](MapStage& s) {
         for (MapStageUnit& u : s.units) u.shown = true;
       },
       {"(kind 34 number 17, group 1 character 37), which is shown already: the stage makes it "
        "shown"}},
      {"a unit the story brings later, made at the start", 4,
       [](MapStage& s) {
         for (MapStageUnit& u : s.units) u.present = u.present || u.number == 9;
       },
       {"(kind 16 number 9, group 1 character 29) while its unit is on the map: the stage makes "
        "it at the start"}},
      {"a hero of a kind the story does not place", 17, [](MapStage& s) { s.hero_kind = 0; },
       {"map 17: row 0 (id 17120) names kind 7, which the stage lacks",
        "map 17: the stage holds entry 0 (kind 0 number 0, group 0 character 0), though the story "
        "places no kind 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapStage stage = *testsupport::FindMapStage(c.map);
    c.plant(stage);
    const std::vector<std::string> got = LintFromTheSetUp(stage);
    for (const std::string& fault : c.faults) {
      EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                              [&](const std::string& line) {
                                return line.find(fault) != std::string::npos;
                              }))
          << fault << "\nnot in:\n"
          << Lines(got);
    }
  }
}

}  // namespace
