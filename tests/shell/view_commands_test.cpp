#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/view_commands.hpp"

namespace parlo::ui {
namespace {

using nlohmann::json;

// The program's side as the views meet it: every call is noted, and answered
// with success or with the error the test asks for.
struct FakeProgram {
    std::vector<std::pair<std::string, json>> calls;
    std::optional<std::string> failure;  // the error's plain text
    storage::SettingsView settings;
    storage::ViewOptions options;
    storage::JoinHistory history;

    // The lambdas hold `this`, so the FakeProgram must stay in place and outlive the commands made
    // from it. The sources read the fields at the time they are called, so a test may change
    // settings, options or history afterwards.
    ViewCommands commands() {
        ViewSources sources{[this] { return settings; }, [this] { return options; }, [this] { return history; }};
        return ViewCommands(
            [this](const commands::CommandEntry& entry, const json& args, commands::Reply reply) {
                // Noted before the reply, so a call that is about to fail is counted too.
                calls.emplace_back(std::string(entry.name), args);
                // The successful reply is only the text "null". The state that an action's answer
                // carries therefore has to come from the sources, which is what the expected
                // states in the table prove.
                if (failure) reply(base::fail(*failure));
                else reply(std::string("null"));
            },
            std::move(sources));
    }
};

// What an action answered: nothing yet, the state it was given, or the error.
struct Answered {
    bool came = false;
    std::optional<QString> error;
    std::string state;  // what of the state the answer carried
};

// T can't be deduced from a lambda passed as a std::function, so callers name it, as in
// note<storage::SettingsView>(a, view). The callback keeps a reference to `a`, which must still
// exist when the answer comes.
template <class T>
views::Answer<T> note(Answered& a, std::function<std::string(const T&)> what) {
    return [&a, what](std::expected<T, QString> r) {
        a.came = true;
        if (r) a.state = what(*r);
        else a.error = r.error();
    };
}

TEST(ViewCommands, EveryActionCallsItsCommandWithItsArgumentsAndAnswersWithTheStateOrTheError) {
    // QCoreApplication keeps a reference to argc, so argc is a local that lives as long as the
    // app.
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    FakeProgram program;
    // Recognisable values, so that an answer can be traced to its source: the client id comes back
    // as "settings-now", the set flag reads "only speaking" rather than "list", and the single
    // entry reads "1 entries".
    program.settings.settings.client_id = "settings-now";
    program.options.only_speaking = true;
    program.history.push_back({});
    const ViewCommands commands = program.commands();
    const views::SettingsActions s = commands.settings_actions();
    views::OverlayActions o = commands.overlay_actions([] {});

    const auto view = [](const storage::SettingsView& v) { return v.settings.client_id; };
    const auto layout = [](const storage::ViewOptions& v) { return std::string(v.only_speaking ? "only speaking" : "list"); };
    const auto list = [](const storage::JoinHistory& h) { return std::to_string(h.size()) + " entries"; };
    const auto done = [](const views::Done&) { return std::string("done"); };
    struct Case {
        const char* action;
        std::function<void(Answered&)> run;
        std::string command;
        json args;
        std::string state;  // what a successful answer carries
    };
    // A braced list of key and value pairs becomes a JSON object, so {{"value", true}} is
    // {"value": true}. Commands without arguments are compared with json::object(), because an
    // empty json is null and would not equal an empty object.
    const std::vector<Case> cases{
        {"save", [&](Answered& a) { s.save_credentials("123", "secret", note<storage::SettingsView>(a, view)); },
         "save_credentials", {{"clientId", "123"}, {"clientSecret", "secret"}}, "settings-now"},
        {"connect", [&](Answered& a) { s.connect_discord(note<views::Done>(a, done)); }, "connect_discord", json::object(), "done"},
        {"disconnect", [&](Answered& a) { s.disconnect_discord(note<views::Done>(a, done)); }, "disconnect_discord",
         json::object(), "done"},
        {"reauthorize", [&](Answered& a) { s.reauthorize_discord(note<views::Done>(a, done)); }, "reauthorize_discord",
         json::object(), "done"},
        {"keep names", [&](Answered& a) { s.set_keep_names_visible(true, note<storage::SettingsView>(a, view)); },
         "set_keep_names_visible", {{"value", true}}, "settings-now"},
        {"pin", [&](Answered& a) { s.set_pinned(false, note<storage::SettingsView>(a, view)); }, "set_pinned",
         {{"value", false}}, "settings-now"},
        {"click-through", [&](Answered& a) { s.set_click_through(true, note<storage::SettingsView>(a, view)); },
         "set_click_through", {{"value", true}}, "settings-now"},
        {"alignment", [&](Answered& a) { s.set_alignment(storage::Alignment::Right, note<storage::SettingsView>(a, view)); },
         "set_alignment", {{"value", "right"}}, "settings-now"},
        {"start at login", [&](Answered& a) { s.set_launch_at_startup(false, note<storage::SettingsView>(a, view)); },
         "set_launch_at_startup", {{"value", false}}, "settings-now"},
        {"only with Discord",
         [&](Answered& a) { s.set_only_show_while_discord_running(true, note<storage::SettingsView>(a, view)); },
         "set_only_show_while_discord_running", {{"value", true}}, "settings-now"},
        {"opacity", [&](Answered& a) { s.set_opacity(55, note<storage::SettingsView>(a, view)); }, "set_opacity",
         {{"value", 55}}, "settings-now"},
        {"history on", [&](Answered& a) { s.set_join_history_enabled(false, note<storage::SettingsView>(a, view)); },
         "set_join_history_enabled", {{"value", false}}, "settings-now"},
        {"layout", [&](Answered& a) { s.set_view_options({{"only_speaking", true}}, note<storage::ViewOptions>(a, layout)); },
         "set_view_options", {{"value", {{"only_speaking", true}}}}, "only speaking"},
        {"history", [&](Answered& a) { s.get_join_history(note<storage::JoinHistory>(a, list)); }, "get_join_history",
         json::object(), "1 entries"},
        {"clear", [&](Answered& a) { s.clear_join_history(note<storage::JoinHistory>(a, list)); }, "clear_join_history",
         json::object(), "1 entries"},
        {"card volume",
         [&](Answered& a) {
             // The slider's curve gives fractions: they go out as they are.
             o.card.set_volume("42", 141.25, [&a](std::optional<QString> e) { a.came = true, a.error = e, a.state = "done"; });
         },
         "set_user_volume", {{"userId", "42"}, {"volume", 141.25}}, "done"},
        {"card profile",
         [&](Answered& a) {
             // The card's callbacks get only an optional error and no state, so "done" is filled
             // in by hand. It is set on failure as well, which does no harm because the state is
             // compared only in the successful round.
             o.card.open_profile("42", [&a](std::optional<QString> e) { a.came = true, a.error = e, a.state = "done"; });
         },
         "open_discord_profile", {{"userId", "42"}}, "done"},
    };
    for (const bool fails : {false, true}) {
        // Both branches need one common type, hence the spelled-out optional around the text.
        program.failure = fails ? std::optional<std::string>("Could not do that.") : std::nullopt;
        for (const Case& c : cases) {
            // Cleared per case, so that the count of one and calls[0] below belong to this action
            // alone.
            program.calls.clear();
            Answered a;
            c.run(a);
            // An ASSERT rather than an EXPECT, because the next lines index calls[0], which does
            // not exist if nothing was called.
            ASSERT_EQ(program.calls.size(), 1u) << c.action << ": one call of the command table";
            EXPECT_EQ(program.calls[0].first, c.command) << c.action;
            EXPECT_EQ(program.calls[0].second, c.args) << c.action;
            ASSERT_TRUE(a.came) << c.action << ": answered once, on this (the main) thread";
            if (fails) {
                // An empty optional never equals a QString, so this also fails when the action
                // wrongly reports success.
                EXPECT_EQ(a.error, QStringLiteral("Could not do that.")) << c.action << ": the error's own text";
            } else {
                EXPECT_EQ(a.error, std::nullopt) << c.action;
                EXPECT_EQ(a.state, c.state) << c.action << ": the state as it now is";
            }
        }
    }

    // The toolbar's switches answer at once: the settings now, or none when
    // the change failed (the overlay then keeps what it shows).
    program.failure.reset();
    // The arrow needs a result that holds a value, which is why the failure left over from the
    // loop's last round is reset first.
    EXPECT_EQ(o.set_pinned(true)->settings.client_id, "settings-now");
    EXPECT_EQ(o.set_click_through(true)->settings.client_id, "settings-now");
    EXPECT_EQ(o.set_alignment(storage::Alignment::Left)->settings.client_id, "settings-now");
    // Earlier calls are still in the list, so only the last one is looked at. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(program.calls.back(), (std::pair<std::string, json>{"set_alignment", {{"value", "left"}}}));
    program.failure = "Could not save the settings.";
    // The switch's return value has no room for the error text, so a failure shows only as an
    // empty optional.
    EXPECT_EQ(o.set_pinned(false), std::nullopt);
}

}  // namespace
}  // namespace parlo::ui
