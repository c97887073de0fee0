// The command registry and the middleware chain that every command request
// passes through, frozen by `App::build` and shared by all requests.
#pragma once

#include "tirlo/command.hpp"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tirlo {

// One command call as middleware sees it.
struct CommandRequest {
    std::string name;
    Bytes args;
};

class Dispatcher;
class Middleware;

using Registry = std::unordered_map<std::string, std::unique_ptr<Command>>;
using MiddlewareList = std::vector<std::shared_ptr<Middleware>>;

// The rest of the chain after one middleware.
class Next {
public:
    Next(std::shared_ptr<const Dispatcher> dispatcher, std::size_t index)
        : m_dispatcher(std::move(dispatcher)), m_index(index) {}

    // Continues the chain with the following middleware, or the command itself.
    asio::awaitable<CommandResult> run(ContainerRef ctx, CommandRequest request) const;

private:
    std::shared_ptr<const Dispatcher> m_dispatcher;
    std::size_t m_index;
};

class Middleware {
public:
    virtual ~Middleware() = default;
    // May answer by itself, or run `next` and change what it returns.
    virtual asio::awaitable<CommandResult> handle(ContainerRef ctx, CommandRequest request, Next next) const = 0;
};

class Dispatcher {
public:
    Dispatcher(MiddlewareList middleware, Registry commands)
        : m_middleware(std::move(middleware)), m_commands(std::move(commands)) {}

    const MiddlewareList& middleware() const { return m_middleware; }
    // The command registered under exactly `name`, or null.
    const Command* find(std::string_view name) const;

private:
    MiddlewareList m_middleware;
    Registry m_commands;
};

// Runs the middleware from `index` on, then the command named in `request`:
// its result, or `UnknownCommand` with the name when none is registered.
asio::awaitable<CommandResult> dispatch_command(std::shared_ptr<const Dispatcher> dispatcher, ContainerRef ctx,
                                                CommandRequest request, std::size_t index);

} // namespace tirlo
