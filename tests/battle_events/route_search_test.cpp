/*
 * Tests four route functions that share the battle state read through Battle(): RouteSearch,
 * RouteTrace, RouteWalk and FindFreeCellNear. RouteSearch floods step costs outward from a pixel
 * point over the second cell grid, up to a limit. RouteTrace then walks back from a target over
 * those costs, fills a RouteRecord and turns the unit. RouteWalk moves the unit along that record
 * frame by frame, so the three must run in that order. Helpers build cell positions from diagonal
 * pixel steps and lay cells and units on a BattleBoard. A last-in-first-out relaxation flood
 * serves as the reference that the search's costs must match.
 */
#include "battle_events/core/route_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_context.h"
#include "battle/slg_search.h"
#include "battle/slg_tables.h"
#include "battle/slg_unit.h"
#include "battle/slg_unit_sprite.h"
#include "scene/scene_context.h"
#include "scene/sprite/spx_anime.h"
#include "scene/sprite/tamvik_spr.h"
#include "testsupport/battle_board.h"
#include "testsupport/battle_rig.h"
#include "testsupport/slg_table_writer.h"
#include "testsupport/unit_anm_writer.h"

namespace {

using testsupport::BattleBoard;
using testsupport::BattleRig;
using testsupport::BoardUnit;
using testsupport::CellPos;
using testsupport::CellWord;
using testsupport::OnCell;

// Unit positions are pixels times kPx, so U().x >> 16 gives the pixel x and target.x * kPx is the
// unit x of a unit standing on that cell.
constexpr int32_t kPx = 0x10000;
// Pixel offset of one step in each direction: 0 north-east, 1 south-east, 2 south-west, 3
// north-west. (d + 2) & 3 is therefore the reverse of d; for example (1 + 2) & 3 = 3, and
// north-west undoes south-east.
constexpr int kDx[4] = {48, 48, -48, -48};
constexpr int kDy[4] = {-24, 24, 24, -24};

SlgRangePos Step(SlgRangePos p, int d) {
  return {static_cast<int16_t>(p.x + kDx[d]), static_cast<int16_t>(p.y + kDy[d])};
}
SlgRangePos Walk(SlgRangePos p, const std::vector<int>& dirs) {
  for (int d : dirs) p = Step(p, d);
  return p;
}
// Grid index of the cell that holds a pixel point; a point off the map records a test failure.
size_t Index(SlgRangePos p) {
  int index = -1;
  EXPECT_TRUE(SlgSearchCellIndex(p.x, p.y, &index)) << p.x << ", " << p.y;
  return static_cast<size_t>(index);
}
bool operator==(SlgRangePos a, SlgRangePos b) { return a.x == b.x && a.y == b.y; }
std::string Str(SlgRangePos p) { return std::to_string(p.x) + ", " + std::to_string(p.y); }

// A stage lays both grids; the route search reads the second (placement and height) one.
void SetBoth(BattleBoard& board, SlgRangePos p, uint32_t word) {
  const size_t i = Index(p);
  // Splits the row-major index into the column and row that the board setters take.
  const int column = static_cast<int>(i % kSlgGridColumns);
  const int row = static_cast<int>(i / kSlgGridColumns);
  board.SetCell(column, row, word);
  board.SetCell2(column, row, word);
}

// The route replayed forward from `start`: each step onto a cell of the map that is not blocked
// and at most one level higher; the cell it ends on.
SlgRangePos Replay(const RouteRecord& route, SlgRangePos start) {
  const SlgGrid& grid = Battle().cell_grid2;
  SlgRangePos p = start;
  // RouteTrace records its steps from the target back towards the start: dirs[0] leaves the target
  // and dirs[count] arrives at the start. The forward walk therefore reads them from count down to
  // 0 and reverses each one.
  for (int i = route.count; i >= 0; --i) {
    const SlgRangePos n = Step(p, (route.dirs[static_cast<size_t>(i)] + 2) & 3);
    int from = 0;
    int to = 0;
    EXPECT_TRUE(SlgSearchCellIndex(p.x, p.y, &from));
    // An off-map step ends the replay and returns that point, so the caller's comparison with the
    // target fails too.
    if (!SlgSearchCellIndex(n.x, n.y, &to)) {
      ADD_FAILURE() << "a step off the map to " << Str(n);
      return n;
    }
    // In a second-grid word, bit 0x400 blocks the cell and the low five bits are its height. Any
    // drop is allowed, but a climb of more than one level is not.
    EXPECT_EQ(grid[static_cast<size_t>(to)] & 0x400, 0u) << "a step onto a blocked cell";
    EXPECT_LE(static_cast<int>(grid[static_cast<size_t>(to)] & 0x1F) -
                  static_cast<int>(grid[static_cast<size_t>(from)] & 0x1F),
              1)
        << "a climb of two levels";
    p = n;
  }
  return p;
}

// ---- RouteSearch and RouteTrace ----

struct TraceCase {
  const char* name;
  SlgRangePos start;
  SlgRangePos target;
  int limit;
  std::function<void(BattleBoard&)> lay;
  // result is what RouteTrace must return, 1 for a route and 0 for none; for a route, count is
  // recorded as steps - 1.
  int result;
  int steps;  // of a route found
};

TEST(RouteTrace, RefusalsWallsHeightsAndMapEdges) {
  const SlgRangePos mid = CellPos(5, 40);
  // A wall down the map at x = 624 (column 6 of the odd rows) with one gap at row 45.
  auto wall = [](BattleBoard& b) {
    for (int row = 1; row < kSlgGridRows; row += 2) {
      if (row != 45) SetBoth(b, CellPos(6, row), CellWord(0, 0x400));
    }
  };
  const SlgRangePos beyond = CellPos(8, 40);  // six steps east of mid without the wall
  const SlgRangePos down1 = Walk(mid, {1});
  const SlgRangePos down2 = Walk(mid, {1, 1});
  // (5, 41) is down1, the south-east neighbour of mid, so the first-grid-only case and the unit
  // case both touch the route's first cell.
  const std::vector<TraceCase> cases = {
      {"flat", mid, Walk(mid, {1, 1, 0}), 15, nullptr, 1, 3},
      {"target on the start cell", mid, mid, 15, nullptr, 0, 0},
      {"blocked target", mid, down1, 15,
       [&](BattleBoard& b) { SetBoth(b, down1, CellWord(0, 0x400)); }, 0, 0},
      {"blocked in the first grid only: the second decides", mid, down1, 15,
       [&](BattleBoard& b) { b.SetCell(5, 41, CellWord(0, 0x400)); }, 1, 1},
      {"out of reach within the limit", mid, Walk(mid, {1, 1, 1, 1, 1}), 4, nullptr, 0, 0},
      {"just within the limit", mid, Walk(mid, {1, 1, 1, 1, 1}), 5, nullptr, 1, 5},
      {"through the one gap of a wall", mid, beyond, 15, wall, 1, 10},
      {"the wall's detour beyond the limit", mid, beyond, 9, wall, 0, 0},
      {"two levels up refused", mid, down1, 15,
       [&](BattleBoard& b) { SetBoth(b, down1, CellWord(2)); }, 0, 0},
      {"two levels down allowed", mid, down1, 15,
       [&](BattleBoard& b) { SetBoth(b, mid, CellWord(2)); }, 1, 1},
      {"a stair of one level at a time", mid, down2, 15,
       [&](BattleBoard& b) {
         SetBoth(b, down1, CellWord(1));
         SetBoth(b, down2, CellWord(2));
       },
       1, 2},
      {"units do not block", mid, down2, 15,
       [&](BattleBoard& b) { b.AddUnit(OnCell(5, 41, {.side = 1, .kind = 14})); }, 1, 2},
      {"a blocked start still starts", mid, down1, 15,
       [&](BattleBoard& b) { SetBoth(b, mid, CellWord(0, 0x400)); }, 1, 1},
      {"top-left corner", CellPos(0, 0), Walk(CellPos(0, 0), {1, 1}), 15, nullptr, 1, 2},
      {"top edge", CellPos(10, 0), Walk(CellPos(10, 0), {2, 1}), 15, nullptr, 1, 2},
      {"left edge", CellPos(0, 44), Walk(CellPos(0, 44), {0, 0}), 15, nullptr, 1, 2},
      {"right edge", CellPos(21, 43), Walk(CellPos(21, 43), {3, 3}), 15, nullptr, 1, 2},
      {"bottom edge", CellPos(10, 87), Walk(CellPos(10, 87), {0, 3}), 15, nullptr, 1, 2},
      {"bottom-right corner", CellPos(21, 87), Walk(CellPos(21, 87), {3, 0, 3}), 15, nullptr, 1, 3},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    BattleBoard board;
    // Each case builds its own board and then lays its own walls, heights or units on it.
    if (c.lay) c.lay(board);
    SlgUnit unit{};
    unit.dir = 3;
    // Both the search and the trace take a point 24 px below the cell position; route.target comes
    // back as the cell position itself.
    RouteSearch({c.start.x, c.start.y + 24}, c.limit);
    for (uint16_t cost : Battle().search.range_cost) {
      EXPECT_TRUE(cost <= c.limit || cost == kSlgCostUnreached) << cost;
    }
    RouteRecord route;
    // Seeded with 99 so that a failed trace has to reset count to 0 for the check below to pass.
    route.count = 99;
    EXPECT_EQ(RouteTrace(route, unit, c.target.x, c.target.y + 24), c.result);
    EXPECT_TRUE(route.target == c.target) << Str(route.target);
    if (c.result == 0) {
      EXPECT_EQ(route.count, 0);
      EXPECT_EQ(unit.dir, 3) << "not turned";
      continue;
    }
    EXPECT_EQ(route.count, c.steps - 1);
    EXPECT_EQ(Battle().search.path_count, c.steps - 1);
    // The unit turns to face its first forward step, which is the reverse of the last recorded
    // back step.
    EXPECT_EQ(unit.dir, (route.dirs[route.count] + 2) & 3) << "facing its first step";
    EXPECT_TRUE(Replay(route, c.start) == c.target);
  }
}

TEST(RouteTrace, EqualRoutesPreferTheLowestDirectionAtEachStepBack) {
  BattleBoard board;
  const SlgRangePos start = CellPos(5, 40);
  const SlgRangePos target = Walk(start, {0, 1});  // two cells east: via north-east or south-east
  SlgUnit unit{};
  RouteRecord route;
  RouteSearch({start.x, start.y + 24}, 15);
  ASSERT_EQ(RouteTrace(route, unit, target.x, target.y + 24), 1);
  // Back from the target: direction 2 (the south-east cell) comes before 3, then 3 to the start.
  EXPECT_EQ(route.count, 1);
  EXPECT_EQ(route.dirs[0], 2);
  EXPECT_EQ(route.dirs[1], 3);
  // (dirs[1] + 2) & 3 = (3 + 2) & 3 = 1.
  EXPECT_EQ(unit.dir, 1) << "the first step goes south-east";

  // With the south-east cell blocked, the north-east way.
  SetBoth(board, Step(start, 1), CellWord(0, 0x400));
  RouteSearch({start.x, start.y + 24}, 15);
  ASSERT_EQ(RouteTrace(route, unit, target.x, target.y + 24), 1);
  // Stepping back from the target in direction 2 now lands on the blocked cell, so direction 3 is
  // taken instead; it reaches the start's north-east cell, and the unit faces (2 + 2) & 3 = 0.
  EXPECT_EQ(route.dirs[0], 3);
  EXPECT_EQ(route.dirs[1], 2);
  EXPECT_EQ(unit.dir, 0);
}

TEST(RouteTrace, AGridChangedSinceTheSearchFailsInsteadOfLooping) {
  BattleBoard board;
  const SlgRangePos start = CellPos(5, 40);
  const SlgRangePos target = Walk(start, {1, 1});
  RouteSearch({start.x, start.y + 24}, 15);
  // The target raised by five levels after the search: no neighbour can climb to it.
  SetBoth(board, target, CellWord(5));
  SlgUnit unit{};
  RouteRecord route;
  // The costs still say the target is two steps away, but none of its neighbours can climb five
  // levels. The trace has to report 0 rather than keep stepping back.
  EXPECT_EQ(RouteTrace(route, unit, target.x, target.y + 24), 0);
  // A target far off the map does not alias onto a cell of it.
  RouteSearch({start.x, start.y + 24}, 15);
  // Adding 65536 leaves the low 16 bits of x unchanged, so a 16-bit cut would land on the start
  // cell; -200 lies left of column 0. Both must give 0.
  EXPECT_EQ(RouteTrace(route, unit, start.x + 65536, start.y), 0);
  EXPECT_EQ(RouteTrace(route, unit, -200, start.y), 0);
}

TEST(RouteSearch, CostsAreTheFewestStepsAndAStartOffTheMapReachesNothing) {
  BattleBoard board;
  const SlgRangePos start = CellPos(10, 43);
  // Limit 3 from a middle cell keeps the whole diamond of radius 3 on the map.
  RouteSearch({start.x, start.y + 24}, 3);
  const auto& cost = Battle().search.range_cost;
  EXPECT_EQ(cost[Index(start)], 0);
  EXPECT_EQ(cost[Index(Walk(start, {0}))], 1);
  EXPECT_EQ(cost[Index(Walk(start, {0, 1}))], 2);
  EXPECT_EQ(cost[Index(Walk(start, {0, 0, 0}))], 3);
  EXPECT_EQ(cost[Index(Walk(start, {0, 0, 0, 0}))], kSlgCostUnreached);
  int reached = 0;
  for (uint16_t c : cost) reached += c != kSlgCostUnreached;
  EXPECT_EQ(reached, 25) << "the diamond of radius 3: 1 + 4 x (1 + 2 + 3)";

  // A start left of the map reaches nothing, not even a start cell at cost 0.
  RouteSearch({-500, 240}, 15);
  for (uint16_t c : cost) EXPECT_EQ(c, kSlgCostUnreached);
  RouteSearch({start.x, start.y + 24}, 100000);  // held to 254: the whole open map
  for (uint16_t c : cost) EXPECT_LT(c, kSlgCostUnreached);
}

// The battle core's flood as the route search once ran it: last in, first out, a cell's cost
// improved and the cell pushed again each time a shorter way to it turns up, pushes refused once
// the 1024-entry work stack is full. Its costs, its refusal and the deepest its stack went.
struct LifoFlood {
  // Fewest steps from the start to each cell, or kSlgCostUnreached where the flood never got.
  std::array<uint16_t, kSlgGridCells> cost;
  // Set when a push was turned away because the stack was full.
  bool refused = false;
  // Largest stack size seen just after a push.
  int peak = 0;
};

bool GridNeighbour(int index, int d, int* next) {
  const int row = index / kSlgGridColumns;
  // Odd rows sit half a cell to the right. From row 40, column 5, direction 0 gives row 39, column
  // 5 and direction 3 gives row 39, column 4; from row 41, column 5, direction 0 gives row 40,
  // column 6.
  const int column = index % kSlgGridColumns + (row & 1) - (d >= 2 ? 1 : 0);
  // Directions 0 and 3 go up a row; 1 and 2 go down a row.
  const int r = row + (d == 0 || d == 3 ? -1 : 1);
  if (r < 0 || r >= kSlgGridRows || column < 0 || column >= kSlgGridColumns) return false;
  *next = r * kSlgGridColumns + column;
  return true;
}

LifoFlood RunLifoFlood(const SlgGrid& grid, int start, int limit) {
  LifoFlood f;
  f.cost.fill(kSlgCostUnreached);
  std::vector<int> stack{start};
  f.cost[static_cast<size_t>(start)] = 0;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int c = f.cost[static_cast<size_t>(i)];
    // Cells at the limit are not expanded, so no cost exceeds it; with limit 0 only the start, at
    // cost 0, is reached.
    if (c >= limit) continue;
    for (int d = 0; d < 4; ++d) {
      int n = 0;
      if (!GridNeighbour(i, d, &n)) continue;
      const uint32_t word = grid[static_cast<size_t>(n)];
      // Blocked cells and climbs of two or more levels are never entered, matching the rules
      // Replay checks.
      if ((word & 0x400) != 0 ||
          static_cast<int>(word & 0x1F) - static_cast<int>(grid[static_cast<size_t>(i)] & 0x1F) > 1)
        continue;
      // Only a strictly shorter way rewrites a cost and pushes the cell again. In
      // last-in-first-out order this can push the same cell many times.
      if (f.cost[static_cast<size_t>(n)] <= c + 1) continue;
      // The cost is lowered before the capacity check, so a refused cell keeps its new cost but is
      // never expanded from.
      f.cost[static_cast<size_t>(n)] = static_cast<uint16_t>(c + 1);
      if (stack.size() >= 1024) {
        f.refused = true;
        continue;
      }
      stack.push_back(n);
      f.peak = std::max(f.peak, static_cast<int>(stack.size()));
    }
  }
  return f;
}

