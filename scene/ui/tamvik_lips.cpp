// The choice window: layout, bars, gauge, input and the task that runs one choice from its opening
// animation to its closing one.

#include "scene/ui/tamvik_lips.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/anime/anime.h"
#include "engine/app/context.h"
#include "engine/core/debug_trace.h"
#include "engine/core/step_task.h"
#include "engine/gfx/display/ddraw_func.h"
#include "engine/gfx/sprite/sprite.h"
#include "engine/gfx/text/text_big5.h"
#include "engine/gfx/window/window.h"
#include "engine/sound/dsound_func.h"
#include "scene/scene_context.h"
#include "scene/sprite/spx_anime.h"
#include "scene/sprite/tamvik_spr.h"
#include "scene/ui/tamvik_func.h"

namespace {

constexpr const char* kLipsWindowDirectory = "tamvik1\\system\\window\\";
constexpr const char* kLipsSprExtension = ".spr";
constexpr const char* kBarPicture = "LipsCur";
constexpr const char* kSeDirectory = "tamvik1\\system\\SE\\";

constexpr ColorRef kLipsWindowColor = 0xFFFFFF;
constexpr ColorRef kTimeoutColor = 0xC0C0FF;
constexpr ColorRef kGaugeColor = 0x0000FF;
constexpr BlendWord kBarAlpha = 127;
constexpr int kBarHeight = 32;
constexpr int kCharWidth = 24;
// Half the text rectangle's width: a line of n bytes (n / 2 characters of 24 pixels) starts at
// 228 - n x 6.
constexpr int kTextCentre = 228;
constexpr int kPointerX = 320;
// The needle at the timed window's frame corner; the steam from both screen edges.
constexpr int kNeedleX = 48;
constexpr int kNeedleY = 56;
constexpr int kSteamY = 24;
constexpr int kSteamRightX = 640;
constexpr uint32_t kMirror = 16;
// The window opens and closes by 12 percent per 33 ms.
constexpr int kLipsOpenStep = 12;
constexpr uint32_t kOpenMs = 33;
constexpr int kOpenPercentMode = 1;
constexpr int kBlinkFrames = 6;
constexpr uint8_t kBlinkEnd = 9;

// The logical keys the choice reads.
constexpr int kKeyDecide = 0;
constexpr int kKeySkip = 2;
constexpr int kKeyUp = 5;
constexpr int kKeyDown = 6;

// The system sounds it plays.
constexpr int kSeStopStream = 0;
constexpr int kSeOpen = 1;
constexpr int kSeClose = 2;
constexpr int kSeMove = 3;
constexpr int kSeDecide = 4;
constexpr int kSeTimeout = 8;

// Two layouts: index 0 for a timed choice (mode 0) and index 1 for an untimed one; LayoutOf sends
// every nonzero mode to the second.
const CTamvikLips::Layout kLayouts[2] = {
    {{48, 56, 592, 296}, {80, 120, 560, 264}, {92, 132, 548, 252}, "window_a", 128, 32, 72, 144},
    {{64, 88, 576, 264}, {80, 104, 560, 248}, {92, 116, 548, 236}, "window_c", 112, 16, 24, 128},
};

// Time-limit bands: the first limit of each band and its file number (-1: TE06 itself).
struct SeBand {
  uint32_t from;
  int number;
};
// Searched from the top, so the first band whose lower bound does not exceed the limit wins; the
// final {0, 0} band catches every remaining uint32_t limit, so a name is always written.
constexpr SeBand kSeBands[] = {{1200, 8}, {600, 7}, {420, 6}, {360, 5}, {241, -1},
                               {201, 4},  {181, 3}, {151, 2}, {121, 1}, {0, 0}};

// Builds a window picture path by concatenation, so "LipsCur" becomes the window directory plus
// "LipsCur.spr".
std::string PictureName(const char* name) {
  return std::string(kLipsWindowDirectory) + name + kLipsSprExtension;
}

// The scene's sprite manager, which plays and releases the needle and steam animations this window
// uses.
CTamvikSpr& LipsUnits() { return Scene().tamvik_spr; }

}  // namespace

