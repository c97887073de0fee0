// The argument decoders, each an instance of the one argument-list reader.
#include "commands/command_args.hpp"

#include "commands/types/admin_tables.hpp"
#include "commands/types/ai_tables.hpp"
#include "commands/types/browse_tables.hpp"
#include "commands/types/conn_config_table.hpp"
#include "commands/types/designer_tables.hpp"
#include "commands/types/diagnose_tables.hpp"
#include "commands/types/edit_tables.hpp"
#include "commands/types/subset_tables.hpp"
#include "wire/decode.hpp"

namespace zeradeza_client::commands {

namespace {

// The pointer is never read. It is there so that the compiler can deduce the element types from a
// tuple type: an ArgsString2 pointer gives Args = String, String, and the call becomes
// wire::decode_args<String, String>(body).
template <class... Args> [[nodiscard]] DecodeResult<std::tuple<Args...>> decode_tuple(Body body, std::tuple<Args...>*) {
    return wire::decode_args<Args...>(body);
}

// Lets a decoder name only its tuple alias. The null pointer carries the type alone and must not
// be dereferenced. As the element list is written once, in the header, changing an alias there
// changes what its decoder reads.
template <class Tuple> [[nodiscard]] DecodeResult<Tuple> decode_as(Body body) {
    return decode_tuple(body, static_cast<Tuple*>(nullptr));
}

} // namespace

// This and nearly all the decoders below only choose the tuple type. A failure travels back inside
// the DecodeResult, and run_table_command turns its message into a decode error.
DecodeResult<ArgsString> decode_args_string(Body body) {
    return decode_as<ArgsString>(body);
}
DecodeResult<ArgsString2> decode_args_string2(Body body) {
    return decode_as<ArgsString2>(body);
}
DecodeResult<ArgsString3> decode_args_string3(Body body) {
    return decode_as<ArgsString3>(body);
}
// Four strings come first, then two flags; the name describes the shape and not a command, so that
// commands can share it.
DecodeResult<ArgsString4Flag2> decode_args_string4_flag2(Body body) {
    return decode_as<ArgsString4Flag2>(body);
}
DecodeResult<ArgsConfig> decode_args_config(Body body) {
    return decode_as<ArgsConfig>(body);
}
// The one decoder that bypasses decode_as, because its last argument may be absent. The 4 counts
// the arguments that must be there: format, table, columns and rows. A body with those four is
// accepted, and a fifth fills the column types. The element types are spelled out again here, so
// they have to be kept in step with ArgsExportData.
DecodeResult<ArgsExportData> decode_args_export_data(Body body) {
    return wire::decode_args_with_optional_tail<4, String, String, Strings, std::vector<std::vector<OptString>>,
                                                Strings>(body);
}
DecodeResult<ArgsBrowseTable> decode_args_browse_table(Body body) {
    return decode_as<ArgsBrowseTable>(body);
}
DecodeResult<ArgsPreviewAlter> decode_args_preview_alter(Body body) {
    return decode_as<ArgsPreviewAlter>(body);
}
// Reads the same two arguments as the preview decoder plus a closing flag, so the two bodies are
// not interchangeable.
DecodeResult<ArgsApplyAlter> decode_args_apply_alter(Body body) {
    return decode_as<ArgsApplyAlter>(body);
}
DecodeResult<ArgsPreviewChanges> decode_args_preview_changes(Body body) {
    return decode_as<ArgsPreviewChanges>(body);
}
DecodeResult<ArgsApplyChanges> decode_args_apply_changes(Body body) {
    return decode_as<ArgsApplyChanges>(body);
}
DecodeResult<ArgsRunQuery> decode_args_run_query(Body body) {
    return decode_as<ArgsRunQuery>(body);
}
DecodeResult<ArgsExtractSubset> decode_args_extract_subset(Body body) {
    return decode_as<ArgsExtractSubset>(body);
}
DecodeResult<ArgsTransferData> decode_args_transfer_data(Body body) {
    return decode_as<ArgsTransferData>(body);
}
DecodeResult<ArgsGenerateData> decode_args_generate_data(Body body) {
    return decode_as<ArgsGenerateData>(body);
}
// Has eight elements like the transfer decoder, but the fifth is a single string here and a list
// of strings there.
DecodeResult<ArgsDataSync> decode_args_data_sync(Body body) {
    return decode_as<ArgsDataSync>(body);
}
DecodeResult<ArgsColumnProfile> decode_args_column_profile(Body body) {
    return decode_as<ArgsColumnProfile>(body);
}
DecodeResult<ArgsCreateUser> decode_args_create_user(Body body) {
    return decode_as<ArgsCreateUser>(body);
}
DecodeResult<ArgsDropUser> decode_args_drop_user(Body body) {
    return decode_as<ArgsDropUser>(body);
}
DecodeResult<ArgsSetUserRole> decode_args_set_user_role(Body body) {
    return decode_as<ArgsSetUserRole>(body);
}
DecodeResult<ArgsQueryHistory> decode_args_query_history(Body body) {
    return decode_as<ArgsQueryHistory>(body);
}
// The leading id is optional here, whereas decode_args_delete_saved_query reads a plain id.
DecodeResult<ArgsSaveQuery> decode_args_save_query(Body body) {
    return decode_as<ArgsSaveQuery>(body);
}
DecodeResult<ArgsDeleteSavedQuery> decode_args_delete_saved_query(Body body) {
    return decode_as<ArgsDeleteSavedQuery>(body);
}
DecodeResult<ArgsSetAiSettings> decode_args_set_ai_settings(Body body) {
    return decode_as<ArgsSetAiSettings>(body);
}
DecodeResult<ArgsSetAiKey> decode_args_set_ai_key(Body body) {
    return decode_as<ArgsSetAiKey>(body);
}
DecodeResult<ArgsAiModels> decode_args_ai_models(Body body) {
    return decode_as<ArgsAiModels>(body);
}
DecodeResult<ArgsAiAsk> decode_args_ai_ask(Body body) {
    return decode_as<ArgsAiAsk>(body);
}
DecodeResult<ArgsSetDiagnoseSettings> decode_args_set_diagnose_settings(Body body) {
    return decode_as<ArgsSetDiagnoseSettings>(body);
}
DecodeResult<ArgsSetMcpSettings> decode_args_set_mcp_settings(Body body) {
    return decode_as<ArgsSetMcpSettings>(body);
}

} // namespace zeradeza_client::commands
