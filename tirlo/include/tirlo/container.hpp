// The service container: one shared value per type, bound while the app is
// being built and looked up by type by the commands afterwards.
//
// While the builder lives the container is mutable; `App::build` freezes it
// into a `std::shared_ptr<const Container>` that every request shares without
// locks. The services themselves are not const: they guard their own state.
#pragma once

#include "tirlo/type_path.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

namespace tirlo {

class Container {
public:
    // Binds `value` under the exact type `T`, replacing and releasing a value
    // bound earlier under the same type.
    template <class T> void bind(std::shared_ptr<T> value) {
        m_entries.insert_or_assign(std::type_index(typeid(T)), Entry{std::move(value), &typeid(T)});
    }

    // Whether a value is bound under the exact type `T`.
    template <class T> bool contains() const { return m_entries.contains(std::type_index(typeid(T))); }

    // A new shared reference to the value bound under the exact type `T`.
    // A missing binding is a programming error: the process stops with
    // "no binding registered for `<type path>` — did you forget App::bind()?".
    template <class T> std::shared_ptr<T> resolve() const {
        auto found = m_entries.find(std::type_index(typeid(T)));
        if (found == m_entries.end() || *found->second.type != typeid(T)) {
            missing_binding(type_path<T>());
        }
        return std::static_pointer_cast<T>(found->second.value);
    }

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<void> value;
        const std::type_info* type;
    };

    [[noreturn]] static void missing_binding(const std::string& type_path);

    std::unordered_map<std::type_index, Entry> m_entries;
};

// The frozen container as requests share it.
using ContainerRef = std::shared_ptr<const Container>;

} // namespace tirlo
