#pragma once
// The Discord watcher: every 5 seconds it checks whether a Discord client is
// present and acts on the changes. It hides the overlay when Discord goes
// away (if the user only wants it while Discord runs), shows it when Discord
// comes back (or is first seen after a start at login), and asks the RPC
// task to connect when the user wants a connection.
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>

namespace parlo::discord::presence {

inline constexpr std::chrono::seconds watch_interval{5};

// The link status as far as the watcher cares.
enum class LinkStatus { Connected, WaitingDiscord, Other };

// What one pass reads and does; every call takes its own short look at the
// shared state, so the watcher never holds a lock while probing or sleeping.
class WatchPort {
public:
    virtual ~WatchPort() = default;
    virtual LinkStatus link_status() = 0;
    virtual bool discord_running() = 0;
    virtual bool only_show_while_discord_running() = 0;
    virtual bool launched_at_login() = 0;
    virtual void show_overlay() = 0;
    virtual void hide_overlay() = 0;
    virtual void nudge_connect() = 0;
};

class DiscordWatch {
public:
    void pass(WatchPort& port);
    bool last_running() const { return last_running_; }

private:
    bool last_running_ = false;
};

// Starts the endless watch on the runtime; the first pass runs at once.
void start_discord_watch(boost::asio::io_context& runtime, std::shared_ptr<WatchPort> port);

}  // namespace parlo::discord::presence
