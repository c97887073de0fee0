// The middleware chain and the command lookup.
#include "tirlo/dispatcher.hpp"

namespace tirlo {

// Passes a request through the middleware in order and then to the command found by name. The
// index is the only chain state: each `Next` carries the following position, and its `run`
// re-enters `dispatch_command` there. With two middlewares, indexes 0 and 1 call them and index 2
// reaches the lookup. A middleware that never runs its `Next` ends the chain, and the command is
// not called.
const Command* Dispatcher::find(std::string_view name) const {
    auto found = m_commands.find(std::string(name));
    return found == m_commands.end() ? nullptr : found->second.get();
}

asio::awaitable<CommandResult> Next::run(ContainerRef ctx, CommandRequest request) const {
    return dispatch_command(m_dispatcher, std::move(ctx), std::move(request), m_index);
}

asio::awaitable<CommandResult> dispatch_command(std::shared_ptr<const Dispatcher> dispatcher, ContainerRef ctx,
                                                CommandRequest request, std::size_t index) {
    if (index < dispatcher->middleware().size()) {
        auto middleware = dispatcher->middleware()[index];
        Next next(dispatcher, index + 1);
        auto handled = middleware->handle(std::move(ctx), std::move(request), std::move(next));
        co_return co_await std::move(handled);
    }
    // The lookup comes last, so middleware also sees requests whose name matches no command.
    const Command* command = dispatcher->find(request.name);
    if (command == nullptr) co_return std::unexpected(FrameworkError::unknown_command(std::move(request.name)));
    // `request.args` lives in this frame until the command's operation has finished.
    auto call = command->call(std::move(ctx), ByteView(request.args));
    co_return co_await std::move(call);
}

} // namespace tirlo
