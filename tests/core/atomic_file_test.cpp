/*
 * Checks that saving replaces a file as a whole or not at all, and that the config folder follows
 * the environment variables. For the first part a hook, called at each write step, returns an
 * error or kills the process, and the bytes on disk are then compared with those read before. The
 * hook and the environment belong to the whole process, so the tests put them back after use.
 */
#include "base/atomic_file.hpp"
#include "base/config_dir.hpp"
#include "storage/settings_store.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace parlo::base {
namespace {

using parlo::testing::TempFolder;
using storage::Settings;

// Removes the fault hook whatever the test does.
struct HookGuard {
    // An assertion that fails leaves the test early; without this the hook would make saves in
    // later tests fail too.
    ~HookGuard() { set_write_fault_hook({}); }
};

// At each of these steps the old file must still be in place, even at the last, when the new bytes
// are already written.
const WriteStep every_step[] = {WriteStep::TempOpened, WriteStep::BytesWritten, WriteStep::Flushed};

storage::Settings saved_before() {
    storage::Settings s;
    s.pinned = true;
    s.client_id = "111";
    return s;
}

TEST(AtomicReplace, AFailedWriteAtAnyStepLeavesTheOldFileAndNoLeftovers) {
    HookGuard guard;
    for (WriteStep failing : every_step) {
        TempFolder dir;
        ASSERT_TRUE(storage::save_settings(dir.path(), saved_before()));
        const std::string before = dir.read("settings.json");

        // Steps before the chosen one pass, so each round gets one step further into the save than
        // the round before.
        set_write_fault_hook([failing](WriteStep step, const std::filesystem::path&) -> Status {
            if (step == failing) return fail(os_error(ENOSPC));
            return {};
        });
        auto st = storage::save_settings(dir.path(), storage::Settings{});
        // Cleared here as well as by the guard, because the next round begins with a save that
        // must succeed.
        set_write_fault_hook({});

        ASSERT_FALSE(st) << int(failing);
        EXPECT_EQ(st.error().plain(), "No space left on device (os error 28)");
        EXPECT_EQ(dir.read("settings.json"), before) << int(failing);
        // The folder listing shows that the failed save also removed its temporary file.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"settings.json"}) << int(failing);
    }
}

TEST(AtomicReplace, AWriterKilledMidSaveLeavesTheOldFileAndTheNextSaveWorks) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
    for (WriteStep killed_at : every_step) {
        TempFolder dir;
        ASSERT_TRUE(storage::save_settings(dir.path(), saved_before()));
        const std::string before = dir.read("settings.json");

        // The block runs in a child process, so neither the hook nor the kill reaches the test
        // itself. If the hook never fired, the child would end through _Exit(0) and the check for
        // SIGKILL would fail.
        EXPECT_EXIT(
            {
                set_write_fault_hook([killed_at](WriteStep step, const std::filesystem::path&) -> Status {
                    // SIGKILL can't be caught, so no cleanup runs in the child. That is why this
                    // test, unlike the one above, doesn't compare the folder's names.
                    if (step == killed_at) std::raise(SIGKILL);
                    return {};
                });
                storage::Settings next;
                next.opacity = 55;
                (void)storage::save_settings(dir.path(), next);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");

        EXPECT_EQ(dir.read("settings.json"), before) << int(killed_at);
        EXPECT_EQ(storage::load_settings(dir.path()), saved_before());
        storage::Settings next;
        next.opacity = 55;
        ASSERT_TRUE(storage::save_settings(dir.path(), next));
        EXPECT_EQ(storage::load_settings(dir.path()), next);
    }
}

// The old file is longer and has wider rights than the new one. Reading back exactly "short" shows
// that no tail of the 10000 bytes remains, and mode 0600 shows that the old 0644 isn't carried
// over.
TEST(AtomicReplace, ReplacesWholeFilesWithTheRequestedRights) {
    TempFolder dir;
    const auto file = dir.path() / "f.json";
    dir.write("f.json", std::string(10000, 'x'));
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    ASSERT_TRUE(replace_file_atomically(file, "short", FileAccess::OwnerOnly));
    EXPECT_EQ(dir.read("f.json"), "short");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A missing parent folder is reported as an error, not created.
    auto missing_folder = replace_file_atomically(dir.path() / "no" / "f.json", "x");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error().plain(), "No such file or directory (os error 2)");
}

struct ConfigRootCase {
    const char* name;
    // Without a value the variable is unset; an empty string sets it to empty, which is a separate
    // case.
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;  // relative to the temporary folder
};

TEST(ConfigFolder, XdgConfigHomeThenHomeConfig) {
    TempFolder tmp;
    const std::string t = tmp.path().string();
    const ConfigRootCase cases[] = {
        {"XDG_CONFIG_HOME wins", t + "/xdg", t + "/home", "xdg/com.tamber.parlo"},
        {"empty XDG_CONFIG_HOME is ignored", "", t + "/home", "home/.config/com.tamber.parlo"},
        {"relative XDG_CONFIG_HOME is ignored", "rel/xdg", t + "/home", "home/.config/com.tamber.parlo"},
        {"no XDG_CONFIG_HOME", std::nullopt, t + "/home", "home/.config/com.tamber.parlo"},
    };
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // Copied into strings before the first change, since setenv and unsetenv may invalidate the
    // pointers from getenv.
    const std::optional<std::string> saved_xdg = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
    const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    auto set = [](const char* var, const std::optional<std::string>& v) {
        if (v) ::setenv(var, v->c_str(), 1);
        else ::unsetenv(var);
    };
    for (const auto& c : cases) {
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        ConfigDir dir = resolve_config_dir();
        ASSERT_TRUE(dir) << c.name;
        EXPECT_EQ(*dir, tmp.path() / c.expected) << c.name;
        struct stat st {};
        // Resolving also creates the folder. The last three cases share one path, so they cover a
        // new folder as well as one that already exists.
        ASSERT_EQ(::stat(dir->c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    }
    set("XDG_CONFIG_HOME", saved_xdg);
    set("HOME", saved_home);
}

}  // namespace
}  // namespace parlo::base
