/*
 * Drives the application spine on the headless backend, with every engine service swapped for a
 * recorder that logs each call's name, so most tests compare that log against an exact sequence.
 * Each Program builds a fresh engine, a temporary install tree and a game scene, then starts the
 * program through the game's hooks. Tests then step frames, post window events, run the message
 * loop or call WinMain whole. They check start-up order, failures during set-up and in frames, the
 * quit paths against the movie state, the loop modes, the window procedure, tracing, the
 * single-instance check, the cursor and memory queries.
 */
#include "program/game_wiring.h"
#include "debug/debug_menu.h"
#include "engine/app/spine/spine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app_state.h"
#include "engine/app/context.h"
#include "engine/core/debug_trace.h"
#include "engine/core/frame_rate.h"
#include "engine/core/game_task.h"
#include "engine/files/file_io.h"
#include "tests/engine/app/spine/recording_services.h"
#include "testsupport/temp_tree.h"
#include "testsupport/test_engine.h"
#include "testsupport/test_game.h"
#include "testsupport/test_scene.h"

namespace {

using platform::Event;
using platform::EventKind;
using Log = std::vector<std::string>;

// The teardown sequence: tests append it to the log they expect wherever a failure or a quit
// releases the engine.
const Log kTermCalls = {"MovieStopAndClose", "ReleaseDirectDraw", "SoundRelease", "FreeFont"};

// Takes `a` by value, so the caller's list, often kTermCalls or a literal, is left unchanged. For
// example, {"CreateDirectInput", "InitDirectDraw"} plus kTermCalls gives six entries in that
// order.
Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs loop iterations until the loop ends (its exit code) or `limit` iterations have run.
std::optional<int> RunLoop(platform::Window* window, int limit = 20) {
  // Only ever returned after MessageLoopStep has returned false, which is when it writes the exit
  // code here.
  int code = -1;
  for (int i = 0; i < limit; ++i) {
    if (!MessageLoopStep(window, code)) return code;
  }
  // An empty optional keeps "still running after `limit` iterations" apart from every exit code, 0
  // included.
  return std::nullopt;
}

// A fresh engine whose services are recorded, with the install settings present (and naming a
// directory that exists).
struct Program {
  // The services go in before anything starts, so every engine call is logged; the install setting
  // names the tree's root, which exists.
  Program() {
    engine.ctx().UseServices(&services);
    engine.host.config.Set("Install Directory", install());
  }

  std::string install() const { return tree.root(); }

  platform::headless::HeadlessWindow& window() { return engine.host.window; }
  // Makes the next 1/60 s step due.
  void NextTick() { engine.host.clock.Advance(17); }
  // AppStart's exit code is dropped here; a null window is reported as a failure but still
  // returned, so the test goes on.
  platform::Window* Start() {
    int code = -1;
    platform::Window* w = AppStart(MakeGameHooks(debug_menu), code);
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Counts exact matches only: "SoundUpdate(17)" and "SoundUpdate(34)" are different entries.
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : services.log) n += e == entry;
    return n;
  }

  testsupport::TempTree tree;
  // The game's debug menu, whose reset and frame hook the spine calls.
  CDebugMenu debug_menu;
  // The game and the scene beside the engine: the game's hooks boot it.
  testsupport::TestScene scene;
  // These references bind to members of `scene`, which is declared before them and so is already
  // built when they are set.
  testsupport::TestGame& game = scene.game;
  testsupport::TestEngine& engine = game.engine;
  RecordingServices services;
};

// Mixes the gtest fixture with Program, so test bodies reach the engine, services and window by
// their bare names.
class Spine : public ::testing::Test, public Program {};

