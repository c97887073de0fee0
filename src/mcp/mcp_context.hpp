// The state of one "--mcp" process: its own local store over the window's
// "meta.db", its own broker for the connections it opens for agents, and the
// configuration each of those was opened with, so a later call can tell
// whether the user has edited the saved connection since. It lives until the
// process ends.
#pragma once

#include "db/connection/broker.hpp"
#include "model/conn_config.hpp"
#include "store/meta_store.hpp"

#include <tirlo/runtime/semaphore.hpp>

#include <map>
#include <memory>
#include <string>

namespace zeradeza_client::mcp {

class McpContext {
public:
    // An empty broker, whose pools `pools` sets (the defaults unless a test
    // asks otherwise), and no opened connections.
    explicit McpContext(std::shared_ptr<store::MetaStore> store, db::PoolSettings pools = {})
        : m_store(std::move(store)), m_broker(pools) {}
    McpContext(const McpContext&) = delete;
    McpContext& operator=(const McpContext&) = delete;

    store::MetaStore& store() { return *m_store; }
    db::Broker& broker() { return m_broker; }

    // Guards `opened()` across an opening, which awaits the broker.
    tirlo::runtime::Semaphore& opened_lock() { return m_opened_lock; }
    // Connection id to the configuration it was last opened with for agents.
    // Only touched while holding `opened_lock()`.
    std::map<std::string, model::ConnConfig>& opened() { return m_opened; }

private:
    std::shared_ptr<store::MetaStore> m_store;
    db::Broker m_broker;
    tirlo::runtime::Semaphore m_opened_lock{1};
    std::map<std::string, model::ConnConfig> m_opened;
};

} // namespace zeradeza_client::mcp
