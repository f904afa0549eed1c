// The map planes: the plane table's commands and messages, the per-frame draw of the tiled
// planes (banks, own scroll, raster, keying, the priority plane's per-tile depth), long runs,
// negative and far views, the tone change, and a captured two-plane frame in both layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "battle/battle_context.h"
#include "battle/slg_map.h"
#include "battle/slg_math.h"
#include "battle/slg_screen.h"
#include "battle/slg_stage.h"
#include "battle/slg_task.h"
#include "battle/slg_units.h"
#include "engine/app/context.h"
#include "engine/core/frame_rate.h"
#include "engine/core/game_task.h"
#include "engine/gfx/sprite/sprite.h"
#include "engine/gfx/display/ddraw_func.h"
#include "platform/display.h"
#include "platform/surface.h"
#include "scene/scene_context.h"
#include "scene/sprite/tamvik_spr.h"
#include "testsupport/battle_rig.h"
#include "testsupport/slg_map_writer.h"
#include "testsupport/stage_writer.h"
#include "testsupport/temp_tree.h"
#include "testsupport/trace_capture.h"

namespace {

using platform::PixelLayout;
using testsupport::BattleRig;
using testsupport::GridBank;
using testsupport::MapBankFile;
using testsupport::MapTabWriter;
using testsupport::MapTile;
using testsupport::TraceCapture;

// Floors the quotient toward minus infinity, where C++ division truncates toward zero.
// FloorDiv(-1, 64) is 0 - 1 = -1, while -1 / 64 gives 0. The correction tests only a, so it holds
// for a positive b, and every call here passes a positive b.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }
// Gives a remainder in [0, b) for a positive b. FloorMod(-1, 32) is (-1 + 32) % 32 = 31, the
// wrapped column a plane uses for column -1.
int64_t FloorMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// One entry of surface 4's buffer as drawn.
struct Drawn {
  // The sprite pointer is compared by identity against the bank's records, not by its content.
  SprRec* sprite;
  int x, y;
  int priority;
  uint32_t key;
  BlendWord alpha;
  // Orders by priority, then y, then x. Take and Expected both sort this way, so Same can compare
  // them entry by entry.
  bool operator<(const Drawn& o) const {
    return std::tie(priority, y, x) < std::tie(o.priority, o.y, o.x);
  }
};

// Owns a BattleRig for one test. The destructor frees the map planes kept in the battle state, so
// nothing one rig loaded is left behind.
class MapRig {
 public:
  explicit MapRig(PixelLayout layout = PixelLayout::kRgb565) : rig(Options(layout)) {
    // Sets flag bit 0x2. The draw test below shows that with this bit clear DrawMap draws nothing.
    Battle().flags |= 0x2;
  }
  ~MapRig() { SlgMap::FreeMap(); }

