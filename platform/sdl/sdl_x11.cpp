#include "platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>

namespace platform::sdl {

namespace {

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// A window manager announces itself on the root window (the property SDL looks at too).
bool WindowManagerPresent(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                     XA_WINDOW, &type, &format, &items, &after, &data);
  if (data != nullptr) XFree(data);
  return got == Success && type == XA_WINDOW && items == 1;
}

// Only a window that shows can take the keyboard (any other makes the server refuse the request).
bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Gives the window the keyboard on a server without a window manager; false while the window
// does not show yet.
bool FocusBare(Display* display, Window window) {
  if (!Viewable(display, window)) return false;
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XFlush(display);
  return true;
}

// The same where a window manager may be present, which then gives the keyboard itself.
bool Focus(Display* display, Window window) {
  return WindowManagerPresent(display) || FocusBare(display, window);
}

// SDL shows its box in a process it forks, while the watch's thread runs: a fork copies the
// locks that thread holds (the allocator's, Xlib's) as they stand, and a copy taken in the middle
// of an X call would leave the box's process waiting on them for ever. The thread makes its calls
// under this lock, and a fork waits until it is between them.
std::mutex g_watch_calls;
std::once_flag g_fork_guard;

void GuardForks() {
  std::call_once(g_fork_guard, [] {
    pthread_atfork([] { g_watch_calls.lock(); }, [] { g_watch_calls.unlock(); },
                   [] { g_watch_calls.unlock(); });
  });
}

// The connections of this file's own (a box watch's, a keyboard holder's) may meet a window that
// has just gone (a box answered at that moment, another program's window closed): errors on them
// are dropped; the program's own connection keeps the handler it had. Xlib has one handler for
// all connections: it is put in while any quiet connection is open.
std::mutex g_handler_mutex;
std::array<std::atomic<Display*>, 4> g_quiet_displays{};
int g_quiet_count = 0;
XErrorHandler g_previous_handler = nullptr;

int QuietErrorHandler(Display* display, XErrorEvent* error) {
  for (const std::atomic<Display*>& quiet : g_quiet_displays) {
    if (quiet.load() == display) return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, error) : 0;
}

// Opens a connection whose errors are dropped; null when none opens (or too many are open).
Display* OpenQuietDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  std::lock_guard lock(g_handler_mutex);
  for (std::atomic<Display*>& quiet : g_quiet_displays) {
    if (quiet.load() != nullptr) continue;
    quiet.store(display);
    if (g_quiet_count++ == 0) g_previous_handler = XSetErrorHandler(QuietErrorHandler);
    return display;
  }
  XCloseDisplay(display);
  return nullptr;
}

void CloseQuietDisplay(Display* display) {
  if (display == nullptr) return;
  XSync(display, False);  // errors still on their way come in while the connection is quiet
  {
    std::lock_guard lock(g_handler_mutex);
    for (std::atomic<Display*>& quiet : g_quiet_displays) {
      if (quiet.load() == display) quiet.store(nullptr);
    }
    if (--g_quiet_count == 0) {
      XSetErrorHandler(g_previous_handler);
      g_previous_handler = nullptr;
    }
  }
  XCloseDisplay(display);
}

// No window holds the keyboard: it goes to the window under the pointer, or nowhere.
bool Unheld(Display* display, Window focus) {
  return focus == None || focus == PointerRoot || focus == DefaultRootWindow(display);
}

// The X connection and window of an SDL window on X11; false for any other.
bool X11Window(SDL_Window* window, Display*& display, Window& xwindow) {
  if (window == nullptr || !OnX11()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

std::vector<unsigned long> TopLevelWindows(Display* display) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> out;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    out.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return out;
}

// A window's title as its bytes: the UTF-8 one, else the plain one of whatever encoding (SDL
// writes the plain one in UTF-8 too under a UTF-8 locale, which XFetchName does not read).
std::string Title(Display* display, Window window) {
  for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
    const Atom atom = XInternAtom(display, property, True);
    if (atom == None) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, window, atom, 0, 256, False, AnyPropertyType,
                                       &type, &format, &items, &after, &data);
    std::string title;
    const bool found = got == Success && data != nullptr && format == 8;
    if (found) title.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    if (found) return title;
  }
  return {};
}

bool Named(Display* display, Window window, const std::string& caption) {
  return Title(display, window) == caption;
}

// The box among the windows that were not there before it: a top-level window of its title, or
// (under a window manager that frames its windows) a child of one.
Window FindBox(Display* display, const std::vector<unsigned long>& before,
               const std::string& caption) {
  for (unsigned long candidate : TopLevelWindows(display)) {
    if (std::find(before.begin(), before.end(), candidate) != before.end()) continue;
    if (Named(display, candidate, caption)) return candidate;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, candidate, &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count && found == None; ++i) {
        if (Named(display, children[i], caption)) found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    if (found != None) return found;
  }
  return None;
}

// What a window manager's close button sends.
void AskToClose(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace

void GiveKeyboard(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = None;
  if (X11Window(window, display, xwindow)) Focus(display, xwindow);
}

void ReclaimKeyboard(SDL_Window* window, Reclaim when) {
  Display* display = nullptr;
  Window xwindow = None;
  if (!X11Window(window, display, xwindow) || WindowManagerPresent(display)) return;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == xwindow || (when == Reclaim::kWhenUnheld && !Unheld(display, focus))) return;
  FocusBare(display, xwindow);
}

KeyboardHolder::KeyboardHolder() {
  if (!OnX11()) return;
  display_ = OpenQuietDisplay();
  if (display_ == nullptr) return;
  Window focus = None;
  int revert = 0;
  if (!WindowManagerPresent(display_)) XGetInputFocus(display_, &focus, &revert);
  if (!Unheld(display_, focus)) window_ = focus;
}

KeyboardHolder::~KeyboardHolder() { CloseQuietDisplay(display_); }

bool KeyboardHolder::GiveBack() const {
  if (display_ == nullptr || window_ == None) return false;
  // Noted only without a window manager. The window may have gone meanwhile (its program ended):
  // then the keyboard stays where it fell.
  if (!FocusBare(display_, window_)) return false;
  XSync(display_, False);
  return true;
}

ForeignBoxWatch::ForeignBoxWatch(const std::string& caption,
                                 std::function<bool()> close_requested)
    : caption_(caption), close_requested_(std::move(close_requested)) {
  if (!OnX11()) return;
  GuardForks();
  display_ = OpenQuietDisplay();
  if (display_ == nullptr) return;
  // Before the box shows: what was there already is not the box.
  before_ = TopLevelWindows(display_);
  thread_ = std::thread([this] { Run(); });
  // Until the thread runs its own code: starting a thread takes locks too (its stack, its
  // allocator cache), which the box's fork must not copy half way.
  while (!running_.load()) std::this_thread::yield();
}

ForeignBoxWatch::~ForeignBoxWatch() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  CloseQuietDisplay(display_);
}

void ForeignBoxWatch::Run() {
  running_.store(true);
  Window box = None;
  bool focused = false;
  bool close_sent = false;
  while (!stop_.load()) {
    {
      const std::lock_guard calls(g_watch_calls);
      if (box == None) box = FindBox(display_, before_, caption_);
      if (box != None && !focused) focused = Focus(display_, box);
      if (box != None && !close_sent && close_requested_ && close_requested_()) {
        AskToClose(display_, box);
        close_sent = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace platform::sdl
