// The full type path of a C++ type, as the framework prints it in fatal
// messages and uses as the key of named types ("zeradeza_client::store::MetaStore").
//
// Namespaces in this code base mirror the type paths, so the demangled name of
// the type is its path. A program can still give a type another path by
// specialising `tirlo::TypePathOf<T>` with a `static constexpr std::string_view
// value`.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace tirlo {

// Specialise to give `T` an explicit type path.
template <class T> struct TypePathOf;

namespace detail {
// The demangled name of a type as the compiler's runtime knows it.
std::string demangled_name(const std::type_info& info);

template <class T>
concept HasExplicitTypePath = requires {
    { TypePathOf<T>::value } -> std::convertible_to<std::string_view>;
};
} // namespace detail

// The type path of `T`: the explicit one when specialised, else the demangled name.
template <class T> std::string type_path() {
    if constexpr (detail::HasExplicitTypePath<T>) {
        return std::string(TypePathOf<T>::value);
    } else {
        return detail::demangled_name(typeid(T));
    }
}

} // namespace tirlo
