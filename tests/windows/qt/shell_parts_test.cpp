// The shell's Windows files that go through Qt: the single-instance endpoint
// of this user and the system's opener for addresses Qt will not open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

#include "app/instance_lock.hpp"
#include "ui/system_opener.hpp"

namespace parlo {
namespace {

TEST(WindowsShellParts, TheInstanceEndpointIsTheUsersAndItsMutexLocks) {
    const auto endpoint = app::instance_endpoint();
    ASSERT_TRUE(endpoint) << endpoint.error().chain();
    const QString name = QString::fromStdString(endpoint->server_name);
    EXPECT_TRUE(QRegularExpression("^com\\.tamber\\.parlo-[0-9a-f]{16}$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(endpoint->lock_name, "Local\\" + endpoint->server_name) << "a mutex of this session";
    const auto again = app::instance_endpoint();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->server_name, endpoint->server_name) << "every launch of this user finds the same one";

    auto lock = app::try_instance_lock(*endpoint);
    ASSERT_TRUE(lock) << lock.error().chain();
    ASSERT_TRUE(*lock);
    auto second = app::try_instance_lock(*endpoint);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second) << "a second launch finds it held";
}

TEST(WindowsShellParts, AnAddressNoProgramTakesIsAnError) {
    const auto opened = ui::open_with_system_handler("parlo-test-no-handler:nothing");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().plain(), "no program could open parlo-test-no-handler:nothing");
}

}  // namespace
}  // namespace parlo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
