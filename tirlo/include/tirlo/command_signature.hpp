// What a command's `describe` returns: its name, its arguments in positional
// order and its result type.
#pragma once

#include "tirlo/type_desc.hpp"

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

} // namespace tirlo
