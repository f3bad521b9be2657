#include "discord/session/task.hpp"

#include <exception>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discord/link/error_texts.hpp"
#include "discord/overlay/session_host.hpp"
#include "discord/overlay/status.hpp"
#include "discord/session/user_text.hpp"
#include "logging/log.hpp"
#include "storage/settings_store.hpp"

namespace parlo::discord::session {
namespace {

namespace asio = boost::asio;
constexpr std::string_view log_target = "parlo_lib::discord";

constexpr std::string_view thrown_text = "The connection to Discord stopped on an unexpected error.";

// A session that threw ends as one that failed, with what it threw as the cause.
using SessionEnd = SessionOutcome;

base::Error thrown_error(const std::exception_ptr& thrown) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    return base::Error(std::string(thrown_text), base::Error(std::move(what)));
}

// A session running beside the task loop, so that control messages are read
// while it runs. Dropping it cancels whatever it awaits and waits until it
// has unwound (link closed, volume sender gone).
class RunningSession {
public:
    RunningSession(asio::any_io_executor ex, discord::overlay::SessionHost& host, const RpcTaskOptions& options,
                   bool reauthorize, SessionStart start) {
        auto [tx, rx] = base::make_channel<SessionEnd>();
        ended = std::move(rx);
        asio::co_spawn(ex, run_session(host, options, reauthorize, start),
                       asio::bind_cancellation_slot(stop_.slot(), [tx = std::move(tx)](std::exception_ptr e, SessionOutcome r) {
                           tx.send(e ? SessionEnd{fail(thrown_error(e))} : std::move(r));
                       }));
    }

    asio::awaitable<void> drop() {
        stop_.emit(asio::cancellation_type::all);
        (void)co_await ended.receive(asio::use_awaitable);
    }

    base::Receiver<SessionEnd> ended;

private:
    asio::cancellation_signal stop_;
};

enum class Phase { Idle, Running, Failed };

// What a session's end shows, and who tries again.
struct EndRule {
    discord::overlay::OverlayStatus status;
    bool waits_for_user;
};

EndRule end_rule(const SessionOutcome& end, bool may_ask) {
    using discord::overlay::OverlayStatus;
    if (end.sign_in_end) {
        if (discord::auth::waits_for_discord(*end.sign_in_end)) return {OverlayStatus::WaitingDiscord, false};
        // A session nobody asked for that found the stored sign-in refused.
        if (*end.sign_in_end == discord::auth::SignInEnd::token_refused && !may_ask)
            return {OverlayStatus::Idle, true};
        return {OverlayStatus::Error, true};
    }
    if (!end.result && discord::link::names_bad_credentials(end.result.error().plain())) return {OverlayStatus::Error, true};
    // Discord closed the link refusing the Client ID or the Origin: trying
    // again by itself would only knock on its door with the same answer.
    if (!end.result && (end.result.error().kind() == base::ErrorKind::client_id_refused ||
                        end.result.error().kind() == base::ErrorKind::origin_refused))
        return {OverlayStatus::Error, true};
    return {OverlayStatus::WaitingDiscord, false};
}

class TaskLoop {
public:
    TaskLoop(discord::overlay::SessionHost& host, discord::rpc::ControlReceiver control, RpcTaskOptions options)
        : host_(host), control_(std::move(control)), options_(std::move(options)), pacing_(options_.timings.rate_limited) {}

    asio::awaitable<void> run() {
        ex_ = co_await asio::this_coro::executor;
        for (;;) {
            if (!session_) {
                auto message = co_await control_.receive(asio::use_awaitable);
                if (!message) co_return;
                co_await on_control(*message);
                continue;
            }
            auto [order, end_ec, end, control_ec, message] =
                co_await asio::experimental::make_parallel_group(session_->ended.receive(ex_, asio::deferred),
                                                                 control_.receive(ex_, asio::deferred))
                    .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
            (void)order;
            if (!end_ec) on_session_end(std::move(end));
            if (!control_ec) {
                if (!message) {
                    if (session_) co_await session_->drop();
                    co_return;
                }
                co_await on_control(*message);
            }
        }
    }

private:
    void start_session(bool quiet = false) {
        running_may_ask_ = asked_;
        session_.emplace(ex_, host_, options_, reauthorize_, SessionStart{.may_ask = asked_, .quiet = quiet});
        phase_ = Phase::Running;
    }

    asio::awaitable<void> stop_session() {
        if (session_) co_await session_->drop();
        session_.reset();
    }

    // A person asked to connect (or to re-authorize).
    void person_asks(bool reauthorize) {
        asked_ = true;
        reauthorize_ = reauthorize;
    }

