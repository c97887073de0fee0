// The registry of named wire types.
#include "tirlo/type_collection.hpp"

namespace tirlo {

// Keeps named wire types keyed by their full path, so types sharing a last segment stay distinct;
// lookups return pointers to stored entries.
std::string_view NamedType::export_name() const {
    std::string_view path = type_path;
    // For "a::b::Item" the cut is 4, giving "Item".
    auto cut = path.rfind("::");
    return cut == std::string_view::npos ? path : path.substr(cut + 2);
}

bool TypeCollection::add(NamedType type) {
    // Copied first because the type is moved below; a duplicate path keeps the earlier entry and
    // returns false.
    auto key = type.type_path;
    return m_types.try_emplace(std::move(key), std::move(type)).second;
}

bool TypeCollection::contains(std::string_view type_path) const {
    return m_types.find(type_path) != m_types.end();
}

const NamedType* TypeCollection::find(std::string_view type_path) const {
    auto found = m_types.find(type_path);
    return found == m_types.end() ? nullptr : &found->second;
}

std::vector<const NamedType*> TypeCollection::types() const {
    std::vector<const NamedType*> out;
    out.reserve(m_types.size());
    for (const auto& [path, type] : m_types)
        out.push_back(&type);
    return out;
}

} // namespace tirlo
