/*
 * Converts pixel positions to cells of the battle grid and drives the battle camera. Positions are
 * 16.16 fixed point. Cells come from two diagonal indices (DiagonalsOf): PosToCell clamps them
 * into the grid, while the cursor and lookup functions reject cells outside it. The scroll
 * functions set a target and a linear move in Battle().camera (StartMove). ScrollStep, called each
 * frame, advances the move by the frames elapsed since its start, clamps it to the stage's scroll
 * range and writes scroll_x and scroll_y back to the state. The camera's lock stops ScrollStep
 * from moving it.
 */
#include "battle/slg_geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "battle/battle_context.h"
#include "battle/slg_math.h"
#include "battle/slg_unit.h"
#include "engine/app/context.h"
#include "engine/core/debug_trace.h"
#include "engine/core/frame_rate.h"
#include "scene/ui/tamvik_func.h"

namespace {

// The diagonal indices of (x, y): a along one diagonal, b along the other (divisions toward
// zero, as the cell formulas are written).
// 64-bit, so that no pixel value can overflow them.
struct Diagonals {
  int64_t a;
  int64_t b;
};
Diagonals DiagonalsOf(int32_t x, int32_t y) {
  // For (100, 100): h = 50 and y6 = 106, so a = 1188/48 = 24 and b = 1088/48 = 22.
  const int64_t h = x / 2;
  const int64_t y6 = int64_t{y} + 6;
  return {(h + y6 + 1032) / 48, (y6 - h + 1032) / 48};
}

// ScrollStep converts differences of this value into frames as x60/1000.
uint32_t Now() { return static_cast<uint32_t>(Ctx().frame_rate.GetTime()); }

// The largest scroll on each axis: the map size less the screen, never below 0. The stage's map
// size is held at load, so the scroll range in 16.16 fits 32 bits.
static_assert(int64_t{kStageMapSizeLimit} * 65536 <= INT32_MAX);
int32_t MaxScrollX() {
  const BattleContext& b = Battle();
  const int32_t w = b.stage ? b.stage->header().width : 0;
  // For example, width 1000 gives 360. A map narrower than 640 gives 0.
  return std::max(0, w - 640);
}
int32_t MaxScrollY() {
  const BattleContext& b = Battle();
  const int32_t h = b.stage ? b.stage->header().height : 0;
  return std::max(0, h - 480);
}

bool InCentralBox(const SlgPair& screen) {
  // The box in pixels is x from -200 up to 200 and y from -50 up to 100, relative to the screen
  // origin used by PosToScreen. A point inside it needs no scroll.
  return screen.x >= (-200 << 16) && screen.x < (200 << 16) && screen.y >= (-50 << 16) &&
         screen.y < (100 << 16);
}

// Starts a move from the current scroll to the target over `duration` frames.
void StartMove(SlgCamera& cam, uint32_t duration) {
  const SlgBattleState& s = Battle().state;
  cam.duration = duration;
  cam.current_x = s.scroll_x * 65536;
  cam.current_y = s.scroll_y * 65536;
  // The distance in 64 bits: a scroll far to one side and a target far to the other are more
  // than the 32-bit range apart.
  cam.step_x = static_cast<int32_t>((int64_t{cam.target_x} - cam.current_x) / int64_t{duration});
  // The step truncates toward zero, so the move can fall short of the target. ScrollStep snaps to
  // the target once the block matches or the duration has passed. For example, 100 pixels over 16
  // frames gives a step of 409600.
  cam.step_y = static_cast<int32_t>((int64_t{cam.target_y} - cam.current_y) / int64_t{duration});
  cam.start_x = cam.current_x;
  cam.start_y = cam.current_y;
  cam.start_time = Now();
}

// Counts as arrived: target and current 0, no movement.
void ArriveAtOnce(SlgCamera& cam) {
  // With current and target both 0, ScrollStep's first block test matches. It then reports arrival
  // without writing scroll_x or scroll_y, so the view stays where it is.
  cam.target_x = cam.target_y = 0;
  cam.current_x = cam.current_y = 0;
  cam.step_x = cam.step_y = 0;
}

// The 16-pixel block of a 16.16 scroll value.
int32_t Block(int32_t v) { return (v >> 16) / 16; }

// start + (frames + 1) x step, kept inside the 32-bit range.
int32_t Advance(int32_t start, int64_t frames, int32_t step) {
  // The +1 means the first call after the start already moves one step.
  const int64_t v = int64_t{start} + (frames + 1) * int64_t{step};
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace {

// The cell of (x, y) before any clamping.
struct RawCell {
  int64_t column;
  int64_t row;
  bool Inside() const {
    return column >= 0 && column < kSlgGridColumns && row >= 0 && row < kSlgGridRows;
  }
};
RawCell RawCellOf(int32_t x, int32_t y) {
  const Diagonals d = DiagonalsOf(x, y);
  const int64_t A = 48 * d.a - 1032;
  const int64_t B = 48 * d.b - 1032;
  // Continuing the (100, 100) example: A = 120 and B = 24, so column = 96/96 = 1 and row = 72/24 +
  // 1 = 4.
  return {(A - B) / 96, ((A + B) / 2) / 24 + 1};
}

}  // namespace

SlgCell PosToCell(int32_t x, int32_t y) {
  const RawCell c = RawCellOf(x, y);
  // A point off the grid maps to the nearest edge cell instead of failing.
  const int64_t column = std::clamp<int64_t>(c.column, 0, kSlgGridColumns - 1);
  const int64_t row = std::clamp<int64_t>(c.row, 0, kSlgGridRows - 1);
  return {static_cast<int16_t>(column), static_cast<int16_t>(row)};
}

SlgPoint SnapPosToCell(int32_t x, int32_t y) {
  const Diagonals d = DiagonalsOf(x, y);
  const int64_t A = 48 * d.a - 1032;
  const int64_t B = 48 * d.b - 1032;
  // This is the cell's reference point. (100, 100) snaps to ((24-22)x48, (120+24)/2) = (96, 72),
  // which maps back to the same cell.
  return {static_cast<int32_t>((d.a - d.b) * 48), static_cast<int32_t>((A + B) / 2)};
}

uint32_t SlgCellWord(SlgCell cell) {
  const int column = std::clamp<int>(cell.column, 0, kSlgGridColumns - 1);
  const int row = std::clamp<int>(cell.row, 0, kSlgGridRows - 1);
  // Out-of-range indices read the edge cell's word. The grid is stored row by row.
  return Battle().cell_grid[static_cast<size_t>(row * kSlgGridColumns + column)];
}

int32_t SlgCellHeightAt(int32_t x, int32_t y) {
  return static_cast<int32_t>(SlgCellWord(PosToCell(x, y)) & kSlgCellHeightMask);
}

int PointInRect(const SlgRect& rect, int32_t x, int32_t y) {
  // All four edges count as inside.
  return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom ? 1 : 0;
}

namespace {

// A screen position (16.16) held to the 32-bit range: a unit far off the map (its position or
// lift from a damaged stage file) stays far off the screen instead of overflowing.
int32_t HeldScreenPos(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

SlgPair SlgMapToScreen(const SlgUnit& unit) {
  const SlgBattleState& s = Battle().state;
  // The screen origin is the scroll plus (320, 216) pixels. The unit's stored lift raises it on
  // screen.
  return {HeldScreenPos(int64_t{unit.x} - (int64_t{s.scroll_x} + 320) * 65536),
          HeldScreenPos(int64_t{unit.y} - (int64_t{s.scroll_y} + 216) * 65536 - unit.lift)};
}

namespace Slg {

SlgPair PosToScreen(const SlgPair& pos) {
  const SlgBattleState& s = Battle().state;
  // Unlike SlgMapToScreen, the raise comes from the height of the cell under the position, not
  // from a stored lift.
  const int32_t h = SlgCellHeightAt(pos.x >> 16, pos.y >> 16);
  return {HeldScreenPos(int64_t{pos.x} - (int64_t{s.scroll_x} + 320) * 65536),
          HeldScreenPos(int64_t{pos.y} -
                        (int64_t{kSlgCellHeightPixels} * h + s.scroll_y + 216) * 65536)};
}

void InitCamera() {
  BattleContext& b = Battle();
  SlgCamera& cam = b.camera;
  // The camera starts at rest on the current scroll, with start, current and target equal.
  cam.current_x = cam.start_x = cam.target_x = b.state.scroll_x * 65536;
  cam.current_y = cam.start_y = cam.target_y = b.state.scroll_y * 65536;
  cam.step_x = cam.step_y = 0;
  cam.start_time = Now();
  cam.duration = kSlgCameraDuration;
  cam.lock = 0;
}

void ScrollToUnit(uint32_t n) {
  BattleContext& b = Battle();
  // An index at or past unit_count changes nothing, not even the followed unit.
  if (n >= b.state.unit_count) return;
  SlgCamera& cam = b.camera;
  const SlgUnit& unit = b.state.units[n];
  // The followed unit is set before the box test, so ScrollStep tracks it even when no move
  // starts.
  cam.followed = static_cast<uint16_t>(n);
  if (InCentralBox(PosToScreen({unit.x, unit.y}))) {
    ArriveAtOnce(cam);
    return;
  }
  const int32_t ux = unit.x >> 16;
  const int32_t uy = unit.y >> 16;
  const int32_t lift = kSlgCellHeightPixels * SlgCellHeightAt(ux, uy);
  // This centres the unit horizontally. For example, ux = 1000 on a map 1600 wide (max 960) gives
  // tx = 680.
  const int32_t tx = std::clamp(ux - 320, 0, MaxScrollX());
  int32_t ty = uy - (lift + 216);
  // The test is ty < 48. For example, uy = 300 with lift 48 gives ty = 36, which is forced to 0.
  if (uy - lift - 264 < 0) {
    ty = 0;
  } else if (ty > MaxScrollY()) {
    ty = MaxScrollY();
  }
  cam.target_x = tx * 65536;
  cam.target_y = ty * 65536;
  // A held key 2 shortens the move, but not while an event runs or on the first frame.
  const bool hurried = IsKeyHeld(2) != 0 && b.event_busy == 0 && b.first_frame == 0;
  StartMove(cam, hurried ? kSlgCameraHurried : kSlgCameraDuration);
}

void ScrollToPos(const SlgPair& pos) {
  BattleContext& b = Battle();
  SlgCamera& cam = b.camera;
  if (InCentralBox(PosToScreen(pos))) {
    ArriveAtOnce(cam);
    return;
  }
  const int32_t px = pos.x >> 16;
  const int32_t py = pos.y >> 16;
  const int32_t lift = kSlgCellHeightPixels * SlgCellHeightAt(px, py);
  cam.target_x = std::clamp(px - 320, 0, MaxScrollX()) * 65536;
  // This centres on 240 plus the cell's lift and leaves the followed unit unchanged.
  cam.target_y = std::clamp(py - (lift + 240), 0, MaxScrollY()) * 65536;
  StartMove(cam, kSlgCameraDuration);
}

int ScrollToPos(const SlgPair& pos, int32_t raise) {
  SlgCamera& cam = Battle().camera;
  // 64-bit: a raise or position at the ends of its range cannot overflow the subtraction.
  const int64_t want_x = int64_t{pos.x >> 16} - 320;
  const int64_t want_y = int64_t{pos.y >> 16} - (int64_t{raise} + 240);
  const int64_t tx = std::clamp<int64_t>(want_x, 0, MaxScrollX());
  const int64_t ty = std::clamp<int64_t>(want_y, 0, MaxScrollY());
  cam.target_x = static_cast<int32_t>(tx * 65536);
  cam.target_y = static_cast<int32_t>(ty * 65536);
  StartMove(cam, kSlgCameraDuration);
  // The result is 1 only when neither target was clamped. For example, a pixel x of 100 wants
  // -220, gets 0, and returns 0.
  return tx == want_x && ty == want_y ? 1 : 0;
}

int ScrollToCellPos(const SlgPair& pos) {
  return ScrollToPos(pos, kSlgCellHeightPixels * SlgCellHeightAt(pos.x >> 16, pos.y >> 16));
}

void ScrollJumpTo(const SlgPair& pos) {
  BattleContext& b = Battle();
  SlgCamera& cam = b.camera;
  // The jump is immediate and has no clamp to the scroll range here. The scroll takes the pixel
  // part as int16.
  cam.target_x = cam.current_x = cam.start_x = pos.x - 320 * 65536;
  cam.target_y = cam.current_y = cam.start_y = pos.y - 240 * 65536;
  cam.step_x = cam.step_y = 0;
  cam.start_time = Now();
  b.state.scroll_x = static_cast<int16_t>(cam.current_x >> 16);
  b.state.scroll_y = static_cast<int16_t>(cam.current_y >> 16);
}

void ScrollToPosSpeed(const SlgPair& pos, int32_t speed) {
  const SlgPair screen = PosToScreen(pos);
  const int32_t sx = screen.x >> 16;
  const int32_t sy = screen.y >> 16;
  // A position inside this pixel box keeps the current move and target.
  if (sx >= -199 && sx <= 199 && sy >= -49 && sy <= 99) return;
  SlgCamera& cam = Battle().camera;
  // This sets the target. Its move is then restarted below with a duration derived from speed.
  ScrollToCellPos(pos);  // the target, and a 16-frame move replaced below
  const int64_t dx = int64_t{cam.target_x} - cam.current_x;
  const int64_t dy = int64_t{cam.target_y} - cam.current_y;
  // The per-frame step along the direction (angles from the pixel distances, so the 16.16
  // values cannot overflow the arc tangent's arguments).
  const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(int64_t{speed} * 65536, INT32_MIN,
                                                              INT32_MAX));
  const int32_t angle =
      SlgAtan2(static_cast<int32_t>(dy >> 16), static_cast<int32_t>(dx >> 16));
  const SlgPair unit = SlgPolarToXY(r, angle);
  const bool by_x = std::llabs(dx) >= std::llabs(dy);
  const int64_t distance = std::llabs(by_x ? dx : dy);
  const int64_t per_frame = std::llabs(by_x ? unit.x : unit.y);
  // No step on the longer axis (a speed of 0, or one that rounds to nothing): one frame.
  int64_t frames = per_frame > 0 ? (distance + per_frame - 1) / per_frame : 1;
  frames = std::clamp<int64_t>(frames, 1, INT32_MAX);
  StartMove(cam, static_cast<uint32_t>(frames));
}

int IsOnMap(const SlgPair& pos) {
  const BattleContext& b = Battle();
  // Without a stage, the bounds are 2048 by 2048.
  int32_t w = 2048, h = 2048;
  if (b.stage) {
    w = b.stage->header().width;
    h = b.stage->header().height;
  }
  const int32_t x = pos.x >> 16;
  const int32_t y = pos.y >> 16;
  return x >= 0 && x < w && y >= 0 && y < h ? 1 : 0;
}

uint16_t UpdateCursorCell(SlgCell& cell, const SlgPair& pos) {
  const RawCell c = RawCellOf(pos.x >> 16, pos.y >> 16);
  // kSlgNoUnit also comes back when the cell is off the grid or unchanged, so it does not always
  // mean an empty cell.
  if (!c.Inside()) return kSlgNoUnit;
  if (c.column == cell.column && c.row == cell.row) return kSlgNoUnit;
  // The cell is updated only when the cursor enters a new cell inside the grid.
  cell = {static_cast<int16_t>(c.column), static_cast<int16_t>(c.row)};
  return GetUnitAtCell(cell.column, cell.row);
}

uint16_t UnitAtPos(const SlgPair& pos) {
  const RawCell c = RawCellOf(pos.x >> 16, pos.y >> 16);
  if (!c.Inside()) return kSlgNoUnit;
  return GetUnitAtCell(static_cast<int>(c.column), static_cast<int>(c.row));
}

uint32_t CellAttrAtPos(const SlgPair& pos, uint32_t fallback) {
  const RawCell c = RawCellOf(pos.x >> 16, pos.y >> 16);
  // Unlike SlgCellWord, this does not clamp: an off-grid position returns the caller's fallback.
  if (!c.Inside()) return fallback;
  return SlgCellWord({static_cast<int16_t>(c.column), static_cast<int16_t>(c.row)});
}

SlgPair RaiseByCellHeight(const SlgPair& pos) {
  const int32_t h = SlgCellHeightAt(pos.x >> 16, pos.y >> 16);
  return {pos.x, pos.y - h * kSlgCellHeightPixels * 65536};
}

SlgPair WorldToScreen(const SlgPair& pos) {
  const SlgBattleState& s = Battle().state;
  // There is no lift and no 64-bit hold here, unlike SlgMapToScreen.
  return {pos.x - (s.scroll_x + 320) * 65536, pos.y - (s.scroll_y + 216) * 65536};
}

int HitBox(const HitBoxRect& a, const HitBoxRect& b) {
  const int64_t reach_x = (int64_t{a.half_w} + b.half_w) * 65536;
  const int64_t reach_y = (int64_t{a.half_h} + b.half_h) * 65536;
  // The comparisons are strict, so boxes that only touch do not hit. Half sizes are pixels and
  // positions are 16.16.
  return std::llabs(int64_t{a.x} - b.x) < reach_x && std::llabs(int64_t{a.y} - b.y) < reach_y ? 1
                                                                                              : 0;
}

int AngleDir(int32_t a, int32_t b) {
  const uint32_t diff = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
  if ((diff & 0xFFFF) == 0) return 0;
  // This gives the direction of the shorter turn, with a full turn of 512. For example, a=10, b=0
  // gives 1 and a=0, b=10 gives -1.
  return ((diff - 256) & 511) < 257 ? -1 : 1;
}

int ScrollStep() {
  BattleContext& b = Battle();
  SlgCamera& cam = b.camera;
  SlgBattleState& s = b.state;
  // Elapsed frames, signed; a long pause cannot overflow the position (it ends the move below).
  const int64_t frames = int64_t{static_cast<int32_t>(Now() - cam.start_time)} * 60 / 1000;
  if (cam.lock != 0) return 0;

  // On arrival, each call refreshes focus, cursor and pointer from the followed unit. It returns 1
  // without writing the scroll.
  if (Block(cam.current_x) == Block(cam.target_x) && Block(cam.current_y) == Block(cam.target_y)) {
    if (cam.followed < s.unit_count) {
      const SlgUnit& unit = s.units[cam.followed];
      const int32_t ux = unit.x >> 16;
      const int32_t uy = unit.y >> 16;
      const int32_t h = SlgCellHeightAt(ux, uy);
      s.focus_x = static_cast<int16_t>(ux);
      s.focus_y = static_cast<int16_t>(uy);
      s.cursor_point = {static_cast<int16_t>(ux),
                        static_cast<int16_t>(uy - kSlgCellHeightPixels * h)};
      // The pointer sits h + 5 height levels above the unit.
      s.pointer = {HeldScreenPos((int64_t{ux} - s.scroll_x - 320) * 65536),
                   HeldScreenPos((int64_t{uy} - kSlgCellHeightPixels * (h + 5) - s.scroll_y) *
                                 65536)};
    }
    return 1;
  }

  // An axis with a step of 0 keeps its current value.
  if (cam.step_x != 0) cam.current_x = Advance(cam.start_x, frames, cam.step_x);
  if (cam.step_y != 0) cam.current_y = Advance(cam.start_y, frames, cam.step_y);
  // The move ends by snapping to the target once the duration has run out or both blocks match.
  if (frames > int64_t{cam.duration} ||
      (Block(cam.current_x) == Block(cam.target_x) && Block(cam.current_y) == Block(cam.target_y))) {
    cam.current_x = cam.target_x;
    cam.current_y = cam.target_y;
    cam.step_x = cam.step_y = 0;
  }

  const int32_t max_x = MaxScrollX() * 65536;
  const int32_t max_y = MaxScrollY() * 65536;
  if (cam.current_x < 0 || cam.current_x > max_x) {
    // The target follows the clamp, so the next call sees arrival instead of pushing past the
    // edge.
    cam.current_x = cam.target_x = std::clamp(cam.current_x, 0, max_x);
    cam.step_x = 0;
  }
  if (cam.current_y < 0 || cam.current_y > max_y) {
    cam.current_y = cam.target_y = std::clamp(cam.current_y, 0, max_y);
    cam.step_y = 0;
  }
  s.scroll_x = static_cast<int16_t>(cam.current_x >> 16);
  s.scroll_y = static_cast<int16_t>(cam.current_y >> 16);
  return 0;
}

int ScrollArrived(const char* waiter) {
  if (Battle().camera.lock == 0) return ScrollStep();
  // A held camera would never arrive, so the waiter is released with 1 at the current view.
  DebugPrint("%s: the camera is held; the wait on it ends where the view stands\n", waiter);
  return 1;
}

}  // namespace Slg
