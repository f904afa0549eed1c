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
// the window under the pointer (not to no window at all), so that the program behind a box that
// closes gets it back.
void GiveKeyboard(SDL_Window* window);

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
