#pragma once
// The events the windows were sent, kept until the tests take them. The
// program sends them from whichever thread has one, so the log is locked.
#include "screen_json.hpp"

#include <deque>
#include <mutex>
#include <string_view>

namespace parlo::e2e::inspect {

class EventLog {
public:
    // The oldest go first once this many wait, so a test that never takes
    // them does not hold every speaking change of a long run.
    static constexpr std::size_t kept = 5000;

    void add(std::string_view name, const nlohmann::ordered_json& payload);
    // Every event since the last take, oldest first: [{name, payload}].
    Json take();

private:
    std::mutex lock_;
    std::deque<Json> events_;
};

}  // namespace parlo::e2e::inspect
