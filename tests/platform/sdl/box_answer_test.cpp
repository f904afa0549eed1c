// The program's start-up boxes on a bare X server (a private Xvfb, no window manager), as a person
// meets them with only a keyboard: the box holds the keyboard wherever the pointer is, Return,
// Escape or numpad Enter answer it, and a termination signal ends the program while it is up,
// each with the box's status. Skipped where no Xvfb (or no XTEST library for the keys) is
// installed.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app_state.h"
#include "testsupport/temp_tree.h"

// Last: Xlib's macros (None, True, Status, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string candidate = list.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts `argv` with the environment and working directory given; its pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, int keep_fd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    if (pid > 0) ::setpgid(pid, pid);  // (both sides: whichever runs first)
    return pid;
  }
  ::setpgid(0, 0);  // a group of its own, which ends whole (with a box process it forks)
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keep_fd) ::close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> vars;
  for (const std::string& e : env) vars.push_back(const_cast<char*>(e.c_str()));
  vars.push_back(nullptr);
  ::execve(args[0], args.data(), vars.data());
  ::_exit(127);
}

// The exit status once the process has ended within the time, else nothing (it still runs).
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  do {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < end);
  return std::nullopt;
}

// A private X server without a window manager, for the whole test program.
class BareXServer {
 public:
  BareXServer() {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                  "-nolisten", "tcp"},
                 {}, "", fds[1]);
    ::close(fds[1]);
    // The server writes its display number once it takes clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    // A window may go while it is looked at: no error ends the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~BareXServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!WaitForExit(pid_, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
  }
  BareXServer(const BareXServer&) = delete;
  BareXServer& operator=(const BareXServer&) = delete;

  Display* display() const { return display_; }
  const std::string& name() const { return name_; }

  // The top-level windows.
  std::vector<Window> Windows() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    std::vector<Window> out(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
  }

  // A top-level window titled `caption`, not among `before`, that shows, within the time; 0 when
  // none came.
  Window WaitForWindow(const std::string& caption, const std::vector<Window>& before,
                       std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    do {
      Window found = 0;
      for (Window w : Windows()) {
        if (found != 0 || std::find(before.begin(), before.end(), w) != before.end()) continue;
        XWindowAttributes a;
        if (Title(w) == caption && XGetWindowAttributes(display_, w, &a) != 0 &&
            a.map_state == IsViewable) {
          found = w;
        }
      }
      if (found != 0) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return 0;
  }

  // Whether a window titled `caption`, not among `before`, holds the keyboard within the time
  // (SDL may make a window again once it shows, so it is known by its title).
  bool WaitForKeyboard(const std::string& caption, const std::vector<Window>& before,
                       std::chrono::milliseconds limit) const {
    const auto end = Clock::now() + limit;
    do {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      if (focus != None && focus != PointerRoot &&
          std::find(before.begin(), before.end(), focus) == before.end() &&
          Title(focus) == caption) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return false;
  }

  // Whether keys can be pressed: the XTEST extension's library is there.
  bool CanPressKeys() const { return FakeKeyEvent() != nullptr; }

  // A key pressed and let go on the server's keyboard (the XTEST extension, as a person's key):
  // the server hands it to the window that holds the keyboard, or to the one under the pointer.
  void PressKey(KeySym key) const {
    const unsigned int code = XKeysymToKeycode(display_, key);
    FakeKeyEvent()(display_, code, 1, 0);
    FakeKeyEvent()(display_, code, 0, 0);
    XFlush(display_);
  }

  // The pointer into the corner, away from any box a program centres.
  void PointerToTheCorner() const {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, 0, 0);
    XFlush(display_);
  }

 private:
  // The window's title, UTF-8 or plain, as its bytes.
  std::string Title(Window w) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "WM_NAME", False), 0, 256, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 8) {
      title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    return title;
  }

  using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
  static FakeKey FakeKeyEvent() {
    static void* library = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<FakeKey>(::dlsym(library, "XTestFakeKeyEvent"))
                              : nullptr;
  }

  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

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
    std::vector<std::string> env = {
        "DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8",
        "HOME=" + tree.root(), "XDG_CONFIG_HOME=" + tree.Path("config"),
        "XDG_RUNTIME_DIR=" + tree.Path("runtime"),
        // The box's answer is what is tested here, not the program's leaks (their own tests).
        "ASAN_OPTIONS=detect_leaks=0"};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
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
    ::kill(-program, SIGKILL);  // what is left of its group (nothing, when all went well)
    if (!status) {
      ::kill(program, SIGKILL);
      ::waitpid(program, nullptr, 0);
    }
    if (lock >= 0) ::close(lock);
  }
}

}  // namespace
