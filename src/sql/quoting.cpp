#include "sql/quoting.hpp"

namespace zeradeza_client::sql {

Quoting Quoting::default_mode(model::Engine engine) {
    return for_session(engine, Backslashes::Escape);
}

Quoting Quoting::for_session(model::Engine engine, Backslashes backslashes) {
    switch (model::engine_family(engine)) {
    case model::EngineFamily::Sqlite:
        return Quoting(engine, Backslashes::Plain);
    case model::EngineFamily::ClickHouse:
        return Quoting(engine, Backslashes::Escape);
    case model::EngineFamily::MySqlWire:
        break;
    }
    return Quoting(engine, backslashes);
}

} // namespace zeradeza_client::sql
