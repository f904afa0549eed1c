// The program's start-up boxes on a bare X server (a private Xvfb, no window manager), as a person
// meets them with only a keyboard: the box holds the keyboard wherever the pointer is, Return,
// Escape or numpad Enter answer it, and a termination signal ends the program while it is up,
// each with the box's status; the keyboard then goes back to the window that held it before the
// box (the running copy's, for the box of a second copy). Skipped where no Xvfb (or no XTEST
// library for the keys) is installed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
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
using bare_x::Spawn;
using bare_x::WaitForExit;

TEST(BoxAnswers, TheKeyboardOrASignalAnswersAStartUpBoxWithItsStatus) {
  const BareXServer x;
  if (x.display() == nullptr) GTEST_SKIP() << "no Xvfb to run the boxes on";
  if (!x.CanPressKeys()) GTEST_SKIP() << "no XTEST library to press keys with";
  enum class Box { kSystem, kGlyphs };  // SDL's box (text the glyph fonts lack) or the program's
  const struct {
    const char* name;
    Box box;
    KeySym key;  // 0: a signal instead
    int signal;
    int status;
  } cases[] = {
      {"not installed (SDL's box), Return", Box::kSystem, XK_Return, 0, kExitNotInstalled},
      {"not installed (SDL's box), Escape", Box::kSystem, XK_Escape, 0, kExitNotInstalled},
      {"not installed (SDL's box), SIGTERM", Box::kSystem, 0, SIGTERM, kExitNotInstalled},
      {"already running (the glyph box), numpad Enter", Box::kGlyphs, XK_KP_Enter, 0,
       kExitAlreadyRunning},
      {"already running (the glyph box), SIGINT", Box::kGlyphs, 0, SIGINT, kExitAlreadyRunning},
  };
  // A window of another program, which holds the keyboard when each box comes.
  const Window holder = x.MakeWindow(0, 0, 200, 100, 0x204060);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempTree tree;
    tree.MakeDir("runtime");
    ::chmod(tree.Path("runtime").c_str(), 0700);
    tree.MakeDir("work");
    int lock = -1;
    if (c.box == Box::kSystem) {
      tree.Write("config/tamvik/tamvik.conf", "Windowed = yes\n");  // no install directory
    } else {
      tree.Write("config/tamvik/tamvik.conf", "Install Directory = " + tree.root() + "\n");
      for (const char* font : {"CHT.DAT", "CHT24.DAT", "ENG12.DAT"}) {
        fs::copy_file(fs::path(TAMVIK_SAMPLE_DIR) / font, fs::path(tree.Path("work")) / font);
      }
      // Another copy holds the single-instance lock.
      lock = ::open(tree.Path("runtime/tamvik.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    const std::vector<std::string> env = bare_x::ProgramEnv(x.name(), tree.root());
    x.GiveKeyboard(holder);
    const std::vector<Window> before = x.Windows();
    const pid_t program = Spawn({TAMVIK_PROGRAM}, env, tree.Path("work"));
    ASSERT_GT(program, 0);
    const Window box = x.WaitForWindow("ERROR", before, std::chrono::seconds(20));
    EXPECT_NE(box, 0u) << "no box came";
    if (box != 0) {
      // Wherever the pointer is, the box holds the keyboard.
      x.PointerToTheCorner();
      EXPECT_TRUE(x.WaitForKeyboard("ERROR", before, std::chrono::seconds(5)))
          << "the box lacks the keyboard";
      if (c.key != 0) {
        x.PressKey(c.key);
      } else {
        ::kill(program, c.signal);
      }
    }
    const std::optional<int> status = WaitForExit(program, std::chrono::seconds(5));
    EXPECT_EQ(status, std::optional<int>(c.status));
    // Not left to the window under the pointer, which would take itself as not having it.
    EXPECT_TRUE(x.WaitForFocusOn(holder, std::chrono::seconds(2)))
        << "the keyboard did not go back to the window that held it (it is at 0x" << std::hex
        << x.Focus() << ")";
    ::kill(-program, SIGKILL);  // what is left of its group (nothing, when all went well)
    if (!status) {
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
    }
    if (lock >= 0) ::close(lock);
  }
}

}  // namespace
