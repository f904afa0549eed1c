#pragma once
// The program itself on a private X server without a window manager (Xvfb), for the tests of what
// a person meets there: starting the program, waiting for its windows and its traces, pressing
// keys and clicking through the XTEST extension (its library opened at run time), windows of the
// test's own that take the keyboard or cover the program's, and the pixels on the screen.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, True, Status, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace bare_x {

using Clock = std::chrono::steady_clock;

inline std::string FindOnPath(const std::string& name) {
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

// Starts `argv` with the environment and working directory given, in a process group of its own;
// its pid, or -1. Its standard error goes to `err_path` when given, else nowhere.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& dir, int keep_fd = -1, const std::string& err_path = "") {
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
  const int err =
      err_path.empty() ? null : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(err >= 0 ? err : null, 2);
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
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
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

// Whether the condition holds within the time (asked every 20 ms).
template <typename Condition>
bool Within(std::chrono::milliseconds limit, Condition condition) {
  const auto end = Clock::now() + limit;
  do {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < end);
  return false;
}

// The program's environment on the X server `display`: its home `home`, its settings under
// home/config, its runtime directory home/runtime (made by the caller, private), SDL on X11 without
// sound, and `more`. What a person meets is tested with it, not the program's leaks (their own
// tests).
inline std::vector<std::string> ProgramEnv(const std::string& display, const std::string& home,
                                           std::vector<std::string> more = {}) {
  std::vector<std::string> env = {
      "DISPLAY=" + display,        "SDL_VIDEODRIVER=x11",
      "SDL_AUDIODRIVER=dummy",     "LANG=C.UTF-8",
      "HOME=" + home,              "XDG_CONFIG_HOME=" + home + "/config",
      "XDG_RUNTIME_DIR=" + home + "/runtime", "ASAN_OPTIONS=detect_leaks=0"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

inline size_t CountOf(const std::string& text, const std::string& fragment) {
  size_t count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos;
       at = text.find(fragment, at + fragment.size())) {
    ++count;
  }
  return count;
}

// A private X server without a window manager, for the whole test.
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
    Window found = 0;
    Within(limit, [&] {
      for (Window w : Windows()) {
        if (std::find(before.begin(), before.end(), w) != before.end()) continue;
        if (Title(w) == caption && Shows(w)) found = w;
      }
      return found != 0;
    });
    return found;
  }

  // The window of the process that holds the keyboard, within the time; 0 when none did.
  Window WaitForKeyboardOf(pid_t pid, std::chrono::milliseconds limit) const {
    Window found = 0;
    Within(limit, [&] {
      const Window focus = Focus();
      if (focus != None && focus != PointerRoot && PidOf(focus) == pid) found = focus;
      return found != 0;
    });
    return found;
  }

  // Whether a window titled `caption`, not among `before`, holds the keyboard within the time
  // (SDL may make a window again once it shows, so it is known by its title).
  bool WaitForKeyboard(const std::string& caption, const std::vector<Window>& before,
                       std::chrono::milliseconds limit) const {
    return Within(limit, [&] {
      const Window focus = Focus();
      return focus != None && focus != PointerRoot &&
             std::find(before.begin(), before.end(), focus) == before.end() &&
             Title(focus) == caption;
    });
  }

  // The window that holds the keyboard (None, or PointerRoot: the window under the pointer).
  Window Focus() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }

  // Whether the window holds the keyboard within the time.
  bool WaitForFocusOn(Window window, std::chrono::milliseconds limit) const {
    return Within(limit, [&] { return Focus() == window; });
  }

  // A plain window of the test's own at (x, y), of one colour (0xRRGGBB, its background, which
  // the server paints), shown over the others.
  Window MakeWindow(int x, int y, int width, int height, unsigned long colour) const {
    XSetWindowAttributes attributes;
    attributes.background_pixel = colour;
    const Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y,
                                   static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                                   &attributes);
    XMapRaised(display_, w);
    XSync(display_, False);
    Within(std::chrono::seconds(5), [&] { return Shows(w); });
    return w;
  }

  // Gives the window the keyboard, as a program does for itself on a bare server.
  void GiveKeyboard(Window window) const {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }

  void DestroyWindow(Window window) const {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }

  // How many pixels of the screen's rectangle have the colour (0xRRGGBB).
  int CountColour(int x, int y, int width, int height, unsigned long colour) const {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y,
                              static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int count = 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        if ((XGetPixel(image, col, row) & 0xFFFFFF) == colour) ++count;
      }
    }
    XDestroyImage(image);
    return count;
  }

  // Whether keys can be pressed and buttons clicked: the XTEST extension's library is there.
  bool CanPressKeys() const { return Xtst("XTestFakeKeyEvent") != nullptr; }

  // A key pressed and let go on the server's keyboard (the XTEST extension, as a person's key):
  // the server hands it to the window that holds the keyboard, or to the one under the pointer.
  // `hold`: how long it stays down (a game reads its keys once a frame).
  void PressKey(KeySym key, std::chrono::milliseconds hold = std::chrono::milliseconds(0)) const {
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    const auto fake = reinterpret_cast<FakeKey>(Xtst("XTestFakeKeyEvent"));
    const unsigned int code = XKeysymToKeycode(display_, key);
    fake(display_, code, 1, 0);
    XFlush(display_);
    if (hold.count() > 0) std::this_thread::sleep_for(hold);
    fake(display_, code, 0, 0);
    XFlush(display_);
  }

  // The left button clicked at the point of the screen.
  void Click(int x, int y) const {
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    reinterpret_cast<FakeMotion>(Xtst("XTestFakeMotionEvent"))(display_, -1, x, y, 0);
    const auto button = reinterpret_cast<FakeButton>(Xtst("XTestFakeButtonEvent"));
    button(display_, 1, 1, 0);
    button(display_, 1, 0, 0);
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

  bool Shows(Window w) const {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
  }

  // The process that made the window (its _NET_WM_PID), or 0.
  pid_t PidOf(Window w) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32 && items == 1) {
      pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  static void* Xtst(const char* function) {
    static void* library = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? ::dlsym(library, function) : nullptr;
  }

  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

}  // namespace bare_x
