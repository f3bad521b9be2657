// The Discord client's side of \\.\pipe\discord-ipc-0 for the program under
// Wine: the handshake and READY, AUTHENTICATE taking any token, the user in a
// voice channel with two others, SUBSCRIBE, then one member speaking all the
// time and the other starting and stopping every second. Replies are built
// from the shapes Discord's RPC documentation prints. Serves one client and
// ends when it leaves; prints one line per command it answers.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

using nlohmann::json;

namespace {

enum Opcode : std::uint32_t { handshake = 0, frame = 1, close_link = 2, ping = 3, pong = 4 };

constexpr const char* channel_id = "199737254929760257";
constexpr const char* guild_id = "199737254929760256";
constexpr const char* self_id = "190320984123768832";
constexpr const char* talker_id = "190320984123768833";
constexpr const char* blinker_id = "190320984123768834";

HANDLE pipe = INVALID_HANDLE_VALUE;

bool write_frame(std::uint32_t opcode, const std::string& payload) {
    std::string bytes(8, '\0');
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((opcode >> (8 * i)) & 0xff);
        bytes[4 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    bytes += payload;
    DWORD written = 0;
    return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool send(const json& message) { return write_frame(frame, message.dump()); }

bool read_exactly(std::string& out, std::size_t size) {
    out.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(pipe, out.data() + got, static_cast<DWORD>(size - got), &n, nullptr) || n == 0) return false;
        got += n;
    }
    return true;
}

struct Frame {
    std::uint32_t opcode;
    std::string payload;
};

std::optional<Frame> read_frame() {
    std::string header;
    if (!read_exactly(header, 8)) return std::nullopt;
    auto u32 = [&](int at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(header[at + i]);
        return v;
    };
    Frame f{u32(0), {}};
    if (!read_exactly(f.payload, u32(4))) return std::nullopt;
    return f;
}

// True when the client has written something: reads never wait, so the
// speaking events go out on time.
bool readable(bool& gone) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) gone = true;
    return available > 0;
}

json user(const char* id, const char* name) {
    return {{"id", id}, {"username", name}, {"discriminator", "0"}, {"avatar", nullptr}, {"bot", false}};
}

json voice_state(const char* id, const char* name) {
    return {{"voice_state",
             {{"mute", false}, {"deaf", false}, {"self_mute", false}, {"self_deaf", false}, {"suppress", false}}},
            {"user", user(id, name)},
            {"nick", name},
            {"volume", 100},
            {"mute", false},
            {"pan", {{"left", 1.0}, {"right", 1.0}}}};
}

json reply_data(const std::string& cmd, const json& message) {
    if (cmd == "AUTHENTICATE")
        return {{"application",
                 {{"id", "192741864418312192"}, {"name", "test app"}, {"description", ""}, {"icon", nullptr}}},
                {"expires", "2099-06-29T19:09:52.361000+00:00"},
                {"user", user(self_id, "Wine User")},
                {"scopes", {"rpc", "identify", "rpc.voice.read"}}};
    if (cmd == "GET_SELECTED_VOICE_CHANNEL")
        return {{"id", channel_id},
                {"name", "Wine Lounge"},
                {"type", 2},
                {"bitrate", 64000},
                {"user_limit", 0},
                {"guild_id", guild_id},
                {"position", 0},
                {"voice_states",
                 {voice_state(self_id, "Wine User"), voice_state(talker_id, "Talker"),
                  voice_state(blinker_id, "Blinker")}}};
    if (cmd == "SUBSCRIBE" || cmd == "UNSUBSCRIBE") return {{"evt", message.value("evt", "")}};
    return json::object();
}

json speaking(const char* evt, const char* id) {
    return {{"cmd", "DISPATCH"}, {"evt", evt}, {"data", {{"user_id", id}, {"channel_id", channel_id}}}};
}

}  // namespace

int main() {
    pipe = CreateNamedPipeW(LR"(\\.\pipe\discord-ipc-0)", PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::puts("cannot create the pipe");
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;

    auto hello = read_frame();
    if (!hello || hello->opcode != handshake) return 1;
    std::puts("handshake");
    send({{"cmd", "DISPATCH"},
          {"evt", "READY"},
          {"data",
           {{"v", 1},
            {"config",
             {{"cdn_host", "cdn.discordapp.com"}, {"api_endpoint", "//discord.com/api"},
              {"environment", "production"}}},
            {"user", user(self_id, "Wine User")}}}});

    bool speaking_on = false, gone = false, blink = false;
    ULONGLONG next_event = 0;
    while (!gone) {
        if (!readable(gone)) {
            if (gone) break;
            if (speaking_on && GetTickCount64() >= next_event) {
                next_event = GetTickCount64() + 1000;
                blink = !blink;
                if (!send(speaking("SPEAKING_START", talker_id)) ||
                    !send(speaking(blink ? "SPEAKING_START" : "SPEAKING_STOP", blinker_id)))
                    break;
            }
            Sleep(50);
            continue;
        }
        auto f = read_frame();
        if (!f || f->opcode == close_link) break;
        if (f->opcode == ping) {
            write_frame(pong, f->payload);
            continue;
        }
        if (f->opcode != frame) continue;
        json message = json::parse(f->payload, nullptr, false);
        if (!message.is_object()) continue;
        const std::string cmd = message.value("cmd", "");
        std::printf("%s %s\n", cmd.c_str(), message.value("evt", "").c_str());
        std::fflush(stdout);
        json reply{{"cmd", cmd}, {"data", reply_data(cmd, message)}, {"evt", nullptr}};
        if (message.contains("nonce")) reply["nonce"] = message["nonce"];
        if (!send(reply)) break;
        if (cmd == "SUBSCRIBE" && message.value("evt", "") == "SPEAKING_STOP") speaking_on = true;
    }
    std::puts("client gone");
    return 0;
}
