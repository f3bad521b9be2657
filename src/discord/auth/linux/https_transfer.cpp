// Linux: the form POST through libcurl.
#include <cstdlib>
#include <functional>
#include <mutex>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include <curl/curl.h>

#include "discord/auth/https_transfer.hpp"

namespace parlo::discord::auth {
namespace {

// Sends a form as a blocking HTTPS POST through libcurl and follows redirects itself, so the form
// goes on only to the origin it was first meant for. The loop at the end gives each hop the time
// that is left and makes a fresh request for it. During a request, libcurl's callbacks fill one
// Transfer with the body, the last head seen and the reason for an abort. Once libcurl returns,
// that state decides which failure is reported, as its own error code cannot tell the limits
// apart.
void init_curl_once() {
    static std::once_flag once;
    // Requests run on threads of their own, so two first requests could otherwise start the global
    // setup together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    long head_status = 0;     // status of the last response head seen
    bool head_done = false;   // that head's blank line arrived
    std::function<bool()> abandoned;
    std::size_t max_body = 0;
    bool too_large = false;
    // The stall is timed from the last byte that moved, either way: libcurl's
    // own low-speed check averages over seconds and counts the form sent.
    std::chrono::milliseconds stall_limit{0};
    // Starts with the transfer, so a connection over which nothing ever moves counts as stalled
    // too.
    std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    bool stalled = false;

    void byte_arrived() { last_byte = std::chrono::steady_clock::now(); }
};

// Refuses a chunk before storing it, so body never exceeds max_body and the subtraction cannot
// wrap. With a limit of 1048576 and 1048000 bytes held, a chunk of 576 is kept and one of 577 ends
// the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (size * count > t->max_body - t->body.size()) {
        t->too_large = true;
        return 0;  // anything else than the size given aborts the transfer
    }
    t->byte_arrived();
    t->body.append(data, size * count);
    return size * count;
}

// Gets one header line per call, without a terminating zero, hence the view with its length. A
// status line starts a new head, since one transfer can bring several, such as an interim 1xx
// before the final one.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->byte_arrived();
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        t->head_done = false;
        t->body.clear();  // a redirect's body is not the answer
        auto sp = line.find(' ');
        // The three characters after the first blank: "HTTP/1.1 400 Bad Request" gives 400. A line
        // without a blank gives 0.
        t->head_status = sp == std::string_view::npos ? 0 : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
        t->head_done = true;
    }
    return size * count;
}

// Called whenever bytes move and about once a second while none do.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* t = static_cast<Transfer*>(user);
    // Asked first, so an abandoned request ends even while bytes still flow.
    if (t->abandoned()) return 1;  // non-zero aborts the transfer
    if (received != t->received || sent != t->sent) {
        t->received = received;
        t->sent = sent;
        t->byte_arrived();
    } else if (std::chrono::steady_clock::now() - t->last_byte >= t->stall_limit) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

}  // namespace

namespace {

// Owns the parsed address. It must not be copied, as each copy would free the same handle.
struct CurlUrl {
    CURLU* h = curl_url();
    ~CurlUrl() { curl_url_cleanup(h); }
    std::string part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        // A part the address lacks is an error to libcurl and becomes an empty string here.
        if (curl_url_get(h, which, &text, flags) != CURLUE_OK || text == nullptr) return {};
        std::string out(text);
        curl_free(text);
        return out;
    }
};

