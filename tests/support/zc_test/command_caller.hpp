// Calls the program's commands through the command table, as the framework
// does for a request: the MessagePack argument array in, the encoded result
// or the framework error out. Each call runs to completion on an io_context
// of its own.
#pragma once

#include "commands/command_table.hpp"
#include "wire/decode.hpp"
#include "zc_test/async_run.hpp"

#include <tirlo/command.hpp>
#include <tirlo/container.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zc_test {

class CommandCaller {
public:
    explicit CommandCaller(tirlo::ContainerRef context) : m_context(std::move(context)) {
        for (auto& command : zeradeza_client::commands::command_table())
            m_commands.emplace(std::string(command->name()), std::move(command));
    }

    // Calls `name` with another set of services.
    tirlo::CommandResult call_with(const tirlo::ContainerRef& context, const std::string& name,
                                   const std::vector<std::uint8_t>& body) const {
        return run_async(m_commands.at(name)->call(context, body));
    }

    tirlo::CommandResult call(const std::string& name, const std::vector<std::uint8_t>& body) const {
        return call_with(m_context, name, body);
    }

    // The result decoded as `T`; a failure, or bytes that are not exactly
    // one `T`, fail the test and give a default value.
    template <class T> T call_as(const std::string& name, const std::vector<std::uint8_t>& body) const {
        auto result = call(name, body);
        EXPECT_TRUE(result) << result.error().display();
        if (!result) return T{};
        zeradeza_client::wire::Reader reader(*result);
        auto value = zeradeza_client::wire::Decode<T>::read(reader);
        EXPECT_TRUE(value) << value.error();
        EXPECT_EQ(reader.remaining(), 0u);
        return value ? *value : T{};
    }

private:
    tirlo::ContainerRef m_context;
    std::map<std::string, std::unique_ptr<tirlo::Command>> m_commands;
};

} // namespace zc_test
