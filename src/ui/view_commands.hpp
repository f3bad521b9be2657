#pragma once
// The views' way into the program: every change they ask for is a command of
// the command table, called by its name with its arguments as any caller of
// the table would, and answered on the main thread. What the views show
// after an answer is read from the program's state itself (the settings, the
// layout, the join history), never parsed back from the command's text.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "commands/command_args.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"
#include "ui/views/overlay_actions.hpp"
#include "ui/views/settings_actions.hpp"

namespace parlo::ui {

// Runs a command whose arguments were already checked; its reply may come
// from any thread, once.
using CommandFn =
    std::function<void(const commands::CommandEntry& command, const nlohmann::json& args, commands::Reply reply)>;

// The program's state as the views show it, read on the main thread.
struct ViewSources {
    std::function<storage::SettingsView()> settings;
    std::function<storage::ViewOptions()> view_options;
    std::function<storage::JoinHistory()> join_history;
};

class ViewCommands {
public:
    ViewCommands(CommandFn run, ViewSources sources) : run_(std::move(run)), sources_(std::move(sources)) {}

    // Calls `command`; `done` runs once on the main thread with the JSON
    // text of the result or the error (its plain text is the user's).
    void call(std::string_view command, nlohmann::json args, std::function<void(base::Result<std::string>)> done) const;

    const ViewSources& sources() const { return sources_; }

    // What the overlay's buttons and card call; `open_settings` opens the
    // settings window. Moving the window is left to the overlay window.
    views::OverlayActions overlay_actions(std::function<void()> open_settings) const;
    views::SettingsActions settings_actions() const;

private:
    CommandFn run_;
    ViewSources sources_;
};

}  // namespace parlo::ui
