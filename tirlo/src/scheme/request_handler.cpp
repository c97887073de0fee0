// Routing of scheme requests and the answers' headers.
#include "tirlo/scheme/request_handler.hpp"

#include "tirlo/runtime/race.hpp"
#include "tirlo/scheme/assets.hpp"

#include <glib.h>

#include <cstdlib>

namespace tirlo::scheme {

namespace {
// Turns a scheme request into a response: OPTIONS gets a bare 204, the events path a long poll,
// the command prefix a dispatched command, and other paths an asset. spawn_request starts
// answer_request on the shell's runtime, which awaits handle_request and passes the response to
// the responder. Command and event answers also carry a status header, and those together with
// OPTIONS receive the development headers.
constexpr std::string_view MSGPACK_TYPE = "application/msgpack";
constexpr std::string_view TEXT_TYPE = "text/plain; charset=utf-8";
constexpr std::string_view COMMAND_PREFIX = "/__cmd/";
constexpr std::string_view EVENTS_PATH = "/__events";

// Success carries the result bytes as MessagePack, while failure carries the error's display text,
// so a reader must look at the status before decoding the body.
Response command_answer(CommandResult result) {
    Response response;
    if (result) {
        response.status = 200;
        response.set_header("content-type", std::string(MSGPACK_TYPE));
        set_status_header(response, "ok");
        response.body = std::move(*result);
    } else {
        response.status = 500;
        response.set_header("content-type", std::string(TEXT_TYPE));
        set_status_header(response, "error");
        auto text = result.error().display();
        response.body.assign(text.begin(), text.end());
    }
    return response;
}

bool has_control_character(std::string_view text) {
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return true;
    }
    return false;
}
} // namespace

void set_status_header(Response& response, std::string value) {
    response.set_header("x-tirlo-status", std::move(value));
}

// Adds nothing when the variable is unset, is not valid UTF-8 or consists of slashes alone.
void add_dev_cors_headers(Response& response) {
    const char* raw = std::getenv("TIRLO_DEV_URL");
    if (raw == nullptr || !g_utf8_validate(raw, -1, nullptr)) return;
    std::string_view origin(raw);
    // A browser's origin has no trailing slash, and the allowed origin must equal it exactly.
    while (!origin.empty() && origin.back() == '/')
        origin.remove_suffix(1);
    if (origin.empty()) return;
    // A value with control characters cannot be a header value; the other two
    // headers still apply.
    if (!has_control_character(origin)) response.set_header("access-control-allow-origin", std::string(origin));
    response.set_header("access-control-allow-methods", "GET, POST, OPTIONS");
    response.set_header("access-control-allow-headers", "content-type, accept");
}

// Holds the request open until the bus has events or the wait runs out. A timeout answers with an
// encoded empty batch, so the page decodes both cases alike. The parameters are taken by value
// because the coroutine may outlive its caller's objects.
asio::awaitable<Response> event_long_poll(event::EventBus bus, std::chrono::milliseconds wait) {
    std::vector<std::uint8_t> body;
    for (;;) {
        // A signal sent after this emptiness test is stored by the notifier,
        // so it is never lost between the look and the wait.
        if (!bus.is_empty()) {
            // Pausing after the first event lets those that follow closely travel in the same
            // batch.
            if (bus.coalesce_delay().count() > 0) {
                auto pause = runtime::sleep_for(bus.coalesce_delay());
                co_await std::move(pause);
            }
            body = event::encode_event_batch(bus.take());
            break;
        }
        // The signal comes first so that, when both are ready, it is not dropped.
        auto signal = bus.wait_signal();
        // Created anew on each pass, so the time limit applies to one wait for a signal.
        auto timer = runtime::sleep_for(wait);
        auto raced = runtime::race(std::move(signal), std::move(timer));
        auto outcome = co_await std::move(raced);
        // Index 1 is the timer, the second operand of the race. Index 0 is the signal, which
        // carries no events itself, so the loop looks at the bus again.
        if (outcome.index() == 1) {
            body = event::encode_event_batch({});
            break;
        }
    }
    Response response;
    response.set_header("content-type", std::string(MSGPACK_TYPE));
    response.set_header("cache-control", "no-store");
    set_status_header(response, "ok");
    response.body = std::move(body);
    co_return response;
}

asio::awaitable<Response> handle_request(Request request, std::shared_ptr<const ShellContext> shell) {
    Response response;
    if (request.method == "OPTIONS") {
        response.status = 204;
    } else {
        auto path = request_path(request.uri);
        if (path == EVENTS_PATH) {
            auto poll = event_long_poll(shell->events, shell->event_poll_timeout);
            response = co_await std::move(poll);
        } else if (path.size() >= COMMAND_PREFIX.size() && path.starts_with(COMMAND_PREFIX)) {
            // For "/__cmd/greet" the command name is "greet"; request_path has already removed the
            // query.
            CommandRequest call{path.substr(COMMAND_PREFIX.size()), std::move(request.body)};
            auto dispatch = dispatch_command(shell->dispatcher, shell->container, std::move(call), 0);
            auto result = co_await std::move(dispatch);
            response = command_answer(std::move(result));
        } else {
            // Asset answers never carry the development headers.
            co_return serve_asset(shell->assets.get(), path);
        }
    }
    add_dev_cors_headers(response);
    co_return response;
}

namespace {
asio::awaitable<void> answer_request(Request request, std::shared_ptr<const ShellContext> shell, Responder responder) {
    auto handling = handle_request(std::move(request), std::move(shell));
    auto response = co_await std::move(handling);
    responder(std::move(response));
}
} // namespace

void spawn_request(std::shared_ptr<const ShellContext> shell, Request request, Responder responder) {
    // Taken first, because the next statement moves shell into the coroutine.
    auto& runtime = *shell->runtime;
    runtime.spawn(answer_request(std::move(request), std::move(shell), std::move(responder)));
}

} // namespace tirlo::scheme
