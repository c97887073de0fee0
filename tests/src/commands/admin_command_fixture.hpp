// What the administration command tests share: the command table over a real
// broker (see the catalogue fixture), records of extra connections opened
// beside the main one, and account names unique to this test process.
#pragma once

#include "commands/types/admin_tables.hpp"
#include "commands/types/query_tables.hpp"
#include "schema_command_fixture.hpp"

#include <unistd.h>

#include <string>

namespace zeradeza_client::commands {

// A prefix no other test process uses, so accounts of parallel runs never meet.
inline std::string account_prefix() {
    return "zc_adm_" + std::to_string(::getpid()) + "_";
}

class AdminCommandTest : public SchemaCommandTest {
protected:
    // Opens another connection in the same broker; calls name it by its id.
    void open_also(const model::ConnConfig& record) {
        auto connect = m_shared_broker->connect(record);
        auto connected = run(std::move(connect));
        ASSERT_TRUE(connected) << connected.error();
    }
};

} // namespace zeradeza_client::commands
