/*
 * A bounded queue behind one mutex: add drops the oldest event beyond the limit, and take hands
 * over everything waiting as a JSON array.
 */
#include "event_log.hpp"

namespace parlo::e2e::inspect {

void EventLog::add(std::string_view name, const nlohmann::ordered_json& payload) {
    Json event{{"name", std::string(name)}, {"payload", payload}};
    std::lock_guard hold(lock_);
    events_.push_back(std::move(event));
    if (events_.size() > kept) events_.pop_front();
}

Json EventLog::take() {
    std::deque<Json> taken;
    {
        // Held just for the swap, so senders don't wait while the array is built.
        std::lock_guard hold(lock_);
        taken.swap(events_);
    }
    Json out = Json::array();
    for (Json& e : taken) out.push_back(std::move(e));
    return out;
}

}  // namespace parlo::e2e::inspect