const CTamvikLips::Layout& CTamvikLips::LayoutOf(int mode) { return kLayouts[mode == 0 ? 0 : 1]; }

CTamvikLips::CTamvikLips() = default;

// ---- Layout ----

int CTamvikLips::ChoiceText(const char* text) {
  // Every buffer is zero-filled first, so lines that receive no text stay empty, and each copied
  // line is terminated by the bytes that follow it.
  for (auto& line : lines_) line.fill('\0');
  size_t line = 0;
  size_t length = 0;
  const size_t size = text != nullptr ? std::strlen(text) : 0;
  for (size_t i = 0; i < size;) {
    // A "$$" pair ends a line; a lone '$', or one in the last byte, is copied as an ordinary
    // character.
    const bool separator = i + 1 < size && text[i] == '$' && text[i + 1] == '$';
    if (separator) {
      // A fourth line has no buffer: its separator is dropped and line 3 goes on.
      if (line + 1 < static_cast<size_t>(kMaxLines)) {
        ++line;
        length = 0;
      }
      i += 2;
      continue;
    }
    // One character whole, or nothing of it when the line is full.
    const size_t bytes = Big5CharBytes(text, size, i);
    // The strict comparison keeps the last byte of each buffer free for the terminator. Once a
    // character does not fit, length is pinned at kLineBytes - 1, so the rest of that line is
    // dropped until the next separator.
    if (length + bytes < kLineBytes) {
      for (size_t b = i; b < i + bytes; ++b) lines_[line][length++] = text[b];
    } else {
      length = kLineBytes - 1;
    }
    i += bytes;
  }
  // An empty or null text still counts as one (empty) line.
  count_ = static_cast<int>(line) + 1;
  return count_;
}

void CTamvikLips::LayRows() {
  // Row offsets centre one or two lines in the three-row area; any count of three or more uses all
  // three rows, 48 pixels apart.
  row_y_ = {0, 0, 0};
  switch (count_) {
    case 1: row_y_[0] = 48; break;
    case 2: row_y_[0] = 24; row_y_[1] = 72; break;
    default: row_y_ = {0, 48, 96}; break;
  }
}

int CTamvikLips::TextX(size_t bytes) {
  // Lines wider than the text rectangle start at its left edge; the window clips the rest.
  const int64_t x = kTextCentre - static_cast<int64_t>(bytes) * kCharWidth / 4;
  // For example, 20 bytes start at 228 - 120 = 108, while any line over 38 bytes would go negative
  // and is pinned to 0.
  return x < 0 ? 0 : static_cast<int>(x);
}

std::string CTamvikLips::LipsSeName(uint32_t limit) {
  char name[256];
  // Traced examples: a limit of 500 falls in the 420 band and gives "TE06_06.wav"; 250 falls in
  // the 241 band and gives "TE06.wav". %.02d pads the number to two digits.
  for (const SeBand& band : kSeBands) {
    if (limit < band.from) continue;
    if (band.number < 0) {
      std::snprintf(name, sizeof name, "%s%s06%s", kSeDirectory, "TE", ".wav");
    } else {
      std::snprintf(name, sizeof name, "%s%s06_%.02d%s", kSeDirectory, "TE", band.number, ".wav");
    }
    break;
  }
  return name;
}

Rect CTamvikLips::BarRect(int i) const {
  const Layout& layout = LayoutOf(mode_);
  // A bar spans the full width of the inner rectangle and is 32 pixels tall, starting bar_top
  // below its row. SelectInput uses the same rectangle for mouse hits, so the drawn bar and its
  // hit area always match.
  const int top = row_y(i) + layout.bar_top;
  return {layout.inner.left, top, layout.inner.right, top + kBarHeight};
}

// ---- Start ----

int CTamvikLips::StartLips(const char* text, int limit) {
  return StartLipsEx(text, limit, kDefaultStyle);
}

