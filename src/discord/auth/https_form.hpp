#pragma once
// One HTTPS form POST (libcurl on Linux, WinHTTP on Windows), run on a
// thread of its own so the event loop never blocks on the network. Awaiting it
// can be abandoned at any time (the awaiting coroutine is cancelled): the
// transfer is then aborted at its next progress tick and its result dropped.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"

namespace parlo::discord {

// Where the request goes and whom to trust. Only tests change the defaults:
// they name a local server and the certificate authority they made for it.
struct HttpsOptions {
    // Empty: the system's certificate store. Linux only: on Windows the
    // system store is always used (tests add their authority to it).
    std::string ca_file;
};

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

// How a failed transfer failed: before the response head arrived (nothing was
// received) or while its body was read.
struct HttpFailure {
    Error error;
    bool head_received = false;
};

using HttpResult = std::expected<HttpResponse, HttpFailure>;

// POSTs `body` to `url` (https only, redirects too, at most 10 followed) with
// Content-Type application/x-www-form-urlencoded, Accept "*/*" and no user
// agent; certificate and host name are always verified.
boost::asio::awaitable<HttpResult> post_form(std::string url, std::string body, HttpsOptions options);

}  // namespace parlo::discord
