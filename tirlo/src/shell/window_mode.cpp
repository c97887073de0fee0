// Window mode: the GTK event loop on the main thread, one window with a web
// view per configuration, the "tirlo" scheme answered from the runtime, and
// the end of the process when the last window closes or a termination signal
// comes.
#include "shell/window_mode.hpp"

#include "tirlo/runtime/main_thread.hpp"
#include "tirlo/scheme/request_handler.hpp"
#include "tirlo/shell/automation.hpp"
#include "tirlo/shell/navigation.hpp"
#include "tirlo/shell/rasterizer.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>

namespace tirlo::shell {

namespace {

// Joins GTK, WebKit and the asynchronous runtime around one Loop object that the callbacks reach
// through g_loop. run_window_mode prepares the display, signals, bindings and scheme, builds the
// windows and then blocks in gtk_main. Scheme requests leave the GTK thread for the runtime and
// return as posted closures, while window requests and menu clicks arrive in deliver_event.
// Windows are known by number, and the loop ends once close_window finds none left.
struct WindowEntry {
    GtkWidget* window;
    WebKitWebView* view;
};

// Everything the event loop owns; used on the GTK thread only.
struct Loop {
    std::shared_ptr<const ShellContext> shell;
    std::map<std::uint64_t, WindowEntry> windows;
    // Ids are not reused, so a late callback for a closed window finds no entry.
    std::uint64_t next_id = 1;
    int exit_code = 0;
    // Kept for automation sessions, which build their view from the first configuration.
    std::vector<WindowConfig> configs;
    std::shared_ptr<AppHandle::Deliver> deliver;
};

// Null until run_window_mode starts, then set for the rest of the process.
Loop* g_loop = nullptr;

// Read while the web context is set up, so allow_automation must come before run_window_mode.
struct Automation {
    bool allowed = false;
    std::string name;
    std::string version;
};

Automation& automation() {
    static Automation settings;
    return settings;
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// gtk_main_quit merely asks the loop to return; run_window_mode reads the code after that.
void end_loop(int code) {
    g_loop->exit_code = code;
    gtk_main_quit();
}

void close_window(std::uint64_t id) {
    auto found = g_loop->windows.find(id);
    if (found != g_loop->windows.end()) {
        GtkWidget* window = found->second.window;
        // Erased before the widget is destroyed, so a callback raised by the destruction finds no
        // entry and cannot destroy the window twice.
        g_loop->windows.erase(found);
        gtk_widget_destroy(window);
    }
    if (g_loop->windows.empty()) end_loop(0);
}

// A desktop session ends its programs with SIGTERM at logout, a terminal with
// SIGHUP when it goes and SIGINT at Ctrl-C: each ends the program the way
// closing its last window does, from the loop rather than inside a signal
// handler.
gboolean on_end_signal(gpointer) {
    // With no window open the loop below does nothing, so the end has to be requested here.
    if (g_loop->windows.empty()) end_loop(0);
    // Looks up the first entry anew each time, because close_window erases it and so invalidates
    // its iterator. Closing the last one ends the loop.
    while (!g_loop->windows.empty())
        close_window(g_loop->windows.begin()->first);
    return G_SOURCE_CONTINUE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer id) {
    close_window(GPOINTER_TO_SIZE(id));
    // TRUE stops GTK's default handling, which would destroy the window that close_window has
    // already destroyed.
    return TRUE;
}

void on_view_close(WebKitWebView*, gpointer id) {
    close_window(GPOINTER_TO_SIZE(id));
}

// TRUE tells WebKit that the decision is settled here. FALSE leaves other kinds, such as response
// decisions, to its default. New windows are refused whatever their address.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer base) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // base is the string stored on the view by build_window, so the policy keeps to the base URL
    // the window was opened with.
    if (uri != nullptr && allow_navigation(uri, static_cast<const char*>(base))) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// Script calls that open a window get nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    // The toolkit gives no stream at all for a request without a body.
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    std::uint8_t chunk[16384];
    for (;;) {
        gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        // Zero marks the end of the stream and a negative value an error; in both cases the bytes
        // read so far are returned.
        if (n <= 0) break;
        body.insert(body.end(), chunk, chunk + n);
    }
    g_object_unref(stream);
    return body;
}

void finish_request(WebKitURISchemeRequest* request, scheme::Response response) {
    // Taken before the next line moves the body away.
    auto length = static_cast<gint64>(response.body.size());
    // The vector moves to the heap and belongs to the GBytes, whose free function deletes it with
    // the last reference. The body is thus handed to WebKit without a copy and outlives this call.
    auto* buffer = new std::vector<std::uint8_t>(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        buffer->data(), buffer->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        buffer);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes, as the response does to the stream, so the
    // local ones can go at once.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        if (name == "content-type") webkit_uri_scheme_response_set_content_type(answer, value.c_str());
        // The page sees the content type only when the header list carries it too.
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // Takes over the header list, so it is not freed here.
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
}

// Copies the method, URI and body out on the GTK thread, then leaves the work to the runtime. The
// runtime threads carry the request pointer but do not call WebKit with it.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    scheme::Request incoming;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    incoming.method = method ? method : "GET";
    incoming.uri = webkit_uri_scheme_request_get_uri(request);
    incoming.body = read_body(request);
    // Keeps the request alive until the answer is posted back; the closure drops this reference on
    // the GTK thread after finishing the request.
    g_object_ref(request);
    scheme::spawn_request(g_loop->shell, std::move(incoming), [request](scheme::Response response) mutable {
        // The page waits on the answer; a frame drawn first would delay it.
        runtime::post_to_main_thread(
            [request, response = std::move(response)]() mutable {
                finish_request(request, std::move(response));
                g_object_unref(request);
            },
            runtime::MainThreadTurn::BeforeDrawing);
    });
}

// Signals are connected before the page is loaded, so the first navigation also passes through
// on_decide_policy. The window enters the map at the end, where close_window can find it by its
// id.
WebKitWebView* build_window(const WindowConfig& config, bool controlled_by_automation) {
    std::uint64_t id = g_loop->next_id++;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
    if (config.min_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(config.min_size->first);
        hints.min_height = static_cast<int>(config.min_size->second);
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);

    auto base = base_url();
    // Both properties can be set only at construction, hence g_object_new with a property list.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                              "is-controlled-by-automation", controlled_by_automation, nullptr));
    if (view == nullptr) fatal("failed to build webview: the web view could not be created");
    char* base_copy = g_strdup(base.c_str());
    // The view owns the copy and frees it when it goes, so the pointer given to on_decide_policy
    // lasts as long as the view that emits the signal.
    g_object_set_data_full(G_OBJECT(view), "tirlo-base-url", base_copy, g_free);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), base_copy);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    // The id itself is packed into the pointer, so there is nothing to free and no window object
    // that could dangle.
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), GSIZE_TO_POINTER(id));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), GSIZE_TO_POINTER(id));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, page_url(base, config.url).c_str());
    g_loop->windows.insert_or_assign(id, WindowEntry{window, view});
    return view;
}

