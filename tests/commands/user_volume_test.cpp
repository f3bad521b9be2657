#include <gtest/gtest.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "commands/commands.hpp"
#include "support/fake_desktop.hpp"

namespace parlo::commands {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;

// A reply that fills `result` with (ok, the JSON text or the error's plain text).
Reply answer_into(std::promise<std::pair<bool, std::string>>& result) {
    // The promise is held by reference and can be set only once, so it has to outlive the reply,
    // and a second reply would throw.
    return [&result](base::Result<std::string> r) { result.set_value({r.has_value(), r ? *r : r.error().plain()}); };
}

// A session stand-in: it takes the volume requests from the channel the
// command sends to, and answers each as the test says. The runtime runs on a
// thread of its own, as in the program.
class UserVolumeTest : public ::testing::Test {
protected:
    // The thread starts in the constructor body, when all members exist, and after the sender is
    // in place.
    UserVolumeTest() {
        auto [sender, receiver] = base::make_channel<discord::rpc::VolumeRequest>();
        state.volume_sender.replace(sender);
        requests = std::move(receiver);
        worker = std::thread([this] { runtime.run(); });
    }
    // Stopping drops whatever still waits in the runtime. The join has to come before the members
    // go: destroying a joinable std::thread ends the program.
    ~UserVolumeTest() override {
        guard.reset();
        runtime.stop();
        worker.join();
    }

    // Calls the command; `answer` handles the request it sends (if any).
    std::pair<bool, std::string> call(json args, std::function<void(discord::rpc::VolumeRequest)> answer = {}) {
        std::promise<std::pair<bool, std::string>> result;
        commands.call(*commands::find_command("set_user_volume"), args, answer_into(result));
        if (answer) {
            std::promise<discord::rpc::VolumeRequest> taken;
            // The handler is bound to test_io, so it runs on this thread inside run_for, not on
            // the worker.
            requests.receive(boost::asio::bind_executor(test_io, [&](auto, std::optional<discord::rpc::VolumeRequest> r) {
                if (r) taken.set_value(std::move(*r));
            }));
            test_io.run_for(1s);
            // A context that ran out of work stays stopped; without the restart the next call's
            // run_for would return at once.
            test_io.restart();
            answer(taken.get_future().get());
        }
        return result.get_future().get();
    }

    boost::asio::io_context test_io;
    boost::asio::io_context runtime;
    // Keeps runtime.run() from returning while no work is queued, as between two calls.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{runtime.get_executor()};
    std::thread worker;
    AppState state;
    testing::FakeDesktop desktop;
    discord::rpc::VolumeReceiver requests;
    // Declared last because it is built from state, desktop and runtime, which must exist by then.
    Commands commands{state, desktop, [] { return true; }, JoinHistoryAccess{}, runtime, 300ms};
};

TEST_F(UserVolumeTest, ClampsTheRequestAndReturnsTheVolumeDiscordReports) {
    double sent = -1;
    auto answer_with = [&](json data) {
        return [&sent, data](discord::rpc::VolumeRequest r) {
            sent = r.volume;
            std::move(r.reply).deliver(data);
        };
    };
    EXPECT_EQ(call({{"userId", "42"}, {"volume", -5}}, answer_with({{"volume", 0}})), std::pair(true, std::string("0.0")));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 250}}, answer_with({{"volume", 187.5}})),
              std::pair(true, std::string("187.5")));
    EXPECT_EQ(sent, 200);
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 70}}, answer_with({{"mute", false}})),
              std::pair(true, std::string("70.0")))
        << "an answer without a volume returns the clamped request";
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 70}}, answer_with(nullptr)), std::pair(true, std::string("70.0")));
    // Discord takes whole numbers: the slider's point between two is rounded,
    // and an answer without a volume tells what was sent.
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 14.358729437462939}}, answer_with(nullptr)),
              std::pair(true, std::string("14.0")));
    EXPECT_EQ(sent, 14);
}

TEST_F(UserVolumeTest, EveryWayTheAnswerCanFailHasItsText) {
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 50}},
                   [](discord::rpc::VolumeRequest r) { std::move(r.reply).deliver(std::unexpected(base::Error("Unknown user"))); }),
              std::pair(false, std::string("Unknown user")));
    // The request dies with the lambda's parameter, and its unused reply ends the wait with a text
    // of its own.
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 50}}, [](discord::rpc::VolumeRequest) { /* dropped unanswered */ }),
              std::pair(false, std::string("Lost the connection to Discord.")));
    // Holding the request keeps its reply alive but unanswered, which is what separates this case
    // from the dropped one.
    std::optional<discord::rpc::VolumeRequest> kept;
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 50}}, [&](discord::rpc::VolumeRequest r) { kept = std::move(r); }),
              std::pair(false, std::string("Discord didn't answer.")));
    EXPECT_EQ(call({{"userId", "42"}, {"volume", std::nan("")}}), std::pair(false, std::string("Volume must be a number.")));

    // A closed receiver behind a sender that is still stored, and no sender at all, give the same
    // text.
    requests.close();
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 50}}), std::pair(false, std::string("Not connected to Discord.")));
    state.volume_sender.replace(std::nullopt);
    EXPECT_EQ(call({{"userId", "42"}, {"volume", 50}}), std::pair(false, std::string("Not connected to Discord.")));
}

TEST_F(UserVolumeTest, NoLockIsHeldWhileWaitingForDiscord) {
    std::promise<std::pair<bool, std::string>> result;
    commands.call(*commands::find_command("set_user_volume"), {{"userId", "1"}, {"volume", 10}},
                  answer_into(result));
    // While the request waits, the volume sender and the settings are free.
    { auto sender = state.volume_sender.lock(); }
    { auto settings = state.settings.lock(); }
    // Nobody took the request, so this text shows that the command really was waiting.
    EXPECT_EQ(result.get_future().get(), std::pair(false, std::string("Discord didn't answer.")));
}

}  // namespace
}  // namespace parlo::commands
