// Rendering of the TypeScript module behind TIRLO_CODEGEN_OUT.
#include "tirlo/codegen/bindings.hpp"

#include "tirlo/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <system_error>
#include <unistd.h>

namespace tirlo::codegen {

namespace {

std::string_view primitive_typescript(Primitive primitive) {
    switch (primitive) {
    case Primitive::F16:
    case Primitive::F32:
    case Primitive::F64:
    case Primitive::F128:
        return "number | null";
    case Primitive::Bool:
        return "boolean";
    case Primitive::Char:
    case Primitive::String:
        return "string";
    default:
        // MessagePack decoders hand integers to the page as numbers, 64-bit ones included.
        return "number";
    }
}

bool is_identifier(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char ch = name[i];
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$';
        bool digit = ch >= '0' && ch <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

std::string property_name(std::string_view name) {
    if (is_identifier(name)) return std::string(name);
    std::string quoted = "\"";
    for (char ch : name) {
        if (ch == '"' || ch == '\\') quoted += '\\';
        quoted += ch;
    }
    return quoted + "\"";
}

// A doc comment, indented by `indent`; "*/" inside the text cannot end it early.
std::string doc_comment(std::string_view doc, std::string_view indent) {
    if (doc.empty()) return {};
    std::string text(doc);
    for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at + 2))
        text.insert(at + 1, "\\");
    if (text.find('\n') == std::string::npos) return fmt::format("{}/** {} */\n", indent, text);
    std::string out = fmt::format("{}/**\n", indent);
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        auto line = std::string_view(text).substr(start, end - start);
        out += line.empty() ? fmt::format("{} *\n", indent) : fmt::format("{} * {}\n", indent, line);
        start = end + 1;
    }
    return out + fmt::format("{} */\n", indent);
}

[[nodiscard]] std::expected<std::string, std::string> declaration(const NamedType& type, const TypeCollection& types) {
    std::string out = doc_comment(type.doc, "");
    if (type.kind == NamedType::Kind::Enumeration) {
        std::string variants;
        for (const auto& variant : type.variants) {
            if (!variants.empty()) variants += " | ";
            variants += fmt::format("\"{}\"", variant.name);
        }
        out += fmt::format("export type {} = {};", type.export_name(), variants.empty() ? "never" : variants);
        return out;
    }
    if (type.fields.empty()) {
        out += fmt::format("export type {} = Record<string, never>;", type.export_name());
        return out;
    }
    out += fmt::format("export type {} = {{\n", type.export_name());
    for (const auto& field : type.fields) {
        auto field_type = typescript_type(field.type, types);
        if (!field_type) return std::unexpected(field_type.error());
        out += doc_comment(field.doc, "  ");
        out += fmt::format("  {}{}: {};\n", property_name(field.name), field.optional ? "?" : "", *field_type);
    }
    out += "};";
    return out;
}

std::string trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::expected<std::string, std::string> typescript_type(const TypeDesc& type, const TypeCollection& types,
                                                        Position position) {
    const bool argument = position == Position::Argument;
    switch (type.kind()) {
    case TypeDesc::Kind::Primitive:
        return std::string(primitive_typescript(type.primitive_kind()));
    case TypeDesc::Kind::Unit:
        return std::string("null");
    case TypeDesc::Kind::Optional: {
        auto inner = typescript_type(type.inner(), types, position);
        if (!inner) return inner;
        if (inner->ends_with("| null") || *inner == "null") return inner;
        return *inner + " | null";
    }
    case TypeDesc::Kind::List: {
        auto element = typescript_type(type.inner(), types, position);
        if (!element) return element;
        std::string_view prefix = argument ? "readonly " : "";
        if (element->find(' ') != std::string::npos) return fmt::format("{}({})[]", prefix, *element);
        return fmt::format("{}{}[]", prefix, *element);
    }
    case TypeDesc::Kind::Map: {
        auto key = typescript_type(type.inner(), types);
        if (!key) return key;
        auto value = typescript_type(type.value(), types, position);
        if (!value) return value;
        return fmt::format("{{ {}[key in {}]: {} }}", argument ? "readonly " : "", *key, *value);
    }
    case TypeDesc::Kind::Named: {
        const auto* named = types.find(type.type_path());
        if (named == nullptr) {
            return std::unexpected(fmt::format("type `{}` is used but was never registered", type.type_path()));
        }
        return std::string(named->export_name());
    }
    }
    return std::unexpected(std::string("unknown type description"));
}

