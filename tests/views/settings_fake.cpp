/*
 * Stands in for the program behind the settings window, so that tests can drive the window without
 * real storage or Discord. `actions` builds callbacks that note the call first and then go through
 * `answer`, which picks failure or success and either delivers at once or queues the reply for
 * `release`. A successful change is made to the fake's own state, and the reply carries the
 * updated whole. The callbacks keep a pointer to the fake, so it has to outlive whatever holds
 * them.
 */
#include "settings_fake.hpp"

#include <ostream>

namespace parlo::ui::views::testing {

void PrintTo(const Call& call, std::ostream* os) { *os << call.command << ' ' << call.args.dump(); }

std::vector<Call> FakeProgram::calls_of(const std::string& command) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.command == command) out.push_back(c);
    return out;
}

void FakeProgram::release() {
    // The queue is emptied before any answer runs, because an answer may set off another command
    // that queues here while `hold` is set. That one waits for the next `release` and leaves the
    // vector being walked alone.
    auto waiting = std::move(held);
    held.clear();
    for (auto& go : waiting) go();
}

template <class T>
void FakeProgram::answer(const std::string& command, Answer<T> done, std::function<T()> result) {
    auto go = [this, command, done, result] {
        // Success or failure is settled on delivery, so an entry put in `fail` during a hold still
        // counts. On failure `result` isn't run, and the stored state stays as it was.
        if (auto f = fail.find(command); f != fail.end()) done(std::unexpected(f->second));
        else done(result());
    };
    if (hold) held.push_back(go);
    else go();
}

SettingsActions FakeProgram::actions() {
    using storage::SettingsView;
    SettingsActions a;
    const auto setter = [this](const char* command, auto change) {
        return [this, command, change](auto value, Answer<SettingsView> done) {
            calls.push_back({command, {{"value", value}}});
            answer<SettingsView>(command, done, [this, change, value] {
                change(view.settings, value);
                return view;
            });
        };
    };
    a.save_credentials = [this](const std::string& id, const std::string& secret, Answer<SettingsView> done) {
        calls.push_back({"save_credentials", {{"clientId", id}, {"clientSecret", secret}}});
        answer<SettingsView>("save_credentials", done, [this, id, secret] {
            view.settings.client_id = id;
            view.settings.client_secret = secret;
            return view;
        });
    };
    const auto plain = [this](const char* command) {
        return [this, command](Answer<Done> done) {
            calls.push_back({command, nlohmann::json::object()});
            // The hook comes after the call is noted and runs even when `fail` makes the command
            // fail.
            if (std::string(command) == "connect_discord" && on_connect) on_connect();
            answer<Done>(command, done, [] { return Done{}; });
        };
    };
    a.connect_discord = plain("connect_discord");
    a.disconnect_discord = plain("disconnect_discord");
    a.reauthorize_discord = plain("reauthorize_discord");
    a.set_keep_names_visible = setter("set_keep_names_visible", [](auto& s, bool v) { s.keep_names_visible = v; });
    a.set_pinned = setter("set_pinned", [](auto& s, bool v) { s.pinned = v; });
    a.set_click_through = setter("set_click_through", [](auto& s, bool v) { s.click_through = v; });
    a.set_launch_at_startup = setter("set_launch_at_startup", [](auto& s, bool v) { s.launch_at_startup = v; });
    a.set_only_show_while_discord_running =
        setter("set_only_show_while_discord_running", [](auto& s, bool v) { s.only_show_while_discord_running = v; });
    a.set_join_history_enabled = setter("set_join_history_enabled", [](auto& s, bool v) { s.join_history_enabled = v; });
    a.set_opacity = setter("set_opacity", [](auto& s, int v) { s.opacity = std::uint8_t(v); });
    a.set_alignment = [this](storage::Alignment value, Answer<SettingsView> done) {
        calls.push_back({"set_alignment", {{"value", std::string(storage::alignment_name(value))}}});
        answer<SettingsView>("set_alignment", done, [this, value] {
            view.settings.alignment = value;
            return view;
        });
    };
    a.set_view_options = [this](const nlohmann::json& changes, Answer<storage::ViewOptions> done) {
        calls.push_back({"set_view_options", {{"value", changes}}});
        answer<storage::ViewOptions>("set_view_options", done, [this, changes] {
            // `changes` names only the keys to alter, so they are merged over the current options
            // and the full set goes back.
            options = *storage::with_changes(options, changes);
            return options;
        });
    };
    a.get_join_history = [this](Answer<storage::JoinHistory> done) {
        calls.push_back({"get_join_history", nlohmann::json::object()});
        answer<storage::JoinHistory>("get_join_history", done, [this] { return history; });
    };
    a.clear_join_history = [this](Answer<storage::JoinHistory> done) {
        calls.push_back({"clear_join_history", nlohmann::json::object()});
        answer<storage::JoinHistory>("clear_join_history", done, [this] {
            history.clear();
            return history;
        });
    };
    return a;
}

}  // namespace parlo::ui::views::testing
