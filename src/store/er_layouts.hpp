// Saved ER-diagram layouts, kept as settings under
// "er.layout." + connection id + "." + database.
#pragma once

#include "store/meta_store.hpp"

#include <cstddef>
#include <string>

namespace zeradeza_client::store {

// Layouts are read with every settings read, so their size is bounded.
inline constexpr std::size_t MAX_ER_LAYOUT_BYTES = 2'000'000;

// The saved layout of one database of one connection, or an empty text when
// there is none; fails with the store's text.
asio::awaitable<StoreResult<std::string>> er_layout(MetaStore& store, std::string id, std::string database);

// Saves the layout; one longer than MAX_ER_LAYOUT_BYTES fails with "That
// layout is too large to store." and writes nothing.
asio::awaitable<StoreResult<void>> save_er_layout(MetaStore& store, std::string id, std::string database,
                                                  std::string layout);

} // namespace zeradeza_client::store
