// The interface every command object implements: its name, the asynchronous
// call that turns MessagePack argument bytes into MessagePack result bytes,
// and its signature for the TypeScript bindings.
#pragma once

#include "tirlo/command_signature.hpp"
#include "tirlo/container.hpp"
#include "tirlo/framework_error.hpp"
#include "tirlo/type_collection.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace tirlo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The outcome of one command call: exactly one MessagePack value, or the error.
using CommandResult = std::expected<Bytes, FrameworkError>;

class Command {
public:
    virtual ~Command() = default;

    // The registry key and the path segment after "/__cmd/"; must outlive the object.
    virtual std::string_view name() const = 0;

    // Creates the command's operation; the coroutine is lazy, so nothing runs
    // until the caller awaits it. `args` stays valid until the operation has
    // finished. Must be callable from several threads at once.
    virtual asio::awaitable<CommandResult> call(ContainerRef ctx, ByteView args) const = 0;

    // The command's signature; named types met on the way are registered in `types`.
    virtual CommandSignature describe(TypeCollection& types) const = 0;
};

} // namespace tirlo