// The breadth-first flood gives the relaxation flood's costs on open, walled, stepped and broken
// maps at every kind of limit, the relaxation's stack never fills (so no search is cut short), and
// each cell is entered once: the relaxation pushed the open map's cells some hundred thousand
// times at the widest limit.
TEST(RouteSearch, SameCostsAsTheRelaxationFloodEachCellEnteredOnce) {
  struct MapCase {
    const char* name;
    std::function<uint32_t(int column, int row)> word;
  };
  const std::vector<MapCase> maps = {
      {"open", [](int, int) { return 0u; }},
      {"walls with one gap each",
       [](int column, int row) {
         // Walls stand on odd rows in every third column. Each wall column has one gap, at row 37
         // or row 49 by the parity of column / 3; column 3, for instance, has its gap at row 49.
         const bool wall = (row & 1) != 0 && column % 3 == 0 &&
                           row != ((column / 3) % 2 == 0 ? 37 : 49);
         return wall ? CellWord(0, 0x400) : 0u;
       }},
      {"heights in steps of one and two",
       [](int column, int row) {
         // Rows divisible by three double the height, which creates climbs of two that must be
         // refused. For example, column 1, row 0 gives (7 + 0) % 5 = 2, doubled to 4.
         return CellWord((column * 7 + row * 3) % 5 * ((row % 3 == 0) ? 2 : 1));
       }},
      {"broken ground",
       [](int column, int row) {
         // A fixed hash of column and row picks a height from 0 to 3 from one slice of its bits.
         // It blocks the cell when another slice is a multiple of four.
         const uint32_t h = static_cast<uint32_t>(column * 2654435761u + row * 40503u);
         return CellWord(static_cast<int>((h >> 7) % 4), ((h >> 13) % 4 == 0) ? 0x400 : 0);
       }},
  };
  // Starts at both corners, at the middle, and on an odd row near the top-left.
  const SlgRangePos starts[] = {CellPos(0, 0), CellPos(10, 43), CellPos(21, 87), CellPos(3, 1)};
  for (const MapCase& m : maps) {
    BattleBoard board;
    for (int row = 0; row < kSlgGridRows; ++row) {
      for (int column = 0; column < kSlgGridColumns; ++column) {
        board.SetCell(column, row, m.word(column, row));
        board.SetCell2(column, row, m.word(column, row));
      }
    }
    for (const SlgRangePos start : starts) {
      for (int limit : {0, 1, 2, 15, 40, 63, 254}) {
        SCOPED_TRACE(std::string(m.name) + ", start " + Str(start) + ", limit " +
                     std::to_string(limit));
        const LifoFlood want = RunLifoFlood(Battle().cell_grid2, static_cast<int>(Index(start)),
                                            limit);
        EXPECT_FALSE(want.refused);
        // The reference stack stays within 3 * limit + 1 entries, far under 1024, so its costs are
        // never cut short and are a fair target.
        EXPECT_LE(want.peak, 3 * limit + 1);
        RouteSearch({start.x, start.y + 24}, limit);
        const SlgSearchState& s = Battle().search;
        EXPECT_TRUE(s.range_cost == want.cost);
        EXPECT_EQ(s.stack_refused, 0);
        // The search's own work stack is empty when it returns.
        EXPECT_EQ(s.stack_top, 0u);
        const auto reached = std::count_if(s.range_cost.begin(), s.range_cost.end(),
                                           [](uint16_t c) { return c != kSlgCostUnreached; });
        EXPECT_EQ(s.pushes, reached) << "each cell entered once";
      }
    }
  }
}

