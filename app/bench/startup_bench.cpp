// The start-up benchmark's two subjects, each printing one line the moment its page is ready:
//
//   app_startup_bench app    the app's own run, "first-view" when the front end's first view is
//                            in the page (its root has content, at the next frame), then
//                            "first-render" when the app's script has drawn its own (the line the
//                            page draws before any script, data-page-start, is gone)
//   app_startup_bench blank  a minimal WebKitGTK window on a blank page, "first-script" when the
//                            page's first script runs
//
// Both then run until they are ended (scripts/bench-app measures the time to the line and the
// memory of the process with its web processes). The app's part is its real run; the benchmark
// only watches its page.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/base/engine_settings.hpp"
#include "app/run/app_setup.hpp"
#include "app/run/run_app.hpp"

namespace {

constexpr const char* first_view_probe = R"js((() => {
  const post = (line) => requestAnimationFrame(() => window.webkit.messageHandlers.bench.postMessage(line));
  let viewed = false;
  const observer = new MutationObserver(() => {
    const root = document.getElementById('root');
    if (!root || root.childElementCount === 0) return;
    if (!viewed) {
      viewed = true;
      post('first-view');
    }
    if (root.querySelector('[data-page-start]')) return;
    observer.disconnect();
    post('first-render');
  });
  observer.observe(document, {childList: true, subtree: true});
})();)js";

// The handler with replies: in this API only its signal hands over the message as a JSCValue.
void report(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     char* text = jsc_value_to_string(value);
                     std::printf("%s\n", text);
                     std::fflush(stdout);
                     g_free(text);
                     JSCValue* none = jsc_value_new_null(jsc_value_get_context(value));
                     webkit_script_message_reply_return_value(reply, none);
                     g_object_unref(none);
                     return TRUE;
                   }),
                   nullptr);
}

WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (GTK_IS_BIN(widget)) {
    if (auto* child = gtk_bin_get_child(GTK_BIN(widget))) return find_view(child);
  }
  return nullptr;
}

int run_app() {
  // As the app's own entry does, while this is the only thread.
  app::set_page_engine_settings();
  app::RunParts parts;
  parts.setup = [](app::RunningApp& running) -> std::expected<void, std::string> {
    auto ready = app::app_setup(running);
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      if (auto* view = find_view(GTK_WIDGET(l->data))) {
        auto* content = webkit_web_view_get_user_content_manager(view);
        report(content);
        auto* probe = webkit_user_script_new(first_view_probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, probe);
        webkit_user_script_unref(probe);
      }
    }
    g_list_free(windows);
    return ready;
  };
  return app::run_app_with(std::move(parts));
}

int run_blank() {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  auto* view = webkit_web_view_new();
  report(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><title>blank</title>"
                            "<script>window.webkit.messageHandlers.bench.postMessage('first-script')</script>",
                            "about:blank");
  gtk_widget_show_all(window);
  auto* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  g_main_loop_run(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "app") return run_app();
  if (mode == "blank") return run_blank();
  std::fprintf(stderr, "usage: app_startup_bench app|blank\n");
  return 2;
}