  // Builds default rig options with only the pixel layout changed.
  static BattleRig::Options Options(PixelLayout layout) {
    BattleRig::Options o;
    o.layout = layout;
    return o;
  }
  testsupport::GameTree& tree() { return rig.driver().tree; }
  // Lays a bank file of the given tiles in folder 0 of the game tree. Banks must be laid before a
  // table that names them is loaded.
  void Bank(const std::string& name, const std::vector<MapTile>& tiles) {
    testsupport::LayMapFile(tree(), 0, name, MapBankFile(tiles));
  }
  void Load(const MapTabWriter& tab) {
    // The table also goes to folder 0, and LoadMapTable(0) reads it at once.
    tab.Lay(tree(), 0);
    SlgMap::LoadMapTable(0);
  }
  // The map clock put f frames (at 60 a second) behind the game clock.
  static void SetFrames(int64_t f) {
    const auto now = static_cast<uint32_t>(Ctx().frame_rate.GetTime());
    // The lag in milliseconds is rounded up, so f = 7 gives (7000 + 59) / 60 = 117. The casts keep
    // the subtraction modulo 2^32, like the 32-bit clock it is written into.
    Battle().map.clock = now - static_cast<uint32_t>((f * 1000 + 59) / 60);
  }
  // Every entry of surface 4's buffer, removed from it.
  static std::vector<Drawn> Take() {
    std::vector<Drawn> out;
    CDdrawSpr& spr = Ctx().ddraw_spr;
    SprBuffer* b = spr.FindBuffer(SURFACE_ROOT, nullptr);
    // No buffer means nothing was drawn, so the result is empty.
    if (b == nullptr) return out;
    std::vector<SprBufferEntry*> live;
    for (int p = 0; p < SprBuffer::kPriorityCount; ++p) {
      // Each priority has its own list between a head and a tail sentinel. The walk stops at the
      // tail or at a null link.
      for (SprLink* l = b->head[p].next; l != nullptr && l != &b->tail[p]; l = l->next) {
        auto* e = static_cast<SprBufferEntry*>(l);
        out.push_back({e->sprite, e->x, e->y, e->priority, e->color_key, e->alpha});
        // Entries are only collected here. Deleting one inside the walk would change the list
        // while l still steps through it.
        live.push_back(e);
      }
    }
    // Removing every entry leaves the buffer empty, so the next draw in a test is counted on its
    // own.
    for (SprBufferEntry* e : live) spr.DeleteBuffer(&e);
    // The lists give entries in insertion order, which Expected does not model, so both sides are
    // sorted.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns null for a plane the table did not describe. The tests use 0 for Ground, 1 for Sky, 2
  // for Priority and 3 for UnderGround.
  static SlgMapPlane* Plane(int n) { return Battle().map.planes[static_cast<size_t>(n)].get(); }

  BattleRig rig;
};

// Sparse 64 x 64 grids: the columns and rows a test's views reach (0-11 and 28-31 each way), so
// that the files stay small.
std::vector<MapTile> SparseBank(int bank) {
  std::vector<MapTile> tiles;
  for (const MapTile& t : GridBank(64, 64, 32, 32, bank)) {
    const int c = t.x / 64, r = t.y / 64;
    // A tile stays only when its column and its row both fall in 0-11 or 28-31. The tile at pixel
    // x 1856 is column 29 and stays; column 12 is dropped. Expected skips a cell with no tile, as
    // the draw must also do.
    if ((c < 12 || c >= 28) && (r < 12 || r >= 28)) tiles.push_back(t);
  }
  return tiles;
}

// The sprite a bank file holds for tile (c, r) of a 64 x 64 grid, through its records.
std::map<std::pair<int, int>, SprRec*> TileSprites(const SlgMapBank& bank) {
  std::map<std::pair<int, int>, SprRec*> out;
  CTamvikSpr& spr = Scene().tamvik_spr;
  for (uint32_t i = 0; i < spr.GetSlgMapDataNum(bank.file); ++i) {
    int32_t x = 0, y = 0;
    spr.GetSlgMapData(bank.file, i, &x, &y);
    // The grid cell comes from the record's pixel position, which fits 64-pixel tiles only. A
    // later record on the same cell replaces an earlier one.
    out[{x / 64, y / 64}] = spr.GetSlgMapSprID(bank.file, i);
  }
  return out;
}

// What a plane of 64 x 64 tiles (32 x 32 of them) draws, from the plane's words as the draw rules
// state them, in exact arithmetic.
std::vector<Drawn> Expected(const SlgMapPlane& p, const std::map<std::pair<int, int>, SprRec*>& tiles,
                            int64_t x, int64_t y, int64_t f, int priority, uint32_t key) {
  // The plane's origin in pixels is its offset plus the view position.
  int64_t px = p.offset_x + x, py = p.offset_y + y;
  // Without its own scroll the origin is not wrapped; the tile lookup below does the wrapping
  // instead.
  if (p.scroll_x != 0 || p.scroll_y != 0) {
    // The plane's own scroll is computed in 16.16 fixed point, floored to pixels and wrapped to
    // the plane's 2048 pixels. With scroll_x -65536 and view x 37, frame 10 gives 27. Frame 4106
    // gives 37 - 4106 = -4069, and -4069 mod 2048 is 27 again.
    px = FloorMod(FloorDiv(int64_t{p.scroll_x} * f + px * 65536, 65536), 2048);
    py = FloorMod(FloorDiv(int64_t{p.scroll_y} * f + py * 65536, 65536), 2048);
  }
  std::vector<Drawn> out;
  // Rows and columns run from the one holding the origin to the one holding the view's last pixel,
  // 479 down and 639 across. With the origin at (0, 0) that is rows 0-7 and columns 0-9, the 80
  // tiles the draw test counts. Flooring keeps a partly visible tile above or left of the origin.
  for (int64_t r = FloorDiv(py, 64); r <= FloorDiv(py + 479, 64); ++r) {
    for (int64_t c = FloorDiv(px, 64); c <= FloorDiv(px + 639, 64); ++c) {
      // The column and row wrap into the 32 x 32 grid, and an empty cell is skipped.
      auto it = tiles.find({static_cast<int>(FloorMod(c, 32)), static_cast<int>(FloorMod(r, 32))});
      if (it == tiles.end()) continue;
      int64_t dx = 0, dy = 0;
      // The raster applies only when its width or height is nonzero. The phase uses the tile row's
      // screen y, so every tile in one row moves together. The phase is wrapped to 512 before
      // SlgSin, and the shift is the sine times the width (or height) over 16384, floored.
      if (p.raster_w != 0 || p.raster_h != 0) {
        const int64_t phase = FloorMod((r * 64 - py) * p.line_rad + p.time_rad * f, 512);
        dx = FloorDiv(SlgSin(static_cast<int32_t>(phase)) * int64_t{p.raster_w}, 16384);
        dy = FloorDiv(SlgSin(static_cast<int32_t>(phase)) * int64_t{p.raster_h}, 16384);
      }
      // The screen position is the tile's plane pixel minus the origin, plus the raster shift.
      // Priority and key come from the caller; alpha comes from the plane.
      out.push_back({it->second, static_cast<int>(c * 64 - px + dx),
                     static_cast<int>(r * 64 - py + dy), priority, key, p.alpha});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Returns true when both lists match entry by entry in every field. Both must already be sorted by
// Drawn's order.
bool Same(const std::vector<Drawn>& a, const std::vector<Drawn>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].sprite != b[i].sprite || a[i].x != b[i].x || a[i].y != b[i].y ||
        a[i].priority != b[i].priority || a[i].key != b[i].key || a[i].alpha != b[i].alpha) {
      return false;
    }
  }
  return true;
}

// ---- The plane table ----

struct TabCase {
  // Holds the table lines as written, the trace fragment expected during the load, and the checks
  // run on the result.
  const char* name;
  std::vector<std::string> lines;
  const char* trace;  // a fragment the load must trace ("" none)
  void (*check)();
};

void NoPlanes() {
  for (int n = 0; n < 4; ++n) EXPECT_EQ(MapRig::Plane(n), nullptr) << n;
}

// Builds one Ground File line naming a.spr 65 times, one more than the 64 banks the case expects
// to be kept.
std::string SixtyFiveBanks() {
  std::string line = "Ground: File:";
  for (int i = 0; i < 65; ++i) line += " a.spr";
  return line;
}

const TabCase kTabCases[] = {
    {"unknown plane stops",
     {"Sky: File: a.spr", "Water: File: a.spr", "Ground: File: a.spr"},
     "Map01.TAB:2: Error: No match Plane 'Water:'.",
     [] {
       EXPECT_NE(MapRig::Plane(1), nullptr);
       EXPECT_EQ(MapRig::Plane(0), nullptr);
     }},
    {"unknown command stops",
     {"# a comment", "", "Ground: File: a.spr", "Ground: Zoom: 1", "Sky: File: a.spr"},
     "4 : Error: No match Command 'Zoom:'.",
     [] {
       EXPECT_NE(MapRig::Plane(0), nullptr);
       EXPECT_EQ(MapRig::Plane(1), nullptr);
     }},
    {"frame interval 0 ignored",
     {"Ground: File: a.spr", "Ground: FrameInt: 0", "Sky: File: a.spr", "Sky: FrameInt: 3"},
     "Illegal Frame Int 0 !",
     [] {
       // FrameInt 0 is refused and Ground keeps 8; Sky's 3 is taken.
       EXPECT_EQ(MapRig::Plane(0)->frame_int, 8);
       EXPECT_EQ(MapRig::Plane(1)->frame_int, 3);
     }},
    {"65th bank refused",
     {SixtyFiveBanks()},
     "バンクの定義数（65）が多すぎます",
     [] { EXPECT_EQ(MapRig::Plane(0)->bank_count, 64); }},
    {"priority file before its plane does nothing",
     {"Priority: PrioFile: prio.bin", "Priority: File: a.spr", "Ground: PrioFile: prio.bin"},
     "",
     [] {
       // The Priority plane exists, but the PrioFile line before it loaded nothing and Ground's
       // PrioFile is not read either. prio, filled with 7 before the load, is left cleared to 0.
       EXPECT_NE(MapRig::Plane(2), nullptr);
       EXPECT_EQ(Battle().map.prio[0], 0u);
     }},
    {"priority file after its plane",
     {"Priority: File: a.spr", "Priority: PrioFile: prio.bin"},
     "SlgMap: Map Priority Data Load.",
     [] {
       // The first and last of the 86 x 86 heights arrive as written.
       EXPECT_EQ(Battle().map.prio[0], 0x01020304u);
       EXPECT_EQ(Battle().map.prio[86 * 86 - 1], 0xA0B0C0D0u);
       EXPECT_EQ(SlgMap::GetPlaneDepth(2), 65535);
     }},
    {"missing priority file",
     {"Priority: File: a.spr", "Priority: PrioFile: none.bin"},
     "Can't open priority plane data (",
     [] { EXPECT_EQ(Battle().map.prio[0], 0u); }},
    {"night mode only on the whole-map plane",
     {"Ground: File: a.spr", "Ground: NightMode", "Ground: NoZako"},
     "",
     [] {
       // NightMode and NoZako on a tiled plane leave both modes off.
       EXPECT_EQ(SlgMap::IsNightMode(), 0);
       EXPECT_EQ(SlgMap::IsNoZako(), 0);
     }},
    {"night mode and no common enemies",
     {"AllMapImage: NightMode", "AllMapImage: NoZako"},
     "SlgMap: Set No Zako Mode",
     [] {
       // night_mode was set to 1 before the load and cleared by it; NightMode sets it again.
       // AllMapImage lines alone build no tiled plane.
       EXPECT_EQ(SlgMap::IsNightMode(), 1);
       EXPECT_EQ(Battle().night_mode, 1u);
       EXPECT_EQ(SlgMap::IsNoZako(), 1);
       NoPlanes();
     }},
    {"alpha and blend words",
     {"Ground: File: a.spr", "Ground: Alpha: 128", "Ground: AlphaMode: BlendBlack",
      "Sky: File: a.spr", "Sky: AlphaMode: Mesh", "Sky: AlphaMode: Purple"},
     "SlgMap: Illegal AlphaMode Purple!",
     [] {
       // In each word the low 16 bits hold the Alpha value: 0x80 is 128, and 0x100 is 256 where
       // none is given. The bits above hold the mode. Sky's word still shows Mesh after Purple is
       // refused, and plane 3, not described, reads a plain 256.
       EXPECT_EQ(SlgMap::GetPlaneAlpha(0), 0x20080u);
       EXPECT_EQ(SlgMap::GetPlaneAlpha(1), 0x90100u);
       EXPECT_EQ(SlgMap::GetPlaneAlpha(3), 256u);
     }},
    {"scroll and raster words",
     {"Sky: File: a.spr", "Sky: Scroll: 1.5 -2", "Sky: Raster: Width:4 Height:-3 TimeRad: 5 LineRad: 6"},
     "SlgMap: plane1 scroll -98304 131072",
     [] {
       const SlgMapPlane* p = MapRig::Plane(1);
       // Scroll is stored negated in 16.16. 1.5 becomes -1.5 x 65536 = -98304, and -2 becomes
       // 131072. The raster words are kept as written.
       EXPECT_EQ(p->scroll_x, -98304);
       EXPECT_EQ(p->scroll_y, 131072);
       EXPECT_EQ(std::tie(p->raster_w, p->raster_h, p->time_rad, p->line_rad),
                 std::make_tuple(4, -3, 5, 6));
     }},
    {"plane described twice keeps the first",
     {"Ground: File: a.spr", "Ground: File: b.spr"},
     "Map Plane Ground: is already described in '",
     [] {
       // The second File line for Ground is refused. The plane keeps a.spr's 64-pixel tiles and
       // one bank.
       EXPECT_EQ(MapRig::Plane(0)->tile_w, 64);
       EXPECT_EQ(MapRig::Plane(0)->bank_count, 1);
     }},
    {"bank of another tile size ends the line",
     {"Ground: File: a.spr b.spr a.spr"},
     "マップの同一プレーン内での分割状態が異なっています",
     [] {
       const SlgMapPlane* p = MapRig::Plane(0);
       // b.spr's 32-pixel tiles differ from a.spr's 64, so the line ends there and the third name,
       // a.spr again, is not added.
       EXPECT_EQ(p->bank_count, 1);
       EXPECT_EQ(std::tie(p->tile_w, p->tile_h, p->cols, p->rows), std::make_tuple(64, 64, 32, 32));
     }},
    {"missing bank frees the plane",
     {"Ground: File: a.spr none.spr"},
     "マップファイルが存在しません",
     [] { NoPlanes(); }},
    {"first bank without sprites frees the plane",
     {"Ground: File: empty.spr"},
     "マップファイルが存在しません",
     [] { NoPlanes(); }},
    {"whole-map picture",
     {"AllMapImage: File: a.spr", "AllMapImage: File: a.spr"},
     "AllMapImage is allready registered.",
     [] {
       ASSERT_NE(Battle().map.all_map, nullptr);
       NoPlanes();
       // The whole-map picture is not a tiled plane. DrawAllMap puts exactly one entry at the
       // given position, at priority SlgPriority(-1100).
       SlgMap::DrawAllMap(5, 6);
       const auto drawn = MapRig::Take();
       ASSERT_EQ(drawn.size(), 1u);
       EXPECT_EQ(drawn[0].sprite, Battle().map.all_map);
       EXPECT_EQ(drawn[0].priority, SlgPriority(-1100));
       EXPECT_EQ(std::make_pair(drawn[0].x, drawn[0].y), std::make_pair(5, 6));
     }},
    {"hostile numbers",
     {"Sky: File: a.spr", "Sky: Scroll: 1e40 nan",
      "Sky: Raster: Width:2147483647 Height:-2147483648 TimeRad: 2147483647 LineRad: 2147483647",
      "Sky: Alpha: -5", "Sky: FrameInt: -2147483648", std::string(20000, 'x')},
     "Illegal Frame Int -2147483648 !",
     [] {
       const SlgMapPlane* p = MapRig::Plane(1);
       ASSERT_NE(p, nullptr);
       // 1e40 saturates the negated scroll_x at INT32_MIN and nan gives 0. Alpha -5 keeps its low
       // 16 bits, 0xFFFB.
       EXPECT_EQ(p->scroll_x, INT32_MIN);
       EXPECT_EQ(p->scroll_y, 0);
       EXPECT_EQ(p->alpha, 0xFFFBu);
       // Drawn far into a run with these words: no overflow (UBSan), one tile in view.
       MapRig::SetFrames(30000000);
       SlgMap::DrawMap(-7, 3);
       // a.spr holds a single tile that repeats every 2048 pixels, so a 640 x 480 view can show it
       // at most once.
       EXPECT_LE(MapRig::Take().size(), 1u);
     }},
    {"sprite outside the tiles ignored",
     {"Ground: File: out.spr"},
     "is outside the 32 x 32 tiles: ignored",
     [] {
       const SlgMapPlane* p = MapRig::Plane(0);
       // The sprites at x 4096 and at y 2048 lie past the 2048 pixels of 32 tiles of 64 and are
       // dropped. Only the one at cell 0 remains.
       ASSERT_NE(p, nullptr);
       const auto& tiles = p->banks[0].tiles;
       ASSERT_EQ(tiles.size(), 1u);
       EXPECT_EQ(tiles[0].cell, 0u);
       EXPECT_NE(tiles[0].sprite, nullptr);
     }},
    {"tiny tiles keep only the cells the file fills",
     {"Ground: File: dots.spr"},
     "",
     [] {
       const SlgMapPlane* p = MapRig::Plane(0);
       ASSERT_NE(p, nullptr);
       // 1-pixel tiles give 2048 x 2048 cells over the same 2048 pixels.
       EXPECT_EQ(std::make_pair(p->cols, p->rows), std::make_pair(2048, 2048));
       const SlgMapBank& bank = p->banks[0];
       // Four sprites, two of them on one cell: three cells, not 2048 x 2048.
       ASSERT_EQ(bank.tiles.size(), 3u);
       CTamvikSpr& spr = Scene().tamvik_spr;
       // Cells are numbered row x 2048 + column. Of the two sprites at (5, 3), record 3, the later
       // one, holds the cell, and cell 1 has no sprite.
       EXPECT_EQ(SlgMapTileAt(bank, 0), spr.GetSlgMapSprID(bank.file, 0));
       EXPECT_EQ(SlgMapTileAt(bank, 3 * 2048 + 5), spr.GetSlgMapSprID(bank.file, 3));
       EXPECT_EQ(SlgMapTileAt(bank, 2047 * 2048 + 2047), spr.GetSlgMapSprID(bank.file, 1));
       EXPECT_EQ(SlgMapTileAt(bank, 1), nullptr);
       // Drawn where they lie: the view at (0, 0) holds two of them.
       SlgMap::DrawMap(0, 0);
       std::vector<std::pair<int, int>> at;
       for (const Drawn& d : MapRig::Take()) at.emplace_back(d.x, d.y);
       std::sort(at.begin(), at.end());
       EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {5, 3}}));
     }},
};

