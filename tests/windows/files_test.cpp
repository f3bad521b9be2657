// The Windows file helpers on a real Windows file system: replacements keep
// the saved file's normal attributes and leave the old file when a step
// fails or the saving process is killed, the roaming configuration root, and
// the Run key entry.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/atomic_file.hpp"
#include "base/config_dir.hpp"
#include "base/user_file.hpp"
#include "support/temp_folder.hpp"
#include "storage/start_at_login.hpp"
#include "storage/settings_store.hpp"

namespace parlo::base {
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
        storage::Settings s;
        s.client_id = "111";
        ASSERT_TRUE(storage::save_settings(dir.path(), s)) << existed;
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
    const Status replaced = replace_file_atomically(dir.path() / "history.json", "new");
    ASSERT_TRUE(replaced) << replaced.error().chain();
    EXPECT_EQ(dir.read("history.json"), "new");
}

// Starts the save child next to this program on `folder`, waits until it is
// inside the save at step `at`, and kills it there. False when it never got there.
bool kill_save_child_at(const std::filesystem::path& folder, const std::string& at) {
    wchar_t self[MAX_PATH * 4];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const auto child = std::filesystem::path(std::wstring(self, len)).parent_path() / PARLO_SAVE_CHILD;
    const std::string event_name = "parlo-save-child-" + std::to_string(GetCurrentProcessId()) + "-" + at;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    if (!ready) return false;
    std::wstring command = L"\"" + child.wstring() + L"\" \"" + folder.wstring() + L"\" " +
                           std::wstring(at.begin(), at.end()) + L" " +
                           std::wstring(event_name.begin(), event_name.end());
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    bool reached = false;
    if (CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        HANDLE both[] = {ready, pi.hProcess};
        reached = WaitForMultipleObjects(2, both, FALSE, 60'000) == WAIT_OBJECT_0;
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 60'000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(ready);
    return reached;
}

// A program killed in the middle of saving (TerminateProcess: no unwinding,
// no cleanup) leaves the settings it replaced; what it left is a temporary
// file that is never read as the settings, and the next save still works.
TEST(WindowsAtomicReplace, AKilledWriterLeavesTheOldFile) {
    for (const char* at : {"opened", "written", "flushed"}) {
        TempFolder dir;
        storage::Settings s;
        s.client_id = "111";
        ASSERT_TRUE(storage::save_settings(dir.path(), s)) << at;
        const std::string before = dir.read("settings.json");

        ASSERT_TRUE(kill_save_child_at(dir.path(), at)) << at;

        EXPECT_EQ(dir.read("settings.json"), before) << at;
        EXPECT_EQ(storage::load_settings(dir.path()).client_id, "111") << at;
        for (const std::string& name : dir.names()) {
            if (name == "settings.json") continue;
            EXPECT_TRUE(name.starts_with(".settings.json.") && name.ends_with(".tmp")) << at << ": " << name;
        }
        s.client_id = "333";
        ASSERT_TRUE(storage::save_settings(dir.path(), s)) << at;
        EXPECT_EQ(storage::load_settings(dir.path()).client_id, "333") << at;
    }
}

// A file of the folder that has another name outside it (a hard link): what
// is done to one is done to the other, so it is neither read, appended to nor
// replaced in place; a save keeps it aside and writes a file of its own.
TEST(WindowsUserFiles, AHardLinkToAFileOutsideTheFolderIsNeverUsed) {
    TempFolder outside;
    outside.write("notes.txt", "my notes");
    for (const char* name : {"settings.json", "token.json", "parlo.log"}) {
        TempFolder dir;
        const auto entry = dir.path() / name;
        ASSERT_TRUE(CreateHardLinkW(entry.c_str(), (outside.path() / "notes.txt").c_str(), nullptr)) << name;

        EXPECT_EQ(read_user_file(entry, 1 << 20).refusal, FileRefusal::hard_linked) << name;
        const AppendOpen log = open_user_file_for_append(entry);
        EXPECT_EQ(log.handle, no_user_file) << name;
        EXPECT_EQ(log.refusal, FileRefusal::hard_linked) << name;

        storage::Settings s;
        s.client_id = "111";
        if (std::string_view(name) == "settings.json") {
            ASSERT_TRUE(storage::save_settings(dir.path(), s));
            EXPECT_EQ(storage::load_settings(dir.path()).client_id, "111");
        } else if (std::string_view(name) == "token.json") {
            ASSERT_TRUE(storage::save_token(dir.path(), {"a", "r", 1}));
            EXPECT_TRUE(storage::load_token(dir.path()));
        }
        EXPECT_EQ(outside.read("notes.txt"), "my notes") << name;
        EXPECT_EQ(outside.names(), std::vector<std::string>{"notes.txt"}) << name;
    }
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

    ASSERT_TRUE(storage::set_start_at_login(true));
    EXPECT_TRUE(storage::start_at_login_registered());
    EXPECT_EQ(run_value(), L"\"" + std::wstring(exe, len) + L"\" --autostart");

    ASSERT_TRUE(storage::set_start_at_login(false));
    EXPECT_FALSE(storage::start_at_login_registered());
    EXPECT_EQ(run_value(), L"<none>");
    // Removing a missing entry counts as removed.
    EXPECT_TRUE(storage::set_start_at_login(false));
}

}  // namespace
}  // namespace parlo::base