// Opens the first configured window once more, or one with default settings when none is
// configured, and marks its view as controlled by automation.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    auto config = g_loop->configs.empty() ? WindowConfig{} : g_loop->configs.front();
    return build_window(config, true);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation().name.c_str());
    // Parts that sscanf cannot read stay zero: "1.2" gives 1, 2, 0, and a text without a leading
    // number gives 0, 0, 0.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(automation().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

void deliver_event(ShellEvent event) {
    if (auto* open = std::get_if<OpenWindow>(&event)) {
        build_window(open->config, false);
        return;
    }
    // Whatever is not OpenWindow is taken for MenuClicked. std::get throws on another alternative,
    // so a new kind of event needs its own branch above.
    auto& clicked = std::get<MenuClicked>(event);
    // Quit ends the loop directly and is not sent to the page; other ids go out as "tray" events.
    if (clicked.id == TRAY_QUIT_ID) {
        end_loop(0);
        return;
    }
    msgpack::sbuffer buffer;
    // Packed here because emit_encoded is given finished bytes.
    msgpack::pack(buffer, clicked.id);
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.data());
    g_loop->shell->events.emit_encoded("tray", std::vector<std::uint8_t>(data, data + buffer.size()));
}

void on_tray_item(GtkMenuItem* item, gpointer) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tirlo-tray-id"));
    // Goes through the posted event path, so a click is handled in deliver_event like other shell
    // events.
    forward_menu_event(id ? id : "");
}

gboolean on_tray_popup(GtkStatusIcon*, guint button, guint time, gpointer menu) {
    // The null event makes GTK use the current one, which already holds the button and time, so
    // those two parameters go unused.
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
    (void)button;
    (void)time;
    return TRUE;
}