int CTamvikLips::StartLipsEx(const char* text, int limit, int style) {
  EngineContext& ctx = Ctx();
  if (!IsLipsEnd()) {
    // A second window would take over the first one's handles and leave them behind.
    DebugPrint("CTamvikLips::StartLipsEx: a choice runs already\n");
    return 0;
  }
  // A choice whose task was ended from outside (a scene torn down) left its window behind.
  ClearLeftovers();
  // The frame limit is clamped to 0..65535 to fit the 16-bit work field. Any nonzero limit selects
  // the timed mode 0, and 0 selects the untimed mode 1.
  const uint16_t frames = static_cast<uint16_t>(std::clamp(limit, 0, 0xFFFF));
  mode_ = frames != 0 ? 0 : 1;

  // Order matters here: lines must exist before rows are laid out, and rows before the bars
  // (BarRect reads row_y). The window must exist before text, pieces or the open percentage can be
  // applied to it.
  ChoiceText(text);
  LayRows();
  OpenChoiceWindow(mode_, style);
  CreateCursorBars(mode_);
  // The window starts at 0 percent open so that step 1 of the task can grow it from 0 to 100.
  ctx.ddraw_window.SetOpen(window_, 0, 0);
  for (int i = 0; i < count_; ++i) {
    text_x_[static_cast<size_t>(i)] = TextX(std::strlen(line(i)));
    TamvikFunc::DrawWindowChars(window_, line(i), text_x(i), row_y(i));
  }
  TamvikFunc::SetMouseCursorPos(kPointerX, row_y(0) + LayoutOf(mode_).pointer_top);

  auto* work = TaskNewBlock<LipsTaskWork>();
  auto* extra = TaskNewBlock<LipsWork>();
  extra->mode = static_cast<uint8_t>(mode_);
  extra->limit = frames;
  // If the task cannot be made, the bars and window built above are removed again. The two work
  // blocks are not freed here.
  if (ctx.game_task.SetTask(nullptr, &CTamvikLips::Lips, kTaskName, work, extra) == 0) {
    DebugPrint("CTamvikLips::StartLipsEx: the task cannot be made\n");
    DeleteCursorBars();
    CloseChoiceWindow();
    return 0;
  }
  // The gauge animations are loaded once and kept while steam_file_ is set.
  if (steam_file_ == nullptr) LoadGaugeFiles();
  return 1;
}

int TamvikFunc::StartLips(const char* text, int limit) {
  return Scene().lips.StartLips(text, limit);
}

bool CTamvikLips::IsLipsEnd() const { return Ctx().game_task.FindTask(kTaskName) == nullptr; }

void CTamvikLips::EndLips() {
  CGameTask& list = Ctx().game_task;
  if (GameTaskRec* task = list.FindTask(kTaskName)) {
    const auto& work = *static_cast<const LipsWork*>(task->extra);
    // Only a timed choice still in its gauge step has raised the effect volume and started the
    // limit sound, so only that case needs stopping and restoring. RestoreSound is not called, so
    // a saved looping effect is not restarted.
    if (work.mode == 0 && TaskStep(task) == 3) {
      // The gauge's sound plays in this step only.
      Ctx().dsound.StopSE();
      Ctx().dsound.SetSEVolume(work.saved_se_volume, 0);
    }
    list.DelTask(task);
  }
  ClearLeftovers();
  FreeGaugeFiles();
}

void CTamvikLips::ClearLeftovers() {
  EngineContext& ctx = Ctx();
  CTamvikSpr& units = LipsUnits();
  // ReleaseAnm takes the handle's address, so each handle is released and cleared in place,
  // whichever of the three is still playing.
  units.ReleaseAnm(&needle_);
  units.ReleaseAnm(&steam_left_);
  units.ReleaseAnm(&steam_right_);
  // The opening or closing animation is deleted only while the anime list still knows it; a handle
  // that has already finished is just forgotten.
  if (open_anime_ != nullptr && ctx.anime.IsAnime(open_anime_) != 0) {
    ctx.anime.DeleteRef(&open_anime_);
  }
  open_anime_ = nullptr;
  // A timer the list has already removed is forgotten first, so StopTimer only touches a live one.
  if (timer_ != nullptr && ctx.anime.IsAnime(timer_) == 0) timer_ = nullptr;
  StopTimer();
  // The same check applies to the window: a stale handle is dropped before the bars and window are
  // deleted through it.
  if (window_ != nullptr && ctx.ddraw_window.IsWindow(window_) == 0) window_ = nullptr;
  DeleteCursorBars();
  CloseChoiceWindow();
  saved_se_name_.clear();
}

