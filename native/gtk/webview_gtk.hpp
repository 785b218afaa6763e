#pragma once
// The Linux web view: a GTK 3 window holding a WebKitGTK 4.1 view.
#include <functional>
#include <memory>
#include <string>

#include "host.hpp"

namespace krn::gtk {

// Opens the window ("new-window" requests go through this, http and https only).
using OpenExternal = std::function<void(const std::string& address)>;

// The window with its web view; nothing when GTK cannot start (no display).
std::unique_ptr<WebView> createWebView(const WindowOptions& options, OpenExternal openExternal);

// Sets the window's icon list from the embedded PNGs; silent on failure.
void setWindowIcon(void* gtkWindow);

}  // namespace krn::gtk