TEST(SlgMapTableTest, CommandsAndMessages) {
  MapRig m;
  // The banks are laid once for all cases; each case's table only names them.
  m.Bank("a.spr", {{64, 64, 0, 0, 0x7C00}});
  m.Bank("b.spr", {{32, 32, 0, 0, 0x03E0}});
  m.Bank("out.spr", {{64, 64, 0, 0, 0x7C00}, {64, 64, 4096, 0, 0x001F}, {64, 64, 0, 2048, 0x001F}});
  m.Bank("empty.spr", {});
  m.Bank("dots.spr", {{1, 1, 0, 0, 0x7C00}, {1, 1, 2047, 2047, 0x03E0}, {1, 1, 5, 3, 0x001F},
                      {1, 1, 5, 3, 0x7FFF}});
  // A full 86 x 86 height file with known first and last entries, for the priority cases.
  std::vector<uint32_t> heights(86 * 86, 0);
  heights[0] = 0x01020304;
  heights.back() = 0xA0B0C0D0;
  testsupport::LayMapFile(m.tree(), 0, "prio.bin", testsupport::PriorityFile(heights));
  for (const TabCase& c : kTabCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from freed planes. night_mode and prio are set to values the load must
    // overwrite, so a case can see that it did.
    SlgMap::FreeMap();
    Battle().night_mode = 1;  // cleared by the load
    Battle().map.prio.fill(7);
    MapTabWriter tab;
    // Lines go in exactly as the case gives them, comments and blanks included, so the reported
    // line numbers count them.
    for (const std::string& line : c.lines) tab.Raw(line);
    // Traces are captured only from here, so messages from earlier cases cannot match.
    TraceCapture trace;
    m.Load(tab);
    // An empty fragment means the case checks no message.
    if (c.trace[0] != '\0') {
      EXPECT_TRUE(trace.Contains(c.trace)) << c.trace;
    }
    c.check();
  }
}

