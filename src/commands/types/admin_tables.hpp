// Wire description of server accounts and their privilege tiers.
#pragma once

#include "tools/admin/role.hpp"
#include "tools/admin/user_account.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Maps the C++ enum to its wire form. The names are separate string literals, so renaming an
// enumerator leaves the wire name as it was.
template <> struct EnumTable<tools::admin::Role> {
    using E = tools::admin::Role;
    static constexpr std::string_view name = "Role";
    static constexpr std::string_view type_path = "zeradeza_client::tools::admin::Role";
    static constexpr std::string_view doc = "The three privilege tiers ZeradEZA Server supports, in ascending order.";
    // The array's element type is deduced, so each variant call has to give the same type. Keep
    // the ascending order that the doc text promises.
    static constexpr std::array variants = {
        variant(E::Read, "Read", "Read-only. The floor: every account has at least this."),
        variant(E::Write, "Write", "Read plus INSERT/UPDATE/DELETE."),
        variant(E::Admin, "Admin", "Everything, including DDL and server administration."),
    };
};

// Each field ties a member pointer to its wire name.
template <> struct RecordTable<tools::admin::UserAccount> {
    using R = tools::admin::UserAccount;
    static constexpr std::string_view name = "UserAccount";
    static constexpr std::string_view type_path = "zeradeza_client::tools::admin::UserAccount";
    static constexpr std::string_view doc = "";
    // A tuple, because member pointers to different types, such as that of role, cannot share an
    // array.
    static constexpr auto fields = std::tuple{
        field(&R::user, "user", REQUIRED, ""),
        field(&R::host, "host", REQUIRED, ""),
        field(&R::role, "role", REQUIRED, ""),
    };
};

} // namespace zeradeza_client::wire
