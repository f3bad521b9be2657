#pragma once
// A program for the settings window to talk to: it keeps settings, layout
// and join history as the real one would, notes every call with its
// arguments, fails the commands it is told to with their text, and can hold
// its answers back until the test lets them go.
#include "ui/views/settings_actions.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace parlo::ui::views::testing {

struct Call {
    std::string command;
    nlohmann::json args;
    friend bool operator==(const Call&, const Call&) = default;
};
void PrintTo(const Call& call, std::ostream* os);

class FakeProgram {
public:
    storage::SettingsView view;
    storage::ViewOptions options;
    storage::JoinHistory history;
    std::map<std::string, QString> fail;
    std::vector<Call> calls;
    // While set, answers wait in `held` until `release`.
    bool hold = false;
    std::vector<std::function<void()>> held;
    // Runs as connect_discord is called, before it answers (the status it sets off).
    std::function<void()> on_connect;

    SettingsActions actions();
    std::vector<Call> calls_of(const std::string& command) const;
    void release();

private:
    template <class T>
    void answer(const std::string& command, Answer<T> done, std::function<T()> result);
};

}  // namespace parlo::ui::views::testing