// ---- Window, bars, files ----

int CTamvikLips::OpenChoiceWindow(int mode, int style) {
  EngineContext& ctx = Ctx();
  const Layout& layout = LayoutOf(mode);
  window_ = ctx.ddraw_window.Create(SURFACE_TEXT, layout.frame, layout.inner, layout.text,
                                    kLipsWindowColor, style);
  if (window_ == nullptr) {
    DebugPrint("CTamvikLips::OpenChoiceWindow: the window cannot be made\n");
    return 0;
  }
  // A picture that does not load leaves surface 12 transparent rather than holding whatever the
  // last user drew there.
  ctx.ddraw.ClearSurface(SURFACE_SCRATCH, 1);
  const std::string name = PictureName(layout.background);
  // Any failure is only logged; the window still opens over the cleared scratch surface.
  if (TamvikFunc::LoadPicture(name.c_str(), 0, 0, 0, SURFACE_SCRATCH) != 1) {
    DebugPrint("CTamvikLips: picture %s cannot be loaded\n", name.c_str());
  }
  // The background is copied at frame size from the scratch surface's origin into the window's
  // text piece.
  const Rect whole = {0, 0, layout.frame.right - layout.frame.left,
                      layout.frame.bottom - layout.frame.top};
  ctx.ddraw_window.BltToPiece(window_, CDdrawWindow::kTextSprite, whole, whole, SURFACE_SCRATCH,
                              1);
  return 1;
}

void CTamvikLips::CloseChoiceWindow() {
  if (window_ == nullptr) return;
  CDdrawWindow& windows = Ctx().ddraw_window;
  // Text is cleared before the window is deleted, and the text surface is then marked for redraw
  // so nothing of the window lingers.
  windows.ClearText(window_);
  windows.Delete(&window_);
  Ctx().ddraw.SetUpdate(SURFACE_TEXT, 1);
}

void CTamvikLips::CreateCursorBars(int mode) {
  EngineContext& ctx = Ctx();
  const Layout& layout = LayoutOf(mode);
  const std::string name = PictureName(kBarPicture);
  for (int i = 0; i < count_; ++i) {
    const Rect bar = BarRect(i);
    ctx.ddraw.ClearSurface(SURFACE_SCRATCH, 1);
    // Each bar picture is loaded at its own bar position on a freshly cleared scratch surface, and
    // the sprite is cut from that same rectangle. The scratch surface can therefore be reused for
    // every line.
    if (TamvikFunc::LoadPicture(name.c_str(), bar.left, bar.top, 0, SURFACE_SCRATCH) != 1) {
      DebugPrint("CTamvikLips: picture %s cannot be loaded\n", name.c_str());
    }
    SprRec* sprite = ctx.ddraw_spr.CreateSprite(layout.bar_home_x, row_y(i) + layout.bar_home_top,
                                                SURFACE_SCRATCH, bar.left, bar.top, bar.right,
                                                bar.bottom);
    // A sprite that cannot be made leaves a null slot, and SetHighlight skips null slots.
    if (sprite != nullptr) ctx.ddraw_spr.SetSpriteAlpha(sprite, kBarAlpha);
    bars_[static_cast<size_t>(i)] = sprite;
  }
}

void CTamvikLips::DeleteCursorBars() {
  EngineContext& ctx = Ctx();
  // DeleteAllPiece also removes the highlight piece, which is why highlight_ is only forgotten,
  // not deleted.
  if (window_ != nullptr) ctx.ddraw_window.DeleteAllPiece(window_);
  highlight_ = nullptr;
  for (SprRec*& bar : bars_) {
    if (bar != nullptr) ctx.ddraw_spr.DeleteSprite(&bar);
    bar = nullptr;
  }
}