// ---- RouteWalk ----

// A board on a rig: a unit on (5, 40) with a route searched and traced to `target`.
struct WalkRig {
  explicit WalkRig(BoardUnit u = {.kind = 40}, bool animated = false) : board(rig.battle()) {
    // Writes table and animation data for the unit's kind into the rig's tree and loads it, so
    // that the unit gets an animation handle.
    if (animated) {
      testsupport::SlgTableWriter tables;
      testsupport::UnitAnmWriter(u.kind).Lay(rig.driver().tree, tables);
      tables.Lay(rig.driver().tree);
      LoadSlgTables();
    }
    slot = board.AddUnit(OnCell(5, 40, u));
    Slg::PlaceUnit(U());
  }
  SlgUnit& U() { return Battle().state.units[slot]; }
  int Trace(SlgRangePos target) {
    // The unit's fixed-point x and y shifted down to the pixel point the search takes, with the
    // walk's own step limit.
    RouteSearch({U().x >> 16, U().y >> 16}, kRouteWalkLimit);
    return RouteTrace(route, U(), target.x, target.y + 24);
  }
  // Walks until arrival or `limit` frames, standing in for the unit states: 3 (the walk's start)
  // turns into 1 on the second frame, and state 10 (a height change) back into 1 after a frame.
  int WalkToEnd(uint32_t fast, int limit = 400) {
    U().state = 3;
    U().step = 0;
    for (int f = 0; f < limit; ++f) {
      rig.Step();
      if (f == 1) U().state = kUnitStateWalk;
      if (U().state == kUnitStateHeightChange) {
        // Records the pixel x at each height change, then lets the walk go on.
        climbs.push_back(U().x >> 16);
        U().state = kUnitStateWalk;
      }
      steps.push_back(U().step);
      // Returns the number of frames, counting from 1, up to the call where RouteWalk reports
      // arrival; returns -1 if arrival does not come within limit frames.
      if (RouteWalk(route, U(), fast) == 1) return f + 1;
    }
    return -1;
  }

