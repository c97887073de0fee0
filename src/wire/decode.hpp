// Decoding of typed values from a MessagePack body, by the wire rules of the
// command arguments: strict about scalars, lenient inside records (array or
// map form, unknown keys skipped, defaults for fields left out), enumerations
// by name, position or one-entry map, a bin readable as a list of its bytes.
//
// `Decode<T>` has two entry points: `read` for a value in the body, and
// `from_byte` for one byte of a bin read as a list, which only an integer
// type accepts. Decoding stops at the first refusal; its text is the result.
#pragma once

#include "wire/decode_text.hpp"
#include "wire/msgpack_reader.hpp"
#include "wire/type_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zeradeza_client::wire {

template <class T> struct Decode;

namespace detail {

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

// Refuses a value whose shape the reader does not take, as "invalid type"
// with what was met. A str is checked for UTF-8 first and a container must
// still fit the depth limit, as if it had been entered.
std::string refuse(Reader& reader, const Head& head, std::string_view expected);

// Readers of bool and integers name a str, bin, container or extension by its
// marker instead of describing it.
inline bool is_scalar(Family family) {
    return family == Family::Nil || family == Family::Bool || family == Family::UInt || family == Family::SInt ||
           family == Family::Float;
}

// At most this many bytes are reserved up front for a list or map, whatever
// its header announces; it grows as elements actually arrive.
inline constexpr std::size_t RESERVE_LIMIT = std::size_t{1} << 20;

template <class T> std::size_t reserve_count(std::uint64_t announced) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(announced, RESERVE_LIMIT / sizeof(T)));
}

// A record field key: the field's index, or nothing when the entry is to be skipped.
[[nodiscard]] DecodeResult<std::optional<std::size_t>> read_field_key(Reader& reader,
                                                                      std::span<const std::string_view> names);

// An enumeration variant given by name or position: its index.
[[nodiscard]] DecodeResult<std::size_t> read_variant_key(Reader& reader, std::span<const std::string_view> names);

// The elements of an array or of a bin read as a list, handed out one by one.
class Elements {
public:
    static Elements of_array(Reader& reader, std::uint64_t count) { return Elements(&reader, {}, count); }
    static Elements of_bytes(std::span<const std::uint8_t> bytes) { return Elements(nullptr, bytes, bytes.size()); }

    bool empty() const { return m_taken == m_count; }
    std::uint64_t taken() const { return m_taken; }
    std::uint64_t count() const { return m_count; }
    bool is_array() const { return m_reader != nullptr; }

    template <class T> [[nodiscard]] DecodeResult<T> next() {
        const auto index = m_taken++;
        if (m_reader) return Decode<T>::read(*m_reader);
        return Decode<T>::from_byte(m_bytes[static_cast<std::size_t>(index)]);
    }

private:
    Elements(Reader* reader, std::span<const std::uint8_t> bytes, std::uint64_t count)
        : m_reader(reader), m_bytes(bytes), m_count(count) {}

    Reader* m_reader;
    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_count;
    std::uint64_t m_taken = 0;
};

// Runs `body(elements)` over an array (one level deeper) or a bin; any other
// value is refused with `expected`.
template <class T, class Body>
[[nodiscard]] DecodeResult<T> with_elements(Reader& reader, std::string_view expected, Body&& body) {
    auto head = reader.read_head();
    if (!head) return fail(std::move(head.error()));
    if (head->family == Family::Array) {
        if (!reader.enter()) return fail(std::string(DEPTH_EXCEEDED));
        auto elements = Elements::of_array(reader, head->uint);
        auto result = body(elements);
        reader.leave();
        return result;
    }
    if (head->family == Family::Bin) {
        auto payload = reader.read_payload(head->uint);
        if (!payload) return fail(std::move(payload.error()));
        auto elements = Elements::of_bytes(*payload);
        return body(elements);
    }
    return fail(refuse(reader, *head, expected));
}

} // namespace detail

