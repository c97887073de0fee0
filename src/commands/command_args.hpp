// The argument decoders of the commands: one per command with arguments,
// shared where several commands take the same argument types. Each turns the
// request body into the typed arguments in positional order, or fails with
// the decoder's message text.
#pragma once

#include "ai/ai_request.hpp"
#include "ai/ai_settings.hpp"
#include "diagnose/diagnose_settings.hpp"
#include "model/conn_config.hpp"
#include "tools/admin/role.hpp"
#include "tools/browse/filter.hpp"
#include "tools/browse/sort.hpp"
#include "tools/designer/alter_spec.hpp"
#include "tools/edit/change_set.hpp"
#include "tools/subset/subset_spec.hpp"
#include "wire/msgpack_reader.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace zeradeza_client::commands {

using Body = std::span<const std::uint8_t>;
using wire::DecodeResult;
using String = std::string;
using OptString = std::optional<std::string>;
using Strings = std::vector<std::string>;

using ArgsString = std::tuple<String>;
using ArgsString2 = std::tuple<String, String>;
using ArgsString3 = std::tuple<String, String, String>;
using ArgsString4Flag2 = std::tuple<String, String, String, String, bool, bool>;
using ArgsConfig = std::tuple<model::ConnConfig>;

// Used by disconnect, whose one string is the connection id.
[[nodiscard]] DecodeResult<ArgsString> decode_args_string(Body body);
// Shared by cancel_query (id, token) and parse_ddl (dialect, sql). The tuple gives the strings no
// meaning; each command's ARGS list and the binding in its `run` do, and those two must agree.
[[nodiscard]] DecodeResult<ArgsString2> decode_args_string2(Body body);
// Shared by save_diagram (name, ext, data) and write_impact (id, sql, database), so a change to
// ArgsString3 reaches both commands.
[[nodiscard]] DecodeResult<ArgsString3> decode_args_string3(Body body);
// The flags occupy positions 4 and 5, counted from zero, after the four strings.
[[nodiscard]] DecodeResult<ArgsString4Flag2> decode_args_string4_flag2(Body body);
// Shared by test_connection and connect, which therefore accept exactly the same config.
[[nodiscard]] DecodeResult<ArgsConfig> decode_args_config(Body body);

// The column types come last and may be left out by callers that predate
// them: the SQL export then writes every value as a string literal.
using ArgsExportData = std::tuple<String, String, Strings, std::vector<std::vector<OptString>>, Strings>;
using ArgsBrowseTable = std::tuple<String, String, String, OptString, std::uint32_t, std::vector<tools::browse::Filter>,
                                   std::vector<tools::browse::Sort>>;
using ArgsPreviewAlter = std::tuple<String, tools::designer::AlterSpec>;
using ArgsApplyAlter = std::tuple<String, tools::designer::AlterSpec, bool>;
using ArgsPreviewChanges = std::tuple<String, tools::edit::ChangeSet>;
using ArgsApplyChanges = std::tuple<String, tools::edit::ChangeSet, bool>;
using ArgsRunQuery = std::tuple<String, String, String, bool, String>;
using ArgsExtractSubset = std::tuple<String, String, tools::subset::SubsetSpec>;
using ArgsTransferData = std::tuple<String, String, String, String, Strings, bool, bool, bool>;
using ArgsGenerateData = std::tuple<String, String, String, std::uint32_t, bool>;
using ArgsDataSync = std::tuple<String, String, String, String, String, bool, bool, bool>;
using ArgsColumnProfile = std::tuple<String, String, String, String, bool>;
using ArgsCreateUser = std::tuple<String, String, String, String, tools::admin::Role, bool>;
using ArgsDropUser = std::tuple<String, String, String, bool>;
using ArgsSetUserRole = std::tuple<String, String, String, tools::admin::Role, bool>;
using ArgsQueryHistory = std::tuple<OptString, std::uint32_t>;
using ArgsSaveQuery = std::tuple<std::optional<std::int32_t>, String, String, String, String, String>;
using ArgsDeleteSavedQuery = std::tuple<std::int32_t>;
using ArgsSetAiSettings = std::tuple<ai::AiSettings>;
using ArgsSetAiKey = std::tuple<ai::AiProvider, String>;
using ArgsAiModels = std::tuple<ai::AiProvider>;
using ArgsAiAsk = std::tuple<String, ai::AiMode, std::vector<ai::AiTurn>, ai::AiContext>;
using ArgsSetDiagnoseSettings = std::tuple<diagnose::DiagnoseSettings>;
using ArgsSetMcpSettings = std::tuple<Strings, std::uint32_t>;