TEST_F(Spine, StartsTheEngineInItsFixedOrder) {
  std::string install_dir_when_display_starts;
  bool manager_before_boot = true;
  // The probe runs at each recorded call, letting the test see the engine's state part-way through
  // start-up.
  services.probe = [&](const std::string& entry) {
    const char* dir = Ctx().file_io.GetInstallDir();
    if (entry == "InitDirectDraw") install_dir_when_display_starts = dir ? dir : "(none)";
    if (entry == "SeedRandom") {
      // Sampled at the last start-up call; false there means the game's manager task was not yet
      // registered, so the game boots after every service.
      manager_before_boot = Ctx().game_task.FindTask("CTamvikGeneral::GeneralManeger") != nullptr;
    }
  };
  platform::Window* w = Start();
  ASSERT_EQ(w, &window());
  EXPECT_EQ(window().title, "TAMVIKPC版");
  EXPECT_EQ(window().width, 640);
  EXPECT_EQ(window().height, 480);
  EXPECT_EQ(GetMainWindow(), w);
  ASSERT_NE(AppGetMenu(), nullptr);
  // The same command id the quit test sends as "quit command".
  EXPECT_EQ(AppGetMenu()->quit_command, 40002u);

  EXPECT_EQ(services.log,
            (Log{"LoadFont", "CreateDirectInput", "InitDirectDraw", "GetPrimaryColor(1)",
                 "SetPixelMode(2)", "SoundInit", "InputInit", "ScanDrives", "SeedRandom"}));
  // The install check ran first; the game booted last.
  EXPECT_EQ(install_dir_when_display_starts, install() + "\\");
  EXPECT_FALSE(manager_before_boot);
  EXPECT_NE(Ctx().game_task.FindTask("CTamvikGeneral::GeneralManeger"), nullptr);
  EXPECT_TRUE(window().boxes.empty());
  EXPECT_EQ(AppIsQuit(), 0u);
  EXPECT_TRUE(window().Pending().empty());
}

// Only the 0x7E0 mask gives pixel mode 2; 0x3E0, zero and all bits set give mode 1. Each case
// builds its own Program, so its count starts from an empty log, and the mask is printed in hex on
// failure.
TEST(SpineStart, PixelModeFollowsTheDisplaysGreen) {
  const struct {
    uint32_t green;
    const char* mode;
  } cases[] = {{0x7E0, "SetPixelMode(2)"},
               {0x3E0, "SetPixelMode(1)"},
               {0, "SetPixelMode(1)"},
               {0xFFFF, "SetPixelMode(1)"}};
  for (const auto& c : cases) {
    Program p;
    p.services.green = c.green;
    p.Start();
    EXPECT_EQ(p.Count(c.mode), 1) << std::hex << c.green;
  }
}

TEST_F(Spine, DisplayFailureReleasesTheEngineClosesAndStartsNothingMore) {
  // A zero result makes the display set-up fail.
  services.init_direct_draw = 0;
  platform::Window* w = CreateMainWindow();
  ASSERT_NE(w, nullptr);
  // AppInit is called directly on a window made by hand, skipping AppStart, so no "LoadFont"
  // appears in the log.
  EXPECT_EQ(AppInit(w), 0);
  EXPECT_EQ(services.log, Concat({"CreateDirectInput", "InitDirectDraw"}, kTermCalls));
  EXPECT_EQ(Ctx().game_task.FindTask("CTamvikGeneral::GeneralManeger"), nullptr);
  // The close is only queued, not carried out. Running the loop then handles it, and the run ends
  // with kExitSetupFailed and the window destroyed.
  const auto pending = window().Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, EventKind::kClose);

  EXPECT_EQ(RunLoop(w), kExitSetupFailed);
  EXPECT_FALSE(window().IsCreated());
}