void CTamvikLips::LoadGaugeFiles() {
  if (steam_file_ != nullptr) TamvikFunc::ReleaseAnmFile(steam_file_);
  steam_file_ = TamvikFunc::LoadAnmFile(kSteamFile);
  if (needle_file_ != nullptr) TamvikFunc::ReleaseAnmFile(needle_file_);
  needle_file_ = TamvikFunc::LoadAnmFile(kNeedleFile);
  if (steam_file_ == nullptr || needle_file_ == nullptr) {
    DebugPrint("CTamvikLips: gauge animations cannot be loaded; the choice runs without them\n");
    FreeGaugeFiles();
  }
}

void CTamvikLips::FreeGaugeFiles() {
  if (steam_file_ != nullptr) TamvikFunc::ReleaseAnmFile(steam_file_);
  if (needle_file_ != nullptr) TamvikFunc::ReleaseAnmFile(needle_file_);
}

// The row is 0-based, and any row outside 0..count_-1 (the task uses -1) just removes the
// highlight. At most one bar piece exists at a time.
void CTamvikLips::SetHighlight(int row) {
  CDdrawWindow& windows = Ctx().ddraw_window;
  if (highlight_ != nullptr) {
    windows.DeletePiece(window_, highlight_);
    highlight_ = nullptr;
  }
  if (row < 0 || row >= count_) return;
  SprRec* bar = bars_[static_cast<size_t>(row)];
  if (bar != nullptr && window_ != nullptr) {
    highlight_ = windows.AddPieceShort(window_, bar, 0, 0, CDdrawWindow::kTextSprite, 1);
  }
  Ctx().ddraw.SetUpdate(SURFACE_TEXT, 1);
}

// ---- Input, gauge, sound ----

int CTamvikLips::SelectInput(LipsWork& work) {
  // work.current is 1-based, with 0 meaning no choice. The decide key returns it at once, before
  // any mouse or key movement in the same frame.
  const int entry = work.current;
  int current = entry;
  if (IsKeyTriggered(kKeyDecide) != 0) {
    DebugPrint("Lips Selected %d\n", current);
    result_ = current;
    PlaySystemSe(kSeDecide);
    return current;
  }
  const CDinput& input = Ctx().input;
  const int x = input.GetMouseX();
  const int y = input.GetMouseY();
  // Mouse motion takes precedence: in a frame where the pointer moved, the up and down keys are
  // ignored. When bars overlap, the last bar under the pointer wins.
  if (x != input.GetOldMouseX() || y != input.GetOldMouseY()) {
    for (int i = 0; i < count_; ++i) {
      const Rect bar = BarRect(i);
      if (PointInRect(x, y, bar.left, bar.top, bar.right, bar.bottom)) {
        current = i + 1;
        if (current != entry) SetHighlight(i);
      }
    }
  } else {
    if (IsKeyTriggered(kKeyUp) != 0) {
      // Moving up from choice 1 wraps to the last line, and moving down from the last line wraps
      // to 1.
      if (--current <= 0) current = count_;
      SetHighlight(current - 1);
    }
    if (IsKeyTriggered(kKeyDown) != 0) {
      if (++current > count_) current = 1;
      SetHighlight(current - 1);
    }
  }
  work.current = static_cast<uint16_t>(current);
  if (current != entry) PlaySystemSe(kSeMove);
  return 0;
}

void CTamvikLips::DrawGaugeSegment(Rect rect) {
  // Empty rectangles are skipped, so a zero-length gauge (l = 0) draws nothing.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  EngineContext& ctx = Ctx();
  // Each segment is filled on the scratch surface, then copied to the same place in the window's
  // frame piece.
  ctx.ddraw.DrawBox(SURFACE_SCRATCH, kGaugeColor, rect.left, rect.top, rect.right, rect.bottom, 0);
  ctx.ddraw_window.BltToPiece(window_, CDdrawWindow::kFrameSprite, rect, rect, SURFACE_SCRATCH,
                              1);
}

