#pragma once
// Recording stand-ins for the shell and for a session's command link.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "discord/command_port.hpp"
#include "lib/shell_port.hpp"

namespace parlo::test {

class FakeShell : public ShellPort {
public:
    struct Event {
        std::string name;
        nlohmann::ordered_json payload;
    };

    void show_overlay() override {
        std::lock_guard lock(mu_);
        visible_ = true;
        window_calls_.push_back("show");
    }
    void hide_overlay() override {
        std::lock_guard lock(mu_);
        visible_ = false;
        window_calls_.push_back("hide");
    }
    bool overlay_visible() const override {
        std::lock_guard lock(mu_);
        return visible_;
    }
    void broadcast(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mu_);
        events_.push_back({std::string(event), payload});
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
            if (e.name == name) out.push_back(e.payload.dump());
        return out;
    }
    std::vector<std::string> window_calls() const {
        std::lock_guard lock(mu_);
        return window_calls_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        events_.clear();
        window_calls_.clear();
    }

    bool launched_at_login_ = false;
    bool discord_running_ = true;

private:
    mutable std::mutex mu_;
    bool visible_ = false;
    std::vector<Event> events_;
    std::vector<std::string> window_calls_;
};

// Answers each command with `answer` (default: an empty object) and keeps
// every payload it was given.
class FakeCommands : public discord::CommandPort {
public:
    std::function<Result<nlohmann::json>(const nlohmann::json&)> answer = [](const nlohmann::json&) {
        return Result<nlohmann::json>(nlohmann::json::object());
    };
    std::vector<nlohmann::json> sent;

    boost::asio::awaitable<Result<nlohmann::json>> command(nlohmann::json payload,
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

}  // namespace parlo::test
