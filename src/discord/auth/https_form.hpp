#pragma once
// One HTTPS form POST (libcurl on Linux, WinHTTP on Windows), run on a
// thread of its own so the event loop never blocks on the network. Awaiting it
// can be abandoned at any time (the awaiting coroutine is cancelled): the
// transfer is then aborted at its next progress tick and its result dropped.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"

namespace parlo::discord::auth {

// Where the request goes and whom to trust. Only tests change the defaults:
// they name a local server and the certificate authority they made for it.
struct HttpsOptions {
    // Empty: the system's certificate store. Linux only: on Windows the
    // system store is always used (tests add their authority to it).
    std::string ca_file;
    // The whole request, from connecting to the last byte of the answer.
    std::chrono::milliseconds time_limit{30000};
    // A transfer that moves less than one byte per second for this long ends
    // before its time limit.
    std::chrono::milliseconds stall_limit{10000};
    // The largest answer read; a token endpoint's is well under a kilobyte.
    std::size_t max_answer_bytes = 1 << 20;
};

// "the answer is larger than <n> bytes", the failure of a transfer whose
// answer passed `max_answer_bytes`.
std::string answer_too_large_text(std::size_t max_answer_bytes);
// "no answer within <n> s": the transfer ran out of its whole time.
std::string no_answer_text(std::chrono::milliseconds time_limit);
// "nothing arrived for <n> s": the transfer stalled.
std::string stalled_text(std::chrono::milliseconds stall_limit);
// "<host> redirected the request to another host; nothing was sent there".
std::string redirected_elsewhere_text(std::string_view host);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: name=value pairs joined by "&", blank as
// "+", every byte other than letters, digits and "*-._" percent-encoded.
std::string encode_form(const FormFields& fields);

// "400 Bad Request"; a code without a standard phrase is just the number.
std::string status_with_reason(long status);

struct HttpResponse {
    long status = 0;
    std::string body;
};

// What stopped a transfer, where it is one of the request's own limits
// rather than the network or the server.
enum class HttpStop {
    transfer,              // the network, TLS or the server: the client's error
    time_limit,            // no_answer_text
    stalled,               // stalled_text
    too_large,             // answer_too_large_text
    redirected_elsewhere,  // redirected_elsewhere_text
};

// How a failed transfer failed: before the response head arrived (nothing was
// received) or while its body was read, and whether a limit stopped it.
struct HttpFailure {
    base::Error error;
    bool head_received = false;
    HttpStop stop = HttpStop::transfer;
};

using HttpResult = std::expected<HttpResponse, HttpFailure>;

// POSTs `body` to `url` (https only) with Content-Type
// application/x-www-form-urlencoded, Accept "*/*" and no user agent;
// certificate and host name are always verified. Redirects are followed, at
// most 10, only to the same scheme, host and port, the form posted again:
// one that leads anywhere else ends the request before anything is sent
// there, as the form holds secrets.
inline constexpr int max_redirects = 10;
boost::asio::awaitable<HttpResult> post_form(std::string url, std::string body, HttpsOptions options);

}  // namespace parlo::discord::auth
