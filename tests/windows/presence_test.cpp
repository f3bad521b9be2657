// Whether Discord runs, as seen on Windows: a live "discord-ipc-N" pipe
// answers WaitNamedPipeW (even when its only instance is busy).
#include <gtest/gtest.h>

#include "discord/presence/discord_presence.hpp"
#include "windows/pipe_peer.hpp"

namespace parlo::discord::presence {
namespace {

using parlo::testing::PipePeer;

TEST(WindowsDiscordPresence, ALivePipeCountsAndNoPipeNorProcessDoesNot) {
    // (No Discord runs in the test prefix, so the process list finds none.)
    EXPECT_FALSE(is_discord_running());
    {
        PipePeer pipe(R"(\\.\pipe\discord-ipc-3)");
        EXPECT_TRUE(is_discord_running());
        HANDLE client = CreateFileW(LR"(\\.\pipe\discord-ipc-3)", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        pipe.accept();
        EXPECT_TRUE(is_discord_running()) << "a busy pipe still shows Discord";
        CloseHandle(client);
    }
    EXPECT_FALSE(is_discord_running());
}

}  // namespace
}  // namespace parlo::discord::presence
