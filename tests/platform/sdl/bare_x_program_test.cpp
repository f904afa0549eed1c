// The running program on a bare X server (a private Xvfb, no window manager), on a copy of the
// sample install directory, as a person meets it: a termination signal ends it while a movie
// plays. Skipped where no Xvfb is installed.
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
#include <vector>

#include "engine/app/app_state.h"
#include "testsupport/temp_tree.h"
// Last: it includes Xlib, whose macros (None, True, Status, ...) clash with the headers above.
#include "tests/platform/sdl/bare_x.h"

namespace {

namespace fs = std::filesystem;
using bare_x::BareXServer;
using bare_x::Within;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kOpeningStarts = "SetTask CTamvikGeneral::OpeningMovieSeq";
constexpr const char* kMoviePosition = "MovieObject::End = ";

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
    std::vector<std::string> env = {
        "DISPLAY=" + x_.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8",
        "HOME=" + tree_.root(), "XDG_CONFIG_HOME=" + tree_.Path("config"),
        "XDG_RUNTIME_DIR=" + tree_.Path("runtime"), "TAMVIK_TRACE=1",
        // What the person meets is tested here, not the program's leaks (their own tests).
        "ASAN_OPTIONS=detect_leaks=0"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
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

  std::string Trace(const std::string& trace) const { return bare_x::ReadAll(tree_.Path(trace)); }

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

}  // namespace
