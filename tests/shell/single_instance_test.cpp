// One running instance per user: the hand-over message's bounds, and the
// claim between launches (hand-over, a dead instance's socket, a hostile peer).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/handover_message.hpp"
#include "app/instance_lock.hpp"
#include "app/single_instance.hpp"
#include "support/scratch_config.hpp"
#include "support/temp_folder.hpp"

namespace parlo::app {
namespace {

using namespace std::chrono_literals;
using State = HandoverReading::State;

std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST(HandoverMessage, RoundTripsArgumentsAndRefusesWhatDoesNotAddUp) {
    const std::vector<std::string> args{"/usr/bin/parlo", "--autostart", "", std::string("a\0b", 3), "\xff\xfe"};
    const std::string message = *encode_handover(args);
    const HandoverReading whole = read_handover(message);
    EXPECT_EQ(whole.state, State::Complete);
    EXPECT_EQ(whole.arguments, args);
    for (std::size_t n = 0; n < message.size(); ++n)
        EXPECT_EQ(read_handover(std::string_view(message).substr(0, n)).state, State::Incomplete) << n;

    const struct {
        const char* what;
        std::string bytes;
        State state;
    } cases[] = {
        {"no arguments", u32(4) + u32(0), State::Complete},
        {"payload over the cap, refused from its header alone", u32(64 * 1024 - 3), State::Invalid},
        {"payload length of 4 GiB", u32(0xFFFFFFFF), State::Invalid},
        {"payload at the cap is waited for", u32(64 * 1024 - 4), State::Incomplete},
        {"count of 4 G arguments in an 8-byte payload", u32(8) + u32(0xFFFFFFFF) + u32(0), State::Invalid},
        {"argument longer than the payload", u32(9) + u32(1) + u32(2) + "x", State::Invalid},
        {"bytes after the last argument", u32(10) + u32(1) + u32(1) + "xy", State::Invalid},
        {"bytes after the message", u32(4) + u32(0) + "z", State::Invalid},
        {"payload too short for its count", u32(2) + "ab", State::Invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(read_handover(c.bytes).state, c.state) << c.what;

    // The encoder keeps to the same cap: exactly at it is fine, one byte more is not.
    const std::size_t room = max_handover_bytes - 3 * 4;
    EXPECT_TRUE(encode_handover({std::string(room, 'a')}));
    EXPECT_FALSE(encode_handover({std::string(room + 1, 'a')}));
}

// Sets (or, with none, removes) an environment variable until it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Without a runtime folder the endpoint lies in the user's cache folder, never
// in a folder somebody else could have made first in the temporary folder;
// the cache folder's own is made owner-only, never through a link, never
// taken from another user.
TEST(InstanceEndpoint, WithoutARuntimeFolderItLiesInTheUsersOwnCacheFolder) {
    namespace fs = std::filesystem;
    testing::TempFolder scratch;
    const fs::path tmp = scratch.path() / "tmp";
    const fs::path home = scratch.path() / "home";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(tmp);
    fs::create_directories(home);
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    const fs::path squatted = tmp / ("parlo-" + std::to_string(::geteuid()));
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", tmp.string());
    ScopedEnv home_env("HOME", home.string());

    enum class Squat { link, foreign_folder };
    struct Case {
        const char* name;
        Squat squat;
        std::optional<fs::path> cache;  // XDG_CACHE_HOME; none: HOME/.cache
        bool foreign_own = false;       // the cache folder's "parlo" is another user's
        bool linked_own = false;        // ... or a link to a folder of ours
        bool usable = true;
    };
    const Case cases[] = {
        {"a linked folder in the temporary folder", Squat::link, scratch.path() / "cache-a"},
        {"another user's folder in the temporary folder", Squat::foreign_folder, scratch.path() / "cache-b"},
        {"no XDG_CACHE_HOME: the home's .cache", Squat::link, std::nullopt},
        {"our folder in the cache is a link", Squat::link, scratch.path() / "cache-c", false, true, false},
        {"our folder in the cache is another user's", Squat::link, scratch.path() / "cache-d", true, false, false},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(squatted, ignored);
        if (c.squat == Squat::link) {
            fs::create_directory_symlink(elsewhere, squatted);
        } else {
            if (::geteuid() != 0) continue;  // only root can give a folder away
            fs::create_directory(squatted);
            fs::permissions(squatted, fs::perms::owner_all);
            ASSERT_EQ(::chown(squatted.c_str(), 54321, 54321), 0);
        }
        const fs::path cache = c.cache.value_or(home / ".cache");
        ScopedEnv cache_env("XDG_CACHE_HOME", c.cache ? std::optional(c.cache->string()) : std::nullopt);
        const fs::path own = cache / "parlo";
        if (c.linked_own) {
            fs::create_directories(cache);
            fs::create_directory_symlink(elsewhere, own);
        }
        if (c.foreign_own) {
            fs::create_directories(own);
            fs::permissions(own, fs::perms::owner_all);
            if (::geteuid() != 0) continue;
            ASSERT_EQ(::chown(own.c_str(), 54321, 54321), 0);
        }

        const auto endpoint = instance_endpoint();
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name << ": nothing is made through a link";
        if (!c.usable) {
            EXPECT_FALSE(endpoint) << c.name << ": " << (endpoint ? endpoint->lock_name : "");
            continue;
        }
        ASSERT_TRUE(endpoint) << c.name << ": " << endpoint.error().plain();
        EXPECT_EQ(fs::path(endpoint->lock_name).parent_path(), own) << c.name;
        EXPECT_EQ(fs::path(endpoint->server_name).parent_path(), own) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << c.name;

        // The lock there holds: a second claim finds it taken.
        auto first = try_instance_lock(*endpoint);
        ASSERT_TRUE(first && *first) << c.name;
        auto second = try_instance_lock(*endpoint);
        ASSERT_TRUE(second) << c.name;
        EXPECT_EQ(*second, nullptr) << c.name;
    }
}

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        std::filesystem::permissions(config.dir(), std::filesystem::perms::owner_all);
        endpoint = InstanceEndpoint{(config.dir() / "instance.sock").string(), (config.dir() / "instance.lock").string()};
    }

    // Runs `work` on another thread (a later launch) while this thread serves
    // the running instance's event loop.
    template <class F>
    auto while_serving(F work) {
        auto done = std::async(std::launch::async, std::move(work));
        while (done.wait_for(10ms) != std::future_status::ready) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return done.get();
    }

    int argc = 1;
    char name[6] = "parlo";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    testing::ScratchConfig config;
    InstanceEndpoint endpoint;
};

TEST_F(SingleInstanceTest, LaterLaunchesHandOverAndADeadInstancesSocketIsTakenOver) {
    // What an instance that died left behind: its socket's name, and nobody
    // holding the lock.
    std::ofstream(endpoint.server_name) << "";

    SingleInstance::Claim first = SingleInstance::claim(endpoint, {"parlo"}, 1s);
    ASSERT_EQ(first.role, SingleInstance::Role::Running);
    ASSERT_TRUE(first.instance->listening()) << first.instance->problem();

    // A launch before the handler is set is kept until then.
    EXPECT_EQ(while_serving([this] { return SingleInstance::claim(endpoint, {"parlo", "early"}, 5s).role; }),
              SingleInstance::Role::HandedOver);
    std::vector<std::vector<std::string>> seen;
    first.instance->on_second_instance([&seen](const SingleInstance::Arguments& a) { seen.push_back(a); });
    EXPECT_EQ(while_serving([this] { return SingleInstance::claim(endpoint, {"parlo", "--autostart"}, 5s).role; }),
              SingleInstance::Role::HandedOver);
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"parlo", "early"}, {"parlo", "--autostart"}}));
    EXPECT_TRUE(first.instance->listening());
}