// The stage load reads the table after the map data, from the stage's own folder.
TEST(SlgMapTableTest, StageSetupReadsTheTable) {
  MapRig m;
  testsupport::MinimalStage().Lay(m.tree());
  m.Bank("a.spr", {{64, 64, 0, 0, 0x7C00}});
  MapTabWriter().File("Ground:", {"a.spr"}).NightMode().Lay(m.tree(), 0);
  // Lays a minimal stage, a bank and a table with one Ground plane plus NightMode, then runs the
  // whole stage setup.
  StageSetup(0);
  ASSERT_NE(MapRig::Plane(0), nullptr);
  // Ground's depth, 357, is the value the draw test passes to SlgPriority for that plane.
  EXPECT_EQ(MapRig::Plane(0)->depth, 357);
  EXPECT_EQ(SlgMap::IsNightMode(), 1);
  // The map clock is set to the current game time, so the map's frame count starts at zero.
  EXPECT_EQ(Battle().map.clock, static_cast<uint32_t>(Ctx().frame_rate.GetTime()));
}

// ---- Drawing ----

TEST(SlgMapDrawTest, TwoBanksCoverTheViewAndAlternate) {
  MapRig m;
  m.Bank("g0.spr", SparseBank(0));
  m.Bank("g1.spr", SparseBank(1));
  m.Bank("u.spr", {{64, 64, 0, 0, 0x001F}});
  // Ground alternates between two banks; UnderGround has a single tile.
  m.Load(MapTabWriter().File("Ground:", {"g0.spr", "g1.spr"}).File("UnderGround:", {"u.spr"}));
  SlgMapPlane* ground = MapRig::Plane(0);
  ASSERT_NE(ground, nullptr);
  ASSERT_EQ(ground->bank_count, 2);
  const auto bank0 = TileSprites(ground->banks[0]);
  const auto bank1 = TileSprites(ground->banks[1]);
  // Entries at this priority are Ground's, and any other entry is taken as UnderGround's.
  const int ground_pri = SlgPriority(357);

  struct View {
    int64_t f;
    int32_t x, y, ox, oy;
    int bank;
  };
  // bank is the bank Ground must show at frame f. With a frame interval of 8 it is (f / 8) mod 2,
  // so frame 15 shows bank 1, and frame 24 gives 24 / 8 = 3, also bank 1.
  const View views[] = {
      {0, 0, 0, 0, 0, 0},       {7, 0, 0, 0, 0, 0},      {8, 0, 0, 0, 0, 1},
      {15, 30, 20, 0, 0, 1},    {16, 30, 20, 0, 0, 0},   {24, 1800, -100, 0, 0, 1},
      {3, 100, 100, -2000, -300, 0},  // a negative plane offset: columns and rows below 0
      {5, 4000, 3936, 96, 64, 0},     // far past the plane's 2048 pixels
  };
  for (const View& v : views) {
    SCOPED_TRACE(testing::Message() << "f " << v.f << " view " << v.x << "," << v.y);
    // The offset is set for each view and put back to 0 before the final checks.
    SlgMap::SetPlaneOffset(0, v.ox, v.oy);
    MapRig::SetFrames(v.f);
    SlgMap::DrawMap(v.x, v.y);
    std::vector<Drawn> all = MapRig::Take();
    std::vector<Drawn> ground_drawn, under;
    for (const Drawn& d : all) (d.priority == ground_pri ? ground_drawn : under).push_back(d);
    // Ground has no scroll of its own and no raster, so Expected uses the offset plus the view
    // directly, with colour key 1.
    const auto expected = Expected(*ground, v.bank == 0 ? bank0 : bank1, v.x, v.y, v.f,
                                   ground_pri, 1);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(Same(ground_drawn, expected))
        << ground_drawn.size() << " drawn, " << expected.size() << " expected";
    // UnderGround: its one tile repeats every 2048 pixels, drawn without the colour key.
    for (const Drawn& d : under) {
      EXPECT_EQ(d.priority, SlgPriority(367));
      EXPECT_EQ(d.key, 0u);
    }
  }
  // The view at (0, 0): 10 x 8 tiles, all present in the sparse grid.
  MapRig::SetFrames(0);
  SlgMap::SetPlaneOffset(0, 0, 0);
  SlgMap::DrawMap(0, 0);
  // 80 Ground tiles plus the single UnderGround tile, which lies at (0, 0) of its plane.
  EXPECT_EQ(MapRig::Take().size(), 80u + 1u);

  // Disabled planes and a clear flag bit draw nothing.
  SlgMap::SetPlaneEnable(3, 0);
  SlgMap::DrawMap(0, 0);
  EXPECT_EQ(MapRig::Take().size(), 80u);
  // Clearing the bit set in MapRig's constructor stops all map drawing.
  Battle().flags &= static_cast<uint16_t>(~0x2);
  SlgMap::DrawMap(0, 0);
  EXPECT_TRUE(MapRig::Take().empty());
}