bool CTamvikLips::DrawGauge(uint32_t elapsed, uint32_t limit) {
  // The gauge grows in proportion to elapsed / limit and is capped at full. For example, elapsed
  // 30 of limit 120 gives a quarter of kGaugeFull. A zero limit draws the gauge full.
  const uint64_t length =
      limit == 0 ? kGaugeFull : uint64_t{elapsed} * kGaugeFull / limit;
  const int l = static_cast<int>(std::min<uint64_t>(length, kGaugeFull));
  // Two mirrored lines from the middle of the lower edge: outwards along it (212 pixels), up the
  // sides (166) and inwards along the upper edge (150).
  if (l < 212) {
    // First stretch: with l = 100, the segments are 132..232 and 312..412 along the lower edge.
    DrawGaugeSegment({232 - l, 214, 232, 220});
    DrawGaugeSegment({312, 214, 312 + l, 220});
  } else if (l < 378) {
    DrawGaugeSegment({20, 214, 232, 220});
    // Second stretch: the side segments rise from y = 220 by l - 212 pixels at x 20 and x 518.
    DrawGaugeSegment({20, 220 - (l - 212), 26, 220});
    DrawGaugeSegment({312, 214, 524, 220});
    DrawGaugeSegment({518, 220 - (l - 212), 524, 220});
  } else {
    DrawGaugeSegment({20, 214, 232, 220});
    DrawGaugeSegment({20, 54, 26, 220});
    // Third stretch: the upper segments run inward from x 26 and x 518 by l - 378 pixels.
    DrawGaugeSegment({26, 54, 26 + (l - 378), 60});
    DrawGaugeSegment({312, 214, 524, 220});
    DrawGaugeSegment({518, 54, 524, 220});
    DrawGaugeSegment({518 - (l - 378), 54, 518, 60});
  }
  Ctx().ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
  // The timeout is reported only once elapsed strictly exceeds the limit, which is one frame after
  // the gauge is full.
  return elapsed > limit;
}

void CTamvikLips::PlayLipsSe(uint32_t limit) {
  const std::string name = LipsSeName(limit);
  DebugPrint("Play LipsTEFFECT File = %s\n", name.c_str());
  Ctx().dsound.PlaySE(name.c_str());
}

void CTamvikLips::SaveSound(LipsWork& work) {
  CDsoundFunc& sound = Ctx().dsound;
  work.saved_se_volume = sound.GetSEVolume();
  // A negative reading means there is no effect buffer to read.
  if (work.saved_se_volume < 0) {
    // No effect buffer to read: the channel's own volume is what later effects play at.
    work.saved_se_volume = static_cast<int32_t>(sound.channels[kChannelSe].volume);
  }
  const char* playing = sound.GetPlayFileName(kChannelSe);
  // Only a looping effect is remembered, at most 255 characters of its name, so RestoreSound can
  // restart it. The effect volume is then forced to 100 for the limit sound.
  if (playing != nullptr && sound.GetLoopFlag(kChannelSe) != 0) {
    DebugPrint("Now SE %s\n", playing);
    saved_se_name_ = std::string(playing).substr(0, 255);
  }
  sound.SetSEVolume(100, 0);
}

void CTamvikLips::RestoreSound(LipsWork& work) {
  CDsoundFunc& sound = Ctx().dsound;
  // System sound 0 stops the limit sound before the saved volume and looping effect come back.
  PlaySystemSe(kSeStopStream);
  sound.SetSEVolume(work.saved_se_volume, 0);
  if (!saved_se_name_.empty()) {
    sound.PlaySE(saved_se_name_.c_str());
    saved_se_name_.clear();
  }
}

// ---- Timer and animations ----

void CTamvikLips::RestartTimer() {
  CDdrawAnime& anime = Ctx().anime;
  // A live timer is reset in place; otherwise a new one is created.
  if (timer_ != nullptr && anime.IsAnime(timer_) != 0) {
    anime.ResetTimer(timer_);
  } else {
    timer_ = anime.CreateTimer();
  }
}