std::expected<std::string, std::string> render_api_object(const std::vector<CommandSignature>& signatures,
                                                          const TypeCollection& types,
                                                          const std::vector<EventSignature>& events) {
    std::string out = "import { invoke } from \"@tirlo/runtime\";\n\n";

    // Every named type is declared once under its exported name; two paths
    // that end in the same name would silently shadow each other.
    std::map<std::string_view, const NamedType*> by_name;
    for (const auto* type : types.types()) {
        auto [at, added] = by_name.emplace(type->export_name(), type);
        if (!added) {
            return std::unexpected(fmt::format("two types would be exported as `{}`: `{}` and `{}`",
                                               type->export_name(), at->second->type_path, type->type_path));
        }
    }
    std::string block;
    for (const auto& [name, type] : by_name) {
        auto text = declaration(*type, types);
        if (!text) return std::unexpected(text.error());
        if (!block.empty()) block += "\n\n";
        block += *text;
    }
    block = trim(block);
    if (!block.empty()) out += block + "\n\n";

    // The page subscribes by event name; this is what each name carries.
    if (!events.empty()) {
        out += "/** The payload of each event the back end sends, by event name. */\n";
        out += "export type Events = {\n";
        for (const auto& event : events) {
            auto payload = typescript_type(event.payload, types);
            if (!payload) return std::unexpected(payload.error());
            out += fmt::format("  {}: {};\n", property_name(event.name), *payload);
        }
        out += "};\n\n";
    }

    out += "export const api = {\n";
    for (const auto& signature : signatures) {
        std::string params;
        std::string names;
        for (const auto& arg : signature.args) {
            auto arg_type = typescript_type(arg.type, types, Position::Argument);
            if (!arg_type) return std::unexpected(arg_type.error());
            if (!params.empty()) {
                params += ", ";
                names += ", ";
            }
            params += fmt::format("{}: {}", arg.name, *arg_type);
            names += arg.name;
        }
        auto result = typescript_type(signature.result, types);
        if (!result) return std::unexpected(result.error());
        out += fmt::format("  {}({}): Promise<{}> {{\n", signature.name, params, *result);
        out += fmt::format("    return invoke(\"{}\"{}{});\n", signature.name, names.empty() ? "" : ", ", names);
        out += "  },\n";
    }
    out += "};\n";
    return out;
}

std::expected<std::string, std::string> generate_bindings(const App& app) {
    TypeCollection types;
    std::vector<CommandSignature> signatures;
    signatures.reserve(app.commands().size());
    for (const auto& [name, command] : app.commands())
        signatures.push_back(command->describe(types));
    std::sort(signatures.begin(), signatures.end(),
              [](const CommandSignature& a, const CommandSignature& b) { return a.name < b.name; });
    // The declarations are kept by name, so they come sorted.
    std::vector<EventSignature> events;
    for (const auto& [name, describe] : app.declared_events())
        events.push_back(EventSignature{name, describe(types)});
    auto body = render_api_object(signatures, types, events);
    if (!body) return body;
    return "// Generated by Pravik (`prav codegen`). Do not edit by hand.\n\n\n" + *body + "\n";
}

std::expected<void, FrameworkError> write_bindings(const App& app, const std::string& path) {
    auto text = generate_bindings(app);
    if (!text) return std::unexpected(FrameworkError::codegen(text.error()));

    auto io_error = [](int code) {
        return std::unexpected(
            FrameworkError::io(fmt::format("{} (os error {})", std::system_category().message(code), code)));
    };
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return io_error(errno);
    std::size_t written = 0;
    while (written < text->size()) {
        auto n = ::write(fd, text->data() + written, text->size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            return io_error(code);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return io_error(errno);
    std::fprintf(stderr, "codegen: wrote %s (%zu bytes)\n", path.c_str(), written);
    return {};
}

} // namespace tirlo::codegen