template <> struct Decode<std::string> {
    static constexpr std::string_view EXPECTED = "a string";
    [[nodiscard]] static DecodeResult<std::string> read(Reader& reader);
    [[nodiscard]] static DecodeResult<std::string> from_byte(std::uint8_t byte) {
        return detail::fail(invalid_type(unexpected_integer(std::uint64_t{byte}), EXPECTED));
    }
};

template <> struct Decode<bool> {
    static constexpr std::string_view EXPECTED = "a boolean";
    [[nodiscard]] static DecodeResult<bool> read(Reader& reader);
    [[nodiscard]] static DecodeResult<bool> from_byte(std::uint8_t byte) {
        return detail::fail(invalid_type(unexpected_integer(std::uint64_t{byte}), EXPECTED));
    }
};

template <class T> constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else
        return "i64";
}

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Decode<T> {
    static constexpr std::string_view EXPECTED = integer_name<T>();

    [[nodiscard]] static DecodeResult<T> read(Reader& reader) {
        auto marker = reader.take_marker();
        if (!marker) return detail::fail(std::move(marker.error()));
        if (!detail::is_scalar(family_of(*marker))) return detail::fail(wrong_marker(*marker));
        auto head = reader.read_head(*marker);
        if (!head) return detail::fail(std::move(head.error()));
        if (head->family == Family::UInt) return in_range(head->uint);
        if (head->family == Family::SInt) return in_range(head->sint);
        return detail::fail(detail::refuse(reader, *head, EXPECTED));
    }

    [[nodiscard]] static DecodeResult<T> from_byte(std::uint8_t byte) { return in_range(std::uint64_t{byte}); }

private:
    template <class V> [[nodiscard]] static DecodeResult<T> in_range(V value) {
        if (std::in_range<T>(value)) return static_cast<T>(value);
        return detail::fail(invalid_value(unexpected_integer(value), EXPECTED));
    }
};

template <class T> struct Decode<std::optional<T>> {
    [[nodiscard]] static DecodeResult<std::optional<T>> read(Reader& reader) {
        auto marker = reader.take_marker();
        if (!marker) return detail::fail(std::move(marker.error()));
        if (*marker == 0xc0) return std::optional<T>{};
        reader.put_back(*marker);
        auto value = Decode<T>::read(reader);
        if (!value) return detail::fail(std::move(value.error()));
        return std::optional<T>(std::move(*value));
    }
    [[nodiscard]] static DecodeResult<std::optional<T>> from_byte(std::uint8_t byte) {
        return detail::fail(invalid_type(unexpected_integer(std::uint64_t{byte}), "option"));
    }
};

template <class T> struct Decode<std::vector<T>> {
    static constexpr std::string_view EXPECTED = "a sequence";

    [[nodiscard]] static DecodeResult<std::vector<T>> read(Reader& reader) {
        return detail::with_elements<std::vector<T>>(reader, EXPECTED,
                                                     [](detail::Elements& elements) -> DecodeResult<std::vector<T>> {
                                                         std::vector<T> out;
                                                         out.reserve(detail::reserve_count<T>(elements.count()));
                                                         while (!elements.empty()) {
                                                             auto value = elements.template next<T>();
                                                             if (!value) return detail::fail(std::move(value.error()));
                                                             out.push_back(std::move(*value));
                                                         }
                                                         return out;
                                                     });
    }
    [[nodiscard]] static DecodeResult<std::vector<T>> from_byte(std::uint8_t byte) {
        return detail::fail(invalid_type(unexpected_integer(std::uint64_t{byte}), EXPECTED));
    }
};

