// What a command's `describe` returns: its name, its arguments in positional
// order and its result type; and the same for an event the back end sends:
// its name and the type of its payload.
#pragma once

#include "tirlo/type_collection.hpp"
#include "tirlo/type_desc.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tirlo {

struct CommandArg {
    // Used verbatim as the parameter name in the generated code.
    std::string name;
    TypeDesc type;

    friend bool operator==(const CommandArg&, const CommandArg&) = default;
};

struct CommandSignature {
    std::string name;
    std::vector<CommandArg> args;
    TypeDesc result = TypeDesc::unit();

    friend bool operator==(const CommandSignature&, const CommandSignature&) = default;
};

struct EventSignature {
    std::string name;
    TypeDesc payload = TypeDesc::unit();

    friend bool operator==(const EventSignature&, const EventSignature&) = default;
};

// Describes an event's payload, registering its named types in the collection.
using PayloadDescriber = std::function<TypeDesc(TypeCollection&)>;

} // namespace tirlo
