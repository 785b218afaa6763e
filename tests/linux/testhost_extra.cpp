#include "testhost_extra.hpp"

namespace krn::test {
void bindExtra(Bridge&, WebView&, gtk::GtkHost&) {}
}  // namespace krn::test
