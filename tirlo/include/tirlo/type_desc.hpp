// The description of one wire type, as a command's `describe` reports it for
// the TypeScript bindings: a primitive, an optional, a list, a sorted map, unit,
// or a reference by type path to a record or enumeration registered in a
// `TypeCollection`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tirlo {

enum class Primitive {
    I8,
    I16,
    I32,
    I64,
    I128,
    Isize,
    U8,
    U16,
    U32,
    U64,
    U128,
    Usize,
    F16,
    F32,
    F64,
    F128,
    Bool,
    Char,
    String,
};

// The lower-case name of a primitive ("i32", "bool", "String").
std::string_view primitive_name(Primitive primitive);

class TypeDesc {
public:
    enum class Kind { Primitive, Optional, List, Map, Unit, Named };

    static TypeDesc primitive(Primitive primitive);
    static TypeDesc optional(TypeDesc inner);
    static TypeDesc list(TypeDesc element);
    // A map whose keys are sorted; on the wire a MessagePack map.
    static TypeDesc map(TypeDesc key, TypeDesc value);
    static TypeDesc unit();
    // A record or enumeration registered in the `TypeCollection` under `type_path`.
    static TypeDesc named(std::string type_path);

    // Shorthands for the primitives the commands use most.
    static TypeDesc i32() { return primitive(Primitive::I32); }
    static TypeDesc u32() { return primitive(Primitive::U32); }
    static TypeDesc i64() { return primitive(Primitive::I64); }
    static TypeDesc u64() { return primitive(Primitive::U64); }
    static TypeDesc f64() { return primitive(Primitive::F64); }
    static TypeDesc boolean() { return primitive(Primitive::Bool); }
    static TypeDesc string() { return primitive(Primitive::String); }

    Kind kind() const { return m_kind; }
    // Only for `Kind::Primitive`.
    Primitive primitive_kind() const { return m_primitive; }
    // The inner type of an optional, the element of a list, the key of a map.
    const TypeDesc& inner() const { return m_children.at(0); }
    // The value type of a map.
    const TypeDesc& value() const { return m_children.at(1); }
    // Only for `Kind::Named`: the full type path.
    const std::string& type_path() const { return m_type_path; }

    friend bool operator==(const TypeDesc&, const TypeDesc&) = default;

private:
    explicit TypeDesc(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    Primitive m_primitive = Primitive::Bool;
    std::vector<TypeDesc> m_children;
    std::string m_type_path;
};

} // namespace tirlo