TEST(SlgMapDrawTest, OwnScrollWrapsAndLongRunsStayExact) {
  MapRig m;
  m.Bank("s.spr", SparseBank(0));
  // Sky scrolls 1 pixel a frame across and half a pixel down, with a raster and an additive alpha
  // of 200.
  m.Load(MapTabWriter()
             .File("Sky:", {"s.spr"})
             .Scroll("Sky:", 1, 0.5)
             .Raster("Sky:", 4, 2, 3, 2)
             .Alpha("Sky:", 200)
             .AlphaMode("Sky:", "Add"));
  SlgMapPlane* sky = MapRig::Plane(1);
  ASSERT_NE(sky, nullptr);
  const auto tiles = TileSprites(sky->banks[0]);
  // Sky's priority, the same at every frame.
  const int pri = SlgPriority(-1099);
  // Frames 10 and 4096 + 10 (x moves 1 a frame, y 1/2) wrap to the same view; frames past 2^31 /
  // 65536 (32768) would overflow a 32-bit product.
  for (int64_t f : {int64_t{0}, int64_t{10}, int64_t{4106}, int64_t{1000000}, int64_t{1000001},
                    int64_t{1} << 25}) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    MapRig::SetFrames(f);
    SlgMap::DrawMap(37, 11);
    const auto drawn = MapRig::Take();
    // Expected works in exact 64-bit arithmetic, so frame 2^25 is checked against the true floored
    // values.
    const auto expected = Expected(*sky, tiles, 37, 11, f, pri, 1);
    EXPECT_FALSE(drawn.empty());
    EXPECT_TRUE(Same(drawn, expected)) << drawn.size() << " drawn, " << expected.size();
    // Alpha 200 is 0xC8 in the low bits, and the Add mode sets 0x10000.
    for (const Drawn& d : drawn) EXPECT_EQ(d.alpha, 0x100C8u);
  }
}

