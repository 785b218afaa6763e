// The floor for the app's cold start: a bare WebKitGTK window showing a
// one-line page. Prints "PAINTED" once the first frame after the load is out,
// then exits.
#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void onPainted(GObject* view, GAsyncResult* result, gpointer) {
  if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(v);
  }
  std::printf("PAINTED\n");
  std::fflush(stdout);
  gtk_main_quit();
}

static void onLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* body = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, onPainted,
                                                 nullptr);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 760);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Hello</p>", "https://bench.invalid/");
  gtk_main();
  return 0;
}