// Maps keyed by text; a key met again replaces the earlier entry.
template <class V> struct Decode<std::map<std::string, V>> {
    static constexpr std::string_view EXPECTED = "a map";

    [[nodiscard]] static DecodeResult<std::map<std::string, V>> read(Reader& reader) {
        auto head = reader.read_head();
        if (!head) return detail::fail(std::move(head.error()));
        if (head->family != Family::Map) return detail::fail(detail::refuse(reader, *head, EXPECTED));
        if (!reader.enter()) return detail::fail(std::string(DEPTH_EXCEEDED));
        std::map<std::string, V> out;
        for (std::uint64_t i = 0; i < head->uint; ++i) {
            auto key = Decode<std::string>::read(reader);
            if (!key) return detail::fail(std::move(key.error()));
            auto value = Decode<V>::read(reader);
            if (!value) return detail::fail(std::move(value.error()));
            out.insert_or_assign(std::move(*key), std::move(*value));
        }
        reader.leave();
        return out;
    }
    [[nodiscard]] static DecodeResult<std::map<std::string, V>> from_byte(std::uint8_t byte) {
        return detail::fail(invalid_type(unexpected_integer(std::uint64_t{byte}), EXPECTED));
    }
};

template <Record T> struct Decode<T> {
    static constexpr std::size_t F = field_count<T>();
    static constexpr auto NAMES = field_names<T>();

    static std::string expected() { return fmt::format("struct {}", RecordTable<T>::name); }
    static std::string expected_elements() {
        return fmt::format("struct {} with {} element{}", RecordTable<T>::name, F, F == 1 ? "" : "s");
    }

    [[nodiscard]] static DecodeResult<T> read(Reader& reader) {
        auto head = reader.read_head();
        if (!head) return detail::fail(std::move(head.error()));
        switch (head->family) {
        case Family::Array: {
            if (!reader.enter()) return detail::fail(std::string(DEPTH_EXCEEDED));
            auto elements = detail::Elements::of_array(reader, head->uint);
            auto result = from_elements(elements);
            reader.leave();
            return result;
        }
        case Family::Bin: {
            auto payload = reader.read_payload(head->uint);
            if (!payload) return detail::fail(std::move(payload.error()));
            auto elements = detail::Elements::of_bytes(*payload);
            return from_elements(elements);
        }
        case Family::Map: {
            if (!reader.enter()) return detail::fail(std::string(DEPTH_EXCEEDED));
            auto result = from_map(reader, head->uint);
            reader.leave();
            return result;
        }
        default:
            return detail::fail(detail::refuse(reader, *head, expected()));
        }
    }

    [[nodiscard]] static DecodeResult<T> from_byte(std::uint8_t byte) {
        return detail::fail(invalid_type(unexpected_integer(std::uint64_t{byte}), expected()));
    }

private:
    [[nodiscard]] static DecodeResult<T> from_elements(detail::Elements& elements) {
        T out{};
        std::optional<std::string> error;
        std::size_t position = 0;
        for_each_field<T>([&](const auto& f) {
            const std::size_t index = position++;
            if (error) return;
            using M = typename std::remove_cvref_t<decltype(f)>::member_type;
            if (elements.empty()) {
                if (f.required()) error = invalid_length(index, expected_elements());
                return;
            }
            auto value = elements.template next<M>();
            if (!value) {
                error = std::move(value.error());
                return;
            }
            out.*(f.member) = std::move(*value);
        });
        if (error) return detail::fail(std::move(*error));
        // Surplus elements of a bin are let through; only an array is counted.
        if (elements.is_array() && !elements.empty()) return detail::fail(length_mismatch(elements.taken()));
        return out;
    }

    [[nodiscard]] static DecodeResult<T> from_map(Reader& reader, std::uint64_t entries) {
        T out{};
        std::bitset<F> given;
        for (std::uint64_t e = 0; e < entries; ++e) {
            auto key = detail::read_field_key(reader, NAMES);
            if (!key) return detail::fail(std::move(key.error()));
            if (!*key) {
                auto skipped = skip_value(reader);
                if (!skipped) return detail::fail(std::move(skipped.error()));
                continue;
            }
            const std::size_t index = **key;
            if (given[index]) return detail::fail(duplicate_field(NAMES[index]));
            given[index] = true;
            auto stored = visit_field<T>(index, [&](const auto& f) -> DecodeResult<void> {
                using M = typename std::remove_cvref_t<decltype(f)>::member_type;
                auto value = Decode<M>::read(reader);
                if (!value) return detail::fail(std::move(value.error()));
                out.*(f.member) = std::move(*value);
                return {};
            });
            if (!stored) return detail::fail(std::move(stored.error()));
        }
        std::optional<std::string> missing;
        std::size_t position = 0;
        for_each_field<T>([&](const auto& f) {
            const std::size_t index = position++;
            if (!missing && f.required() && !given[index]) missing = missing_field(f.name);
        });
        if (missing) return detail::fail(std::move(*missing));
        return out;
    }
};