TEST(SlgMapDrawTest, PriorityTilesTakeTheirSquaresDepth) {
  MapRig m;
  m.Bank("p.spr", SparseBank(0));
  std::vector<uint32_t> heights(86 * 86);
  // Heights 0-22 vary from square to square, so a wrong square index shows up as a wrong priority.
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<uint32_t>(i * 7 % 23);
  heights[5] = 0xFFFFFFFFu;  // a huge height sorts to the back, no overflow
  testsupport::LayMapFile(m.tree(), 0, "prio.bin", testsupport::PriorityFile(heights));
  // short.bin holds only part of the heights; the checks after its load show that entries from 250
  // on read as 0.
  testsupport::LayMapFile(m.tree(), 0, "short.bin", testsupport::PriorityFile(heights, 1000));
  m.Load(MapTabWriter().File("Priority:", {"p.spr"}).PrioFile("Priority:", "prio.bin"));
  ASSERT_NE(MapRig::Plane(2), nullptr);
  const auto tiles = TileSprites(MapRig::Plane(2)->banks[0]);

  auto check = [&](int32_t x, int32_t y, int32_t ox, int32_t oy) {
    SCOPED_TRACE(testing::Message() << "view " << x << "," << y << " offset " << ox << "," << oy);
    SlgMap::SetPlaneOffset(2, ox, oy);
    SlgMap::DrawMap(x, y);
    const auto drawn = MapRig::Take();
    EXPECT_FALSE(drawn.empty());
    const int64_t px = int64_t{ox} + x, py = int64_t{oy} + y;
    for (const Drawn& d : drawn) {
      // Recovers the tile's column and row from its screen position. With no raster, every tile
      // must sit exactly on the 64-pixel grid.
      const int64_t c = FloorDiv(d.x + px, 64), r = FloorDiv(d.y + py, 64);
      ASSERT_EQ(c * 64 - px, d.x);
      ASSERT_EQ(r * 64 - py, d.y);
      EXPECT_EQ(d.sprite, tiles.at({static_cast<int>(FloorMod(c, 32)), static_cast<int>(FloorMod(r, 32))}));
      // Heights form an 86 x 86 grid of 24-pixel squares over the wrapped 2048-pixel plane, and 86
      // x 24 = 2064 covers it. The tile's top-left corner picks its square: tile (1, 1) sits at
      // pixel 64 each way, 64 / 24 = 2, so its square is 2 x 86 + 2 = 174.
      const size_t square = static_cast<size_t>(FloorMod(r * 64, 2048) / 24 * 86 +
                                                FloorMod(c * 64, 2048) / 24);
      // The depth uses the unwrapped row r. Tile (0, 0) with height 0 gives v = -32 - 24 = -56,
      // -(v / 2) = 28, priority 1564. Tile (2, 0) reaches square 5; its height 0xFFFFFFFF times 24
      // fits in 64 bits and clamps to -1536, priority 0.
      const int64_t v = int64_t{Battle().map.prio[square]} * 24 - 32 + r * 64 - 24;
      const int64_t depth = std::clamp<int64_t>(-(v / 2), -1536, 511);
      EXPECT_EQ(d.priority, depth + 1536) << "tile " << c << "," << r;
    }
  };
  check(0, 0, 0, 0);
  check(1700, 1900, 300, 200);  // past 2048 with the offset
  check(-130, -70, -64, 0);     // negative coordinates
  // A short priority file: what it holds, the rest zero.
  m.Load(MapTabWriter().File("Priority:", {"p.spr"}).PrioFile("Priority:", "short.bin"));
  EXPECT_EQ(Battle().map.prio[249], heights[249]);
  EXPECT_EQ(Battle().map.prio[250], 0u);
  check(0, 0, 0, 0);
}