  BattleRig rig;
  BattleBoard board;
  // Index into Battle().state.units of the unit under test.
  uint8_t slot = 0;
  RouteRecord route;
  std::vector<uint32_t> steps;  // the step before each call
  std::vector<int32_t> climbs;  // x when state 10 was seen
};

uint16_t UnitAt(SlgRangePos p) {
  // Slot of the unit standing on the cell that holds p, read from the unit grid; kSlgNoUnit when
  // the cell is empty.
  const size_t i = Index(p);
  return GetUnitAtCell(static_cast<int>(i % kSlgGridColumns),
                       static_cast<int>(i / kSlgGridColumns));
}

TEST(RouteWalk, OneStepGoesFromStepTwoToThreeAfterOneLeg) {
  WalkRig w;
  const SlgRangePos start = CellPos(5, 40);
  const SlgRangePos target = Step(start, 1);
  ASSERT_EQ(w.Trace(target), 1);
  // A count of 0 means a single recorded step.
  EXPECT_EQ(w.route.count, 0);
  ASSERT_GT(w.WalkToEnd(0), 0);
  // Step 0 until the walking state, 1 for the leg, then 2 once and 3 once.
  ASSERT_GE(w.steps.size(), 4u);
  EXPECT_EQ(w.steps.front(), 0u);
  EXPECT_EQ(w.steps[w.steps.size() - 2], 2u);
  EXPECT_EQ(w.steps.back(), 3u);
  EXPECT_EQ(std::count(w.steps.begin(), w.steps.end(), 2u), 1);
  // The unit ends exactly on the target's pixel position, and the unit grid moves its slot from
  // the start to the target.
  EXPECT_EQ(w.U().x, target.x * kPx);
  EXPECT_EQ(w.U().y, target.y * kPx);
  EXPECT_EQ(UnitAt(target), w.slot);
  EXPECT_EQ(UnitAt(start), kSlgNoUnit);
}

