// Test harness for the Discord client simulator (tools/discord-sim).
//
// Starts the simulator as a child process (node dist/main.js) with its control
// channel on pipes, waits for its ready line, and lets a test send control
// commands and wait for the events the simulator reports: every frame or
// message the client under test sends, connections, token requests, and so on.
// The destructor stops the simulator and removes the folder it made.
//
//     parlo::testing::DiscordSim sim;                       // IPC socket in a fresh folder
//     sim.ipc_path();                                     // ".../discord-ipc-0"
//     sim.command({{"cmd", "set"}, {"ready", "silent"}});
//     auto msg = sim.wait_command("SET_USER_VOICE_SETTINGS");   // the client's message
//     EXPECT_EQ((*msg)["args"]["volume"], 55);
//
// The simulator must be built first (scripts/build.sh, or npm run build in
// tools/discord-sim); PARLO_DISCORD_SIM may name another main.js.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_folder.hpp"

extern char** environ;

namespace parlo::testing {

struct DiscordSimOptions {
    /// IPC socket folder; empty = a fresh temporary folder that the harness removes afterwards.
    std::string ipc_dir;
    bool ipc = true;
    /// discord-ipc-N index; -1 = the first free one (0 in a fresh folder).
    int ipc_index = -1;
    /// WebSocket ports, each "PORT" or "PORT:MODE" (normal, hang, reject-origin, reject-origin-http);
    /// "0" = any free port. Empty = no WebSocket.
    std::vector<std::string> ws_ports;
    /// HTTPS token endpoint port (0 = any free port); none = no HTTPS.
    std::optional<int> https_port;
    /// More command-line arguments, e.g. "--ready=silent" or "--authorize=decline".
    std::vector<std::string> args;
    std::chrono::milliseconds start_timeout{20000};
};

class DiscordSim {
public:
    using json = nlohmann::json;
    using Millis = std::chrono::milliseconds;

    explicit DiscordSim(DiscordSimOptions options = {}) {
        static const bool sigpipe_ignored = [] {
            ::signal(SIGPIPE, SIG_IGN);
            return true;
        }();
        (void)sigpipe_ignored;

        if (options.ipc && options.ipc_dir.empty()) {
            owned_dir_.emplace();
            options.ipc_dir = owned_dir_->path().string();
        }
        ipc_dir_ = options.ipc_dir;

        std::vector<std::string> argv{"node", script_path()};
        if (options.ipc) {
            argv.insert(argv.end(), {"--ipc-dir", options.ipc_dir});
            if (options.ipc_index >= 0) argv.insert(argv.end(), {"--ipc-index", std::to_string(options.ipc_index)});
        } else {
            argv.emplace_back("--no-ipc");
        }
        if (options.ws_ports.empty()) {
            argv.emplace_back("--no-ws");
        } else {
            for (const auto& p : options.ws_ports) argv.insert(argv.end(), {"--ws-port", p});
        }
        if (options.https_port) argv.insert(argv.end(), {"--https-port", std::to_string(*options.https_port)});
        argv.insert(argv.end(), options.args.begin(), options.args.end());
        spawn(argv);

        auto ready = wait_event(
            [](const json& e) { return e.value("type", "") == "ready" || e.value("type", "") == "fatal"; },
            options.start_timeout);
        if (!ready) {
            stop();
            throw std::runtime_error("the Discord simulator did not start (no ready line); is tools/discord-sim built?");
        }
        if ((*ready)["type"] == "fatal") {
            stop();
            throw std::runtime_error("the Discord simulator failed to start: " + (*ready).value("error", std::string{}));
        }
        ready_ = *ready;
    }

    DiscordSim(const DiscordSim&) = delete;
    DiscordSim& operator=(const DiscordSim&) = delete;

    ~DiscordSim() { stop(); }

    /// The ready line: ipc_path, ws_port, ws_ports, https_port, ca_file, cert_dir, pid.
    const json& ready() const { return ready_; }
    std::string ipc_path() const { return string_or_empty(ready_, "ipc_path"); }
    std::string ipc_dir() const { return ipc_dir_; }
    int ws_port() const { return ready_.value("ws_port", json()).is_number() ? ready_["ws_port"].get<int>() : 0; }
    int https_port() const { return ready_.value("https_port", json()).is_number() ? ready_["https_port"].get<int>() : 0; }
    std::string ca_file() const { return string_or_empty(ready_, "ca_file"); }

