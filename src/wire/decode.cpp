// The non-template readers of the argument decoding rules.
#include "wire/decode.hpp"

#include <algorithm>
#include <cstring>

namespace zeradeza_client::wire {

namespace {

// A view of the same bytes, neither copied nor checked as UTF-8, so it is valid only as long as
// they are.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Compares whole names byte for byte, case included. The position in `names` is the answer, so
// reordering that list changes what callers get.
std::optional<std::size_t> index_of(std::span<const std::string_view> names, std::string_view text) {
    auto found = std::find(names.begin(), names.end(), text);
    if (found == names.end()) return std::nullopt;
    return static_cast<std::size_t>(found - names.begin());
}

} // namespace

namespace detail {

// Builds the message for a value whose head has been read but whose type does not fit. A fault met
// while reading the rest of the value replaces the type message.
std::string refuse(Reader& reader, const Head& head, std::string_view expected) {
    switch (head.family) {
    case Family::Nil:
        return invalid_type(UNEXPECTED_UNIT, expected);
    case Family::Bool:
        return invalid_type(unexpected_boolean(head.boolean), expected);
    case Family::UInt:
        return invalid_type(unexpected_integer(head.uint), expected);
    case Family::SInt:
        return invalid_type(unexpected_integer(head.sint), expected);
    case Family::Float:
        return invalid_type(unexpected_float(head.real), expected);
    case Family::Str: {
        // The payload has to be read because the message quotes the string. Bad UTF-8 is reported
        // in its own right, since it cannot be quoted as text.
        auto payload = reader.read_payload(head.uint);
        if (!payload) return std::move(payload.error());
        if (auto fault = find_utf8_fault(*payload)) return invalid_utf8(*fault);
        return invalid_type(unexpected_string(as_text(*payload)), expected);
    }
    case Family::Bin: {
        // The bytes are read although the message does not show them, so a failing read is
        // reported instead of the type mismatch.
        auto payload = reader.read_payload(head.uint);
        if (!payload) return std::move(payload.error());
        return invalid_type(UNEXPECTED_BYTES, expected);
    }
    case Family::Array:
    case Family::Map:
    case Family::Ext:
        // Entering only tests the nesting limit: a container too deep is reported as such, not as
        // a wrong type. The elements are not read, and leave() undoes the enter at once.
        if (!reader.enter()) return std::string(DEPTH_EXCEEDED);
        reader.leave();
        return invalid_type(head.family == Family::Array ? UNEXPECTED_SEQUENCE
                            : head.family == Family::Map ? UNEXPECTED_MAP
                                                         : UNEXPECTED_EXTENSION,
                            expected);
    case Family::Reserved:
        break;
    }
    return wrong_marker(head.marker);
}

// Reads a map key as a field given by name or by position. An unknown field is a success holding
// nullopt, which lets the caller tell it from a broken key. With two names, the integer 1 gives
// index 1 and the integer 2 gives nullopt.
DecodeResult<std::optional<std::size_t>> read_field_key(Reader& reader, std::span<const std::string_view> names) {
    auto head = reader.read_head();
    if (!head) return fail(std::move(head.error()));
    switch (head->family) {
    case Family::Str:
    case Family::Bin: {
        // A str that is not UTF-8 names no field; it is skipped like any other stranger.
        auto payload = reader.read_payload(head->uint);
        if (!payload) return fail(std::move(payload.error()));
        return index_of(names, as_text(*payload));
    }
    case Family::UInt:
        if (head->uint < names.size()) return std::optional<std::size_t>(static_cast<std::size_t>(head->uint));
        return std::optional<std::size_t>{};
    default:
        return fail(refuse(reader, *head, "field identifier"));
    }
}

// Accepts the same kinds of key as read_field_key, but a name or index outside the list is an
// error here.
DecodeResult<std::size_t> read_variant_key(Reader& reader, std::span<const std::string_view> names) {
    auto head = reader.read_head();
    if (!head) return fail(std::move(head.error()));
    switch (head->family) {
    case Family::Str: {
        auto payload = reader.read_payload(head->uint);
        if (!payload) return fail(std::move(payload.error()));
        // Checked before the lookup, so bad UTF-8 gets its own message instead of an unknown
        // variant one.
        if (auto fault = find_utf8_fault(*payload)) return fail(invalid_utf8(*fault));
        if (auto index = index_of(names, as_text(*payload))) return *index;
        return fail(unknown_variant(as_text(*payload), names));
    }
    case Family::Bin: {
        auto payload = reader.read_payload(head->uint);
        if (!payload) return fail(std::move(payload.error()));
        if (auto index = index_of(names, as_text(*payload))) return *index;
        // These bytes have not been checked as UTF-8, so the message shows a lossy conversion; the
        // lookup above used the raw bytes.
        return fail(unknown_variant(utf8_lossy(*payload), names));
    }
    case Family::UInt:
        // With three names, index 2 is accepted and 3 is refused with "variant index 0 <= i < 3".
        if (head->uint < names.size()) return static_cast<std::size_t>(head->uint);
        return fail(
            invalid_value(unexpected_integer(head->uint), fmt::format("variant index 0 <= i < {}", names.size())));
    default:
        return fail(refuse(reader, *head, "variant identifier"));
    }
}

} // namespace detail

// Takes str and bin alike as long as the bytes are UTF-8. Bad bytes in a str are reported as a
// UTF-8 fault, in a bin as an unexpected value.
DecodeResult<std::string> Decode<std::string>::read(Reader& reader) {
    auto head = reader.read_head();
    if (!head) return detail::fail(std::move(head.error()));
    if (head->family == Family::Str || head->family == Family::Bin) {
        auto payload = reader.read_payload(head->uint);
        if (!payload) return detail::fail(std::move(payload.error()));
        if (auto fault = find_utf8_fault(*payload)) {
            if (head->family == Family::Str) return detail::fail(invalid_utf8(*fault));
            return detail::fail(invalid_value(UNEXPECTED_BYTES, EXPECTED));
        }
        // Copies the bytes, because the view only points at the payload.
        return std::string(as_text(*payload));
    }
    return detail::fail(detail::refuse(reader, *head, EXPECTED));
}

// Takes the marker by itself first, so that a family that is not scalar is refused by its marker
// before the rest of the head is read.
DecodeResult<bool> Decode<bool>::read(Reader& reader) {
    auto marker = reader.take_marker();
    if (!marker) return detail::fail(std::move(marker.error()));
    if (!detail::is_scalar(family_of(*marker))) return detail::fail(wrong_marker(*marker));
    auto head = reader.read_head(*marker);
    if (!head) return detail::fail(std::move(head.error()));
    if (head->family == Family::Bool) return head->boolean;
    // Reached by scalars other than a boolean, for which refuse names the value that was found.
    return detail::fail(detail::refuse(reader, *head, EXPECTED));
}

} // namespace zeradeza_client::wire
