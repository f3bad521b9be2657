#pragma once
// What the RPC task asks of the desktop shell: show or hide the overlay,
// broadcast an event to every open page, and two facts about the process.
// The shell implements it; tests use a recording fake.
//
// Threads: every call comes from the async runtime's threads, often while the
// caller holds the overlay-state lock. An implementation must therefore never
// wait for the main thread (post the window work to it and return) and must
// not take the overlay-state lock itself.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace parlo {

class ShellPort {
public:
    virtual ~ShellPort() = default;

    // Shows the overlay window (posted to the main thread; failures ignored).
    virtual void show_overlay() = 0;
    // Hides the overlay window (posted to the main thread).
    virtual void hide_overlay() = 0;
    // Whether the overlay window is shown right now.
    virtual bool overlay_visible() const = 0;

    // Sends `event` with `payload` to every open page ("overlay-state",
    // "join-history-updated", ...); a failed broadcast is ignored.
    virtual void broadcast(std::string_view event, const nlohmann::ordered_json& payload) = 0;

    // The same with the payload already written as compact JSON text. The
    // overlay state goes this way on every speaking change; a shell that
    // carries JSON as text to the pages should pass it on as it is.
    virtual void broadcast_text(std::string_view event, std::string json_text) {
        broadcast(event, nlohmann::ordered_json::parse(json_text));
    }

    // The program was started with "--autostart".
    virtual bool launched_at_login() const = 0;
    // A Discord desktop client runs on this machine.
    virtual bool is_discord_running() const = 0;
};

}  // namespace parlo
