/*
 * Runs the whole program headless from a fresh copy of a sample install and walks it by scripted
 * key presses. The constructor prepares the copy: it scripts the two movies as solid red frames,
 * backdates system.dat and routes the files seam through the logging `files` wrapper, which the
 * destructor puts back. Each road step uses the same loop: Press schedules a key for the next two
 * frames, then the driver runs until a condition holds. The conditions read the manager's mode, a
 * game task's extra block, an opened path or a presented pixel. The larger roads (BootToTitleMenu,
 * StartANewGame, PlaySceneToTitle, WinTheBattle) are chains of these steps that stop at the first
 * one failing.
 */
#include "testsupport/sample_road.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "battle/battle_context.h"
#include "battle/slg_geometry.h"
#include "battle/slg_unit.h"
#include "battle_effects/attack_dispatch.h"
#include "engine/app/context.h"
#include "engine/core/game_task.h"
#include "flow/tamvik_bup.h"
#include "flow/tamvik_general.h"
#include "flow/tamvik_open.h"
#include "flow/tamvik_option.h"
#include "scene/ui/tamvik_icat.h"
#include "scene/ui/tamvik_lips.h"
#include "platform/headless/headless_movie.h"
#include "testsupport/battle_script.h"
#include "testsupport/sample_data.h"

namespace testsupport {

namespace fs = std::filesystem;
using platform::headless::HeadlessMovies;
using platform::headless::ScriptedMovie;

namespace {

// A COLORREF of 5-bit channels as RGB565 with the green's low bit left out.
uint16_t Packed(uint32_t colour_ref) {
  // Keeps the top 5 bits of each channel; kMovieRedRef 0x1E1EDC gives r 27, g 3, b 3, packed as
  // 0xD8C3.
  const int r = static_cast<int>(colour_ref & 0xFF) >> 3;
  const int g = static_cast<int>((colour_ref >> 8) & 0xFF) >> 3;
  const int b = static_cast<int>((colour_ref >> 16) & 0xFF) >> 3;
  // Green goes to bits 6-10, so bit 5 (the 6-bit green's low bit) stays 0; kMovieRed 0xD8E3 masked
  // with 0xFFDF is also 0xD8C3.
  return static_cast<uint16_t>((r << 11) | (g << 6) | b);
}

// True as soon as any pixel of the presented frame, with its green's low bit cleared, equals the
// packed colour.
bool FrameHolds(const platform::headless::HeadlessDisplay& display, uint32_t colour_ref) {
  const uint16_t want = Packed(colour_ref);
  // Checked after every frame of a wait: eight pixels at a time where SSE2 is there.
  const uint16_t* p = display.frame.data();
  const size_t n = display.frame.size();
  size_t i = 0;
#if defined(__SSE2__)
  // 0xFFDF clears bit 5 in each 16-bit lane so the frame's 6-bit green is compared at 5 bits.
  const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(0xFFDF));
  const __m128i wanted = _mm_set1_epi16(static_cast<int16_t>(want));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // A matching lane sets both of its bytes, so any nonzero movemask means at least one of the
    // eight pixels matched.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), wanted)) != 0) return true;
  }
#endif
  // Covers the last fewer than eight pixels, or the whole frame when SSE2 is not compiled in.
  for (; i < n; ++i) {
    if ((p[i] & 0xFFDF) == want) return true;
  }
  return false;
}

}  // namespace

