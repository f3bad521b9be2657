/*
 * Detects a Discord client on Windows, first by its named pipes and then, if none is there, by the
 * executable names in a snapshot of the process list. A failed snapshot counts as no client.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "discord/link/ipc_search.hpp"
#include "discord/link/transport.hpp"
#include "discord/presence/discord_presence.hpp"

namespace parlo::discord::presence {
namespace {

constexpr std::string_view executable_names[] = {"discord.exe", "discordcanary.exe", "discordptb.exe",
                                                 "discorddevelopment.exe"};

bool ipc_pipe_present() {
    for (const std::string& name : discord::link::ipc_endpoint_names(discord::link::ConnectOptions::default_ipc_folders())) {
        // The names are plain ASCII.
        const std::wstring pipe(name.begin(), name.end());
        // Waits at most 1 ms per pipe; 0 would mean the pipe's own default timeout. A name without
        // a pipe fails at once.
        if (WaitNamedPipeW(pipe.c_str(), 1)) return true;
        // The pipe exists but every instance is busy.
        if (GetLastError() == ERROR_SEM_TIMEOUT) return true;
    }
    return false;
}

std::string to_utf8(const wchar_t* text) {
    // With length -1 the count includes the terminator: "discord.exe" gives 12, and the string
    // gets 11. A count of 1 is empty text, 0 a failure.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<std::size_t>(bytes - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

bool discord_process_listed() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        found = executable_name_matches(to_utf8(entry.szExeFile), executable_names);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

bool is_discord_running() { return ipc_pipe_present() || discord_process_listed(); }

}  // namespace parlo::discord::presence
