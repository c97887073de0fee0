// One server account as the users and roles dialog lists it.
#pragma once

#include "tools/admin/role.hpp"

#include <string>

namespace zeradeza_client::tools::admin {

struct UserAccount {
    std::string user;
    std::string host;
    Role role = Role::Read;

    bool operator==(const UserAccount&) const = default;
};

} // namespace zeradeza_client::tools::admin
