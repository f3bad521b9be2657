// Windows: the form POST through WinHTTP, in its blocking mode on the
// request's own thread. Certificates and host names are checked against the
// system's store (WinHTTP never skips that unless told to, and it is not).
#include <windows.h>
#include <winhttp.h>

#include <functional>
#include <memory>
#include <string>

#include "discord/auth/https_transfer.hpp"

namespace parlo::discord {
namespace {

constexpr DWORD max_redirects = 10;
constexpr int connect_timeout_ms = 30'000;
constexpr int io_timeout_ms = 30'000;

struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle() {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
};

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// WinHTTP's own codes have their texts in winhttp.dll, the rest in the system.
std::string error_text(DWORD code) {
    char buffer[512] = {};
    DWORD n = 0;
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

HttpResult failed(bool head_received, DWORD code = GetLastError()) {
    return std::unexpected(HttpFailure{Error(error_text(code)), head_received});
}

HttpResult abandoned_failure() {
    return std::unexpected(HttpFailure{Error("the HTTP request was abandoned"), false});
}

}  // namespace

HttpResult perform_https_post(const std::string& url, const std::string& body, const HttpsOptions&,
                              std::function<bool()> abandoned) {
    const std::wstring wide_url = widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return failed(false);
    if (parts.nScheme != INTERNET_SCHEME_HTTPS)
        return std::unexpected(HttpFailure{Error("only https URLs are allowed"), false});
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // No user agent: WinHTTP sends no User-Agent header when given none.
    InternetHandle session{WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0)};
    if (session.h == nullptr) return failed(false);
    WinHttpSetTimeouts(session.h, 0, connect_timeout_ms, io_timeout_ms, io_timeout_ms);
    InternetHandle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (connection.h == nullptr) return failed(false);
    InternetHandle request{WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)};
    if (request.h == nullptr) return failed(false);

    // Redirects are followed to https only, at most ten of them.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    DWORD redirects = max_redirects;
    WinHttpSetOption(request.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof(redirects));

    static constexpr wchar_t headers[] = L"Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    if (!WinHttpSendRequest(request.h, headers, static_cast<DWORD>(-1L), const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0))
        return failed(false);
    if (abandoned()) return abandoned_failure();
    if (!WinHttpReceiveResponse(request.h, nullptr)) return failed(false);

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return failed(true);
    // A redirect WinHTTP would not follow (to http, or the eleventh) ends here
    // as a 3xx answer that still names where to go: that is a failure.
    DWORD location_size = 0;
    if (status >= 300 && status < 400 &&
        (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                             &location_size, WINHTTP_NO_HEADER_INDEX) ||
         GetLastError() == ERROR_INSUFFICIENT_BUFFER))
        return std::unexpected(HttpFailure{Error("the server redirected the request where it may not go"), false});

    HttpResponse response;
    response.status = static_cast<long>(status);
    for (;;) {
        if (abandoned()) return abandoned_failure();
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.h, &available)) return failed(true);
        if (available == 0) break;
        const std::size_t at = response.body.size();
        response.body.resize(at + available);
        DWORD got = 0;
        if (!WinHttpReadData(request.h, response.body.data() + at, available, &got)) return failed(true);
        response.body.resize(at + got);
        if (got == 0) break;
    }
    return response;
}

}  // namespace parlo::discord
