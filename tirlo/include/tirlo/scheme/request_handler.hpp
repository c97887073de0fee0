// The native side of the "tirlo://localhost" contract: routing of one request
// to the pre-flight answer, a command, the event long-poll or an asset, and the
// headers of each answer.
#pragma once

#include "tirlo/event/event_bus.hpp"
#include "tirlo/scheme/http.hpp"
#include "tirlo/shell_context.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace tirlo::scheme {

// Produces exactly one response for `request`. A command that stops the
// process (an unbound service) never returns here.
asio::awaitable<Response> handle_request(Request request, std::shared_ptr<const ShellContext> shell);

// Hands the finished response back to whoever asked; called exactly once.
using Responder = std::move_only_function<void(Response)>;

// Starts `handle_request` on the shell's runtime and returns at once; the
// responder gets the response from a worker thread.
void spawn_request(std::shared_ptr<const ShellContext> shell, Request request, Responder responder);

// The answer to "/__events": every queued event as one batch, or the empty
// batch after `wait` without an event.
asio::awaitable<Response> event_long_poll(event::EventBus bus, std::chrono::milliseconds wait);

// Adds the cross-origin headers for the development origin in TIRLO_DEV_URL
// (read on every call) when it is set.
void add_dev_cors_headers(Response& response);

// Sets "x-tirlo-status".
void set_status_header(Response& response, std::string value);

} // namespace tirlo::scheme
