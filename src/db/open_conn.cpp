#include "db/open_conn.hpp"

namespace zeradeza_client::db {

Quoting OpenConn::quoting() const {
    return Quoting::default_mode(config.engine);
}

} // namespace zeradeza_client::db
