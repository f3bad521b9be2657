#pragma once
// A named pipe standing in for the Discord client's IPC endpoint: created
// with CreateNamedPipeW under a fresh name per test, read and written in
// blocking calls with exact bytes.
#include <windows.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "discord/link/frame.hpp"
#include "discord/link/transport.hpp"

namespace parlo::testing {

// A pipe name prefix no other test uses: "\\.\pipe\parlo-test-<random>-".
// The IPC search appends "discord-ipc-N" to it as it would to a folder.
inline std::string fresh_pipe_prefix() {
    static std::mt19937_64 rng{std::random_device{}()};
    return R"(\\.\pipe\parlo-test-)" + std::to_string(rng()) + "-";
}

inline std::wstring wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }  // ASCII names

class PipePeer {
public:
    enum class Type { bytes, messages };

    explicit PipePeer(const std::string& name, Type type = Type::bytes) {
        const DWORD mode = type == Type::bytes ? PIPE_TYPE_BYTE | PIPE_READMODE_BYTE
                                               : PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
        pipe_ = CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_DUPLEX, mode | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0,
                                 nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipeW failed");
    }
    ~PipePeer() { close(); }
    PipePeer(const PipePeer&) = delete;
    PipePeer& operator=(const PipePeer&) = delete;

    // Waits for the client (usually already connected).
    void accept() {
        if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            throw std::runtime_error("ConnectNamedPipe failed");
    }
    // Drops the connected client and listens again.
    void disconnect() { DisconnectNamedPipe(pipe_); }

    // False once the client is gone.
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            DWORD n = 0;
            if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) return false;
            bytes.remove_prefix(n);
        }
        return true;
    }
    void write_frame(discord::link::IpcOpcode opcode, std::string_view payload) {
        write(discord::link::encode_frame(opcode, payload));
    }
    discord::link::Frame read_frame() {
        std::string header = read_exactly(8);
        auto u32 = [&](int at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(header[at + i]);
            return v;
        };
        const std::uint32_t opcode = u32(0);
        return discord::link::Frame{opcode, read_exactly(u32(4))};
    }
    // Closes this end; what was written stays readable for the client, which
    // then sees the pipe broken.
    void close() {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }

private:
    std::string read_exactly(std::size_t size) {
        std::string out(size, '\0');
        std::size_t at = 0;
        while (at < size) {
            DWORD n = 0;
            if (!ReadFile(pipe_, out.data() + at, static_cast<DWORD>(size - at), &n, nullptr) &&
                GetLastError() != ERROR_MORE_DATA)
                throw std::runtime_error("the client closed the pipe");
            at += n;
        }
        return out;
    }

    HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

}  // namespace parlo::testing