TEST_F(SingleInstanceTest, AHostilePeerIsDroppedAtTheCapAndAnUnansweringInstanceIsNotReplaced) {
    SingleInstance::Claim first = SingleInstance::claim(endpoint, {"parlo"}, 1s);
    ASSERT_TRUE(first.instance->listening());
    int delivered = 0;
    first.instance->on_second_instance([&delivered](const SingleInstance::Arguments&) { ++delivered; });

    const std::string server = endpoint.server_name;
    const std::string floods[] = {
        // A header within the cap followed by far more than it announced.
        u32(64 * 1024 - 4) + std::string(8 * 1024 * 1024, 'x'),
        // The old list format's count of 4 G entries.
        u32(8) + u32(0xFFFFFFFF) + u32(0),
    };
    for (const std::string& flood : floods) {
        const auto [sent, dropped] = while_serving([&server, &flood] {
            QLocalSocket peer;
            peer.connectToServer(QString::fromStdString(server));
            if (!peer.waitForConnected(2000)) return std::pair<qint64, bool>{-1, false};
            qint64 sent = 0;
            while (sent < static_cast<qint64>(flood.size()) && peer.state() == QLocalSocket::ConnectedState) {
                const qint64 n = peer.write(flood.data() + sent, std::min<qint64>(64 * 1024, flood.size() - sent));
                if (n <= 0 || !peer.waitForBytesWritten(2000)) break;
                sent += n;
            }
            const bool dropped = peer.state() == QLocalSocket::UnconnectedState || peer.waitForDisconnected(3000);
            return std::pair<qint64, bool>{sent, dropped};
        });
        EXPECT_TRUE(dropped);
        // Reading stops at the cap: the flood never got through.
        if (flood.size() > max_handover_bytes) {
            EXPECT_LT(sent, static_cast<qint64>(flood.size()));
        }
    }
    EXPECT_EQ(delivered, 0);

    // While the instance does not answer (its loop is busy), a later launch
    // gives up instead of taking its place.
    EXPECT_EQ(SingleInstance::claim(endpoint, {"parlo"}, 300ms).role, SingleInstance::Role::NoAnswer);
    EXPECT_TRUE(first.instance->listening());
    EXPECT_EQ(while_serving([this] { return SingleInstance::claim(endpoint, {"parlo"}, 5s).role; }),
              SingleInstance::Role::HandedOver);
    // What the launch that gave up had sent still counts when it is read.
    EXPECT_GE(delivered, 2);
}

TEST_F(SingleInstanceTest, WithoutAPrivateFolderTheProgramRunsAloneAndSaysWhy) {
    const SingleInstance::Claim alone =
        SingleInstance::claim(base::Result<InstanceEndpoint>(base::fail("no private folder")), {"parlo"}, 1s);
    EXPECT_EQ(alone.role, SingleInstance::Role::Running);
    EXPECT_FALSE(alone.instance->listening());
    EXPECT_EQ(alone.instance->problem(), "could not take the single-instance lock: no private folder");
}

}  // namespace
}  // namespace parlo::app