void CopySample(const std::string& sample_dir, const std::string& install) {
  // Recursive so the subfolders come along; overwrite_existing lets a copy land on files already
  // in the tree, and this throwing form of fs::copy raises on failure.
  fs::copy(sample_dir, install, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

ProgramDriver::Options SampleRoad::MakeOptions(SampleRoad* road) {
  ProgramDriver::Options options;
  // Appends the mode only when it differs from the last one recorded: modes 6,6,4,4,6 over five
  // frames give [6, 4, 6].
  options.before_frame = [road] {
    const int mode = road->Mode();
    if (road->modes.empty() || road->modes.back() != mode) road->modes.push_back(mode);
  };
  options.frame_ms = kFrameMs;
  return options;
}

SampleRoad::SampleRoad(const std::string& sample_dir, std::string frames_to)
    : d(MakeOptions(this)), frames_to_(std::move(frames_to)) {
  const fs::path install = d.tree.Path("install");
  CopySample(sample_dir, install.string());
  // The glyph fonts open by bare name: the program runs in the install directory.
  d.host().files.SetWorkingDirectory(install.string());
  for (const char* movie : {"Movie/Movie000.mpg", "Movie/Vexlogo.mpg"}) {
    ScriptedMovie script;
    script.duration = 2.0;
    script.format.width = 160;
    script.format.height = 120;
    // pictures is duration × 10 at 0.1 s apart: the 2.0 s logo gets 20 frames stamped 0.0 to 1.9.
    if (std::string(movie) == "Movie/Movie000.mpg") script.duration = kSampleOpeningSeconds;
    const int pictures = static_cast<int>(script.duration * 10);
    for (int k = 0; k < pictures; ++k) {
      script.frames.push_back(HeadlessMovies::SolidFrame(script.format, k / 10.0, kMovieRed));
    }
    d.host().movies.Add((install / movie).string(), script);
  }
  // An old time on system.dat, so that its rewrite shows.
  system_dat = install / "save" / "system.dat";
  // Set a day back and read back at once, so any later write of the file gives a time other than
  // system_dat_time.
  fs::last_write_time(system_dat, fs::file_time_type::clock::now() - std::chrono::hours(24));
  system_dat_time = fs::last_write_time(system_dat);
  // From here every file the program opens goes through `files`, which wraps the host files and
  // logs the path; the destructor restores the host files.
  d.host().seams().files = &files;
  // The scripted movies are timed by the headless clock and post nothing from a thread of their
  // own: a wait for an event while one plays could only run out in wall time.
  d.host_window().waits_for_other_threads = false;
}

SampleRoad::~SampleRoad() { d.host().seams().files = &d.host().files; }

int SampleRoad::Mode() const { return CTamvikGeneral::GetMode(); }

int SampleRoad::TitleStep() const {
  GameTaskRec* task = Ctx().game_task.FindTask(CTamvikOpen::kTaskName);
  // -1 while the title task is not running.
  return task != nullptr ? TaskStep(task) : -1;
}

void SampleRoad::Press(GameKeyBits bit) {
  // Down at frame+1 and up at frame+2, so the press is only complete after the driver has run two
  // frames.
  d.Schedule({GameKeyDown(d.frame() + 1, bit), GameKeyUp(d.frame() + 2, bit)});
}

bool SampleRoad::PressUntil(GameKeyBits bit, const std::string& name,
                            const std::function<bool()>& reached, int limit, int every) {
  // Check, press, then run `every` frames: limit 200 with every 8 gives up to 25 presses; a false
  // from Run stops early.
  for (int spent = 0; spent < limit; spent += every) {
    if (reached()) return true;
    Press(bit);
    if (!d.Run(every)) break;
  }
  // One last check after the final run, since the loop only checks before pressing.
  if (reached()) return true;
  ADD_FAILURE() << "not reached: " << name << " (frame " << d.frame() << ")";
  return false;
}

bool SampleRoad::UntilMode(int mode, int limit) {
  return d.RunUntil("mode " + std::to_string(mode),
                    [this, mode](const ProgramDriver&) { return Mode() == mode; }, limit);
}

bool SampleRoad::UntilShown(const std::string& name, uint32_t colour_ref, int limit) {
  const bool shown = d.RunUntil(
      PresentedFrameIs(name, [colour_ref](const platform::headless::HeadlessDisplay& p) {
        return FrameHolds(p, colour_ref);
      }),
      limit);
  // Written either way: a failing run leaves the frame it stopped at for a person to look at.
  SaveFrame(name);
  return shown;
}

bool SampleRoad::ShownAt(int x, int y, uint32_t colour_ref) const {
  const platform::headless::HeadlessDisplay& display = d.host().display;
  // Coordinates outside the frame count as not shown instead of reading past it.
  if (x < 0 || y < 0 || x >= display.frame_width || y >= display.frame_height) return false;
  return (display.FramePixel(x, y) & 0xFFDF) == Packed(colour_ref);
}

bool SampleRoad::LightAt(int x, int y) const {
  const platform::headless::HeadlessDisplay& display = d.host().display;
  if (x < 0 || y < 0 || x >= display.frame_width || y >= display.frame_height) return false;
  const uint16_t p = display.FramePixel(x, y);
  // Red ≥ 24 of 31, green ≥ 48 of 63, blue ≥ 24 of 31: each about three quarters of full.
  return (p >> 11) >= 24 && ((p >> 5) & 63) >= 48 && (p & 31) >= 24;
}

void SampleRoad::SaveFrame(const std::string& name) {
  if (frames_to_.empty()) return;
  std::string file = "sample_" + name + ".png";
  // Spaces become underscores: "title menu" is written as sample_title_menu.png.
  std::replace(file.begin(), file.end(), ' ', '_');
  d.display().SaveFramePng((fs::path(frames_to_) / file).string());
}

bool SampleRoad::ChoiceOpen() {
  return Ctx().game_task.FindTask(CTamvikLips::kTaskName) != nullptr;
}

int SampleRoad::ChoiceLine() {
  GameTaskRec* t = Ctx().game_task.FindTask(CTamvikLips::kTaskName);
  // The choice task's extra block is read as LipsWork; its `current` is the highlighted line.
  return t != nullptr ? static_cast<LipsWork*>(t->extra)->current : -1;
}

bool SampleRoad::Choose(const std::string& name, int line) {
  if (!d.RunUntil(name, [](const ProgramDriver&) { return ChoiceOpen(); }, 600)) return false;
  d.Run(16);  // the window opens
  // The down key is only pressed when another line is highlighted: every 4 frames, up to 15
  // presses within 60 frames.
  if (ChoiceLine() != line &&
      !PressUntil(kGameKeyDown, name + " line " + std::to_string(line),
                  [line] { return ChoiceLine() == line; }, 60, 4)) {
    return false;
  }
  Press(kGameKey0);
  // Success means the choice task has gone within 300 frames of the confirm.
  return d.RunUntil(name + " ended", [](const ProgramDriver&) { return !ChoiceOpen(); }, 300);
}

bool SampleRoad::AnswerTheSaveOffer(int entry) {
  if (!d.RunUntil("the eyecatch", [](const ProgramDriver&) { return CTamvikIcat::IsIcat_SvCnt(); },
                  600)) {
    return false;
  }
  d.Run(120);  // the menu turns in
  // Each down gets 8 frames so the menu sees separate presses.
  for (int i = 0; i < entry; ++i) {
    Press(kGameKeyDown);
    d.Run(8);
  }
  // Entries other than 2 are confirmed once and reported true without waiting for the offer to
  // end; entry 2 presses decide every 30 frames until it has.
  if (entry != 2) {
    Press(kGameKey0);
    d.Run(8);
    return true;
  }
  return PressUntil(kGameKey0, "the offer ended", [] { return !CTamvikIcat::IsIcat_SvCnt(); }, 600,
                    30);
}

bool SampleRoad::StartANewGame(const std::string& frame) {
  // Row 0: no down presses, only decide.
  ChooseRow(0);  // new game
  // Mode 30 and the first voice file must both come within 300 frames each before the window
  // colour is looked for.
  if (!UntilMode(30, 300) || !UntilOpened("0003.wav", 300)) return false;  // the first voice
  d.Run(30);
  return UntilShown(frame, SampleWindowColour(), 600);
}

bool SampleRoad::OptionMenuOpen() {
  return Ctx().game_task.FindTask(CTamvikOption::kOptionMenuName) != nullptr;
}

bool SampleRoad::QuitThroughTheOptions(int limit) {
  const auto file_choice = [] {
    GameTaskRec* t = Ctx().game_task.FindTask(CTamvikOption::kOptionMenuName);
    return t != nullptr ? static_cast<CTamvikOption::OptionState*>(t->extra)->fileChoice : -1;
  };
  // Steps right every 4 frames until the menu's fileChoice is 2, within 60 frames.
  if (!PressUntil(kGameKeyRight, "\" 遊戲結束 \"", [&] { return file_choice() == 2; }, 60, 4)) {
    return false;
  }
  Press(kGameKey0);
  // The exit question runs as its own task; its appearance within 60 frames is the sign that
  // decide was taken.
  if (!d.RunUntil("the question", [](const ProgramDriver&) {
        return Ctx().game_task.FindTask(CTamvikOption::kExitSeqName) != nullptr;
      }, 60)) {
    return false;
  }
  d.Run(20);
  Press(kGameKeyLeft);  // "是"
  d.Run(4);
  Press(kGameKey0);
  // True only if the program ends within `limit` frames of the yes.
  return d.RunToEnd(limit);
}

const SaveMenuExtra* SampleRoad::SlotMenu() {
  GameTaskRec* t = Ctx().game_task.FindTask(CTamvikBup::kSaveMenuName);
  return t != nullptr ? static_cast<const SaveMenuExtra*>(t->extra) : nullptr;
}

// -1 while no slot menu task runs; otherwise the sub-step read from its extra block.
int SampleRoad::SlotMenuSubStep() { return SlotMenu() != nullptr ? SlotMenu()->subStep : -1; }

bool SampleRoad::UntilSlotMenuSubStep(const std::string& name, int sub_step, int limit) {
  return d.RunUntil(
      name, [sub_step](const ProgramDriver&) { return SlotMenuSubStep() == sub_step; }, limit);
}

namespace {

// Diagonal steps between two map points (cell centres): the cells are diamonds, a step goes to one
// of the four that share a side.
int StepsBetween(int x0, int y0, int x1, int y1) {
  // The four neighbours lie at (±48, ±24); halving x turns each into a step of 48 along one
  // rotated axis.
  const int dh = (x1 - x0) / 2;
  const int dy = y1 - y0;
  // A neighbour (48, -24) gives (0 + 48) / 48 = 1 step; (96, 0) gives (48 + 48) / 48 = 2 steps.
  return (std::abs(dh + dy) + std::abs(dy - dh)) / 48;
}

// The cell the acting player unit makes for: its own when a live enemy stands beside it; else the
// free cell beside a live enemy fewest steps away, when its move reaches it; none otherwise.
std::optional<SlgCell> CellBesideAnEnemy(const SlgUnit& unit) {
  const SlgBattleState& s = Battle().state;
  // Positions are shifted right by 16 to get the map coordinates, then snapped to the cell centre.
  const SlgPoint at = SnapPosToCell(unit.x >> 16, unit.y >> 16);
  static constexpr int kBeside[4][2] = {{48, -24}, {48, 24}, {-48, 24}, {-48, -24}};
  std::optional<SlgCell> best;
  // Starting above total_move means only cells within the unit's move can win; strict < keeps the
  // first cell found on ties.
  int fewest = unit.stats.total_move + 1;
  // Slots are scanned from 0 and the scan stops at the first slot not in use.
  for (uint32_t slot = 0; SlgSlotInUse(slot); ++slot) {
    const SlgUnit& enemy = s.units[slot];
    // Skips units of side 0, category above 2 or not live.
    if (enemy.side == 0 || enemy.category > 2 || !SlgUnitLive(enemy)) continue;
    const SlgPoint e = SnapPosToCell(enemy.x >> 16, enemy.y >> 16);
    for (const auto& d : kBeside) {
      const int x = e.x + d[0];
      const int y = e.y + d[1];
      // A neighbour at a negative coordinate is off the map and skipped.
      if (x < 0 || y < 0) continue;
      const SlgCell cell = PosToCell(x, y);
      const uint16_t there = GetUnitAtCell(cell.column, cell.row);
      // The unit already beside this enemy returns its own cell at once, whatever was found
      // before.
      if (there == unit.slot) return cell;
      // Cells holding another unit, or whose cell word has bit 0x400 set, are not targets.
      if (there != kSlgNoUnit || (SlgCellWord(cell) & 0x400) != 0) continue;
      const int steps = StepsBetween(at.x, at.y, x, y);
      if (steps < fewest) {
        fewest = steps;
        best = cell;
      }
    }
  }
  return best;
}

}  // namespace

bool SampleRoad::WinTheBattle(int limit) {
  BattleScript player(d);
  int since_press = 0;
  // The cell the acting unit makes for, chosen once a turn; a walk that does not get there ends
  // the turn instead.
  int acting = -1;
  std::optional<SlgCell> to;
  int turn_frames = 0;
  // Every decision runs inside the wait's condition, once a frame, and returns false to keep the
  // battle going.
  return d.RunUntil("the battle won", [&](const ProgramDriver&) {
    // Ends the wait when the battle has gone or its exited flag is set.
    if (!HasBattle() || Battle().control.exited != 0) return true;
    if (const char* routine =
            AttackRoutineName(Battle().Extension<AttackDispatch>().last_routine)) {
      attack_routines.insert(routine);
    }
    // An event's messages are closed with OK, one press every 30 frames.
    if (Battle().event_busy != 0) {
      if (++since_press >= 30) {
        since_press = 0;
        Press(kGameKey0);
      }
      return false;
    }
    const SlgUnit* unit = BattleScript::ActingUnit();
    // Waits while no unit acts or an enemy-side unit does.
    if (unit == nullptr || unit->side != 0) return false;
    // A new acting unit gets its target chosen once and its frame count reset.
    if (unit->slot != acting) {
      acting = unit->slot;
      to = CellBesideAnEnemy(*unit);
      turn_frames = 0;
    }
    // After kTurnFrames (600) frames with a target, the target is dropped and key 1 leaves the
    // walk; from then on the turn is ended.
    if (++turn_frames == kTurnFrames && to) {
      to.reset();
      player.Press(kGameKey1);  // out of the walk that did not get there
    }
    // Commands are only given when the script reports it is ready for one.
    if (!player.Ready()) return false;
    if (to) {
      player.HeroWalksAndAttacks(*to);
    } else {
      player.EndHeroTurn();
    }
    return false;
  }, limit);
}

std::vector<std::string> SampleTraceFaults(const TraceCapture& trace) {
  std::vector<std::string> faults;
  for (const DebugTraceLine& line : trace.lines()) {
    const std::string& t = line.text;
    std::string lower = t;
    // Lowercased so "Fail" and "Decode Error" match; the cast to unsigned char keeps std::tolower
    // defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool fault = lower.find("no file") != std::string::npos ||
                       lower.find("not found") != std::string::npos ||
                       lower.find("fail") != std::string::npos ||
                       lower.find("falid") != std::string::npos ||
                       lower.find(" cut ") != std::string::npos ||
                       lower.find("decode error") != std::string::npos;
    if (!fault) continue;
    // Key and minigame files are excused for any fault, save data files only for "not found".
    const bool players_own = lower.find("save\\key.dat") != std::string::npos ||
                             lower.find("save\\minigame.dat") != std::string::npos ||
                             (lower.find("save\\data") != std::string::npos &&
                              lower.find("not found") != std::string::npos);
    // The original text is kept, not the lowercased copy.
    if (!players_own) faults.push_back(t);
  }
  return faults;
}

bool SampleRoad::Opened(const std::string& fragment) const {
  // A substring match over every opened path, in any case as logged.
  return std::any_of(files.opened.begin(), files.opened.end(),
                     [&fragment](const std::string& p) { return p.find(fragment) != p.npos; });
}

bool SampleRoad::UntilOpened(const std::string& fragment, int limit) {
  return d.RunUntil("\"" + fragment + "\" opened",
                    [this, fragment](const ProgramDriver&) { return Opened(fragment); }, limit);
}

bool SampleRoad::BootToTitleMenu() {
  if (!d.Start()) return false;
  if (!UntilShown("staff card with the maker logo", SampleLogoColour(), 900)) return false;
  // Mode 6 within 2500 frames, then the opening's red within 100 more.
  if (!UntilMode(6, 2500) || !UntilShown("opening", kMovieRedRef, 100)) return false;
  // kGameKey3 every 8 frames skips the opening until the manager reaches mode 4.
  if (!PressUntil(kGameKey3, "the title", [this] { return Mode() == 4; }, 200)) return false;
  if (!PressUntil(kGameKey3, "the title's logo",
                  [this] { return TitleStep() >= CTamvikOpen::kMusicAndLogo; }, 400)) {
    return false;
  }
  if (!d.RunUntil("the start prompt",
                  [this](const ProgramDriver&) { return TitleStep() == CTamvikOpen::kStartPrompt; },
                  200)) {
    return false;
  }
  // Pressed every 20 frames, slower than the default 8.
  if (!PressUntil(kGameKey3, "the menu",
                  [this] { return TitleStep() == CTamvikOpen::kMenuLoop; }, 300, 20)) {
    return false;
  }
  d.Run(20);  // the menu window opens
  return UntilShown("title menu", SampleMenuColour(), 10);
}

void SampleRoad::ChooseRow(int downs) {
  // 4 frames after each down so the presses register separately; the decide is left for the caller
  // to run.
  for (int i = 0; i < downs; ++i) {
    Press(kGameKeyDown);
    d.Run(4);
  }
  Press(kGameKey0);
}

bool SampleRoad::PlaySceneToTitle() {
  // Mode 30 and the first message's voice, each within 300 frames.
  if (!UntilMode(30, 300) || !UntilOpened("0001.wav", 300)) return false;  // the first message
  d.Run(40);  // typed (100 ms a character)
  if (!UntilShown("message window", SampleWindowColour(), 600)) return false;
  if (!PressUntil(kGameKey0, "the choice", [] { return ChoiceOpen(); }, 1500, 30) ||
      !Choose("the end", 3)) {
    return false;
  }
  if (!PressUntil(kGameKey0, "the title again", [this] { return Mode() == 4; }, 1500, 30)) {
    return false;
  }
  return UntilShown("title again", SampleTitleColour(), 600);
}

std::vector<std::string> SampleRoad::NotFound() {
  std::vector<std::string> missing;
  for (const std::string& path : files.opened) {
    // Paths with key.dat are never reported.
    if (path.find("key.dat") != std::string::npos) continue;
    // Save data paths are reported only for data1.sav; the other slots may be missing.
    if (path.find("\\save\\data") != std::string::npos &&
        path.find("\\data1.sav") == std::string::npos) {
      continue;
    }
    // Existence is checked on the host files directly, not through the logging wrapper.
    if (!d.host().files.IsFile(path.c_str())) missing.push_back(path);
  }
  return missing;
}

}  // namespace testsupport