void CTamvikLips::StopTimer() {
  if (timer_ != nullptr) Ctx().anime.GetTimer(timer_, 0, 1);
  timer_ = nullptr;
}

int32_t CTamvikLips::TimerFrames() const {
  if (timer_ == nullptr) return 0;
  // The result is 0 without a timer, and negative readings are clamped to 0.
  return std::max(Ctx().anime.GetTimer(timer_, 0, 0), 0);
}

void CTamvikLips::PlayNeedle(uint32_t animation) {
  // Any previous needle is released first, so only one plays at a time. Without the needle file,
  // no needle is shown.
  LipsUnits().ReleaseAnm(&needle_);
  if (needle_file_ != nullptr) {
    needle_ = LipsUnits().PlayAnmLoopFlag(needle_file_, animation, kNeedleX, kNeedleY, 1,
                                      SURFACE_TEXT, 1);
  }
}

void CTamvikLips::StartClose() {
  CDdrawAnime& anime = Ctx().anime;
  LipsUnits().ReleaseAnm(&needle_);
  // The closing animation runs from 100 to 0 at the opening's rate. SetAutoClear lets steps 14, 2
  // and 9 wait until open_anime_ turns null.
  open_anime_ = anime.CreateWindowAnime(window_, 100, 0, kLipsOpenStep, 100, 0, kLipsOpenStep,
                                        kOpenPercentMode, kOpenMs);
  anime.SetAutoClear(&open_anime_);
}

// ---- The task ----

