// The Linux host's entry: the core's start-up sequence on the GTK host.
#include "app.hpp"
#include "host_gtk.hpp"
#include "page.hpp"

int main() {
  // The host lives for the whole process and is never destroyed: an update
  // check still waiting on a worker thread when the window closes may use it
  // until the process ends.
  auto* host = new krn::gtk::GtkHost;
  return krn::runMain(*host, krn::pageHtml());
}