TEST(RouteWalk, ThreeStepsWithAClimbLandOnTheTargetWithItsLift) {
  WalkRig w;
  const SlgRangePos start = CellPos(5, 40);
  // c1 is south-east of the start, c2 north-east of c1, and c3 south-east of c2; c2 and c3 stand
  // one level up.
  const SlgRangePos c1 = Step(start, 1);
  const SlgRangePos c2 = Step(c1, 0);
  const SlgRangePos c3 = Step(c2, 1);
  for (SlgRangePos p : {c2, c3}) SetBoth(w.board, p, CellWord(1));
  // The ways round c2 blocked, so the route is start -> c1 -> c2 -> c3.
  SetBoth(w.board, Step(start, 0), CellWord(0, 0x400));
  SetBoth(w.board, Step(c1, 1), CellWord(0, 0x400));
  ASSERT_EQ(w.Trace(c3), 1);
  EXPECT_EQ(w.route.count, 2);
  EXPECT_EQ(w.U().dir, 1);
  ASSERT_GT(w.WalkToEnd(0), 0);
  ASSERT_EQ(w.climbs.size(), 1u) << "one height change, asked for on c1";
  EXPECT_EQ(w.climbs[0], c1.x);
  // The walk consumes the route, leaving both count and path_count at 0.
  EXPECT_EQ(w.route.count, 0);
  EXPECT_EQ(Battle().search.path_count, 0);
  EXPECT_EQ(w.U().x, c3.x * kPx);
  EXPECT_EQ(w.U().y, c3.y * kPx) << "y on the cell, the height in the lift";
  // One level of height is 48 px of lift, in fixed point.
  EXPECT_EQ(w.U().lift, 48 * kPx);
  EXPECT_EQ(w.U().cell_attr & 0x1F, 1u);
  EXPECT_EQ(UnitAt(c3), w.slot);
  EXPECT_EQ(UnitAt(start), kSlgNoUnit);
}