void CTamvikLips::Lips(GameTaskRec* record) {
  StepTask<LipsTaskWork> task(Ctx().game_task, record);
  CTamvikLips& lips = Scene().lips;
  LipsTaskWork& w = task.work();
  LipsWork& work = *static_cast<LipsWork*>(record->extra);
  EngineContext& ctx = Ctx();
  // Phase must restart at 0 because step 11 compares parities against it.
  const auto clear_counters = [&w] {
    w.timer_copy = 0;
    w.steam_left_done = 0;
    w.steam_right_done = 0;
    w.phase = 0;
  };
  switch (task.step()) {
    case 0:
      work.elapsed = 0;
      task.GoTo(1);
      break;
    case 1:
      work.current = 0;
      work.elapsed = 0;
      PlaySystemSe(kSeOpen);
      lips.open_anime_ = ctx.anime.CreateWindowAnime(lips.window_, 0, 100, kLipsOpenStep, 0, 100,
                                                     kLipsOpenStep, kOpenPercentMode, kOpenMs);
      ctx.anime.SetAutoClear(&lips.open_anime_);
      // A timed choice goes through the gauge steps 2 to 8; an untimed one goes through steps 9
      // and 10. Both reach the blink at step 11 on a decision.
      task.GoTo(work.mode == 0 ? 2 : 9);
      break;
    case 2:
      if (lips.open_anime_ != nullptr) break;
      lips.PlayNeedle(0);
      lips.SaveSound(work);
      PlayLipsSe(work.limit);
      work.current = 1;
      lips.SetHighlight(0);
      // Stopping the timer here makes step 3 start a fresh one at the gauge's first frame.
      lips.StopTimer();
      task.GoTo(3);
      break;
    case 3:
      if (lips.timer_ == nullptr) lips.timer_ = ctx.anime.CreateTimer();
      work.elapsed = static_cast<uint32_t>(lips.TimerFrames());
      // Input is checked before the gauge, so a decision in the frame the limit runs out still
      // counts.
      if (lips.SelectInput(work) != 0) {
        clear_counters();
        lips.RestartTimer();
        lips.RestoreSound(work);
        task.GoTo(11);
      } else if (lips.DrawGauge(work.elapsed, work.limit)) {
        lips.RestoreSound(work);
        task.GoTo(6);
      }
      break;
    case 6: {
      DebugPrint("LIPS_TIMEOUT\n");
      // A timeout yields result 0 with no bar highlighted.
      lips.result_ = 0;
      lips.SetHighlight(-1);
      ctx.ddraw_window.SetColor(lips.window_, kTimeoutColor);
      lips.PlayNeedle(1);
      lips.RestartTimer();
      PlaySystemSe(kSeTimeout);
      CTamvikSpr& units = LipsUnits();
      units.ReleaseAnm(&lips.steam_left_);
      units.ReleaseAnm(&lips.steam_right_);
      if (lips.steam_file_ != nullptr) {
        // Both steam plays use loop 0, so they end on their own. The right one starts at the
        // screen's right edge and is mirrored with reverse 16.
        lips.steam_left_ =
            units.PlayAnm(lips.steam_file_, 0, 0, kSteamY, 0, 0, SURFACE_TEXT, 1, 0);
        lips.steam_right_ =
            units.PlayAnm(lips.steam_file_, 0, kSteamRightX, kSteamY, 0, 0, SURFACE_TEXT, 1,
                          kMirror);
      }
      w.steam_left_done = 0;
      w.steam_right_done = 0;
      ctx.ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
      task.GoTo(7);
      break;
    }
    case 7: {
      CTamvikSpr& units = LipsUnits();
      SpxAnimeKind* kind = units.spx();
      const auto ended = [kind](AnimeHandle handle) {
        // Without the animation kind, every play counts as ended, so the handles are still
        // released.
        return kind == nullptr || kind->IsEnd(handle) != 0;
      };
      if (w.steam_left_done == 0 && ended(lips.steam_left_)) {
        units.ReleaseAnm(&lips.steam_left_);
        w.steam_left_done = 1;
        ctx.ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
      }
      if (w.steam_right_done == 0 && ended(lips.steam_right_)) {
        units.ReleaseAnm(&lips.steam_right_);
        w.steam_right_done = 1;
        ctx.ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
      }
      // The close waits only for the timer, not for the steam. Steam still playing at that point
      // is released by ClearLeftovers on the next start or on EndLips.
      if (lips.TimerFrames() > kTimeoutFrames) {
        lips.StopTimer();
        PlaySystemSe(kSeClose);
        task.GoTo(8);
      }
      break;
    }
    case 8:
    case 13:
      lips.StartClose();
      task.GoTo(14);
      break;
    case 9:
      if (lips.open_anime_ != nullptr) break;
      work.current = 1;
      lips.SetHighlight(0);
      task.GoTo(10);
      break;
    case 10:
      if (lips.SelectInput(work) != 0) {
        clear_counters();
        lips.RestartTimer();
        task.GoTo(11);
      }
      break;
    case 11: {
      // The phase advances every 6 frames up to 9, reached at 54 frames; holding the skip key
      // jumps straight to 9.
      uint8_t phase = static_cast<uint8_t>(
          std::min<int32_t>(lips.TimerFrames() / kBlinkFrames, kBlinkEnd));
      if (IsKeyHeld(kKeySkip) != 0) phase = kBlinkEnd;
      // Odd phases show the chosen bar and even ones hide it. The bar stays lit through phases 0
      // and 1, blinks from phase 2 on, and is lit again at 9.
      if ((phase & 1) != (w.phase & 1)) {
        lips.SetHighlight((phase & 1) != 0 ? work.current - 1 : -1);
        ctx.ddraw.SetUpdate(SURFACE_ALL_LAYERS, 1);
        w.phase = phase;
      }
      if (phase >= kBlinkEnd) {
        clear_counters();
        lips.RestartTimer();
        task.GoTo(12);
      }
      break;
    }
    case 12:
      // The lit bar stays shown for kConfirmHoldFrames before the window closes.
      if (lips.TimerFrames() >= kConfirmHoldFrames) {
        lips.SetHighlight(-1);
        lips.StopTimer();
        PlaySystemSe(kSeClose);
        task.GoTo(13);
      }
      break;
    case 14:
      // Everything this window built is removed only after the closing animation has finished.
      if (lips.open_anime_ != nullptr) break;
      lips.DeleteCursorBars();
      lips.CloseChoiceWindow();
      lips.FreeGaugeFiles();
      task.End();
      break;
    default:
      task.End();
      break;
  }
}