TEST_F(Spine, MissingInstallShowsItsBoxAndEndsBeforeAnyWindow) {
  // The settings read as absent, which the box's last line reports as "(no settings)".
  engine.host.config.SetPresent(false);
  int code = -1;
  EXPECT_EQ(AppStart(MakeGameHooks(debug_menu), code), nullptr);
  EXPECT_EQ(code, kExitNotInstalled);
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_FALSE(window().boxes[0].owned);
  EXPECT_FALSE(window().boxes[0].window_open);
  EXPECT_EQ(window().boxes[0].caption, "ERROR");
  EXPECT_EQ(window().boxes[0].text,
            "没有安装TAMVIKＰＣ版\nThe settings file needs the line \"Install Directory = <the folder "
            "with the game's files>\"\n(no settings)");
  EXPECT_EQ(Ctx().file_io.GetInstallDir(), nullptr);
  EXPECT_FALSE(window().IsCreated());
  // The box is not owned by a window, and the engine is never initialised, because the install
  // check fails before any window exists.
  EXPECT_EQ(services.log, Log{"LoadFont"});  // nothing else of the engine started
}

// The probe task's function is a captureless lambda, so it reaches the recorder through this
// global; the test clears it again at its end.
RecordingServices* g_recorder = nullptr;

TEST_F(Spine, FrameRunsItsStepsInOrderAndNothingWhileInactive) {
  platform::Window* w = Start();
  AppSetActive(1);
  g_recorder = &services;
  Ctx().game_task.SetTaskSimple(
      nullptr, [](GameTaskRec*) { g_recorder->Record("Task"); }, "Probe");
  // Cleared after start-up, so the log holds only what the frames do.
  services.log.clear();

  NextTick();
  // AppFrame returns 1 when a step was due and ran through the gate, and 0 when none was due.
  EXPECT_EQ(AppFrame(w), 1);
  EXPECT_EQ(services.log,
            (Log{"InputGetState", "Task", "SoundUpdate(17)", "AnimeExec(17)", "ShowWindow"}));

  // No new step due: nothing runs.
  services.log.clear();
  EXPECT_EQ(AppFrame(w), 0);
  EXPECT_TRUE(services.log.empty());

  // Inactive: the gate still opens, but no input, task, sound, animation or compose step runs and
  // the game clock stands still.
  AppSetActive(0);
  for (int i = 0; i < 3; ++i) {
    NextTick();
    EXPECT_EQ(AppFrame(w), 1);
  }
  EXPECT_TRUE(services.log.empty());
  // Three inactive ticks added nothing: the game time is still the one active step of 17.
  EXPECT_EQ(Ctx().frame_rate.GetTime(), 17);

  AppSetActive(1);
  NextTick();
  EXPECT_EQ(AppFrame(w), 1);
  EXPECT_EQ(Count("Task"), 1);
  // Sound and animation receive the game time, and only active steps add to it.
  EXPECT_EQ(Count("SoundUpdate(34)"), 1);  // only active time counts: 17 + 17
  g_recorder = nullptr;
}

TEST_F(Spine, FlipFailureShowsItsBoxOnceClosesAndLaterFramesRunNothing) {
  platform::Window* w = Start();
  AppSetActive(1);
  // A zero result makes the flip fail at the end of the frame.
  services.show_window = 0;
  services.log.clear();

  NextTick();
  AppFrame(w);
  EXPECT_EQ(
      services.log,
      Concat({"InputGetState", "SoundUpdate(17)", "AnimeExec(17)", "ShowWindow"}, kTermCalls));
  ASSERT_EQ(window().boxes.size(), 1u);
  // Unlike the start-up boxes, this one is owned, because the game window exists by now.
  EXPECT_TRUE(window().boxes[0].owned);
  EXPECT_EQ(window().boxes[0].caption, "ERROR");
  EXPECT_EQ(window().boxes[0].text, "CDdrawFunc::ShowWindow Failed\n");
  const auto pending = window().Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, EventKind::kClose);

  services.log.clear();
  // After the failure, frames log nothing and no second box appears; the queued close still ends
  // the loop.
  for (int i = 0; i < 3; ++i) {
    NextTick();
    AppFrame(w);
  }
  EXPECT_TRUE(services.log.empty());
  EXPECT_EQ(window().boxes.size(), 1u);
  EXPECT_EQ(RunLoop(w), kExitSetupFailed);
}

