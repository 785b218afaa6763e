#pragma once
// The main window: its class, its place on screen, the message loop and
// dispatch onto its thread. It knows nothing of the web view; the web view
// watches its messages (size, move, activation) through an observer.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "host.hpp"

namespace krn::win32 {

// Where a window of `size` starts so that it is centred on a screen of
// `screen` pixels: floor((screen - size) / 2), which is negative when the
// window is the larger.
int centredOrigin(int screen, int size);

class MainWindow {
 public:
  // Every message the window receives, before its own handling.
  using Observer = std::function<void(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;

  // Registers the class (without an icon of its own), creates the window with
  // the options' title and size, centred on the primary screen when asked,
  // then shows and focuses it. Nothing when the window cannot be made.
  static std::unique_ptr<MainWindow> create(const WindowOptions& options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The HWND; null once the window is gone.
  void* handle() const { return hwnd.load(); }
  bool isOpen() const { return hwnd.load() != nullptr; }

  void observe(Observer observer);

  // Handles the thread's messages until `done` answers true or the window
  // has closed; answers done(). For waits that must keep the window alive.
  bool pumpUntil(const std::function<bool()>& done);

  // The message loop, until the window has closed.
  void run();

  // Runs `fn` on the window's thread from its message queue. Any thread may
  // call it; once the window is gone the function is dropped unrun. The
  // functions wait in a queue of the window's own; the message that wakes
  // the window carries no pointer.
  void dispatch(std::function<void()> fn);

  // Destroys the window if it is still there.
  void close();

 private:
  MainWindow() = default;
  friend struct WindowProcedure;

  // Runs the queued functions on the window's thread.
  void runQueued();

  std::atomic<void*> hwnd{nullptr};
  std::mutex queueLock;
  std::deque<std::function<void()>> queue;  // guarded by queueLock
  Observer observer;
  bool quitSeen = false;  // the loop's end was taken by pumpUntil
};

}  // namespace krn::win32
