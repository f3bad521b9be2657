// Windows: the form POST through WinHTTP, in its blocking mode on the
// request's own thread. Certificates and host names are checked against the
// system's store (WinHTTP never skips that unless told to, and it is not).
#include <windows.h>
#include <winhttp.h>

#include <algorithm>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <cwctype>
#include <string>

#include "base/windows/wide_text.hpp"
#include "discord/auth/https_transfer.hpp"

namespace parlo::discord::auth {
namespace {

// Closes its WinHTTP handle at the end of its scope. In perform_https_post the session, connection
// and request are declared in that order and so close in reverse, and each redirect closes its
// request before the next one opens. A handle must have one owner: a copy would close it twice.
struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
};

// WinHTTP's own codes have their texts in winhttp.dll, the rest in the system.
std::string error_text(DWORD code) {
    char buffer[512] = {};
    DWORD n = 0;
    // Message texts may hold placeholders such as %1, and no arguments are passed, hence
    // IGNORE_INSERTS. When the module has no text for the code, n stays 0 and the system's table
    // is tried.
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST)
        n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, GetModuleHandleW(L"winhttp.dll"),
                           code, 0, buffer, sizeof(buffer), nullptr);
    if (n == 0)
        n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           sizeof(buffer), nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "WinHTTP error";
    return text + " (WinHTTP error " + std::to_string(code) + ")";
}

// Where a WinHTTP call failed: before the answer's head came, or after it
// (HttpFailure::head_received).
enum class FailedAt { before_head, after_head };

// The default argument is evaluated at the call, before the caller's handles are destroyed, so
// closing them cannot overwrite the error code. Call this straight after the WinHTTP function that
// failed.
HttpResult failed(FailedAt at, DWORD code = GetLastError()) {
    return std::unexpected(HttpFailure{base::Error(error_text(code)), at == FailedAt::after_head});
}

HttpResult abandoned_failure() {
    return std::unexpected(HttpFailure{base::Error("the HTTP request was abandoned"), false});
}

}  // namespace

namespace {

struct Address {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // with the query
};

// Splits an https URL; another scheme or an unreadable URL gives none. A length of -1 with a null
// pointer makes WinHTTP return pointers into `url` itself, without terminators, which is why the
// parts are copied by length. The port is 443 when the URL names none.
std::optional<Address> crack(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
    Address a;
    a.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    // Host names ignore case, so lower-casing them lets the redirect check use a plain comparison.
    for (wchar_t& c : a.host) c = static_cast<wchar_t>(towlower(c));
    a.port = parts.nPort;
    a.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    a.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (a.path.empty()) a.path = L"/";
    return a;
}

// Drops the scheme and the path but keeps the port, for error texts: "host:8443/a" after the
// scheme becomes "host:8443". Without a slash, find gives npos and substr keeps the whole rest.
std::string host_text(const std::string& url) {
    const auto scheme_end = url.find("://");
    const std::string rest = scheme_end == std::string::npos ? url : url.substr(scheme_end + 3);
    return rest.substr(0, rest.find('/'));
}

// The Location of a 3xx answer, or none.
std::optional<std::wstring> location_of(HINTERNET request) {
    // The first call has no buffer and is meant to fail with ERROR_INSUFFICIENT_BUFFER, leaving
    // the size in bytes with the terminator; the second call sets it without. For "/next" that is
    // 12 bytes, then 10, so the final resize trims 6 characters to 5. A missing header fails with
    // a different error and gives none.
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring out(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    out.resize(size / sizeof(wchar_t));
    return out;
}

}  // namespace

// Blocks its thread until an answer or a failure. `abandoned` is asked only between WinHTTP calls,
// so a request given up during a call ends once that call returns.
HttpResult perform_https_post(const std::string& url, const std::string& body, const HttpsOptions& options,
                              std::function<bool()> abandoned) {
    // WinHTTP limits each step (connect, send, each read); the whole request's
    // limit is checked between the reads.
    const auto ends_at = std::chrono::steady_clock::now() + options.time_limit;
    auto out_of_time = [&] {
        return std::unexpected(HttpFailure{base::Error(no_answer_text(options.time_limit)), true, HttpStop::time_limit});
    };
    // A step's time-out is the stall limit, or the whole limit when that is
    // the nearer one: the clock tells which.
    auto timed_out = [&](bool head_received) -> HttpResult {
        const base::Error cause(error_text(ERROR_WINHTTP_TIMEOUT));
        // The 50 ms allowance covers a wait that ends just short of the deadline: with a limit of
        // 10000 ms, a time-out at 9960 ms is reported as the whole limit, one at 9900 ms as a
        // stall.
        if (std::chrono::steady_clock::now() >= ends_at - std::chrono::milliseconds(50))
            return std::unexpected(
                HttpFailure{base::Error(no_answer_text(options.time_limit), cause), head_received, HttpStop::time_limit});
        return std::unexpected(
            HttpFailure{base::Error(stalled_text(options.stall_limit), cause), head_received, HttpStop::stalled});
    };
    const std::optional<Address> first = crack(base::widen(url));
    if (!first) return std::unexpected(HttpFailure{base::Error("only https URLs are allowed"), false});

    // No user agent: WinHTTP sends no User-Agent header when given none.
    InternetHandle session{WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0)};
    if (session.h == nullptr) return failed(FailedAt::before_head);
    const int whole_ms = static_cast<int>(options.time_limit.count());
    const int stall_ms = static_cast<int>(std::min(options.stall_limit, options.time_limit).count());
    // The 0 leaves name resolution without a time-out. The last value bounds each wait for data: a
    // stall limit of 30 s under a whole limit of 20 s becomes 20 s.
    WinHttpSetTimeouts(session.h, 0, whole_ms, whole_ms, stall_ms);
    InternetHandle connection{WinHttpConnect(session.h, first->host.c_str(), first->port, 0)};
    if (connection.h == nullptr) return failed(FailedAt::before_head);

