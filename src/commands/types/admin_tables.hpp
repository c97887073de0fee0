// Wire description of the privilege tiers of server accounts.
#pragma once

#include "db/admin/role.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>

namespace zeradeza_client::wire {

template <> struct EnumTable<db::admin::Role> {
    using E = db::admin::Role;
    static constexpr std::string_view name = "Role";
    static constexpr std::string_view type_path = "zeradeza_client::db::admin::Role";
    static constexpr std::string_view doc = "The three privilege tiers ZeradEZA Server supports, in ascending order.";
    static constexpr std::array variants = {
        variant(E::Read, "Read", "Read-only. The floor: every account has at least this."),
        variant(E::Write, "Write", "Read plus INSERT/UPDATE/DELETE."),
        variant(E::Admin, "Admin", "Everything, including DDL and server administration."),
    };
};

} // namespace zeradeza_client::wire