    asio::awaitable<void> on_control(discord::rpc::RpcControl message) {
        switch (message) {
            case discord::rpc::RpcControl::Connect:
                if (phase_ == Phase::Running) break;
                person_asks(false);
                start_session();
                break;
            case discord::rpc::RpcControl::AutoConnect:
                // The program's own start: with the stored sign-in, or the
                // person's Connect that could not be carried out yet; held
                // back while Discord asked Parlo to connect less often.
                if (phase_ == Phase::Running || !pacing_.allows_automatic(RetryPacing::Clock::now())) break;
                if (!asked_) {
                    reauthorize_ = false;
                    const auto token = storage::load_token(host_.config_dir());
                    if (!token || token->access_token.empty()) break;
                }
                start_session(phase_ == Phase::Failed);
                break;
            case discord::rpc::RpcControl::Disconnect:
                co_await stop_session();
                asked_ = false;
                reauthorize_ = false;
                set_status(host_, discord::overlay::OverlayStatus::Idle, std::string("Disconnected."));
                clear_roster(host_);
                phase_ = Phase::Idle;
                break;
            case discord::rpc::RpcControl::Reauthorize:
                // The stored token stays until the new approval gives a new
                // one: a declined or failed approval signs in with it again.
                if (phase_ == Phase::Running) {
                    co_await stop_session();
                    clear_roster(host_);
                    set_status(host_, discord::overlay::OverlayStatus::Connecting, std::string("Re-authorizing with Discord…"));
                }
                person_asks(true);
                start_session();
                break;
            case discord::rpc::RpcControl::Restart:
                // Only a running session uses the old credentials; otherwise
                // the next Connect reads the new ones anyway. The person who
                // saved them asked for a sign-in with them.
                if (phase_ != Phase::Running) break;
                co_await stop_session();
                clear_roster(host_);
                person_asks(false);
                start_session();
                break;
        }
    }

    // A dropped session's end is taken by drop(), never here.
    void on_session_end(std::optional<SessionEnd> end) {
        session_.reset();
        if (!end) return;  // the runtime is shutting down
        const base::Status& result = end->result;
        // Signed in: what the person asked for happened.
        if (end->signed_in) asked_ = false;
        if (result) {
            // Discord rejected the token: the user is signed out at once (no
            // member list, no speaking marks) and the token is forgotten.
            // Nobody asked for a new sign-in just now, so Discord is not made
            // to show its prompt: Connect signs in again.
            asked_ = false;
            reauthorize_ = false;
            clear_roster(host_);
            storage::delete_token(host_.config_dir());
            set_status(host_, discord::overlay::OverlayStatus::Idle, std::string(discord::auth::signed_out_text));
            phase_ = Phase::Idle;
            return;
        }
        const base::Error& e = result.error();
        PARLO_WARN(log_target, "discord rpc session ended: " + e.chain());
        if (end->signed_in) pacing_.reset();
        if (e.kind() == base::ErrorKind::rate_limited) {
            const auto wait = pacing_.slow_down(RetryPacing::Clock::now());
            PARLO_INFO(log_target, "Discord asked Parlo to connect less often; automatic attempts wait " +
                                       spoken_wait(wait));
            set_status(host_, discord::overlay::OverlayStatus::WaitingDiscord,
                       user_text(e) + " Parlo waits " + spoken_wait(wait) + " before it tries again by itself.");
            phase_ = Phase::Failed;
            return;
        }
        const EndRule rule = end_rule(*end, running_may_ask_);
        if (rule.waits_for_user) {
            // The user's next action tries again, not the Discord watcher: a
            // retry on its own could only show the same prompt or failure.
            asked_ = false;
            reauthorize_ = false;
            phase_ = Phase::Idle;
        } else {
            // Discord went away or hung: the watcher tries again once it is
            // back, and a Connect that was not carried out yet still stands.
            phase_ = Phase::Failed;
        }
        // Signed out: the user is no longer known either.
        if (rule.status == discord::overlay::OverlayStatus::Idle) clear_roster(host_);
        const std::string text = user_text(e);
        // The same failure again changes nothing on the screen.
        const auto shown = host_.overlay().snapshot();
        if (shown.status != rule.status || shown.message != text) set_status(host_, rule.status, text);
    }

    discord::overlay::SessionHost& host_;
    discord::rpc::ControlReceiver control_;
    RpcTaskOptions options_;
    asio::any_io_executor ex_;
    Phase phase_ = Phase::Idle;
    // A person's Connect or Re-authorize that has not signed in yet: only
    // its sessions may make Discord show the approval prompt.
    bool asked_ = false;
    bool running_may_ask_ = false;  // the running (or last) session's
    // The next session asks Discord for a new approval before it uses the
    // stored token.
    bool reauthorize_ = false;
    std::optional<RunningSession> session_;
    // When automatic attempts may go again after Discord asked to slow down.
    RetryPacing pacing_;
};

}  // namespace

asio::awaitable<void> run_rpc_task(discord::overlay::SessionHost& host, discord::rpc::ControlReceiver control, RpcTaskOptions options) {
    // The loop and its sessions share session data without locks: they all
    // run on one strand, whatever executor the task was started on.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    TaskLoop loop(host, std::move(control), std::move(options));
    co_await asio::co_spawn(strand, loop.run(), asio::use_awaitable);
}

}  // namespace parlo::discord::session