    // Redirects are followed here, not by WinHTTP: only to the same host and
    // port, so the form never goes anywhere else.
    std::wstring path = first->path;
    for (int redirects = 0;; ++redirects) {
        InternetHandle request{WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                  WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)};
        if (request.h == nullptr) return failed(FailedAt::before_head);
        // Must be set before sending, or WinHTTP could follow a redirect by itself and bypass the
        // host check below.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

        static constexpr wchar_t headers[] = L"Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        // The -1 lets WinHTTP measure the null-terminated headers. The body's size is given both
        // as this buffer's length and as the total, so the form goes out whole in this call.
        if (!WinHttpSendRequest(request.h, headers, static_cast<DWORD>(-1L), const_cast<char*>(body.data()),
                                static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0))
            return failed(FailedAt::before_head);
        if (abandoned()) return abandoned_failure();
        if (!WinHttpReceiveResponse(request.h, nullptr)) {
            if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return timed_out(false);
            return failed(FailedAt::before_head);
        }

        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return failed(FailedAt::after_head);
        // A 3xx answer without a Location is not an error here: it is read and returned like any
        // other answer.
        if (status >= 300 && status < 400) {
            if (const std::optional<std::wstring> location = location_of(request.h)) {
                std::optional<Address> next;
                // One leading slash is a path on the same host. Two would name a host, so that
                // form goes to crack, which accepts only a full https URL; whatever it cannot
                // split is refused as a redirect elsewhere.
                if (location->starts_with(L"/") && !location->starts_with(L"//")) next = Address{first->host, first->port, *location};
                else next = crack(*location);
                if (!next || next->host != first->host || next->port != first->port)
                    return std::unexpected(HttpFailure{base::Error(redirected_elsewhere_text(host_text(url))), false,
                                                       HttpStop::redirected_elsewhere});
                // The first post has redirects = 0, so a maximum of 3 would allow four posts, and
                // a redirect from the fourth would fail.
                if (redirects == max_redirects)
                    return std::unexpected(HttpFailure{
                        base::Error("more than " + std::to_string(max_redirects) + " redirects from " + host_text(url)), false});
                path = next->path;
                continue;
            }
        }

        HttpResponse response;
        response.status = static_cast<long>(status);
        for (;;) {
            if (abandoned()) return abandoned_failure();
            if (std::chrono::steady_clock::now() >= ends_at) return out_of_time();
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request.h, &available)) {
                if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return timed_out(true);
                return failed(FailedAt::after_head);
            }
            if (available == 0) break;
            // The subtraction cannot wrap, because the body never grows past the limit. With a
            // limit of 1000 and 900 bytes held, 100 more fit, while 101 fail before the buffer
            // grows.
            if (available > options.max_answer_bytes - response.body.size())
                return std::unexpected(HttpFailure{base::Error(answer_too_large_text(options.max_answer_bytes)), true,
                                                   HttpStop::too_large});
            const std::size_t at = response.body.size();
            response.body.resize(at + available);
            DWORD got = 0;
            if (!WinHttpReadData(request.h, response.body.data() + at, available, &got)) return failed(FailedAt::after_head);
            // A read may deliver fewer bytes than were announced. Trimming removes the zero
            // filler, so the next piece joins directly to the last.
            response.body.resize(at + got);
            if (got == 0) break;
        }
        return response;
    }
}

}  // namespace parlo::discord::auth
