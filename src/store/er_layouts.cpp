// Diagram layouts over the settings table.
#include "store/er_layouts.hpp"

#include "support/co_try.hpp"

namespace zeradeza_client::store {

namespace {

// Reading and saving both build the key here, so they cannot drift apart: id "c1" and database
// "shop" give "er.layout.c1.shop".
std::string layout_key(const std::string& id, const std::string& database) {
    return "er.layout." + id + "." + database;
}

} // namespace

asio::awaitable<StoreResult<std::string>> er_layout(MetaStore& store, std::string id, std::string database) {
    ZC_CO_TRY(settings, store.settings());
    // A missing key is not a failure: it yields an empty text, the same result as a layout saved
    // empty.
    auto found = settings->find(layout_key(id, database));
    co_return found == settings->end() ? std::string() : std::move(found->second);
}

asio::awaitable<StoreResult<void>> save_er_layout(MetaStore& store, std::string id, std::string database,
                                                  std::string layout) {
    // Counts bytes, not characters: exactly 2,000,000 pass, and one more is refused before the
    // store is touched.
    if (layout.size() > MAX_ER_LAYOUT_BYTES)
        co_return std::unexpected(std::string("That layout is too large to store."));
    Settings pair;
    pair.emplace(layout_key(id, database), std::move(layout));
    auto write = store.set_setting(std::move(pair));
    co_return co_await std::move(write);
}

} // namespace zeradeza_client::store
