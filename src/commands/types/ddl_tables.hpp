// Wire description of the pasted-DDL import's answer.
#pragma once

#include "commands/types/schema_tables.hpp"
#include "tools/ddl/ddl_diagram.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Gives the answer of the pasted-DDL import its wire form. The model inside it is the ER model,
// which is why schema_tables.hpp is included.
template <> struct RecordTable<tools::ddl::DdlDiagram> {
    using R = tools::ddl::DdlDiagram;
    static constexpr std::string_view name = "DdlDiagram";
    static constexpr std::string_view type_path = "zeradeza_client::tools::ddl::DdlDiagram";
    static constexpr std::string_view doc = "The model read from pasted DDL, and what it cost to get there.";
    // A model and first_error are fields of the same answer rather than alternatives, so the
    // record can report a partly read script: what was understood, along with the first problem
    // met.
    static constexpr auto fields = std::tuple{
        field(&R::model, "model", REQUIRED, ""),
        field(&R::dialect, "dialect", REQUIRED, ""),
        field(&R::statements, "statements", REQUIRED, ""),
        field(&R::skipped, "skipped", REQUIRED, ""),
        field(&R::first_error, "first_error", REQUIRED, ""),
    };
};

} // namespace zeradeza_client::wire
