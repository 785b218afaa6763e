// The floor for the app's cold start: a bare WebKitGTK window with the engine's
// defaults showing a one-line page. Prints "PAINTED" once the first frame after
// the load is out, then exits.
//
//   bench-minimal-webkit [--html FILE] [--stay]
//
// --html FILE  shows FILE instead of the one-line page (at an https origin), to
//              tell the page's own cost from the host's
// --stay       keeps the window open after "PAINTED" (until killed), so that
//              the web process's memory can be read at that moment
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static bool stay = false;

static void onPainted(GObject* view, GAsyncResult* result, gpointer) {
  if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(v);
  }
  std::printf("PAINTED\n");
  std::fflush(stdout);
  if (!stay) gtk_main_quit();
}

static void onLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* body = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, onPainted,
                                                 nullptr);
}

int main(int argc, char** argv) {
  std::string html = "<p>Hello</p>";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--html") == 0 && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      html = s.str();
    } else if (std::strcmp(argv[i], "--stay") == 0) {
      stay = true;
    }
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 760);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "https://bench.invalid/");
  gtk_main();
  return 0;
}
