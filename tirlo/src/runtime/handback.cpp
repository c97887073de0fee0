// The context's list of handlers that are out.
#include "tirlo/runtime/detail/handback.hpp"

namespace tirlo::runtime::detail {

asio::execution_context::id HandbackService::id;

HandbackService::HandbackService(asio::execution_context& context) : asio::execution_context::service(context) {}

bool HandbackService::enlist(const std::shared_ptr<HandbackSlot>& slot) {
    std::lock_guard lock(m_mutex);
    if (m_ending) return false;
    slot->m_position = m_slots.insert(m_slots.end(), slot);
    return true;
}

void HandbackService::withdraw(HandbackSlot& slot) {
    std::lock_guard lock(m_mutex);
    // Once ending, the list belongs to `shutdown`, which may be waiting for
    // this very slot.
    if (m_ending) return;
    m_slots.erase(slot.m_position);
}

void HandbackService::shutdown() {
    std::list<std::shared_ptr<HandbackSlot>> out;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        out.swap(m_slots);
    }
    // Each slot's lock waits for a hand-back in progress; the list's lock is
    // not held meanwhile, since that hand-back unlists its slot.
    for (auto& slot : out)
        slot->drop_for_shutdown();
}

} // namespace tirlo::runtime::detail