// Each event is tried against movie states 0 to 3, with a fresh Program each time (28 runs). For
// example, Alt+F4 with state 2 does not quit: the loop runs all 20 iterations and returns no code.
// A close with state 3 quits, but without the release calls.
TEST(SpineQuit, QuitPathsAgainstTheMovieState) {
  // kEndsAlways: released and closed whatever the movie does (a termination signal).
  enum Outcome { kQuitsUnlessMovie, kAlwaysQuits, kEndsAlways, kNeverQuits };
  const struct {
    const char* name;
    Event event;
    Outcome outcome;
  } cases[] = {
      {"Alt+F4", {EventKind::kSysKeyDown, platform::kVkF4}, kQuitsUnlessMovie},
      {"quit command", {EventKind::kCommand, 40002}, kQuitsUnlessMovie},
      {"quit command, notification in the high word",
       {EventKind::kCommand, 0x10000 | 40002},
       kQuitsUnlessMovie},
      {"close", {EventKind::kClose, 0}, kAlwaysQuits},
      {"termination signal", {EventKind::kTerminate, 0}, kEndsAlways},
      {"Alt+F5", {EventKind::kSysKeyDown, 0x74}, kNeverQuits},
      {"another command", {EventKind::kCommand, 40001}, kNeverQuits},
  };
  for (const auto& c : cases) {
    for (int movie = 0; movie <= 3; ++movie) {
      SCOPED_TRACE(std::string(c.name) + ", movie state " + std::to_string(movie));
      Program p;
      platform::Window* w = p.Start();
      p.services.movie_state = movie;
      // Cleared after start-up, so the log shows only what the event caused.
      p.services.log.clear();
      p.window().PostEvent(c.event);
      const auto code = RunLoop(w);
      const bool quits = c.outcome == kAlwaysQuits || c.outcome == kEndsAlways ||
                         (c.outcome == kQuitsUnlessMovie && movie == 0);
      if (quits) {
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(p.window().IsCreated());
      } else {
        EXPECT_FALSE(code.has_value());
        EXPECT_TRUE(p.window().IsCreated());
      }
      // The quit request path releases the engine before the window closes.
      const bool terminated = quits && c.outcome != kAlwaysQuits;
      EXPECT_EQ(p.services.log, terminated ? kTermCalls : Log{});
    }
  }
}

TEST_F(Spine, SetQuitIsCarriedOutAtTheEndOfTheNextFrameStoppingAMovieFirst) {
  platform::Window* w = Start();
  AppSetActive(1);
  services.movie_state = 1;
  services.log.clear();

  // Only a request: nothing is released or queued until a frame runs.
  AppSetQuit();
  EXPECT_TRUE(services.log.empty());
  EXPECT_TRUE(window().Pending().empty());

  NextTick();
  AppFrame(w);
  // The movie is stopped and closed before the display and the sound it uses are released.
  EXPECT_EQ(
      services.log,
      Concat({"InputGetState", "SoundUpdate(17)", "AnimeExec(17)", "ShowWindow"}, kTermCalls));
  EXPECT_EQ(RunLoop(w), 0);
}

