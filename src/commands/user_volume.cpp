// set_user_volume: the one command that waits for Discord. Its checks run at
// once; the wait for the answer runs on the async runtime, holding no lock,
// so other commands go on during its up to 5 seconds.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include "commands/commands.hpp"
#include "discord/rpc/rpc.hpp"

namespace parlo::commands {
namespace {

// Discord's answer as the command's result: the volume in effect when the
// answer names one, else the volume that was asked for.
base::Result<std::string> volume_result(const std::optional<discord::rpc::ReplyOutcome>& outcome, bool timed_out,
                                  double requested) {
    if (timed_out) return base::fail("Discord didn't answer.");
    if (!outcome) return base::fail("Lost the connection to Discord.");
    if (!outcome->has_value()) return fail(outcome->error());
    const nlohmann::json& data = **outcome;
    if (data.is_object() && data.contains("volume") && data["volume"].is_number())
        return nlohmann::json(data["volume"].get<double>()).dump();
    return nlohmann::json(requested).dump();
}

}  // namespace

void Commands::set_user_volume(const nlohmann::json& args, Reply reply) {
    const std::string user_id = args.at("userId").get<std::string>();
    if (!is_discord_user_id(user_id)) return reply(base::fail("That isn't a Discord user."));
    const double asked = args.at("volume").get<double>();
    if (!std::isfinite(asked)) return reply(base::fail("Volume must be a number."));
    // Discord takes whole numbers: the answer without a volume of its own
    // then tells the volume that was really sent.
    const double volume = std::round(std::clamp(asked, 0.0, 200.0));

    auto [slot, answer] = discord::rpc::make_reply_slot();
    {
        auto sender = state_.volume_sender.lock();
        if (!sender->has_value() || !(*sender)->send(discord::rpc::VolumeRequest{user_id, volume, std::move(slot)}))
            return reply(base::fail("Not connected to Discord."));
    }

    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::co_spawn(
        runtime_,
        [answer = std::move(answer), volume, wait = volume_wait_, reply = std::move(reply)]() mutable -> boost::asio::awaitable<void> {
            boost::asio::steady_timer deadline(co_await boost::asio::this_coro::executor, wait);
            std::optional<discord::rpc::ReplyOutcome> outcome;
            bool timed_out = false;
            try {
                auto first = co_await (answer.receive(boost::asio::use_awaitable) ||
                                       deadline.async_wait(boost::asio::use_awaitable));
                if (first.index() == 0) outcome = std::get<0>(std::move(first));
                else timed_out = true;
            } catch (const boost::system::system_error&) {
                outcome.reset();
            }
            reply(volume_result(outcome, timed_out, volume));
        },
        boost::asio::detached);
}

}  // namespace parlo::commands
