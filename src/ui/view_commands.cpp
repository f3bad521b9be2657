/*
 * Turns the views' callbacks into named commands with JSON arguments, and the replies back into
 * values the views take. Commands go through call, which checks the arguments, runs the command
 * and brings its reply to the main thread. On success the callbacks read fresh state from sources_
 * or just confirm; on failure they pass on the error's plain text or keep what they had. The
 * lambdas hold a bare this, so the ViewCommands must stay in place for as long as a view can use
 * them.
 */
#include "ui/view_commands.hpp"

#include <memory>
#include <optional>

#include "logging/log.hpp"
#include "ui/main_thread.hpp"

namespace parlo::ui {
namespace {

using nlohmann::json;
using views::Answer;

QString user_text(const base::Error& error) { return QString::fromStdString(error.plain()); }

// Answers with the state read after the command succeeded.
template <class T>
std::function<void(base::Result<std::string>)> answer_with(std::function<T()> read, Answer<T> answer) {
    // The state is read when the reply arrives, not when the request is made, so it includes the
    // change. The reply's own text is dropped, and after an error nothing is read.
    return [read = std::move(read), answer = std::move(answer)](base::Result<std::string> r) {
        if (!r) return answer(std::unexpected(user_text(r.error())));
        answer(read());
    };
}

}  // namespace

// A failed argument check answers at once on the caller's thread, without a hop to the main
// thread, so callers must already be on the main thread for the answer to arrive there.
void ViewCommands::call(std::string_view command, json args, std::function<void(base::Result<std::string>)> done) const {
    const base::Result<const commands::CommandEntry*> entry = commands::check_arguments(command, args);
    if (!entry) {
        // A view's own call: a wrong one is a fault of the program.
        PARLO_WARN("parlo_lib::windows", "a window called " + std::string(command) + " wrongly: " + entry.error().chain());
        // The error is moved out here, so the log line above has to come first.
        done(base::fail(std::move(entry.error())));
        return;
    }
    // Shared so that copies of the reply function carry one pointer to the same callback instead
    // of copying the callback and all it captured.
    auto shared = std::make_shared<std::function<void(base::Result<std::string>)>>(std::move(done));
    // The reply may come on another thread, so the result is moved into the task. The task is
    // mutable because it moves the result out again.
    run_(**entry, args, [shared](base::Result<std::string> result) {
        ui::on_main_thread([shared, result = std::move(result)]() mutable { (*shared)(std::move(result)); });
    });
}

views::OverlayActions ViewCommands::overlay_actions(std::function<void()> open_settings) const {
    // The toolbar's switches answer at once: their commands run where they
    // are called (the main thread), and the view takes the settings as they
    // now are, or keeps its own when the change failed.
    const auto flag = [this](std::string command, json value) -> std::optional<storage::SettingsView> {
        std::optional<storage::SettingsView> now;
        bool ok = false;
        // The callback writes to the local ok by reference, so it has to run before call returns.
        // A command that answers later must not be sent through flag.
        call(command, {{"value", std::move(value)}}, [&](base::Result<std::string> r) { ok = r.has_value(); });
        if (ok) now = sources_.settings();
        return now;
    };
    views::OverlayActions a;
    // Pinning sends set_pinned with {"value": true} and returns the new settings, or nullopt if
    // the command failed.
    a.set_pinned = [flag](bool on) { return flag("set_pinned", on); };
    a.set_click_through = [flag](bool on) { return flag("set_click_through", on); };
    a.set_alignment = [flag](storage::Alignment alignment) {
        return flag("set_alignment", std::string(storage::alignment_name(alignment)));
    };
    a.open_settings = std::move(open_settings);
    // The outcome is dropped here, so the view learns nothing of a failure from this callback.
    a.connect_discord = [this] { call("connect_discord", json::object(), [](base::Result<std::string>) {}); };
    // Turns a reply into the card's form: nullopt for success, otherwise the error text to show.
    const auto done_with = [](views::ActionDone done) {
        return [done = std::move(done)](base::Result<std::string> r) {
            done(r ? std::nullopt : std::optional<QString>(user_text(r.error())));
        };
    };
    a.card.open_profile = [this, done_with](const std::string& user_id, views::ActionDone done) {
        call("open_discord_profile", {{"userId", user_id}}, done_with(std::move(done)));
    };
    a.card.set_volume = [this, done_with](const std::string& user_id, double volume, views::ActionDone done) {
        call("set_user_volume", {{"userId", user_id}, {"volume", volume}}, done_with(std::move(done)));
    };
    return a;
}

views::SettingsActions ViewCommands::settings_actions() const {
    views::SettingsActions a;
    // A std::function copy, because answer_with deduces its state type from that exact type and
    // would not accept a bare lambda.
    const std::function<storage::SettingsView()> settings = sources_.settings;
    // For commands that leave no state to hand back: success is answered with an empty Done.
    const auto plain = [this](std::string command, json args, Answer<views::Done> answer) {
        call(command, std::move(args), [answer = std::move(answer)](base::Result<std::string> r) {
            if (!r) return answer(std::unexpected(user_text(r.error())));
            answer(views::Done{});
        });
    };
    // For commands that take a single "value" and change the settings: the answer is the whole
    // settings view, read afresh, so the window also sees anything else the command altered.
    const auto setting = [this, settings](std::string command, json value, Answer<storage::SettingsView> answer) {
        call(command, {{"value", std::move(value)}}, answer_with(settings, std::move(answer)));
    };
    a.save_credentials = [this, settings](const std::string& id, const std::string& secret,
                                          Answer<storage::SettingsView> answer) {
        call("save_credentials", {{"clientId", id}, {"clientSecret", secret}}, answer_with(settings, std::move(answer)));
    };
    a.connect_discord = [plain](Answer<views::Done> answer) { plain("connect_discord", json::object(), std::move(answer)); };
    a.disconnect_discord = [plain](Answer<views::Done> answer) {
        plain("disconnect_discord", json::object(), std::move(answer));
    };
    a.reauthorize_discord = [plain](Answer<views::Done> answer) {
        plain("reauthorize_discord", json::object(), std::move(answer));
    };
    a.set_keep_names_visible = [setting](bool on, Answer<storage::SettingsView> r) {
        setting("set_keep_names_visible", on, std::move(r));
    };
    a.set_pinned = [setting](bool on, Answer<storage::SettingsView> r) { setting("set_pinned", on, std::move(r)); };
    a.set_click_through = [setting](bool on, Answer<storage::SettingsView> r) {
        setting("set_click_through", on, std::move(r));
    };
    a.set_alignment = [setting](storage::Alignment alignment, Answer<storage::SettingsView> r) {
        // The arguments are JSON, so the alignment travels as its name instead of as an enum
        // number.
        setting("set_alignment", std::string(storage::alignment_name(alignment)), std::move(r));
    };
    a.set_launch_at_startup = [setting](bool on, Answer<storage::SettingsView> r) {
        setting("set_launch_at_startup", on, std::move(r));
    };
    a.set_only_show_while_discord_running = [setting](bool on, Answer<storage::SettingsView> r) {
        setting("set_only_show_while_discord_running", on, std::move(r));
    };
    a.set_opacity = [setting](int percent, Answer<storage::SettingsView> r) { setting("set_opacity", percent, std::move(r)); };
    a.set_join_history_enabled = [setting](bool on, Answer<storage::SettingsView> r) {
        setting("set_join_history_enabled", on, std::move(r));
    };
    // The changes go through as the view built them, under "value", and the answer is the view
    // options alone, not the whole settings.
    a.set_view_options = [this](const json& changes, Answer<storage::ViewOptions> answer) {
        call("set_view_options", {{"value", changes}}, answer_with(sources_.view_options, std::move(answer)));
    };
    // The command still runs and can fail, but the history shown comes from sources_, not from the
    // JSON it returns.
    a.get_join_history = [this](Answer<storage::JoinHistory> answer) {
        call("get_join_history", json::object(), answer_with(sources_.join_history, std::move(answer)));
    };
    // The history is read again after clearing, so the window shows what is really left.
    a.clear_join_history = [this](Answer<storage::JoinHistory> answer) {
        call("clear_join_history", json::object(), answer_with(sources_.join_history, std::move(answer)));
    };
    return a;
}

}  // namespace parlo::ui
