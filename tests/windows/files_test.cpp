// The Windows file helpers on a real Windows file system: replacements keep
// the saved file's normal attributes and leave the old file when a step
// fails, the roaming configuration root, and the Run key entry.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "base/config_dir.hpp"
#include "core/temp_folder.hpp"
#include "storage/start_at_login.hpp"
#include "storage/settings_store.hpp"

namespace parlo {
namespace {

using parlo::testing::TempFolder;

DWORD attributes(const std::filesystem::path& file) { return GetFileAttributesW(file.c_str()); }

// Saving must not leave settings.json hidden or otherwise changed in kind,
// whether it is new or replaces an older one.
TEST(WindowsAtomicReplace, SavedFilesKeepNormalAttributes) {
    for (bool existed : {false, true}) {
        TempFolder dir;
        const auto file = dir.path() / "settings.json";
        if (existed) dir.write("settings.json", "{}");
        settings_store::Settings s;
        s.client_id = "111";
        ASSERT_TRUE(settings_store::save_settings(dir.path(), s)) << existed;
        const DWORD attrs = attributes(file);
        ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES) << existed;
        EXPECT_EQ(attrs & FILE_ATTRIBUTE_HIDDEN, 0u) << "saved file is hidden (existed before: " << existed << ")";
        EXPECT_EQ(attrs & FILE_ATTRIBUTE_READONLY, 0u) << existed;
        EXPECT_NE(dir.read("settings.json").find("\"111\""), std::string::npos) << existed;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"settings.json"}) << existed;
    }
}

TEST(WindowsAtomicReplace, AFailedStepLeavesTheOldFileAndNoLeftovers) {
    struct HookGuard {
        ~HookGuard() { set_write_fault_hook({}); }
    } guard;
    for (WriteStep failing : {WriteStep::TempOpened, WriteStep::BytesWritten, WriteStep::Flushed}) {
        TempFolder dir;
        dir.write("history.json", "old");
        set_write_fault_hook([failing](WriteStep step, const std::filesystem::path&) -> Status {
            if (step == failing) return fail(os_error(ERROR_DISK_FULL));
            return {};
        });
        Status st = replace_file_atomically(dir.path() / "history.json", "new");
        set_write_fault_hook({});
        ASSERT_FALSE(st) << int(failing);
        EXPECT_EQ(dir.read("history.json"), "old") << int(failing);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"history.json"}) << int(failing);
    }
    // And with no fault the same call replaces the file.
    TempFolder dir;
    dir.write("history.json", "old");
    ASSERT_TRUE(replace_file_atomically(dir.path() / "history.json", "new"));
    EXPECT_EQ(dir.read("history.json"), "new");
}

TEST(WindowsConfigRoot, IsTheUsersRoamingApplicationDataFolder) {
    auto root = platform_config_root();
    ASSERT_TRUE(root) << root.error().chain();
    EXPECT_TRUE(std::filesystem::is_directory(*root)) << root->string();
    EXPECT_EQ(root->filename(), "Roaming") << root->string();
    EXPECT_EQ(root->parent_path().filename(), "AppData") << root->string();
}

std::wstring run_value() {
    wchar_t data[4096] = {};
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Parlo",
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"<none>";
    return data;
}

TEST(WindowsStartAtLogin, TheRunValueIsWrittenReadBackAndRemoved) {
    wchar_t exe[MAX_PATH * 4];
    const DWORD len = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
    ASSERT_GT(len, 0u);

    ASSERT_TRUE(lib::set_start_at_login(true));
    EXPECT_TRUE(lib::start_at_login_registered());
    EXPECT_EQ(run_value(), L"\"" + std::wstring(exe, len) + L"\" --autostart");

    ASSERT_TRUE(lib::set_start_at_login(false));
    EXPECT_FALSE(lib::start_at_login_registered());
    EXPECT_EQ(run_value(), L"<none>");
    // Removing a missing entry counts as removed.
    EXPECT_TRUE(lib::set_start_at_login(false));
}

}  // namespace
}  // namespace parlo