template <Enumeration E> struct Decode<E> {
    static constexpr auto NAMES = variant_names<E>();

    [[nodiscard]] static DecodeResult<E> read(Reader& reader) {
        auto marker = reader.take_marker();
        if (!marker) return detail::fail(std::move(marker.error()));
        if (family_of(*marker) == Family::Map) {
            // The one-entry map form adds no nesting level.
            auto head = reader.read_head(*marker);
            if (!head) return detail::fail(std::move(head.error()));
            if (head->uint != 1) return detail::fail(length_mismatch(head->uint));
            auto index = detail::read_variant_key(reader, NAMES);
            if (!index) return detail::fail(std::move(index.error()));
            auto value_marker = reader.take_marker();
            if (!value_marker) return detail::fail(std::move(value_marker.error()));
            if (*value_marker != 0xc0) return detail::fail(wrong_marker(*value_marker));
            return EnumTable<E>::variants[*index].value;
        }
        reader.put_back(*marker);
        auto index = detail::read_variant_key(reader, NAMES);
        if (!index) return detail::fail(std::move(index.error()));
        return EnumTable<E>::variants[*index].value;
    }

    [[nodiscard]] static DecodeResult<E> from_byte(std::uint8_t byte) {
        return detail::fail(
            invalid_type(unexpected_integer(std::uint64_t{byte}), fmt::format("enum {}", EnumTable<E>::name)));
    }
};

// Decodes a command's argument list: one array whose first `Required`
// elements are the first parameters, in order; the parameters after them may
// be left out at the array's end and keep their default values, so a caller
// that predates a trailing parameter is still understood. Bytes after the
// array are ignored.
template <std::size_t Required, class... Args>
[[nodiscard]] DecodeResult<std::tuple<Args...>> decode_args_with_optional_tail(std::span<const std::uint8_t> body) {
    constexpr std::size_t N = sizeof...(Args);
    static_assert(N > 0, "commands without arguments never read their body");
    static_assert(Required <= N, "more required parameters than parameters");
    Reader reader(body);
    const std::string expected = fmt::format("a tuple of size {}", N);
    return detail::with_elements<std::tuple<Args...>>(
        reader, expected, [&](detail::Elements& elements) -> DecodeResult<std::tuple<Args...>> {
            std::tuple<Args...> out;
            std::optional<std::string> error;
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
                    if (error) return;
                    if (elements.empty()) {
                        if (K < Required) error = invalid_length(K, expected);
                        return;
                    }
                    using A = std::tuple_element_t<K, std::tuple<Args...>>;
                    auto value = elements.template next<A>();
                    if (!value) {
                        error = std::move(value.error());
                        return;
                    }
                    std::get<K>(out) = std::move(*value);
                };
                (one(std::integral_constant<std::size_t, I>{}), ...);
            }
            (std::index_sequence_for<Args...>{});
            if (error) return detail::fail(std::move(*error));
            if (elements.is_array() && !elements.empty()) return detail::fail(length_mismatch(N));
            return out;
        });
}

// Decodes a command's argument list: one array with exactly one element per
// parameter, in order. Bytes after the array are ignored.
template <class... Args>
[[nodiscard]] DecodeResult<std::tuple<Args...>> decode_args(std::span<const std::uint8_t> body) {
    return decode_args_with_optional_tail<sizeof...(Args), Args...>(body);
}

} // namespace zeradeza_client::wire
