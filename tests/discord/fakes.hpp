#pragma once
// Recording stand-ins for the session's host and for its command link.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "discord/overlay/session_host.hpp"
#include "discord/rpc/command_port.hpp"
#include "storage/join_history.hpp"
#include "storage/settings_store.hpp"

namespace parlo::testing {

// The host's state lives in plain members the test sets and reads; window
// calls, broadcasts and the overlay states announced are recorded.
class FakeHost : public discord::overlay::SessionHost {
public:
    base::ConfigDir dir = std::unexpected(base::Error("no configuration folder"));
    base::Guarded<storage::Settings> settings;
    base::Guarded<discord::overlay::OverlayState> overlay_state;
    base::Guarded<std::optional<discord::rpc::VolumeSender>> volumes;
    storage::JoinHistoryStore history;

    const base::ConfigDir& config_dir() const override { return dir; }
    storage::Settings settings_snapshot() const override { return settings.snapshot(); }
    base::Guarded<discord::overlay::OverlayState>& overlay() override { return overlay_state; }
    base::Guarded<std::optional<discord::rpc::VolumeSender>>& volume_sender() override { return volumes; }
    storage::JoinHistoryStore& join_history() override { return history; }

    struct Event {
        std::string name;
        nlohmann::ordered_json payload;
        std::string text;  // the payload as compact JSON
    };

    void show_overlay() override {
        {
            std::lock_guard lock(mu_);
            window_calls_.push_back("show");
        }
        cv_.notify_all();
    }
    void hide_overlay() override {
        {
            std::lock_guard lock(mu_);
            window_calls_.push_back("hide");
        }
        cv_.notify_all();
    }
    void voice_channel_changed(bool in_channel) override {
        std::lock_guard lock(mu_);
        channel_changes_.push_back(in_channel);
    }
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mu_);
        events_.push_back({std::string(event), payload, payload.dump()});
        cv_.notify_all();
    }
    // Each notice of a changed overlay state is recorded as an `overlay-state`
    // event holding the state read at once, as the windows read it.
    void overlay_changed() override {
        if (throw_on_next_notice_.exchange(false)) throw std::runtime_error("the windows are gone");
        auto payload = discord::overlay::to_json(overlay_state.snapshot());
        std::string text = payload.dump();
        std::lock_guard lock(mu_);
        events_.push_back({"overlay-state", std::move(payload), std::move(text)});
        cv_.notify_all();
    }

    // Waits for the next `overlay-state` payload (after the ones already
    // waited for) that satisfies `match`; returns it, or none after `timeout`.
    std::optional<nlohmann::ordered_json> wait_overlay(const std::function<bool(const nlohmann::ordered_json&)>& match,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mu_);
        std::optional<nlohmann::ordered_json> found;
        cv_.wait_for(lock, timeout, [&] {
            for (; cursor_ < events_.size(); ++cursor_) {
                if (events_[cursor_].name != "overlay-state") continue;
                const auto& j = events_[cursor_].payload;
                if (match(j)) {
                    found = std::move(j);
                    ++cursor_;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Waits for a status, and for a message starting with `message` when given.
    std::optional<nlohmann::ordered_json> wait_status(const std::string& status, std::optional<std::string> message = {},
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return wait_overlay(
            [&](const nlohmann::ordered_json& j) {
                if (j["status"] != status) return false;
                if (!message) return true;
                return j["message"].is_string() && j["message"].get<std::string>().starts_with(*message);
            },
            timeout);
    }
    // "status|message" of every `overlay-state`, repeats of the same pair collapsed.
    std::vector<std::string> status_trail() const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const auto& e : events_) {
            if (e.name != "overlay-state") continue;
            std::string line = e.payload["status"].get<std::string>() + "|" +
                               (e.payload["message"].is_string() ? e.payload["message"].get<std::string>() : "null");
            if (out.empty() || out.back() != line) out.push_back(line);
        }
        return out;
    }
    bool launched_at_login() const override { return launched_at_login_; }
    bool is_discord_running() const override { return discord_running_; }

    std::vector<Event> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }
    // The payloads of one event, oldest first, as compact JSON text.
    std::vector<std::string> payloads(std::string_view name) const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e.text);
        return out;
    }
    std::vector<std::string> window_calls() const {
        std::lock_guard lock(mu_);
        return window_calls_;
    }
    // The window calls once one has come or `timeout` passed: a status's
    // window rule runs just after its state went to the pages.
    std::vector<std::string> window_calls_within(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, timeout, [&] { return !window_calls_.empty(); });
        return window_calls_;
    }
    // Each reported channel change: true when the user is in a channel after it.
    std::vector<bool> channel_changes() const {
        std::lock_guard lock(mu_);
        return channel_changes_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        events_.clear();
        window_calls_.clear();
        channel_changes_.clear();
        cursor_ = 0;
    }

    std::atomic<bool> launched_at_login_{false};
    std::atomic<bool> discord_running_{true};
    std::atomic<bool> throw_on_next_notice_{false};

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::size_t cursor_ = 0;
    std::vector<Event> events_;
    std::vector<std::string> window_calls_;
    std::vector<bool> channel_changes_;
};

// Answers each command with `answer` (default: an empty object) and keeps
// every payload it was given.
class FakeCommands : public discord::rpc::CommandPort {
public:
    std::function<base::Result<nlohmann::json>(const nlohmann::json&)> answer = [](const nlohmann::json&) {
        return base::Result<nlohmann::json>(nlohmann::json::object());
    };
    std::vector<nlohmann::json> sent;

    boost::asio::awaitable<base::Result<nlohmann::json>> command(nlohmann::json payload,
                                                           std::chrono::milliseconds) override {
        sent.push_back(payload);
        co_return answer(payload);
    }

    // "SUBSCRIBE VOICE_STATE_CREATE 7", "GET_SELECTED_VOICE_CHANNEL", ...
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (const auto& p : sent) {
            std::string line = p.value("cmd", "");
            if (p.contains("evt")) line += " " + p["evt"].get<std::string>();
            if (p.contains("args") && p["args"].contains("channel_id"))
                line += " " + p["args"]["channel_id"].get<std::string>();
            out.push_back(line);
        }
        sent.clear();
        return out;
    }
};

}  // namespace parlo::testing