// The tray icon with its menu; GTK 3 offers only the deprecated status icon
// without further libraries.
void build_tray(const TrayConfig& tray) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& entry : tray.items) {
        GtkWidget* item = nullptr;
        if (entry.kind == TrayItem::Kind::Separator) {
            item = gtk_separator_menu_item_new();
        } else {
            item = gtk_menu_item_new_with_label(entry.label.c_str());
            // Quit entries get the reserved id whatever their own says, which is how deliver_event
            // recognises them.
            const char* id = entry.kind == TrayItem::Kind::Quit ? TRAY_QUIT_ID : entry.id.c_str();
            // The item owns its copy of the id, so the tray configuration need not outlive this
            // call.
            g_object_set_data_full(G_OBJECT(item), "tirlo-tray-id", g_strdup(id), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(on_tray_item), nullptr);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    // No widget contains the menu, so its floating reference is sunk here to keep it alive for the
    // popup handlers.
    g_object_ref_sink(menu);

    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    // The image is null when its memory cannot be allocated. The program then runs on without a
    // tray icon.
    if (image == nullptr) {
        std::fputs("tray: the icon image could not be created\n", stderr);
        return;
    }
    gdk_pixbuf_fill(image, 0x3B82F6FFu);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(image);
    if (tray.tooltip) gtk_status_icon_set_tooltip_text(icon, tray.tooltip->c_str());
    if (tray.title) gtk_status_icon_set_title(icon, tray.title->c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(image);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_tray_popup), menu);
    // Activating the icon opens the same menu as the popup signal. The plus sign turns the lambda
    // into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect(
        icon, "activate",
        G_CALLBACK(+[](GtkStatusIcon*, gpointer menu) { gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr); }), menu);
}

} // namespace

void forward_menu_event(std::string id) {
    // Posted like any other shell event; dropped when the loop is gone.
    if (g_loop == nullptr || !g_loop->deliver) return;
    AppHandle(g_loop->deliver).post(MenuClicked{std::move(id)});
}

// Stores the settings without touching WebKit, so it can be called before GTK is initialised.
void allow_automation(std::string name, std::string version) {
    automation() = Automation{true, std::move(name), std::move(version)};
}

// Does not return: the process ends at the bottom with the loop's exit code, or earlier through
// fatal. The order of the steps matters, as threads, handlers and windows each rely on what was
// set up before them.
void run_window_mode(App app) {
    // On Linux the main thread's id equals the process id.
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != ::getpid()) fatal("the window must be run on the main thread");
    // Before GTK or the runtime start threads that read the environment.
    choose_page_rasterizer();
    if (!gtk_init_check(nullptr, nullptr)) fatal("failed to start GTK: no display could be opened");
    // While nobody owns the default context, g_main_context_invoke_full on another thread could
    // acquire it and run posted GTK work there. Ownership is therefore taken before the runtime
    // starts its threads, and kept.
    if (!g_main_context_acquire(nullptr)) fatal("the default main context belongs to another thread");

    // Static storage keeps g_loop valid for runtime threads that are still running when the loop
    // ends.
    static Loop loop;
    g_loop = &loop;
    // Handled once the loop runs; from here on a signal no longer ends the
    // process on the spot.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal, on_end_signal, nullptr);
    auto runtime = std::make_shared<runtime::Runtime>();

    loop.deliver = std::make_shared<AppHandle::Deliver>(deliver_event);
    // The handle, like the database pool below, must be bound before build consumes the app.
    app.bind(AppHandle(loop.deliver));
    if (app.database_url) {
        auto pool = DatabasePool::for_url(*app.database_url);
        // quoted_literal escapes line breaks and quotes, so the error stays on one line.
        if (!pool) fatal("failed to create database pool: Configuration(" + quoted_literal(pool.error()) + ")");
        app.bind(std::move(*pool));
    }
    auto state = std::move(app).build();

    auto shell = std::make_shared<ShellContext>();
    shell->runtime = runtime;
    shell->dispatcher = state.dispatcher;
    shell->container = state.container;
    shell->events = state.events;
    shell->assets = state.assets;
    // on_scheme_request reads this, so it is in place before a page can ask for anything.
    loop.shell = shell;
    loop.configs = state.windows;

    WebKitWebContext* context = webkit_web_context_get_default();
    // Registered before the first window loads, since a tirlo page has no other handler to answer
    // it.
    webkit_web_context_register_uri_scheme(context, "tirlo", on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tirlo");
    // A page from a development base has a different origin. CORS support lets it fetch from this
    // scheme, subject to the headers that add_dev_cors_headers supplies.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tirlo");
    if (automation().allowed) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    for (const auto& config : state.windows)
        build_window(config, false);
    if (state.tray) build_tray(*state.tray);
    gtk_main();

    // Commands still running are not waited for.
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips static destructors and exit handlers, so runtime threads still at work do not meet
    // destroyed objects. It need not flush streams either, hence the two calls above.
    std::_Exit(loop.exit_code);
}

} // namespace tirlo::shell