TEST(RouteWalk, FastWalksAtFourTimesFromTheStartAndSlowClearsALeftoverFastFlag) {
  struct Case {
    uint32_t fast;
    uint32_t leftover;
    bool quick;
  };
  int frames[3] = {};
  // Cases: a normal walk, a fast walk, and a normal walk after a fast move left the flag set.
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, false}};
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "fast " << c.fast << ", left over " << c.leftover);
    WalkRig w({.kind = 0}, true);
    ASSERT_EQ(w.Trace(Step(CellPos(5, 40), 1)), 1);
    ASSERT_NE(w.U().anm, nullptr);
    ASSERT_NE(w.U().anm->handle, nullptr);
    Battle().fast_walk = c.leftover;  // as the last player move left it
    w.U().state = kUnitStateWalk;
    w.U().step = 0;
    // The first call in the walking state starts the leg. It sets step to 1, copies the fast
    // argument into Battle().fast_walk and sets the speed of the body animation.
    EXPECT_EQ(RouteWalk(w.route, w.U(), c.fast), 0);
    EXPECT_EQ(w.U().step, 1u);
    EXPECT_EQ(Battle().fast_walk, c.fast);
    const SpxAnimeBlock* body = Scene().tamvik_spr.spx()->Block(w.U().anm->handle);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->speed, c.quick ? kSlgFastWalkSpeed : 256u);
    if (c.quick) {
      EXPECT_EQ(Battle().fast_walk_start, w.rig.Now());
    }
    int f = 0;
    // Counts frames until the leg ends, capped at 80 so that a stuck walk still ends the loop.
    while (w.U().step == 1 && f < 80) {
      w.rig.Step();
      RouteWalk(w.route, w.U(), c.fast);
      ++f;
    }
    frames[i] = f;
    EXPECT_EQ(w.U().step, 2u);
  }
  EXPECT_LT(frames[1] * 3, frames[0]) << "a fast leg takes a fraction of a normal one";
  EXPECT_EQ(frames[2], frames[0]) << "a slow walk after a fast move walks at normal speed";
}