TEST_F(Spine, LoopModesDecideWhenFramesRun) {
  platform::Window* w = Start();
  AppSetActive(1);
  services.log.clear();
  int code = -1;

  // Mode 1: an iteration that dispatches an event runs no frame; the next one does.
  NextTick();
  window().PostEvent({EventKind::kPaint, 0});
  // MessageLoopStep returns true while the loop goes on.
  EXPECT_TRUE(MessageLoopStep(w, code));
  EXPECT_EQ(Count("InputGetState"), 0);
  EXPECT_TRUE(MessageLoopStep(w, code));
  EXPECT_EQ(Count("InputGetState"), 1);
  // No step due: the loop lets the CPU rest.
  const int idle = window().idle_calls;
  EXPECT_TRUE(MessageLoopStep(w, code));
  EXPECT_EQ(window().idle_calls, idle + 1);
  EXPECT_EQ(Count("InputGetState"), 1);

  // Mode 0: exactly one frame after each event, none without one.
  AppSetLoopMode(0);
  for (int i = 0; i < 3; ++i) window().PostEvent({EventKind::kPaint, 0});
  for (int i = 0; i < 3; ++i) {
    NextTick();
    EXPECT_TRUE(MessageLoopStep(w, code));
    // One frame from mode 1 before this loop, plus one per event handled.
    EXPECT_EQ(Count("InputGetState"), 2 + i);
  }
  NextTick();
  // Here no event was waiting, so no frame ran even though this tick made a step due.
  EXPECT_TRUE(MessageLoopStep(w, code));
  EXPECT_EQ(Count("InputGetState"), 4);

  // The movie's end notice comes from another thread; the loop handles it, then runs a frame.
  std::thread movie_thread([&] { GetMainWindow()->PostEvent({EventKind::kUser13, 0}); });
  movie_thread.join();
  EXPECT_TRUE(MessageLoopStep(w, code));
  // The notice is logged first, followed by the frame's four calls (input, sound, animation,
  // flip), which makes it fifth from the end. The step left due by the last tick lets this frame
  // run.
  EXPECT_EQ(services.log.end()[-5], "MovieOnGraphEvent");
  EXPECT_EQ(Count("InputGetState"), 5);

  // The mode is read anew in every iteration.
  AppSetLoopMode(1);
  NextTick();
  // Back in mode 1, a due step runs a frame without any event.
  EXPECT_TRUE(MessageLoopStep(w, code));
  EXPECT_EQ(Count("InputGetState"), 6);
}

TEST_F(Spine, WindowProcedureHandlesActivationAndTheMovieNotice) {
  platform::Window* w = Start();
  // Only two combinations act: activation with movie state 2 resumes, and deactivation with state
  // 1 pauses. The active flag follows the message's parameter in all eight cases.
  const struct {
    uint32_t active;
    int movie;
    Log calls;
  } cases[] = {
      {1, 2, {"MovieResume"}},
      {0, 1, {"MoviePause"}},
      {1, 1, {}},
      {0, 2, {}},
      {1, 0, {}},
      {0, 0, {}},
      {1, 3, {}},
      {0, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("active " + std::to_string(c.active) + ", movie " + std::to_string(c.movie));
    services.movie_state = c.movie;
    services.log.clear();
    MainWndProc(w, {EventKind::kActivateApp, c.active});
    EXPECT_EQ(AppIsActive(), c.active);
    EXPECT_EQ(services.log, c.calls);
  }

  services.log.clear();
  MainWndProc(w, {EventKind::kUser13, 0});
  EXPECT_EQ(services.log, Log{"MovieOnGraphEvent"});

  // Alt alone, an input-language change and a repaint do nothing of their own.
  services.log.clear();
  MainWndProc(w, {EventKind::kSysCommand, platform::kSysCommandKeyMenu});
  MainWndProc(w, {EventKind::kInputLanguageChangeRequest, 0});
  MainWndProc(w, {EventKind::kPaint, 0});
  EXPECT_TRUE(services.log.empty());
  EXPECT_TRUE(window().IsCreated());
  EXPECT_TRUE(window().Pending().empty());

  // Closing destroys the window and ends the loop with code 0; what was still queued for the
  // window is dropped.
  MainWndProc(w, {EventKind::kClose, 0});
  EXPECT_FALSE(window().IsCreated());
  const auto pending = window().Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].kind, EventKind::kQuit);
  EXPECT_EQ(pending[0].param, 0u);
  MainWndProc(w, {EventKind::kUser13, 0});
  MainWndProc(w, {EventKind::kSysKeyDown, platform::kVkF4});
  EXPECT_TRUE(services.log.empty());
}

