// One table per record or enumeration that crosses the wire. The decoder, the
// result encoder and the describer of the TypeScript bindings all read the
// same table, so a record is described exactly once.
//
// A record is described by specialising `RecordTable<T>`:
//
//     template <> struct RecordTable<tools::browse::Sort> {
//         static constexpr std::string_view name = "Sort";
//         static constexpr std::string_view type_path = "zeradeza_client::tools::browse::Sort";
//         static constexpr std::string_view doc = "One sort criterion of a table page.";
//         static constexpr auto fields = std::tuple{
//             field(&tools::browse::Sort::column, "column", REQUIRED, "The column to sort by."),
//             field(&tools::browse::Sort::dir, "dir", REQUIRED, "asc or desc."),
//         };
//     };
//
// Field order is declaration order: the order of the map on the way out and
// of the array form on the way in. A field that is not REQUIRED keeps the
// value of a default-constructed record when it is left out.
//
// An enumeration specialises `EnumTable<E>` with `name`, `type_path`, `doc`
// and `variants`, an array of `variant(E::X, "X", "doc")` in position order.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace zeradeza_client::wire {

enum class Presence : bool { Defaulted, Required };
inline constexpr Presence REQUIRED = Presence::Required;
inline constexpr Presence DEFAULTED = Presence::Defaulted;

template <class Owner, class Member> struct Field {
    using owner_type = Owner;
    using member_type = Member;

    Member Owner::*member;
    std::string_view name;
    Presence presence;
    std::string_view doc;

    constexpr bool required() const { return presence == Presence::Required; }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(Member Owner::*member, std::string_view name, Presence presence,
                                     std::string_view doc) {
    return {member, name, presence, doc};
}

template <class E> struct Variant {
    E value;
    std::string_view name;
    std::string_view doc;
};

template <class E> constexpr Variant<E> variant(E value, std::string_view name, std::string_view doc) {
    return {value, name, doc};
}

template <class T> struct RecordTable;
template <class T> struct EnumTable;

template <class T>
concept Record = requires {
    { RecordTable<T>::name } -> std::convertible_to<std::string_view>;
    { RecordTable<T>::type_path } -> std::convertible_to<std::string_view>;
    RecordTable<T>::fields;
};

template <class T>
concept Enumeration = std::is_enum_v<T> && requires {
    { EnumTable<T>::name } -> std::convertible_to<std::string_view>;
    { EnumTable<T>::type_path } -> std::convertible_to<std::string_view>;
    EnumTable<T>::variants;
};

template <Record T> constexpr std::size_t field_count() {
    return std::tuple_size_v<std::remove_cvref_t<decltype(RecordTable<T>::fields)>>;
}

// Calls `fn(field)` for every field of `T`, in declaration order.
template <Record T, class Fn> constexpr void for_each_field(Fn&& fn) {
    std::apply([&](const auto&... fields) { (fn(fields), ...); }, RecordTable<T>::fields);
}

// Calls `fn(field)` for the field at `index`; returns what `fn` returns.
template <Record T, class Fn> constexpr auto visit_field(std::size_t index, Fn&& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        using R = decltype(fn(std::get<0>(RecordTable<T>::fields)));
        R result{};
        ((index == I ? (void)(result = fn(std::get<I>(RecordTable<T>::fields))) : void()), ...);
        return result;
    }
    (std::make_index_sequence<field_count<T>()>{});
}

// The field names in declaration order.
template <Record T> constexpr auto field_names() {
    return std::apply(
        [](const auto&... fields) { return std::array<std::string_view, sizeof...(fields)>{fields.name...}; },
        RecordTable<T>::fields);
}

template <Enumeration E> constexpr auto variant_names() {
    constexpr auto& variants = EnumTable<E>::variants;
    std::array<std::string_view, variants.size()> names{};
    for (std::size_t i = 0; i < variants.size(); ++i)
        names[i] = variants[i].name;
    return names;
}

// The variant's name; empty for a value outside the table.
template <Enumeration E> constexpr std::string_view variant_name(E value) {
    for (const auto& v : EnumTable<E>::variants) {
        if (v.value == value) return v.name;
    }
    return {};
}

} // namespace zeradeza_client::wire
