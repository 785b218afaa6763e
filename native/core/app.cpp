#include "app.hpp"

#include <thread>

#include <nlohmann/json.hpp>

#include "launcher.hpp"
#include "update.hpp"

namespace krn {

WindowOptions mainWindowOptions(const std::string& dataFolder) {
  WindowOptions options;
  options.dataFolder = dataFolder;
  return options;
}

void noRuntime(Host& host) {
  host.messageBox(std::string(kNoRuntimeText), std::string(kNoRuntimeCaption));
  host.openURL(std::string(kWebView2DownloadUrl));
}

void bindProduct(Bridge& bridge, Host& host) {
  bridge.bindTyped<std::string>("krnRun", [&host](std::string command, Completion done) {
    const std::string error = launch(host, command);
    if (error.empty()) {
      done.resolve("ok");
    } else {
      done.reject(error);
    }
  });
  bindCheckUpdate(bridge, host, defaultUpdateSettings());
}

void bindCheckUpdate(Bridge& bridge, Host& host, UpdateSettings settings) {
  // The exchange waits off the window's thread, so a slow server never freezes
  // the window; the answer comes back on it through the completion. The host
  // lives for the whole process, so the worker may outlive the window.
  bridge.bindTyped<>("krnCheckUpdate", [&host, settings = std::move(settings)](Completion done) {
    std::thread([&host, settings, done = std::move(done)]() mutable {
      done.resolve(toJson(checkUpdate(host, settings)));
    }).detach();
  });
}

int runMain(Host& host, std::string_view pageHtml,
            const std::function<void(Bridge&, WebView&)>& extraBindings) {
  // 1. The data folder; a failure is ignored and the path used all the same.
  const std::string dataFolder = host.dataFolder();
  host.makeDirs(dataFolder);

  // 2. The window and its web view, or the notice.
  std::unique_ptr<WebView> view = host.create(mainWindowOptions(dataFolder));
  if (!view) {
    noRuntime(host);
    return 0;
  }

  // 3. Whichever way we leave, the window is destroyed (after the bridge,
  //    which refers to it).
  struct Destroy {
    WebView& view;
    ~Destroy() { view.destroy(); }
  } destroyOnExit{*view};

  Bridge bridge(*view);
  view->onMessage([&bridge](const std::string& message, const std::string& origin) {
    bridge.handleMessage(message, origin);
  });
  view->onNewDocument([&bridge] { bridge.newDocument(); });

  // 4. The bindings, before the document exists.
  bindProduct(bridge, host);
  if (extraBindings) extraBindings(bridge, *view);

  // 5. to 7. The icon, the page, the loop.
  host.setWindowIcon(view->nativeHandle());
  view->setHtml(pageHtml);
  view->run();
  return 0;
}

}  // namespace krn
