// Narrowing of saved-query ids for the interface.
#include "store/saved_query.hpp"

#include <fmt/format.h>

#include <limits>

namespace zeradeza_client::store {

// Checks both 32-bit limits before the cast, so 2147483647 passes unchanged while 2147483648 is
// answered with an error text that names the id.
std::expected<std::int32_t, std::string> saved_query_interface_id(std::int64_t id) {
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(fmt::format(
            "The saved query was stored with id {}, which is outside the range the interface supports.", id));
    }
    return static_cast<std::int32_t>(id);
}

} // namespace zeradeza_client::store