TEST_F(Spine, WholeRunEndsWithTheQuitEventsCode) {
  // Alt+F4 waiting from the start: the program starts, quits and returns 0.
  window().PostEvent({EventKind::kSysKeyDown, platform::kVkF4});
  EXPECT_EQ(WinMain(MakeGameHooks(debug_menu)), 0);
  EXPECT_FALSE(window().IsCreated());
  // The teardown ran exactly once for the whole run.
  EXPECT_EQ(Count("FreeFont"), 1);

  Program other;
  other.window().PostEvent({EventKind::kQuit, 3});
  // WinMain returns the quit event's parameter as the exit code.
  EXPECT_EQ(WinMain(MakeGameHooks(other.debug_menu)), 3);
}

TEST_F(Spine, TraceSwitchSendsTracesToStderrForTheRun) {
  // Without the environment variable, only the "Trace" setting can turn tracing on.
  unsetenv("TAMVIK_TRACE");  // the setting alone decides here
  engine.host.config.Set("Trace", "1");
  services.probe = [](const std::string& entry) {
    if (entry == "InitDirectDraw") DebugPrint("probe %d\n", 7);
  };
  window().PostEvent({EventKind::kSysKeyDown, platform::kVkF4});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(MakeGameHooks(debug_menu)), 0);
  DebugPrint("after the run\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The trace from inside the run reaches stderr after a prefix ending in "] "; the print made
  // after WinMain returns does not, so tracing lasts only for the run.
  EXPECT_NE(err.find("] probe 7\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("after the run"), std::string::npos) << err;

  // Off by default.
  Program quiet;
  // The same probe in a Program without the Trace setting writes nothing to stderr.
  quiet.services.probe = services.probe;
  quiet.window().PostEvent({EventKind::kSysKeyDown, platform::kVkF4});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(MakeGameHooks(quiet.debug_menu)), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Spine, SecondInstanceShowsItsBoxAndEndsBeforeAnyWindow) {
  // The second-instance check runs after the fonts load but before any window, so the box is
  // unowned and only "LoadFont" is logged.
  window().another_instance = true;
  EXPECT_EQ(WinMain(MakeGameHooks(debug_menu)), kExitAlreadyRunning);
  ASSERT_EQ(window().boxes.size(), 1u);
  EXPECT_FALSE(window().boxes[0].owned);
  EXPECT_EQ(window().boxes[0].caption, "ERROR");
  EXPECT_EQ(window().boxes[0].text, "TAMVIKＰＣ版已經啟動了");
  EXPECT_FALSE(window().IsCreated());
  EXPECT_EQ(GetMainWindow(), nullptr);
  // Only the glyph fonts, which draw the box, were loaded.
  EXPECT_EQ(services.log, Log{"LoadFont"});
}

TEST_F(Spine, WindowThatCannotBeMadeEndsTheProgram) {
  window().create_fails = true;
  // No box is shown for this failure; only the exit status reports it.
  EXPECT_EQ(WinMain(MakeGameHooks(debug_menu)), kExitSetupFailed);
  EXPECT_TRUE(window().boxes.empty());
  EXPECT_EQ(services.log, Log{"LoadFont"});  // the fonts load before the window
  EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST_F(Spine, CursorFlagChangesTheSystemCursorAtMostOnce) {
  // The flag is not a counter: two shows and one hide leave the cursor hidden, and the second hide
  // changes nothing.
  AppShowCursor();
  AppShowCursor();
  AppHideCursor();
  EXPECT_EQ(AppIsCursorShown(), 0u);
  EXPECT_FALSE(window().cursor_visible);
  AppHideCursor();
  EXPECT_EQ(AppIsCursorShown(), 0u);
  AppShowCursor();
  EXPECT_EQ(AppIsCursorShown(), 1u);
  EXPECT_TRUE(window().cursor_visible);
}

TEST_F(Spine, MemoryStatusByIndex) {
  window().memory = {100, 200, 300, 400};
  const struct {
    int index;
    uint64_t bytes;
  } cases[] = {{0, 100}, {1, 200}, {2, 300}, {3, 400}, {5, 400}, {-1, 400}};
  for (const auto& c : cases) EXPECT_EQ(AppGetMemoryStatus(c.index), c.bytes) << c.index;
}

}  // namespace
