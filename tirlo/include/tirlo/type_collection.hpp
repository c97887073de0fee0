// The named types (records and enumerations) met while commands describe
// themselves, each registered once under its type path. The bindings generator
// declares every one of them once in the generated module.
#pragma once

#include "tirlo/type_desc.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tirlo {

// One field of a record.
struct FieldDesc {
    std::string name;
    TypeDesc type;
    // Shown to the interface's developers beside the field; may be empty.
    std::string doc;
    // The field may be missing from the object altogether (it has a default on
    // the way in or is skipped when absent); written as `name?: T`.
    bool optional = false;
};

// One variant of an enumeration; variants carry no data and travel by name.
struct VariantDesc {
    std::string name;
    std::string doc;
};

struct NamedType {
    enum class Kind { Record, Enumeration };

    Kind kind = Kind::Record;
    // Full path, for example "zeradeza_client::db::config::ConnConfig".
    std::string type_path;
    std::string doc;
    // Records: the fields in declaration order.
    std::vector<FieldDesc> fields;
    // Enumerations: the variants in declaration order.
    std::vector<VariantDesc> variants;

    // The last segment of the type path, under which the type is exported.
    std::string_view export_name() const;
};

class TypeCollection {
public:
    // Registers `type` unless a type of the same path is already there; returns
    // whether it was added. The describer registers the named types of the
    // fields too (each call is cheap when the type is known already).
    bool add(NamedType type);

    bool contains(std::string_view type_path) const;
    // The registered type, or null.
    const NamedType* find(std::string_view type_path) const;

    // Every registered type, ordered by type path.
    std::vector<const NamedType*> types() const;
    std::size_t size() const { return m_types.size(); }

private:
    std::map<std::string, NamedType, std::less<>> m_types;
};

} // namespace tirlo
