#pragma once
// What the SDL backend asks of the X window system itself, for a bare X server (no window
// manager: a kiosk, a plain "startx"). There nobody hands the keyboard to a new window: SDL gives
// it to each of its own windows as it appears and lets it fall to no window at all when that one
// goes, and SDL's own message box (a window of a process SDL forks for it) never gets it, so that
// only a mouse click could answer it. Nor can a termination signal reach that box.
//
// Every call here does nothing when SDL does not run on X11; the keyboard is left to the window
// manager when there is one.
//
// This header includes no SDL or X11 header.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct _XDisplay;

namespace platform::sdl {

// Gives the window the keyboard on a bare X server. When the window goes, the keyboard falls to
// the window under the pointer (not to no window at all).
void GiveKeyboard(SDL_Window* window);

// The program window takes the keyboard back on a bare X server, where nobody else would hand it
// over: kAlways (a click on it) unless it holds it already; kWhenUnheld (it shows or is
// uncovered) only when no window holds it, the keyboard having fallen to the pointer's window or
// to none, as when another program's box that held it went.
enum class Reclaim { kAlways, kWhenUnheld };
void ReclaimKeyboard(SDL_Window* window, Reclaim when);

// Notes, on a bare X server, the window that holds the keyboard when made, of whichever program;
// GiveBack hands the keyboard back to it when it still shows. A box notes it before it takes the
// keyboard and gives it back once answered: the keyboard returns to where it was (the running
// copy's window, for the box of a second copy) instead of falling to the pointer's window, which
// no program then takes as having it. Nothing is noted under a window manager, which hands the
// keyboard on itself, nor when no window held it.
class KeyboardHolder {
 public:
  KeyboardHolder();
  ~KeyboardHolder();
  KeyboardHolder(const KeyboardHolder&) = delete;
  KeyboardHolder& operator=(const KeyboardHolder&) = delete;

  // Whether the keyboard went back to the noted window.
  bool GiveBack() const;

 private:
  _XDisplay* display_ = nullptr;  // a connection of its own: there may be no program window yet
  unsigned long window_ = 0;      // the noted window; 0: none
};

// Lives while SDL's own message box titled `caption` is up (the calling thread shows it meanwhile):
// a thread of its own finds the box once it shows, gives it the keyboard on a bare X server, and
// closes it, as a window manager's close button does, once `close_requested` returns true (it is
// asked on that thread).
class ForeignBoxWatch {
 public:
  ForeignBoxWatch(const std::string& caption, std::function<bool()> close_requested);
  ~ForeignBoxWatch();
  ForeignBoxWatch(const ForeignBoxWatch&) = delete;
  ForeignBoxWatch& operator=(const ForeignBoxWatch&) = delete;

 private:
  void Run();

  std::string caption_;
  std::function<bool()> close_requested_;
  _XDisplay* display_ = nullptr;  // a connection of the watch's own
  std::vector<unsigned long> before_;  // the top-level windows before the box
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace platform::sdl