// Scheme, host and port, the port spelled out when the address leaves it to
// the scheme; empty when `url` is no address.
std::string origin_of(const std::string& url) {
    CurlUrl u;
    if (u.h == nullptr || curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string host = u.part(CURLUPART_HOST);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return u.part(CURLUPART_SCHEME) + "://" + host + ":" + u.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// "host" or "host:port" as the address names it, for the error text.
std::string host_of(const std::string& url) {
    CurlUrl u;
    if (u.h == nullptr || curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
    const std::string port = u.part(CURLUPART_PORT);
    return u.part(CURLUPART_HOST) + (port.empty() ? "" : ":" + port);
}

struct Hop {
    HttpResponse response;
    std::string redirect;  // where a 3xx answer leads, absolute; empty otherwise
};

// Makes one request and follows nothing. An answer with any status is a success here; only a
// transfer that did not complete is a failure.
std::expected<Hop, HttpFailure> post_once(const std::string& url, const std::string& body, const HttpsOptions& options,
                                          std::chrono::milliseconds time_left, const std::function<bool()>& abandoned) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return std::unexpected(HttpFailure{base::Error("could not create the HTTP client"), false});

    Transfer t;
    t.abandoned = abandoned;
    t.max_body = options.max_answer_bytes;
    t.stall_limit = options.stall_limit;
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    // The empty value removes the header libcurl may add to larger posts, which would make it wait
    // for an interim answer before sending the form.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An address with another scheme fails before anything is sent.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are the caller's: each one is checked before the form goes on.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
    // Keeps libcurl from using signals for timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so body must outlive the perform call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Without this on_progress is never called, and neither abandonment nor a stall would be
    // noticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // At least 1, because 0 would mean no time limit at all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, time_left.count())));

    CURLcode rc = curl_easy_perform(curl);
    Hop hop;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.response.status);
    char* redirect = nullptr;
    // The address belongs to the handle, so it is copied before the cleanup below.
    if (rc == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr)
        hop.redirect = redirect;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (rc != CURLE_OK) {
        std::string text = curl_easy_strerror(rc);
        if (errbuf[0] != '\0') text += std::string(" (") + errbuf + ")";
        // A redirect's head is not the answer's: a failure after a 302 head counts as before the
        // answer, one after a 200 head as within it.
        bool in_body = t.head_done && !(t.head_status >= 300 && t.head_status < 400);
        // Our own limits come first, because libcurl reports those aborts only as a callback's
        // refusal.
        if (t.too_large)
            return std::unexpected(
                HttpFailure{base::Error(answer_too_large_text(options.max_answer_bytes)), in_body, HttpStop::too_large});
        if (t.stalled)
            return std::unexpected(HttpFailure{base::Error(stalled_text(options.stall_limit)), in_body, HttpStop::stalled});
        if (rc == CURLE_OPERATION_TIMEDOUT)
            return std::unexpected(HttpFailure{base::Error(no_answer_text(options.time_limit), base::Error(std::move(text))),
                                               in_body, HttpStop::time_limit});
        return std::unexpected(HttpFailure{base::Error(std::move(text)), in_body});
    }
    hop.response.body = std::move(t.body);
    if (hop.response.status < 300 || hop.response.status >= 400) hop.redirect.clear();
    return hop;
}

}  // namespace

HttpResult perform_https_post(const std::string& url, const std::string& body, const HttpsOptions& options,
                              std::function<bool()> abandoned) {
    init_curl_once();
    // One deadline for all hops: with 30000 ms in total, a first hop of 12000 ms leaves the second
    // at most 18000.
    const auto ends_at = std::chrono::steady_clock::now() + options.time_limit;
    const std::string origin = origin_of(url);
    std::string at = url;
    for (int redirects = 0;; ++redirects) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ends_at - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::unexpected(HttpFailure{base::Error(no_answer_text(options.time_limit)), false, HttpStop::time_limit});
        auto hop = post_once(at, body, options, left, abandoned);
        if (!hop) return std::unexpected(std::move(hop.error()));
        if (hop->redirect.empty()) return std::move(hop->response);
        // An address that cannot be parsed has an empty origin; without the first test, two such
        // addresses would count as equal.
        if (origin.empty() || origin_of(hop->redirect) != origin)
            return std::unexpected(
                HttpFailure{base::Error(redirected_elsewhere_text(host_of(url))), false, HttpStop::redirected_elsewhere});
        // The first request runs with 0, so ten redirects are followed, eleven requests in all,
        // and an eleventh redirect fails.
        if (redirects == max_redirects)
            return std::unexpected(HttpFailure{
                base::Error("more than " + std::to_string(max_redirects) + " redirects from " + host_of(url)), false});
        at = std::move(hop->redirect);
    }
}

}  // namespace parlo::discord::auth
