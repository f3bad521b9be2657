// The platform-free half of the form POST: encoding, status texts and the
// worker thread; the transfer itself is in linux/ (libcurl) and windows/
// (WinHTTP).
#include "discord/auth/https_form.hpp"

#include <thread>

#include <boost/asio/use_awaitable.hpp>

#include "base/channel.hpp"
#include "discord/auth/https_transfer.hpp"
#include "logging/log.hpp"

namespace parlo::discord::auth {
// Builds a form body and posts it from a separate thread, so that a coroutine can await a blocking
// transfer. The string made by encode_form is handed to post_form, whose worker thread runs
// perform_https_post and sends the outcome back through a channel. That channel is the one thing
// both sides share: it carries the result one way, and its closing tells the worker that nobody
// waits any more. The small text functions word the failures for the transfer code, which reports
// them inside an HttpFailure.
std::string encode_form(const FormFields& fields) {
    static constexpr char hex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view text) {
        // Bytes are taken as unsigned because c >> 4 indexes the hex table: a signed char above
        // 0x7F would give a negative index.
        for (unsigned char c : text) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                         c == '-' || c == '.' || c == '_';
            if (plain) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                // UTF-8 text is escaped byte by byte: "é" is the bytes C3 A9 and becomes "%C3%A9".
                // An "&" or "=" inside a value becomes "%26" or "%3D", so it can't be mistaken for
                // a separator.
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a pair with an empty name and value leaves "=" behind, so an empty string here
        // means that no pair has been written yet.
        if (!out.empty()) out += '&';
        encode(out, name);
        out += '=';
        encode(out, value);
    }
    return out;
}

std::string status_with_reason(long status) {
    const char* reason = nullptr;
    switch (status) {
        case 100: reason = "Continue"; break;
        case 101: reason = "Switching Protocols"; break;
        case 102: reason = "Processing"; break;
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 203: reason = "Non-Authoritative Information"; break;
        case 204: reason = "No Content"; break;
        case 205: reason = "Reset Content"; break;
        case 206: reason = "Partial Content"; break;
        case 207: reason = "Multi-Status"; break;
        case 208: reason = "Already Reported"; break;
        case 226: reason = "IM Used"; break;
        case 300: reason = "Multiple Choices"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 305: reason = "Use Proxy"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 402: reason = "Payment Required"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 406: reason = "Not Acceptable"; break;
        case 407: reason = "Proxy Authentication Required"; break;
        case 408: reason = "Request Timeout"; break;
        case 409: reason = "Conflict"; break;
        case 410: reason = "Gone"; break;
        case 411: reason = "Length Required"; break;
        case 412: reason = "Precondition Failed"; break;
        case 413: reason = "Payload Too Large"; break;
        case 414: reason = "URI Too Long"; break;
        case 415: reason = "Unsupported Media Type"; break;
        case 416: reason = "Range Not Satisfiable"; break;
        case 417: reason = "Expectation Failed"; break;
        case 418: reason = "I'm a teapot"; break;
        case 421: reason = "Misdirected Request"; break;
        case 422: reason = "Unprocessable Entity"; break;
        case 423: reason = "Locked"; break;
        case 424: reason = "Failed Dependency"; break;
        case 426: reason = "Upgrade Required"; break;
        case 428: reason = "Precondition Required"; break;
        case 429: reason = "Too Many Requests"; break;
        case 431: reason = "Request Header Fields Too Large"; break;
        case 451: reason = "Unavailable For Legal Reasons"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        case 505: reason = "HTTP Version Not Supported"; break;
        case 506: reason = "Variant Also Negotiates"; break;
        case 507: reason = "Insufficient Storage"; break;
        case 508: reason = "Loop Detected"; break;
        case 510: reason = "Not Extended"; break;
        case 511: reason = "Network Authentication Required"; break;
        default: break;
    }
    std::string out = std::to_string(status);
    // A code missing from the table leaves reason null, and the text ends after the digits with no
    // trailing blank: 299 gives "299".
    if (reason != nullptr) {
        out += ' ';
        out += reason;
    }
    return out;
}

namespace {

// The request's thread. Once its answer has arrived it is joined (it only
// has to return); when the wait is abandoned it is left to finish alone,
// which it does at the next progress tick without touching the event loop.
struct Worker {
    std::thread thread;
    // Set by post_form after its await returns. If the await throws, as on cancellation, this
    // stays false and the destructor detaches.
    bool answered = false;
    ~Worker() {
        // Destroying a std::thread that is still joinable terminates the program, so one of the
        // two branches below has to run. Joining an unanswered worker would block the event loop
        // for as long as the transfer lasts.
        if (!thread.joinable()) return;
        if (answered) thread.join();
        else thread.detach();
    }
};

}  // namespace

std::string answer_too_large_text(std::size_t max_answer_bytes) {
    return "the answer is larger than " + std::to_string(max_answer_bytes) + " bytes";
}

std::string no_answer_text(std::chrono::milliseconds time_limit) {
    // Rounded up to whole seconds, so a limit of 1500 ms reads "2 s" and one below a second never
    // reads "0 s".
    return "no answer within " + std::to_string(std::chrono::ceil<std::chrono::seconds>(time_limit).count()) + " s";
}

std::string stalled_text(std::chrono::milliseconds stall_limit) {
    return "nothing arrived for " + std::to_string(std::chrono::ceil<std::chrono::seconds>(stall_limit).count()) + " s";
}

std::string redirected_elsewhere_text(std::string_view host) {
    return std::string(host) + " redirected the request to another host; nothing was sent there";
}

// The parameters are taken by value because the coroutine starts when it is awaited, by which time
// a caller's temporaries could be gone.
boost::asio::awaitable<HttpResult> post_form(std::string url, std::string body, HttpsOptions options) {
    auto [result_tx, result_rx] = base::make_channel<HttpResult>();
    // The worker owns copies of everything it reads; it learns that nobody
    // waits any more when the receiving end is gone.
    Worker worker{std::thread([tx = std::move(result_tx), url = std::move(url), body = std::move(body),
                               options = std::move(options)]() mutable {
        logging::install_thread_fatal_hooks();
        // The probe borrows tx, which lives in this thread's own closure and so outlasts the
        // blocking call.
        auto result = perform_https_post(url, body, options, [&tx] { return !tx.is_open(); });
        tx.send(std::move(result));
    })};
    auto result = co_await result_rx.receive(boost::asio::use_awaitable);
    // This must come before any co_return: from here on the destructor joins, which is brief
    // because the worker has already sent its result.
    worker.answered = true;
    // Two layers are unwrapped here. An empty result means the channel gave no answer at all; a
    // result that is present may still hold the transfer's own HttpFailure, which is passed on as
    // it is.
    if (!result) co_return std::unexpected(HttpFailure{base::Error("the HTTP request ended without an answer"), false});
    co_return std::move(*result);
}

}  // namespace parlo::discord::auth
