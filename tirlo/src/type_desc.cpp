// Construction of wire type descriptions.
#include "tirlo/type_desc.hpp"

namespace tirlo {

// Builds wire type descriptions as trees: each factory tags a node with its kind and fills in what
// that kind needs, be it a primitive tag, child descriptions or a type path. Composite factories
// take finished descriptions by value and move them in, so a tree grows from its leaves up.
std::string_view primitive_name(Primitive primitive) {
    switch (primitive) {
    case Primitive::I8:
        return "i8";
    case Primitive::I16:
        return "i16";
    case Primitive::I32:
        return "i32";
    case Primitive::I64:
        return "i64";
    case Primitive::I128:
        return "i128";
    case Primitive::Isize:
        return "isize";
    case Primitive::U8:
        return "u8";
    case Primitive::U16:
        return "u16";
    case Primitive::U32:
        return "u32";
    case Primitive::U64:
        return "u64";
    case Primitive::U128:
        return "u128";
    case Primitive::Usize:
        return "usize";
    case Primitive::F16:
        return "f16";
    case Primitive::F32:
        return "f32";
    case Primitive::F64:
        return "f64";
    case Primitive::F128:
        return "f128";
    case Primitive::Bool:
        return "bool";
    case Primitive::Char:
        return "char";
    case Primitive::String:
        return "String";
    }
    // Reached when the value matches no case above, such as an arbitrary integer cast to the enum.
    return "?";
}

TypeDesc TypeDesc::primitive(Primitive primitive) {
    TypeDesc desc(Kind::Primitive);
    desc.m_primitive = primitive;
    return desc;
}

TypeDesc TypeDesc::optional(TypeDesc inner) {
    TypeDesc desc(Kind::Optional);
    desc.m_children.push_back(std::move(inner));
    return desc;
}

TypeDesc TypeDesc::list(TypeDesc element) {
    TypeDesc desc(Kind::List);
    desc.m_children.push_back(std::move(element));
    return desc;
}

TypeDesc TypeDesc::map(TypeDesc key, TypeDesc value) {
    TypeDesc desc(Kind::Map);
    // Position alone tells the two apart: child 0 is the key, child 1 the value.
    desc.m_children.push_back(std::move(key));
    desc.m_children.push_back(std::move(value));
    return desc;
}

TypeDesc TypeDesc::unit() {
    return TypeDesc(Kind::Unit);
}

TypeDesc TypeDesc::named(std::string type_path) {
    TypeDesc desc(Kind::Named);
    // Holds just the path, with no children, so the named type's structure is not expanded here.
    desc.m_type_path = std::move(type_path);
    return desc;
}

} // namespace tirlo
