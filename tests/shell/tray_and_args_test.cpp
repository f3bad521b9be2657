/*
 * Checks the tray menu's entries, the launch-argument test and the command-argument check against
 * expected values, with no window or tray involved. The tray tests fill in TrayFlags and flatten
 * the resulting entries to strings, so that order, ids and wording are compared in one go. The
 * command cases pass a name and JSON arguments to check_arguments, which gives either the entry
 * for that name or an error with a text to show.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "app/launch_args.hpp"
#include "commands/command_args.hpp"
#include "storage/start_at_login.hpp"
#include "ui/tray_menu.hpp"

namespace parlo::app {
namespace {

// Flattens the top level alone: submenus and check marks are dropped, which is why the layout test
// below builds its own list.
std::vector<std::string> texts(const ui::TrayFlags& flags) {
    std::vector<std::string> out;
    for (const auto& e : ui::tray_menu_entries(flags)) out.push_back(e.separator() ? "---" : e.id + "=" + e.text);
    return out;
}

TEST(TrayMenu, TextsNameTheActionForEverySettingsCombination) {
    // The host names the start-at-login option as its system does.
    const std::string launch = storage::start_at_login_label();
    // Also guards the expected text further down, which replaces the first letter with "Don't l":
    // "Launch at login" turns into "Don't launch at login". A label with another first letter
    // would come out garbled there.
    ASSERT_TRUE(launch == "Launch at login" || launch == "Launch at Windows startup") << launch;
    // Four switches give 16 combinations. The expected texts are taken from the named fields of f,
    // so it does not matter which bit fills which field.
    for (int bits = 0; bits < 16; ++bits) {
        const ui::TrayFlags f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, {}};
        const std::vector<std::string> expected{
            "tray-show=Show",
            "tray-settings=Settings",
            "---",
            std::string("tray-pin=") + (f.pinned ? "Unpin" : "Pin"),
            std::string("tray-click-through=") + (f.click_through ? "Disable click-through" : "Enable click-through"),
            std::string("tray-align=") + (f.align_right ? "Align list left" : "Align list right"),
            "tray-layout=Layout",
            std::string("tray-autostart=") +
                (f.launch_at_startup ? "Don't l" + launch.substr(1) : launch),
            "---",
            "tray-quit=Quit",
        };
        EXPECT_EQ(texts(f), expected) << "flags " << bits;
    }
}

TEST(TrayMenu, LayoutSubmenuChecksTheChosenOptionsAndSize) {
    ui::TrayFlags flags;
    // One option is off and the size is 125, so five marks are expected: four options and one
    // size.
    flags.view = {true, false, 125, true, true, true};
    const auto entries = ui::tray_menu_entries(flags);
    const auto layout = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == "tray-layout"; });
    // Has to stop the test here, since the loop below goes through the found entry.
    ASSERT_NE(layout, entries.end());
    std::vector<std::string> items;
    // An entry without a check state looks the same as an unchecked one in this list.
    for (const auto& e : layout->submenu)
        items.push_back(e.separator() ? "---" : e.id + "=" + e.text + (e.checked.value_or(false) ? " [x]" : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"tray-only-speaking=Only speaking [x]", "tray-horizontal=Horizontal",
                                               "tray-hide-me=Hide me [x]",
                                               "tray-only-in-voice=Only while in a voice channel [x]",
                                               "tray-reduce-motion=Reduce motion [x]", "---",
                                               "tray-size-75=Size 75 %",
                                               "tray-size-100=Size 100 %", "tray-size-125=Size 125 % [x]",
                                               "tray-size-150=Size 150 %"}));
}

TEST(LaunchArguments, OnlyTheExactAutostartArgumentCounts) {
    using Args = std::vector<std::string>;
    // The argument counts wherever it stands, here also behind one that is not known.
    EXPECT_TRUE(app::launched_at_login(Args{"parlo", "--autostart"}));
    EXPECT_TRUE(app::launched_at_login(Args{"parlo", "--other", "--autostart"}));
    // Near misses: other case, a value attached, a trailing space, a single dash, and one extra
    // byte. The length 12 is the 11 characters of "--autostart" plus that byte.
    for (const Args& args : {Args{"parlo"}, Args{"parlo", "--Autostart"}, Args{"parlo", "--autostart=1"},
                             Args{"parlo", "--autostart "}, Args{"parlo", "-autostart"},
                             Args{"parlo", std::string("--autostart\xff", 12)}})
        EXPECT_FALSE(app::launched_at_login(args)) << args.back();
}

TEST(CommandArguments, UnknownNamesAndMissingOrWronglyTypedArgumentsAreRefused) {
    using nlohmann::json;
    struct Case {
        const char* command;
        json args;
        bool accepted;
    };
    // Arguments must be an object even for a command that takes none, but names it does not use
    // are let through. The check is about presence, type and range: an empty clientSecret passes
    // while a missing one does not, and "RIGHT" passes as a string. A volume may be fractional, an
    // opacity may not, and a userId given as a number is refused.
    const Case cases[] = {
        {"get_settings", json::object(), true},
        {"get_settings", json{{"unused", 1}}, true},
        {"no_such_command", json::object(), false},
        {"get_settings", json::array(), false},
        {"set_opacity", json{{"value", 0}}, true},
        {"set_opacity", json{{"value", 255}}, true},
        {"set_opacity", json{{"value", 300}}, false},
        {"set_opacity", json{{"value", -1}}, false},
        {"set_opacity", json{{"value", 50.5}}, false},
        {"set_opacity", json{{"value", "50"}}, false},
        {"set_opacity", json::object(), false},
        {"set_pinned", json{{"value", true}}, true},
        {"set_pinned", json{{"value", 1}}, false},
        {"set_alignment", json{{"value", "RIGHT"}}, true},
        {"set_alignment", json{{"value", nullptr}}, false},
        {"save_credentials", json{{"clientId", "1"}, {"clientSecret", ""}}, true},
        {"save_credentials", json{{"clientId", "1"}}, false},
        {"set_user_volume", json{{"userId", "1"}, {"volume", 50.5}}, true},
        {"set_user_volume", json{{"userId", "1"}, {"volume", "loud"}}, false},
        {"set_user_volume", json{{"userId", 1}, {"volume", 50}}, false},
        {"open_discord_profile", json{{"userId", "42"}}, true},
        {"window_start_dragging", json::object(), false},
        {"set_view_options", json{{"value", json::object()}}, true},
        {"set_view_options", json{{"value", json::array()}}, false},
        {"set_view_options", json::object(), false},
        {"get_view_options", json::object(), true},
        {"window_close", json::object(), false},
        {"open_url", json{{"url", "https://discord.com"}}, false},
    };
    for (const Case& c : cases) {
        // The result holds either the command's entry or an error, and each refusal has to carry
        // some text.
        const auto checked = commands::check_arguments(c.command, c.args);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.command << " " << c.args.dump();
        if (checked) EXPECT_EQ((*checked)->name, c.command) << "the entry of the name checked";
        else EXPECT_FALSE(checked.error().plain().empty());
    }
    // 300 is an integer but lies past 255. The full text is compared, so a change to the range or
    // the wording has to be made here too.
    EXPECT_EQ(commands::check_arguments("set_opacity", nlohmann::json{{"value", 300}}).error().plain(),
              "invalid args `value` for command `set_opacity`: expected an integer from 0 to 255");
}

}  // namespace
}  // namespace parlo::app