TEST(RouteWalk, TheTeleportingHeroineGoesStraightToTheTarget) {
  WalkRig w({.character = kSlgTeleportCharacter, .kind = 40});
  const SlgRangePos target = Walk(CellPos(5, 40), {1, 1, 0});
  // The target is two levels up, and the cells before it rise one level at a time so that the
  // trace can find a route.
  SetBoth(w.board, target, CellWord(2, 0, 1));
  SetBoth(w.board, Walk(CellPos(5, 40), {1, 1}), CellWord(1));
  SetBoth(w.board, Walk(CellPos(5, 40), {1}), CellWord(1));
  ASSERT_EQ(w.Trace(target), 1);
  SlgUnit& u = w.U();
  u.state = 3;
  u.step = 0;
  EXPECT_EQ(RouteWalk(w.route, u, 0), 0);
  EXPECT_EQ(u.step, 0u) << "she waits for state 1 or 10";
  u.state = kUnitStateWalk;
  EXPECT_EQ(RouteWalk(w.route, u, 0), 0);
  // In the walking state she goes from step 0 to step 3 in one call, with no legs in between.
  EXPECT_EQ(u.step, 3u);
  EXPECT_EQ(RouteWalk(w.route, u, 0), 1);
  EXPECT_EQ(u.x, target.x * kPx);
  EXPECT_EQ(u.y, target.y * kPx);
  // Her lift matches the target's height of two levels.
  EXPECT_EQ(u.lift, 2 * 48 * kPx);
  EXPECT_EQ(UnitAt(target), w.slot);
}