// ---- Tone change ----

SlgEffectTask* ToneTask() {
  // The tone task is found by its name. Its work block is the SlgEffectTask the test drives
  // directly.
  GameTaskRec* t = Ctx().game_task.FindTask("SlgMap::ToneChangeTask");
  return t != nullptr ? static_cast<SlgEffectTask*>(t->work) : nullptr;
}

TEST(SlgMapToneTest, LevelsOverTheFramesAndTheEnd) {
  MapRig m;
  m.Bank("a.spr", {{64, 64, 0, 0, 0x7C00}});
  // All four planes are described, so the test can see that only the Sky is left alone.
  m.Load(MapTabWriter().File("Ground:", {"a.spr"}).File("Priority:", {"a.spr"}).File("UnderGround:", {"a.spr"}).File("Sky:", {"a.spr"}));
  struct Case {
    bool start;
    int n;
    std::vector<std::pair<int, BlendWord>> levels;  // frames -> word
    BlendWord last;
  };
  // The start levels fit 256 - 128 x frames / n, truncated. Frame 5 of 10 gives 192 (0xC0) and
  // frame 9 gives 256 - 115 = 141 (0x8D). The end runs back from 128 to a plain 256 without the
  // 0x20000 bits.
  const Case cases[] = {
      {true, 10, {{0, 0x20100}, {5, 0x200C0}, {9, 0x2008D}}, 0x20080},
      {false, 10, {{0, 0x20080}, {5, 0x200C0}}, 256},
      {true, 0, {{0, 0x20100}}, 0x20080},  // n = 0 acts as 1
      {false, 0, {{0, 0x20080}}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.start ? "start " : "end ") << c.n);
    // Every plane's word is set to 7 first, so a plane the task skips still reads 7.
    for (int n = 0; n < 4; ++n) SlgMap::SetPlaneAlpha(n, 7);
    c.start ? SlgMap::ToneChangeStart(c.n) : SlgMap::ToneChangeEnd(c.n);
    SlgEffectTask* t = ToneTask();
    ASSERT_NE(t, nullptr);
    for (const auto& [frames, word] : c.levels) {
      // The body is run by hand with frames set, instead of waiting for the rig's frames.
      t->frames = frames;
      t->body(t);
      for (int n : {0, 2, 3}) EXPECT_EQ(SlgMap::GetPlaneAlpha(n), word) << frames;
      EXPECT_EQ(SlgMap::GetPlaneAlpha(1), 7u);  // the sky keeps its word
    }
    // The last frame is n, or 1 when n is 0.
    t->frames = std::max(c.n, 1);
    t->body(t);
    EXPECT_EQ(SlgMap::GetPlaneAlpha(0), c.last);
    // The task is still alive after its last level and is gone after one more run.
    EXPECT_EQ(SlgTaskIsAlive(t), 1);
    t->body(t);  // the frame after: gone
    EXPECT_EQ(ToneTask(), nullptr);
  }
  // Run on the rig's frames: over within n + 2 frames at the end level.
  SlgMap::ToneChangeStart(4);
  // Runs on the rig's own frames, at most 8 of them.
  ASSERT_TRUE(m.rig.RunUntil("tone over", [] { return ToneTask() == nullptr; }, 8));
  EXPECT_EQ(SlgMap::GetPlaneAlpha(2), 0x20080u);
}

