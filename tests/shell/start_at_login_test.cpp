/*
 * Switches start at login on and off, checks the desktop entry that appears and goes, and checks
 * that a folder which cannot be made comes back as an error. The tests reach the code under test
 * through XDG_CONFIG_HOME, set before a test body and put back after it. The environment belongs
 * to the whole process, so the tests must not run side by side in one process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/start_at_login.hpp"
#include "support/temp_folder.hpp"

namespace parlo::storage {
namespace {
using testing::TempFolder;

// Points XDG_CONFIG_HOME at a scratch folder for the test's lifetime.
class StartAtLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before setenv, which may invalidate the pointer from getenv. If the variable was
        // unset, saved_ stays empty and TearDown unsets it again.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path entry() const { return root_ / "autostart" / "com.tamber.parlo.desktop"; }

    TempFolder scratch_;
    // Must stay declared after scratch_, because members are initialised in that order.
    std::filesystem::path root_ = scratch_.path() / "config";
    std::optional<std::string> saved_;
};

TEST_F(StartAtLoginTest, EnablingWritesAnAutostartEntryThatPassesTheArgumentAndDisablingRemovesIt) {
    ASSERT_TRUE(set_start_at_login(true));
    EXPECT_TRUE(start_at_login_registered());
    std::ifstream in(entry());
    std::stringstream text;
    text << in.rdbuf();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\nName=Parlo\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nExec=\"" + exe + "\" --autostart\n"), std::string::npos) << text.str();

    ASSERT_TRUE(set_start_at_login(false));
    EXPECT_FALSE(start_at_login_registered());
    EXPECT_TRUE(set_start_at_login(false)) << "removing a missing entry succeeds";
}

TEST_F(StartAtLoginTest, AFolderThatCannotBeCreatedIsReportedAsText) {
    { std::ofstream(root_) << "a file where the configuration folder should be"; }
    // A plain file stands where the parent folder should be, so creating the folder fails even for
    // root, whom permission bits would not stop.
    const base::Status result = set_start_at_login(true);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().plain().find("autostart"), std::string::npos) << result.error().plain();
}

}  // namespace
}  // namespace parlo::storage