// ---- FindFreeCellNear ----

TEST(FindFreeCellNear, CellBitsAndUnitsThatMakeACellTaken) {
  struct Case {
    uint32_t word;
    bool unit;
    bool free;
  };
  // A height alone or bit 0x2000 leaves a cell free. Bit 0x400, 0x800, 0x1000 or 0x80000000 of the
  // second-grid word makes it taken, and so does a unit standing on it.
  const Case cases[] = {
      {CellWord(3), false, true},          {CellWord(0, 0x2000), false, true},
      {CellWord(0, 0x400), false, false},  {CellWord(0, 0x800), false, false},
      {CellWord(0, 0x1000), false, false}, {CellWord(0, 0x80000000), false, false},
      {CellWord(0), true, false},
  };
  const SlgRangePos p = CellPos(7, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " unit " << c.unit);
    BattleBoard board;
    board.SetCell2(7, 30, c.word);
    if (c.unit) board.AddUnit(OnCell(7, 30));
    // Seeded with other values so that the test can see the function write out.
    SlgPoint out{1, 2};
    // The point lies inside cell p, 10 px right of and 30 px below its position.
    EXPECT_EQ(FindFreeCellNear(out, p.x + 10, p.y + 30), 1);
    // Taken: the first neighbour in direction order.
    const SlgRangePos expected = c.free ? p : Step(p, 0);
    EXPECT_EQ(out.x, expected.x);
    EXPECT_EQ(out.y, expected.y);
  }
}

TEST(FindFreeCellNear, ACrowdedMapFindsItsLastCellAndAFullOneNone) {
  BattleBoard board;
  // Every cell now holds unit 0, so only a cell set back to kSlgNoUnit counts as free.
  Battle().unit_grid.fill(0);
  const SlgRangePos corner = CellPos(21, 87);
  Battle().unit_grid[Index(corner)] = kSlgNoUnit;
  SlgPoint out;
  EXPECT_EQ(FindFreeCellNear(out, 0, 0), 1) << "every other cell queued before it";
  EXPECT_EQ(out.x, corner.x);
  EXPECT_EQ(out.y, corner.y);

  // With no free cell the result is 0, and out holds the point that was passed in.
  Battle().unit_grid[Index(corner)] = 3;
  EXPECT_EQ(FindFreeCellNear(out, 500, 600), 0);
  EXPECT_EQ(out.x, 500);
  EXPECT_EQ(out.y, 600);
}

TEST(FindFreeCellNear, PointsBelowTheMapDoNotAliasOntoTheLastRow) {
  BattleBoard board;
  Battle().unit_grid.fill(0);
  const SlgRangePos start = CellPos(10, 87);
  const SlgRangePos free_cell = CellPos(11, 87);  // two steps away, through row 86
  Battle().unit_grid[Index(free_cell)] = kSlgNoUnit;
  SlgPoint out;
  ASSERT_EQ(FindFreeCellNear(out, start.x, start.y + 24), 1);
  EXPECT_EQ(out.x, free_cell.x);
  EXPECT_EQ(out.y, free_cell.y) << "the cell itself, not a point below it";

  Battle().unit_grid.fill(kSlgNoUnit);
  // Twenty cells below the map, nothing is returned even though every cell is free, and out keeps
  // the given point.
  EXPECT_EQ(FindFreeCellNear(out, start.x, start.y + 24 * 20), 0);
  EXPECT_EQ(out.y, start.y + 24 * 20);
}

}  // namespace
