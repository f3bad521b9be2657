/*
 * Calls set_status and clear_roster on a fake host and checks what they leave behind: window
 * calls, overlay-state payloads and channel changes. A new host is built for each case, so the
 * recorded calls belong to that case alone. One test replaces the host's search for Discord with a
 * probe that finds out whether the overlay lock is free at that moment.
 */
#include "discord/overlay/status.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fakes.hpp"

namespace parlo::discord::overlay {
namespace {

// Which statuses show or hide the overlay, for each combination of the
// setting, a start at login and a running Discord client.
TEST(Status, WindowRule) {
    struct Case {
        OverlayStatus status;
        bool only_while_discord;
        bool at_login;
        bool discord_running;
        const char* window;  // "show", "hide" or "" (left alone)
    };
    // WaitingDiscord hides the window only in the row with the setting on and Discord not running;
    // if either differs, the window is left alone. With the setting off, Connected shows it after
    // a start at login but not otherwise.
    const Case cases[] = {
        {OverlayStatus::Authorizing, true, false, true, "show"},
        {OverlayStatus::Connected, true, false, false, "show"},
        {OverlayStatus::Connected, false, true, true, "show"},
        {OverlayStatus::Connected, false, false, true, ""},
        {OverlayStatus::WaitingDiscord, true, false, false, "hide"},
        {OverlayStatus::WaitingDiscord, true, true, true, ""},
        {OverlayStatus::WaitingDiscord, false, false, false, ""},
        {OverlayStatus::Connecting, true, true, false, ""},
        {OverlayStatus::Idle, true, false, false, ""},
        {OverlayStatus::Error, true, false, false, ""},
    };
    for (const auto& c : cases) {
        storage::Settings s;
        s.only_show_while_discord_running = c.only_while_discord;
        testing::FakeHost host;
        host.settings.replace(s);
        host.launched_at_login_ = c.at_login;
        host.discord_running_ = c.discord_running;
        set_status(host, c.status, "text");
        auto calls = host.window_calls();
        EXPECT_EQ(calls.empty() ? "" : calls.back(), std::string(c.window))
            << status_text(c.status) << " only=" << c.only_while_discord << " login=" << c.at_login
            << " running=" << c.discord_running;
    }
}

// Looking for Discord (a /proc walk, socket connects) happens before the
// overlay lock is taken, so readers of the overlay state never wait for it.
TEST(Status, LooksForDiscordBeforeTakingTheOverlayLock) {
    class ProbingHost : public testing::FakeHost {
    public:
        bool is_discord_running() const override {
            // The read needs its own thread, since the point is whether another thread can get the
            // lock. Without launch::async the task might be deferred, and then wait_for would
            // never report ready.
            reader_ = std::async(std::launch::async, [this] { return overlay_state.snapshot().status; });
            // The time limit turns a held lock into a failed expectation instead of a test that
            // hangs.
            lock_was_free = reader_.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            return false;
        }
        // Starts as false, so the test also fails if set_status never looks for Discord.
        mutable bool lock_was_free = false;

    private:
        // A future from std::async waits for its task when destroyed. As a local variable it would
        // block inside the call, while the caller kept the lock the task needs.
        mutable std::future<OverlayStatus> reader_;  // outlives the call, which may hold the lock
    };
    ProbingHost host;
    storage::Settings s;
    s.only_show_while_discord_running = true;
    host.settings.replace(s);
    set_status(host, OverlayStatus::WaitingDiscord, "text");
    EXPECT_TRUE(host.lock_was_free);
    EXPECT_EQ(host.window_calls(), std::vector<std::string>{"hide"});
    EXPECT_EQ(host.overlay().snapshot().status, OverlayStatus::WaitingDiscord);
}

TEST(Status, StoppedStatusesEmptyTheListButKeepTheUser) {
    for (auto status : {OverlayStatus::Idle, OverlayStatus::WaitingDiscord, OverlayStatus::Error,
                        OverlayStatus::Connecting, OverlayStatus::Authorizing, OverlayStatus::Connected}) {
        testing::FakeHost host;
        {
            // The inner block releases the lock before set_status, which works on the same overlay
            // state.
            auto s = host.overlay().lock();
            s->channel = OverlayChannel{"1", "General"};
            OverlayUser bob;
            bob.id = "2";
            s->users.push_back(bob);
            s->me_id = "9";
        }
        set_status(host, status, std::nullopt);
        bool stopped = status == OverlayStatus::Idle || status == OverlayStatus::WaitingDiscord ||
                       status == OverlayStatus::Error;
        auto sent = nlohmann::json::parse(host.payloads("overlay-state").at(0));
        EXPECT_EQ(sent["users"].size(), stopped ? 0u : 1u) << status_text(status);
        EXPECT_EQ(sent["channel"].is_null(), stopped);
        EXPECT_EQ(sent["me_id"], "9");
        EXPECT_EQ(sent["message"], nullptr);
        // The user is out of the channel once the status emptied it.
        EXPECT_EQ(host.channel_changes(), stopped ? std::vector<bool>{false} : std::vector<bool>{});

        clear_roster(host);
        // The whole text is compared, including the order of the keys. Unlike set_status,
        // clear_roster also drops me_id, and it leaves the status as it was.
        EXPECT_EQ(host.payloads("overlay-state").at(1),
                  R"({"status":")" + std::string(status_text(status)) +
                      R"(","message":null,"channel":null,"users":[],"me_id":null})");
        // A stopped status has already reported the change, so clear_roster adds none. For the
        // other statuses clear_roster reports it first.
        EXPECT_EQ(host.channel_changes(), std::vector<bool>{false}) << "one change, whichever emptied the channel";
    }
}

}  // namespace
}  // namespace parlo::discord::overlay
