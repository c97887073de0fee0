// The TypeScript bindings of the registered commands: one typed wrapper per
// command in an object `api`, each forwarding to the interface's `invoke`;
// and the payload type of every declared event, by event name, in `Events`.
#pragma once

#include "tirlo/command_signature.hpp"
#include "tirlo/framework_error.hpp"
#include "tirlo/type_collection.hpp"

#include <expected>
#include <string>
#include <vector>

namespace tirlo {
class App;
}

namespace tirlo::codegen {

// Where a type is written. An argument only travels to the back end, so its
// lists and maps are read-only and a caller may pass what it must not change;
// results and record fields are plain values the page may change.
enum class Position { Value, Argument };

// The TypeScript form of one wire type; named types appear by their exported
// name. Fails when a named type is not in `types`.
[[nodiscard]] std::expected<std::string, std::string> typescript_type(const TypeDesc& type, const TypeCollection& types,
                                                                      Position position = Position::Value);

// The module body: the import line, the declarations of every named type, the
// `Events` type when there are events (already sorted by name), and the `api`
// object with one wrapper per signature (already sorted by name).
[[nodiscard]] std::expected<std::string, std::string> render_api_object(const std::vector<CommandSignature>& signatures,
                                                                        const TypeCollection& types,
                                                                        const std::vector<EventSignature>& events = {});

// The whole module text for the commands registered on `app` and the events
// declared on it, each sorted by name.
// Reads the registry and changes nothing. Fails with the exporter's message.
[[nodiscard]] std::expected<std::string, std::string> generate_bindings(const App& app);

// Bindings mode: generates, writes the file at `path` (replacing it) and
// prints "codegen: wrote <path> (<n> bytes)" on standard error.
[[nodiscard]] std::expected<void, FrameworkError> write_bindings(const App& app, const std::string& path);

} // namespace tirlo::codegen
