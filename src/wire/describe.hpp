// The framework's type descriptions of wire types, for the signatures that
// commands report to the TypeScript bindings generator. Records and
// enumerations are registered in the collection from their tables, together
// with the named types of their fields.
#pragma once

#include "wire/encode.hpp"
#include "wire/type_table.hpp"

#include <tirlo/type_collection.hpp>
#include <tirlo/type_desc.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::wire {

// Maps a C++ wire type to its tirlo description by choosing a specialization of this template at
// compile time. describe_type is the entry point, and the specializations for containers and
// records call it again for the types they hold. Scalars, unit and containers are described in
// place, while records and enumerations are added to the TypeCollection once per path and then
// referred to by that path. The collection is the state shared through the recursion, and it
// decides whether a named type's table has to be walked.
template <class T> struct Describe;

template <class T> tirlo::TypeDesc describe_type(tirlo::TypeCollection& types) {
    return Describe<T>::type(types);
}

// The match is on the exact type, so a plain char is refused rather than taken for an 8-bit
// integer. sizeof(T) == 0 depends on T, so the assertion fires only when the function is
// instantiated for a type that no branch accepts.
template <class T> constexpr tirlo::Primitive primitive_of() {
    using tirlo::Primitive;
    if constexpr (std::is_same_v<T, bool>)
        return Primitive::Bool;
    else if constexpr (std::is_same_v<T, std::string>)
        return Primitive::String;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return Primitive::U8;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return Primitive::U16;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return Primitive::U32;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return Primitive::U64;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return Primitive::I8;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return Primitive::I16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return Primitive::I32;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return Primitive::I64;
    else if constexpr (std::is_same_v<T, float>)
        return Primitive::F32;
    else if constexpr (std::is_same_v<T, double>)
        return Primitive::F64;
    else
        static_assert(sizeof(T) == 0, "no wire description for this type");
}

template <class T> struct Describe {
    static tirlo::TypeDesc type(tirlo::TypeCollection&) { return tirlo::TypeDesc::primitive(primitive_of<T>()); }
};

template <> struct Describe<Unit> {
    static tirlo::TypeDesc type(tirlo::TypeCollection&) { return tirlo::TypeDesc::unit(); }
};

template <class T> struct Describe<std::optional<T>> {
    static tirlo::TypeDesc type(tirlo::TypeCollection& types) {
        return tirlo::TypeDesc::optional(describe_type<T>(types));
    }
};

template <class T> struct Describe<std::vector<T>> {
    // The element is described first and then wrapped, so a vector of std::optional<std::uint32_t>
    // becomes list(optional(U32)).
    static tirlo::TypeDesc type(tirlo::TypeCollection& types) { return tirlo::TypeDesc::list(describe_type<T>(types)); }
};

template <class K, class V> struct Describe<std::map<K, V>> {
    static tirlo::TypeDesc type(tirlo::TypeCollection& types) {
        // C++ leaves the order of the two argument evaluations open, so named key and value types
        // may be registered in either order.
        return tirlo::TypeDesc::map(describe_type<K>(types), describe_type<V>(types));
    }
};

template <Record T> struct Describe<T> {
    static tirlo::TypeDesc type(tirlo::TypeCollection& types) {
        const std::string path(RecordTable<T>::type_path);
        // The path alone identifies a type here, so two records with the same type_path would
        // share the first one's description.
        if (!types.contains(path)) {
            tirlo::NamedType named;
            named.kind = tirlo::NamedType::Kind::Record;
            named.type_path = path;
            named.doc = std::string(RecordTable<T>::doc);
            for_each_field<T>([&](const auto& f) {
                using M = typename std::remove_cvref_t<decltype(f)>::member_type;
                // Every field is written on the way out, so none is optional
                // in the generated type even when decoding would default it.
                named.fields.push_back(
                    tirlo::FieldDesc{std::string(f.name), describe_type<M>(types), std::string(f.doc), false});
            });
            // The path enters the collection only after the fields are described, so named field
            // types are registered before the record that holds them. A record must therefore not
            // reach itself through its fields, since the check above would not find it yet.
            types.add(std::move(named));
        }
        return tirlo::TypeDesc::named(path);
    }
};

template <Enumeration E> struct Describe<E> {
    static tirlo::TypeDesc type(tirlo::TypeCollection& types) {
        const std::string path(EnumTable<E>::type_path);
        if (!types.contains(path)) {
            tirlo::NamedType named;
            named.kind = tirlo::NamedType::Kind::Enumeration;
            named.type_path = path;
            named.doc = std::string(EnumTable<E>::doc);
            // Variants carry no types of their own, so nothing recurses here and they keep the
            // order of the table.
            for (const auto& v : EnumTable<E>::variants) {
                named.variants.push_back(tirlo::VariantDesc{std::string(v.name), std::string(v.doc)});
            }
            types.add(std::move(named));
        }
        return tirlo::TypeDesc::named(path);
    }
};

} // namespace zeradeza_client::wire
