#pragma once
// The web view layer of the Windows host: the runtime's environment on the
// data folder, its controller on our window, the bridge's scripts and
// messages, and the panel served from memory at the app's private origin.
// Everything here runs on the window's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace krn::win32 {

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// What the layer asks of the window and the loader around it.
struct WebView2Hooks {
  // Starts creating an environment on the data folder (the loader's entry).
  // Success (>= 0) means the runtime will call the handler; a failure means it
  // never will.
  std::function<long(const std::string& dataFolder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>
      startEnvironment;
  // Handles the thread's messages until `done` answers true or the window has
  // closed; answers done().
  std::function<bool(const std::function<bool()>& done)> pumpUntil;
  // Hands an address the page asked to open, already found fit, to the
  // default browser.
  std::function<void(const std::string& address)> openExternal;
};

class WebView2View {
 public:
  enum class Attached {
    Ready,         // the view fills the window
    NoRuntime,     // no runtime could be started; nothing was attached
    WindowClosed,  // the user closed the window meanwhile; nothing is shown
  };

  // `parentWindow` is the HWND the view fills.
  WebView2View(void* parentWindow, bool debug, bool focusOnActivate, WebView2Hooks hooks);
  ~WebView2View();
  WebView2View(const WebView2View&) = delete;
  WebView2View& operator=(const WebView2View&) = delete;

  // Creates the environment and the controller, handling the window's
  // messages meanwhile, and puts the settings and the event handlers in
  // place. An environment whose creation fails and a controller that fails
  // each get one more try; once the runtime has started, a failure beyond
  // that leaves no way to show the page: the process ends at once with exit
  // status 1.
  Attached attach(const std::string& dataFolder);

  // A script for every document created afterwards, before its own scripts.
  void addInitScript(const std::string& js);
  // Receives every string message a document posts, with its origin.
  void onMessage(std::function<void(const std::string& message, const std::string& origin)> handler);
  // Called when the main frame starts a navigation to a new document of the
  // app's origin (the panel, a reload of it), before that document exists.
  void onNewDocument(std::function<void()> handler);
  // Waits until every script added so far is in place, then shows `html` as
  // the document at the app's page address. False when the window closed
  // during the wait.
  bool show(std::string_view html);
  // Runs a script in the main frame; its result is dropped.
  void eval(const std::string& js);

  // The parent window's messages: the view follows its size, learns of its
  // moves, and takes the focus on activation.
  void windowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

  // Closes the view; the runtime lets go of every handler.
  void close();

 private:
  struct State;
  std::shared_ptr<State> state;
  WebView2Hooks hooks;
};

}  // namespace krn::win32
