#pragma once
// A place for further test bindings (e.g. the update check pointed at a local
// test server); empty by default.
#include "bridge.hpp"
#include "host_gtk.hpp"

namespace krn::test {
void bindExtra(Bridge& bridge, WebView& view, gtk::GtkHost& host);
}  // namespace krn::test