// ---- A captured frame ----

class SlgMapFrameTest : public ::testing::TestWithParam<PixelLayout> {};

uint32_t Shown(MapRig& m, uint16_t colour) {
  const PixelLayout layout = m.rig.driver().host().display.layout();
  // The expected colour goes through the same pack and unpack as the display's layout, so 555 and
  // 565 lose the same low bits the frame does.
  return platform::UnpackToColorRef(platform::PackColorRef(testsupport::TileColourRef(colour), layout),
                                    layout);
}

TEST_P(SlgMapFrameTest, TwoPlanesWithARasterShowTheirTiles) {
  MapRig m(GetParam());
  // Only the root surface, the one the map draws to, is shown, and it starts cleared.
  for (SurfaceId id = SURFACE_BG; id <= SURFACE_TEXT; ++id) SlgSetLayer(id, 0);
  SlgSetLayer(SURFACE_ROOT, 1);
  SlgClearLayer(SURFACE_ROOT);
  // Ground: 128 x 128 tiles over the whole view; Sky: one 64 x 64 tile at (128, 64) of the plane,
  // waving 8 pixels across with the line.
  std::vector<MapTile> ground;
  // 6 x 5 tiles of 128 cover 768 x 640 pixels, more than the view from (10, 20) reaches.
  for (const MapTile& t : GridBank(128, 128, 6, 5, 0)) ground.push_back(t);
  m.Bank("g.spr", ground);
  // The sky tile at (128, 64) is column 2, row 1 of a 64-pixel grid.
  m.Bank("s.spr", {{64, 64, 128, 64, 0x7FE0}});
  // Raster width 8 and line step 1 with no time step, so the shift depends only on the tile's
  // screen row.
  m.Load(MapTabWriter().File("Ground:", {"g.spr"}).File("Sky:", {"s.spr"}).Raster("Sky:", 8, 0, 0, 1));
  // A task that draws the map each frame at the view (10, 20).
  ASSERT_NE(SlgTaskCreate(SlgTaskOwner(), [](SlgEffectTask*) { SlgMap::DrawMap(10, 20); }, "Draw"),
            nullptr);
  const int before = m.rig.driver().presented();
  // Waits, for at most 6 frames, until two frames past the starting count have been presented.
  ASSERT_TRUE(m.rig.RunUntil("presented", [&] { return m.rig.driver().presented() > before + 1; }, 6));
  m.rig.SaveFrame(std::string("battle_map_planes_") +
                  (GetParam() == PixelLayout::kRgb565 ? "565" : "555"));
  // Ground tile (c, r) spans (c x 128 - 10, r x 128 - 20).
  EXPECT_EQ(m.rig.PixelAt(5, 5), Shown(m, testsupport::TileColour(0, 0, 0)));
  EXPECT_EQ(m.rig.PixelAt(120, 5), Shown(m, testsupport::TileColour(0, 1, 0)));
  EXPECT_EQ(m.rig.PixelAt(300, 300), Shown(m, testsupport::TileColour(0, 2, 2)));
  EXPECT_EQ(m.rig.PixelAt(630, 470), Shown(m, testsupport::TileColour(0, 5, 3)));
  // The sky tile (2, 1): its row starts at 64 - 20 = 44, phase 44 x 1 -> moved right by
  // sin(44) x 8 >> 14 (4 pixels) from 2 x 64 - 10 = 118.
  const int shift = (SlgSin(44) * 8) >> 14;
  // Pins the sine value, so a change to SlgSin fails here and not as a wrong pixel.
  ASSERT_EQ(shift, 4);
  const int left = 118 + shift;
  const uint32_t sky = Shown(m, 0x7FE0);
  // The top-left and bottom-right pixels of the 64 x 64 sky tile.
  EXPECT_EQ(m.rig.PixelAt(left, 44), sky);
  EXPECT_EQ(m.rig.PixelAt(left + 63, 107), sky);
  // Around it the ground: tile (1, 0) left and right, (1, 1) below.
  EXPECT_EQ(m.rig.PixelAt(left - 1, 50), Shown(m, testsupport::TileColour(0, 1, 0)));
  EXPECT_EQ(m.rig.PixelAt(left + 64, 50), Shown(m, testsupport::TileColour(0, 1, 0)));
  EXPECT_EQ(m.rig.PixelAt(left, 108), Shown(m, testsupport::TileColour(0, 1, 1)));
}

// Each captured-frame test runs once for each pixel layout.
INSTANTIATE_TEST_SUITE_P(Layouts, SlgMapFrameTest,
                         ::testing::Values(PixelLayout::kRgb565, PixelLayout::kRgb555));

}  // namespace
