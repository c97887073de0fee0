// Encoding of typed values as one MessagePack value each, for command
// results: records as maps keyed by field name in declaration order,
// enumerations by variant name, absent values and unit as nil, integers in
// their shortest form.
#pragma once

#include "wire/msgpack_writer.hpp"
#include "wire/type_table.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zeradeza_client::wire {

// The unit result of commands that answer nothing.
using Unit = std::monostate;

template <class T> struct Encode;

template <class T> void encode_value(Writer& writer, const T& value) {
    Encode<T>::write(writer, value);
}

// The whole result buffer of one value.
template <class T> std::vector<std::uint8_t> encode(const T& value) {
    Writer writer;
    encode_value(writer, value);
    return writer.take();
}

template <> struct Encode<Unit> {
    static void write(Writer& writer, const Unit&) { writer.nil(); }
};

template <> struct Encode<std::string> {
    static void write(Writer& writer, const std::string& value) { writer.str(value); }
};

template <> struct Encode<bool> {
    static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Encode<T> {
    static void write(Writer& writer, T value) {
        if constexpr (std::is_signed_v<T>) {
            writer.sint(value);
        } else {
            writer.uint(value);
        }
    }
};

template <> struct Encode<double> {
    static void write(Writer& writer, double value) { writer.f64(value); }
};

template <> struct Encode<float> {
    static void write(Writer& writer, float value) { writer.f32(value); }
};

template <class T> struct Encode<std::optional<T>> {
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) {
            encode_value(writer, *value);
        } else {
            writer.nil();
        }
    }
};

template <class T> struct Encode<std::vector<T>> {
    static void write(Writer& writer, const std::vector<T>& values) {
        writer.array_header(static_cast<std::uint32_t>(values.size()));
        for (const auto& value : values)
            encode_value(writer, value);
    }
};

// A std::map iterates its keys in ascending order, which is the order a
// sorted map travels in.
template <class K, class V> struct Encode<std::map<K, V>> {
    static void write(Writer& writer, const std::map<K, V>& values) {
        writer.map_header(static_cast<std::uint32_t>(values.size()));
        for (const auto& [key, value] : values) {
            encode_value(writer, key);
            encode_value(writer, value);
        }
    }
};

template <Record T> struct Encode<T> {
    static void write(Writer& writer, const T& value) {
        writer.map_header(static_cast<std::uint32_t>(field_count<T>()));
        for_each_field<T>([&](const auto& f) {
            writer.str(f.name);
            encode_value(writer, value.*(f.member));
        });
    }
};

template <Enumeration E> struct Encode<E> {
    static void write(Writer& writer, E value) { writer.str(variant_name(value)); }
};

} // namespace zeradeza_client::wire
