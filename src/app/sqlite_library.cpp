// SQLite set up without its count of memory.
#include "app/sqlite_library.hpp"

#include <sqlite3.h>

namespace zeradeza_client::app {

void skip_sqlite_memory_count() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

} // namespace zeradeza_client::app
