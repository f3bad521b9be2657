/*
 * Polls for a Discord client and acts when its presence changes. start_discord_watch posts a
 * WatchLoop to the runtime; the loop runs one DiscordWatch::pass, then arms its timer for the
 * next. A pass reads the facts through the WatchPort and compares them with `last_running_`, the
 * one thing remembered between passes.
 */
#include "discord/presence/discord_watch.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "logging/log.hpp"
#include "storage/settings_store.hpp"

namespace parlo::discord::presence {

// `last_running_` starts false, so a Discord that is already there counts as an arrival in the
// first pass, while an absent one causes no hide.
void DiscordWatch::pass(WatchPort& port) {
    const LinkStatus status = port.link_status();
    bool running;
    if (status == LinkStatus::Connected) {
        // Connected means Discord is evidently there: no probe.
        if (last_running_) return;
        running = true;
    } else {
        running = port.discord_running();
    }

    if (running == last_running_) {
        // The RPC task gave up waiting for a Discord that is here now.
        if (running && status == LinkStatus::WaitingDiscord) port.nudge_connect();
        return;
    }
    last_running_ = running;
    if (!running) {
        PARLO_INFO("parlo_lib::discord_watch", "Discord is no longer running");
        if (port.only_show_while_discord_running()) port.hide_overlay();
        return;
    }
    PARLO_INFO("parlo_lib::discord_watch", "Discord is running");
    port.nudge_connect();
    if (port.only_show_while_discord_running() || port.launched_at_login()) port.show_overlay();
}

namespace {

struct WatchLoop : std::enable_shared_from_this<WatchLoop> {
    WatchLoop(boost::asio::io_context& io, std::shared_ptr<WatchPort> p) : timer(io), port(std::move(p)) {}

    void run() {
        watch.pass(*port);
        timer.expires_after(watch_interval);
        // The handler's shared pointer keeps the loop and its timer alive between passes. A
        // cancelled wait arrives as an error and ends the chain. The interval is counted from the
        // end of a pass, so passes never overlap.
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->run();
        });
    }

    boost::asio::steady_timer timer;
    std::shared_ptr<WatchPort> port;
    DiscordWatch watch;
};

}  // namespace

void start_discord_watch(boost::asio::io_context& runtime, std::shared_ptr<WatchPort> port) {
    auto loop = std::make_shared<WatchLoop>(runtime, std::move(port));
    boost::asio::post(runtime, [loop] { loop->run(); });
}

}  // namespace parlo::discord::presence
