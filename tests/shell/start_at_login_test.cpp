/*
 * Tests the start-at-login entry on Linux, a desktop file whose Exec line names the running
 * program and which is absent when the option is off. The fixture moves XDG_CONFIG_HOME to a
 * scratch folder, so switching the option leaves the real autostart folder alone. The quoting
 * cases call the text builders directly with paths the test binary could never have. The
 * install-folder check compares paths against a given list and needs no fixture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/linux/desktop_entry.hpp"
#include "storage/linux/installed_program.hpp"
#include "storage/start_at_login.hpp"
#include "support/temp_folder.hpp"

namespace parlo::storage {
namespace {
using testing::TempFolder;

// Points XDG_CONFIG_HOME at a scratch folder for the test's lifetime.
class StartAtLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable leaves saved_ empty, which differs from one set to an empty string, so
        // TearDown can bring back either state.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    // The fixture creates neither this folder nor root_ above it, so enabling has to make both.
    std::filesystem::path entry() const { return root_ / "autostart" / "com.tamber.parlo.desktop"; }

    TempFolder scratch_;
    // Initialised from scratch_, which therefore has to stay declared before it.
    std::filesystem::path root_ = scratch_.path() / "config";
    std::optional<std::string> saved_;
};

TEST_F(StartAtLoginTest, EnablingWritesAnAutostartEntryThatPassesTheArgumentAndDisablingRemovesIt) {
    ASSERT_TRUE(set_start_at_login(true));
    EXPECT_TRUE(start_at_login_registered());
    std::ifstream in(entry());
    std::stringstream text;
    text << in.rdbuf();
    // The link leads to the test binary itself. Its path goes into the expected line unescaped, so
    // it must hold no character that Exec quoting changes.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\nName=Parlo\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nExec=\"" + exe + "\" --autostart\n"), std::string::npos) << text.str();

    ASSERT_TRUE(set_start_at_login(false));
    EXPECT_FALSE(start_at_login_registered());
    EXPECT_TRUE(set_start_at_login(false)) << "removing a missing entry succeeds";
}

// Exec takes the path as one quoted argument: inside the quotes backslash,
// double quote, backtick and dollar are escaped and % doubled, then every
// backslash doubled again for the string value. A path that would break the
// line is refused, and nothing is written.
TEST_F(StartAtLoginTest, TheProgramsPathIsQuotedForExecOrRefused) {
    struct Case {
        const char* path;
        const char* exec;  // nullptr: refused
    };
    // A quote becomes \" for Exec and then \\" for the string value; one backslash becomes two and
    // then four; % is doubled once, having no backslash to double again. Valid UTF-8 passes
    // unchanged, while the lone byte 0xff is refused like the line break and the tab.
    const Case cases[] = {
        {"/usr/bin/parlo", R"("/usr/bin/parlo" --autostart)"},
        {"/home/a b/My Games/parlo", R"("/home/a b/My Games/parlo" --autostart)"},
        {"/opt/say \"hi\"/parlo", R"("/opt/say \\"hi\\"/parlo" --autostart)"},
        {"/opt/back\\slash/parlo", R"("/opt/back\\\\slash/parlo" --autostart)"},
        {"/opt/100%/parlo", R"("/opt/100%%/parlo" --autostart)"},
        {"/opt/$HOME/`id`/parlo", R"("/opt/\\$HOME/\\`id\\`/parlo" --autostart)"},
        {"/opt/caf\xc3\xa9/parlo", "\"/opt/caf\xc3\xa9/parlo\" --autostart"},
        {"/opt/x\nHidden=true\nExec=/bin/evil/parlo", nullptr},
        {"/opt/tab\there/parlo", nullptr},
        {"/opt/\xff/parlo", nullptr},
    };
    for (const Case& c : cases) {
        const auto exec = autostart_exec(c.path);
        if (c.exec == nullptr) {
            EXPECT_FALSE(exec) << c.path << " gave " << (exec ? *exec : "");
            continue;
        }
        ASSERT_TRUE(exec) << c.path << ": " << exec.error().plain();
        EXPECT_EQ(*exec, c.exec) << c.path;
        const auto entry = autostart_entry(c.path);
        ASSERT_TRUE(entry);
        // A line break let through from the path would raise this count.
        EXPECT_EQ(std::ranges::count(*entry, '\n'), 7) << "one line each, whatever the path";
        EXPECT_NE(entry->find("\nExec=" + *exec + "\n"), std::string::npos) << *entry;
    }
}

// An installed copy lies in one of the install folders itself, not below
// one nor beside it.
TEST(InstalledProgram, OnlyACopyInAnInstallFolderCounts) {
    TempFolder scratch;
    const std::filesystem::path real_bin = scratch.path() / "real-bin";
    std::filesystem::create_directories(real_bin);
    std::filesystem::create_directory_symlink(real_bin, scratch.path() / "linked-bin");
    // The third folder is a link, yet a program given by its real path must match it. The relative
    // one matches nothing, not even the same path below the working directory.
    const std::filesystem::path folders[] = {"/usr/bin", "/usr/local/bin", scratch.path() / "linked-bin", "relative/bin"};
    struct Case {
        std::filesystem::path program;
        bool installed;
    };
    // "/usr/binx" begins with the text "/usr/bin" but is another folder, so comparing prefixes
    // would not do.
    const Case cases[] = {
        {"/usr/bin/parlo", true},
        {"/usr/local/bin/parlo", true},
        {real_bin / "parlo", true},
        {"/usr/bin/../bin/parlo", true},
        {"/work/parlo/build/release/parlo", false},
        {"/work/parlo/build/release/e2e/parlo", false},
        {"/usr/bin/sub/parlo", false},
        {"/usr/binx/parlo", false},
        {std::filesystem::current_path() / "relative/bin/parlo", false},
    };
    for (const Case& c : cases) EXPECT_EQ(installed_in(c.program, folders), c.installed) << c.program;
}

TEST_F(StartAtLoginTest, AFolderThatCannotBeCreatedIsReportedAsText) {
    { std::ofstream(root_) << "a file where the configuration folder should be"; }
    // A regular file as the parent makes creating the folder fail for root too, which missing
    // write permission would not.
    const base::Status result = set_start_at_login(true);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().plain().find("autostart"), std::string::npos) << result.error().plain();
}

}  // namespace
}  // namespace parlo::storage