// Each cell of the rows is an optional string, which keeps a cell without a value apart from an
// empty one. Columns and column types have the same type, so only their positions, third and
// fifth, tell them apart.
[[nodiscard]] DecodeResult<ArgsExportData> decode_args_export_data(Body body);
// The fifth argument is an unsigned 32-bit number, followed by the filters and then the sorts,
// each a list that can be empty.
[[nodiscard]] DecodeResult<ArgsBrowseTable> decode_args_browse_table(Body body);
[[nodiscard]] DecodeResult<ArgsPreviewAlter> decode_args_preview_alter(Body body);
// The first two elements equal those of the preview tuple; the bool is extra and comes last.
[[nodiscard]] DecodeResult<ArgsApplyAlter> decode_args_apply_alter(Body body);
[[nodiscard]] DecodeResult<ArgsPreviewChanges> decode_args_preview_changes(Body body);
// Extends the preview tuple in the same way as the alter pair does, with one closing bool.
[[nodiscard]] DecodeResult<ArgsApplyChanges> decode_args_apply_changes(Body body);
// In the order id, sql, database, allow_writes, token, the flag sits between strings, so it is not
// the last element as in the apply tuples.
[[nodiscard]] DecodeResult<ArgsRunQuery> decode_args_run_query(Body body);
[[nodiscard]] DecodeResult<ArgsExtractSubset> decode_args_extract_subset(Body body);
// Four strings, a list of strings and three flags. Neighbouring elements of equal type can be
// swapped without a compile error, so check the order against the command's ARGS.
[[nodiscard]] DecodeResult<ArgsTransferData> decode_args_transfer_data(Body body);
[[nodiscard]] DecodeResult<ArgsGenerateData> decode_args_generate_data(Body body);
// Five strings and three flags; the tuple is as long as the transfer one but not the same type.
[[nodiscard]] DecodeResult<ArgsDataSync> decode_args_data_sync(Body body);
[[nodiscard]] DecodeResult<ArgsColumnProfile> decode_args_column_profile(Body body);
// The role is the fifth element here, after four strings, and the fourth in
// decode_args_set_user_role, after three.
[[nodiscard]] DecodeResult<ArgsCreateUser> decode_args_create_user(Body body);
[[nodiscard]] DecodeResult<ArgsDropUser> decode_args_drop_user(Body body);
[[nodiscard]] DecodeResult<ArgsSetUserRole> decode_args_set_user_role(Body body);
// Only the string is optional; the number after it is a plain unsigned value.
[[nodiscard]] DecodeResult<ArgsQueryHistory> decode_args_query_history(Body body);
// An empty first element stands for a request without an id; five strings follow it.
[[nodiscard]] DecodeResult<ArgsSaveQuery> decode_args_save_query(Body body);
// Uses the same signed 32-bit id type as the save tuple, but the id is not optional.
[[nodiscard]] DecodeResult<ArgsDeleteSavedQuery> decode_args_delete_saved_query(Body body);
[[nodiscard]] DecodeResult<ArgsSetAiSettings> decode_args_set_ai_settings(Body body);
// The provider comes before the key string; decode_args_ai_models takes the provider alone.
[[nodiscard]] DecodeResult<ArgsSetAiKey> decode_args_set_ai_key(Body body);
[[nodiscard]] DecodeResult<ArgsAiModels> decode_args_ai_models(Body body);
// The turns are a list and can be empty, while the mode and the context are single values.
[[nodiscard]] DecodeResult<ArgsAiAsk> decode_args_ai_ask(Body body);
[[nodiscard]] DecodeResult<ArgsSetDiagnoseSettings> decode_args_set_diagnose_settings(Body body);
// SetMcpSettingsCommand binds the two elements as the connections and the row limit. The limit is
// unsigned, so a negative value has no representation in the tuple.
[[nodiscard]] DecodeResult<ArgsSetMcpSettings> decode_args_set_mcp_settings(Body body);

} // namespace zeradeza_client::commands