    /// Sends one control command and waits for its reply (the reply object, "ok" true).
    /// Throws when the simulator answers with an error or does not answer in time.
    json command(json cmd, Millis timeout = Millis(10000)) {
        const long long id = next_id_++;
        cmd["id"] = id;
        write_line(cmd.dump());
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [&] { return replies_.count(id) > 0 || eof_; })) {
            throw std::runtime_error("the Discord simulator did not answer " + cmd.dump());
        }
        if (replies_.count(id) == 0) throw std::runtime_error("the Discord simulator ended before answering " + cmd.dump());
        json reply = std::move(replies_[id]);
        replies_.erase(id);
        if (!reply.value("ok", false)) {
            throw std::runtime_error("the Discord simulator refused " + cmd.dump() + ": " + reply.value("error", std::string{}));
        }
        return reply;
    }

    /// Sends a control command without waiting for its reply.
    void post(json cmd) {
        cmd["id"] = next_id_++;
        write_line(cmd.dump());
    }

    /// Waits for the oldest event not yet taken that matches, removes it from the queue and returns it.
    std::optional<json> wait_event(const std::function<bool(const json&)>& match, Millis timeout = Millis(5000)) {
        std::unique_lock lock(mutex_);
        std::optional<json> found;
        cv_.wait_for(lock, timeout, [&] {
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if (match(*it)) {
                    found = std::move(*it);
                    events_.erase(it);
                    return true;
                }
            }
            return eof_;
        });
        return found;
    }

    /// Waits for an event of this "type" ("handshake", "recv", "disconnected", "http", ...).
    std::optional<json> wait_event(std::string_view type, Millis timeout = Millis(5000)) {
        return wait_event([type](const json& e) { return e.value("type", "") == type; }, timeout);
    }

    /// Waits for a message from the client whose "cmd" (and "evt", when given) match; returns the message.
    std::optional<json> wait_command(std::string_view cmd, Millis timeout = Millis(5000), std::string_view evt = {}) {
        auto event = wait_event(
            [&](const json& e) {
                if (e.value("type", "") != "recv") return false;
                const json& p = e.contains("payload") ? e["payload"] : json();
                if (!p.is_object() || p.value("cmd", "") != cmd) return false;
                return evt.empty() || (p.contains("evt") && p["evt"].is_string() && p["evt"] == evt);
            },
            timeout);
        if (!event) return std::nullopt;
        return (*event)["payload"];
    }

    /// Waits until some open connection holds the subscription key: "VOICE_CHANNEL_SELECT", or
    /// "EVENT:channel_id" for the five channel events (e.g. "SPEAKING_STOP:200"). Push voice events
    /// only after the client has subscribed, or nobody receives them.
    bool wait_subscribed(std::string_view key, Millis timeout = Millis(5000)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const json status = command({{"cmd", "status"}});
            for (const auto& c : status["connections"]) {
                if (!c.value("open", false)) continue;
                for (const auto& s : c["subscriptions"]) {
                    if (s == key) return true;
                }
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(Millis(20));
        }
    }

    /// Removes and returns every event received so far that matches.
    std::vector<json> take_events(const std::function<bool(const json&)>& match) {
        std::lock_guard lock(mutex_);
        std::vector<json> out;
        for (auto it = events_.begin(); it != events_.end();) {
            if (match(*it)) {
                out.push_back(std::move(*it));
                it = events_.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    /// A copy of every event not yet taken, oldest first.
    std::vector<json> events() const {
        std::lock_guard lock(mutex_);
        return {events_.begin(), events_.end()};
    }

    /// True until the simulator's output has ended.
    bool running() const {
        std::lock_guard lock(mutex_);
        return !eof_;
    }

    /// Ends the simulator: closes its stdin (it quits on that), then SIGTERM, then SIGKILL.
    void stop() {
        if (stdin_fd_ >= 0) {
            ::close(stdin_fd_);
            stdin_fd_ = -1;
        }
        if (pid_ > 0) {
            if (!wait_exit(Millis(5000))) {
                ::kill(pid_, SIGTERM);
                if (!wait_exit(Millis(3000))) {
                    ::kill(pid_, SIGKILL);
                    wait_exit(Millis(60000));
                }
            }
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        if (stdout_fd_ >= 0) {
            ::close(stdout_fd_);
            stdout_fd_ = -1;
        }
        owned_dir_.reset();
    }

private:
    static std::string script_path() {
        if (const char* env = std::getenv("PARLO_DISCORD_SIM"); env != nullptr && *env != '\0') return env;
#ifdef PARLO_SOURCE_DIR
        return std::string(PARLO_SOURCE_DIR) + "/tools/discord-sim/dist/main.js";
#else
        return "tools/discord-sim/dist/main.js";
#endif
    }

    static std::string string_or_empty(const json& j, const char* key) {
        return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string{};
    }

    void spawn(const std::vector<std::string>& args) {
        if (!std::filesystem::exists(args[1])) {
            throw std::runtime_error(args[1] + " is missing: build the simulator (scripts/build.sh or npm run build in tools/discord-sim)");
        }
        int in_pipe[2];
        int out_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            ::close(in_pipe[0]);
            ::close(in_pipe[1]);
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        if (rc != 0) {
            ::close(in_pipe[1]);
            ::close(out_pipe[0]);
            pid_ = -1;
            throw std::runtime_error("could not start node: " + std::string(std::strerror(rc)));
        }
        stdin_fd_ = in_pipe[1];
        stdout_fd_ = out_pipe[0];
        reader_ = std::thread([this] { read_loop(); });
    }

    void read_loop() {
        std::string buffer;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
                deliver(std::string_view(buffer).substr(start, nl - start));
            }
            buffer.erase(0, start);
        }
        std::lock_guard lock(mutex_);
        eof_ = true;
        cv_.notify_all();
    }

    void deliver(std::string_view line) {
        if (line.empty()) return;
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) j = json{{"type", "unparsed"}, {"text", std::string(line)}};
        std::lock_guard lock(mutex_);
        if (j.value("type", "") == "reply" && j.contains("id") && j["id"].is_number_integer()) {
            const long long id = j["id"].get<long long>();
            replies_[id] = std::move(j);
        } else {
            events_.push_back(std::move(j));
        }
        cv_.notify_all();
    }

    void write_line(const std::string& text) {
        const std::string line = text + "\n";
        size_t done = 0;
        while (done < line.size()) {
            if (stdin_fd_ < 0) throw std::runtime_error("the Discord simulator is stopped");
            const ssize_t n = ::write(stdin_fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("could not write to the Discord simulator: " + std::string(std::strerror(errno)));
            done += static_cast<size_t>(n);
        }
    }

    bool wait_exit(Millis timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(Millis(10));
        }
    }

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string ipc_dir_;
    std::optional<TempFolder> owned_dir_;
    json ready_;
    std::atomic<long long> next_id_{1};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<json> events_;
    std::map<long long, json> replies_;
    bool eof_ = false;
};

}  // namespace parlo::testing
