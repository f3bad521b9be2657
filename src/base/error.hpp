#pragma once
// Errors are values: one message plus an optional cause. Users see the
// outermost message (plain); the log receives the whole chain.
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace parlo::base {

// What a failure means, where a caller must act on it; most are `other`.
enum class ErrorKind {
    other,
    // Discord or the token endpoint refused the token itself: it will never
    // work again and a new approval is needed.
    token_rejected,
    // Discord answered a command with an ERROR reply (any code but those of
    // token_rejected): it was heard and said no.
    rpc_refused,
    // A read whose awaiting coroutine was cancelled before anything arrived;
    // nothing was taken and the link is still good.
    read_abandoned,
    // Discord closed the link with one of the close codes it gives a meaning
    // to (on either link): the Client ID is not an application's (4000), the
    // WebSocket Origin is refused (4001), too many connections (4002: wait
    // before the next), the access token was revoked (4003: signed out).
    client_id_refused,
    origin_refused,
    rate_limited,
    token_revoked,
};

class Error {
public:
    Error() = default;
    explicit Error(std::string message, ErrorKind kind = ErrorKind::other)
        : message_(std::move(message)), kind_(kind) {}
    // A context keeps the kind of its cause: it says where, not what, failed.
    Error(std::string message, Error cause)
        : message_(std::move(message)), kind_(cause.kind_), cause_(std::make_shared<const Error>(std::move(cause))) {}

    // A new error whose outermost message is `message`, caused by this one.
    [[nodiscard]] Error context(std::string message) const& { return Error(std::move(message), *this); }
    [[nodiscard]] Error context(std::string message) && { return Error(std::move(message), std::move(*this)); }

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    ErrorKind kind() const { return kind_; }

    // Outermost message only: what a user is shown.
    const std::string& plain() const { return message_; }
    // Every message, outermost first, joined by ": ": what the log receives.
    std::string chain() const {
        std::string out = message_;
        for (const Error* e = cause_.get(); e != nullptr; e = e->cause_.get()) {
            out += ": ";
            out += e->message_;
        }
        return out;
    }

    // The same kind and the same messages, outermost first.
    friend bool operator==(const Error& a, const Error& b) { return a.kind_ == b.kind_ && a.chain() == b.chain(); }

private:
    std::string message_;
    ErrorKind kind_ = ErrorKind::other;
    std::shared_ptr<const Error> cause_;
};

// Aliases, so they carry no [[nodiscard]] of their own: the attribute is
// ignored on an alias (g++ warns that it only fits functions and classes),
// and libstdc++ 12 does not put it on std::expected. An ignored Status or
// Result is therefore not flagged; discard one only with a (void) cast that
// says so.
template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// Adds a context message in front of a failed result, passing values through.
template <class T>
Result<T> with_context(Result<T> r, std::string message) {
    if (!r) return std::unexpected(std::move(r.error()).context(std::move(message)));
    return r;
}

}  // namespace parlo::base
