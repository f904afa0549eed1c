// The running program on a bare X server (a private Xvfb, no window manager), on a copy of the
// sample install directory, as a person meets it: a termination signal ends it while a movie
// plays; a second copy's box gives the keyboard back to the first copy once answered, which then
// answers keys again; the game window takes the keyboard back when clicked, or when uncovered
// while no window holds it, and shows its picture again when uncovered. Skipped where no Xvfb (or
// no XTEST library for keys and clicks) is installed.
//
// The program's traces (TAMVIK_TRACE) say where it is: the opening movie plays once its sequence
// has started and the movie reports its position.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app_state.h"
#include "testsupport/temp_tree.h"
// Last: it includes Xlib, whose macros (None, True, Status, ...) clash with the headers above.
#include "tests/platform/sdl/bare_x.h"

namespace {

namespace fs = std::filesystem;
using bare_x::BareXServer;
using bare_x::CountOf;
using bare_x::Within;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kModeChange = "NextMode=";
constexpr const char* kOpeningStarts = "SetTask CTamvikGeneral::OpeningMovieSeq";
constexpr const char* kMoviePosition = "MovieObject::End = ";
constexpr const char* kTitleStarts = "NextMode=GM_TITLE";

// Copies of the program on one copy of the sample install directory, with one settings file and
// one single-instance lock; each copy's traces go to a file of its own. Copies still running at
// the end are killed.
class SampleCopies {
 public:
  explicit SampleCopies(const BareXServer& x) : x_(x) {
    tree_.MakeDir("runtime");
    ::chmod(tree_.Path("runtime").c_str(), 0700);
    fs::copy(TAMVIK_SAMPLE_DIR, tree_.Path("install"), fs::copy_options::recursive);
    tree_.Write("config/tamvik/tamvik.conf",
                "Install Directory = " + tree_.Path("install") + "\n");
  }
  ~SampleCopies() {
    for (const pid_t pid : running_) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  SampleCopies(const SampleCopies&) = delete;
  SampleCopies& operator=(const SampleCopies&) = delete;

  // Starts a copy, its traces in the file `trace` of the tree; its pid.
  pid_t Start(const std::string& trace) {
    const std::vector<std::string> env =
        bare_x::ProgramEnv(x_.name(), tree_.root(), {"TAMVIK_TRACE=1"});
    // The working directory is the install directory, which holds the glyph fonts.
    const pid_t pid =
        bare_x::Spawn({TAMVIK_PROGRAM}, env, tree_.Path("install"), -1, tree_.Path(trace));
    if (pid > 0) running_.push_back(pid);
    return pid;
  }

  // The copy's exit status once it has ended within the time.
  std::optional<int> End(pid_t pid, milliseconds limit) {
    const std::optional<int> status = bare_x::WaitForExit(pid, limit);
    if (status) std::erase(running_, pid);
    return status;
  }

  std::string Trace(const std::string& trace) const { return tree_.Read(trace); }

  // Whether the copy's game has started within the time: its window is made for good (SDL makes
  // it again for its renderer at first) and its first mode taken.
  bool Started(const std::string& trace, milliseconds limit) const {
    return Within(limit, [&] { return Trace(trace).find(kModeChange) != std::string::npos; });
  }

  // Whether the copy's opening movie plays within the time (the maker logo and the staff card
  // before it take some twenty seconds).
  bool OpeningPlays(const std::string& trace, milliseconds limit) const {
    return Within(limit, [&] {
      const std::string text = Trace(trace);
      const size_t opening = text.find(kOpeningStarts);
      return opening != std::string::npos &&
             text.find(kMoviePosition, opening) != std::string::npos;
    });
  }

 private:
  const BareXServer& x_;
  testsupport::TempTree tree_;
  std::vector<pid_t> running_;
};

TEST(BareXProgram, ATerminationSignalEndsTheProgramWhileAMoviePlays) {
  const BareXServer x;
  if (x.display() == nullptr) GTEST_SKIP() << "no Xvfb to run the program on";
  SampleCopies copies(x);
  const pid_t program = copies.Start("trace");
  ASSERT_GT(program, 0);
  ASSERT_TRUE(copies.OpeningPlays("trace", seconds(120))) << "the opening did not come";
  ::kill(program, SIGTERM);
  // The movie is stopped, the program ends as from any other state (the movie alone runs on for
  // over a minute, and the title after it for ever).
  EXPECT_EQ(copies.End(program, seconds(10)), std::optional<int>(0));
}

TEST(BareXProgram, ASecondCopysBoxLeavesTheFirstCopyAnsweringKeys) {
  const BareXServer x;
  if (x.display() == nullptr) GTEST_SKIP() << "no Xvfb to run the program on";
  if (!x.CanPressKeys()) GTEST_SKIP() << "no XTEST library to press keys with";
  SampleCopies copies(x);
  const pid_t first = copies.Start("first");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(copies.OpeningPlays("first", seconds(120))) << "the opening did not come";
  const Window window = x.WaitForKeyboardOf(first, seconds(5));
  ASSERT_NE(window, 0u) << "the game lacks the keyboard";

  // The second copy's box takes the keyboard (the first copy pauses); Return answers it.
  const std::vector<Window> before = x.Windows();
  const pid_t second = copies.Start("second");
  ASSERT_GT(second, 0);
  ASSERT_TRUE(x.WaitForKeyboard("ERROR", before, seconds(30))) << "no box holding the keyboard";
  x.PressKey(XK_Return);
  EXPECT_EQ(copies.End(second, seconds(10)), std::optional<int>(kExitAlreadyRunning));

  // The keyboard is the first copy's again; its opening goes on, and it answers keys: the start
  // key ends the opening.
  EXPECT_TRUE(x.WaitForFocusOn(window, seconds(5)))
      << "the keyboard is at 0x" << std::hex << x.Focus() << ", not at the game";
  const size_t positions = CountOf(copies.Trace("first"), kMoviePosition);
  EXPECT_TRUE(Within(seconds(10), [&] {
    return CountOf(copies.Trace("first"), kMoviePosition) > positions + 2;
  })) << "the first copy stays paused";
  const size_t titles = CountOf(copies.Trace("first"), kTitleStarts);
  x.PressKey(XK_Shift_L, milliseconds(200));
  EXPECT_TRUE(Within(seconds(20), [&] {
    return CountOf(copies.Trace("first"), kTitleStarts) > titles;
  })) << "the first copy did not answer the key";

  ::kill(first, SIGTERM);
  EXPECT_EQ(copies.End(first, seconds(10)), std::optional<int>(0));
}

TEST(BareXProgram, TheGameWindowTakesTheKeyboardBackAndShowsItsPictureAgain) {
  const BareXServer x;
  if (x.display() == nullptr) GTEST_SKIP() << "no Xvfb to run the program on";
  if (!x.CanPressKeys()) GTEST_SKIP() << "no XTEST library to click with";
  SampleCopies copies(x);
  const pid_t program = copies.Start("trace");
  ASSERT_GT(program, 0);
  ASSERT_TRUE(copies.Started("trace", seconds(60))) << "the game did not start";
  const Window game = x.WaitForKeyboardOf(program, seconds(5));
  ASSERT_NE(game, 0u) << "the game lacks the keyboard";

  // Another program's window takes the keyboard: the game pauses and draws nothing new.
  const Window other = x.MakeWindow(700, 500, 100, 100, 0x204060);
  x.GiveKeyboard(other);
  std::this_thread::sleep_for(seconds(1));

  {
    SCOPED_TRACE("uncovered while another window holds the keyboard");
    // A colour no 16-bit picture shows exactly.
    constexpr unsigned long kCover = 0x13579B;
    constexpr int kX = 200, kY = 150, kWidth = 400, kHeight = 300;
    const Window cover = x.MakeWindow(kX, kY, kWidth, kHeight, kCover);
    ASSERT_TRUE(Within(seconds(5), [&] {
      return x.CountColour(kX, kY, kWidth, kHeight, kCover) == kWidth * kHeight;
    }));
    x.DestroyWindow(cover);
    EXPECT_TRUE(Within(seconds(5), [&] {
      return x.CountColour(kX, kY, kWidth, kHeight, kCover) < kWidth * kHeight / 2;
    })) << "what covered the game stays on the screen";
    EXPECT_EQ(x.Focus(), other) << "the game took the keyboard from the window holding it";
  }
  {
    SCOPED_TRACE("clicked");
    x.Click(100, 300);
    EXPECT_TRUE(x.WaitForFocusOn(game, seconds(5)))
        << "the keyboard is at 0x" << std::hex << x.Focus() << ", not at the game";
  }
  {
    SCOPED_TRACE("uncovered while no window holds the keyboard");
    x.GiveKeyboard(other);
    ASSERT_TRUE(x.WaitForFocusOn(other, seconds(5)));
    x.DestroyWindow(other);  // the keyboard falls to the pointer's window
    EXPECT_TRUE(x.WaitForFocusOn(game, seconds(5)))
        << "the keyboard is at 0x" << std::hex << x.Focus() << ", not at the game";
  }

  ::kill(program, SIGTERM);
  EXPECT_EQ(copies.End(program, seconds(10)), std::optional<int>(0));
}

}  // namespace
