// The token endpoint's answer to a code or refresh grant. The first byte picks
// the HTTP status, whether the redirect URI was sent and the clock; the rest
// is the body.
//
// Checked: no error text carries a control character; no error text carries a token value from the body (the log gets
// the whole chain) other than through the endpoint's own "error" and
// "error_description", which the user is shown, or where the program's own
// words happen to spell it; and a token that was read has
// a non-empty access token.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "discord/auth/oauth.hpp"
#include "fuzz_input.hpp"

namespace {

// The values of every `..._token": "..."` member written in the body, as far
// as they go (a body cut short ends inside one).
std::vector<std::string_view> token_values(std::string_view body) {
    std::vector<std::string_view> out;
    for (std::size_t at = body.find("_token\""); at != std::string_view::npos; at = body.find("_token\"", at + 1)) {
        std::size_t i = at + 7;
        auto skip_space = [&] {
            while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        };
        skip_space();
        if (i >= body.size() || body[i] != ':') continue;
        ++i;
        skip_space();
        if (i >= body.size() || body[i] != '"') continue;
        ++i;
        std::size_t end = i;
        while (end < body.size() && body[end] != '"' && body[end] != '\\') ++end;
        if (end - i >= 8) out.push_back(body.substr(i, end - i));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using parlo::fuzz::require;
    if (size == 0) return 0;
    constexpr std::array<long, 8> statuses{200, 204, 299, 400, 401, 429, 500, 0};
    constexpr std::array<std::uint64_t, 4> clocks{0, 1'700'000'000, std::numeric_limits<std::uint64_t>::max() - 30,
                                                  std::numeric_limits<std::uint64_t>::max()};
    const std::uint8_t pick = data[0];
    const long status = statuses[pick & 7];
    const bool redirect_sent = (pick >> 3) & 1;
    const std::uint64_t now = clocks[(pick >> 4) & 3];
    const std::string_view body = parlo::fuzz::as_text(data + 1, size - 1);

    auto token = parlo::discord::auth::read_token_response(status, body, redirect_sent, now);
    if (token) {
        require(status >= 200 && status <= 299, "a token read from a failed request");
        require(!token->access_token.empty(), "a token without an access token");
        return 0;
    }
    const std::string chain = token.error().chain();
    // The endpoint's words reach the log and the pages: never a line break
    // or a terminal escape of theirs.
    for (unsigned char c : chain) require(c >= 0x20 && c != 0x7f, "an error text carries a control character");
    std::string quoted;  // what the endpoint said about its refusal
    const auto answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (answer.is_object())
        for (const char* key : {"error", "error_description"})
            if (auto it = answer.find(key); it != answer.end() && it->is_string()) quoted += it->get<std::string>();
    // The same answer with every token value blotted out: whatever of a value
    // its error still shows is the program's own wording, not the body's. Only
    // the printable bytes are blotted: a control character or a broken UTF-8
    // sequence inside a value stays where it was, so the blotted answer fails
    // where the answer did and the error tells the same place ("at byte N").
    const std::vector<std::string_view> values = token_values(body);
    std::string blotted(body);
    for (std::string_view value : values) {
        const auto from = static_cast<std::size_t>(value.data() - body.data());
        for (std::size_t i = from; i < from + value.size(); ++i)
            if (const auto c = static_cast<unsigned char>(blotted[i]); c >= 0x20 && c < 0x7f) blotted[i] = '#';
    }
    auto own = parlo::discord::auth::read_token_response(status, blotted, redirect_sent, now);
    const std::string own_chain = own ? std::string() : own.error().chain();
    for (std::string_view value : values)
        if (quoted.find(value) == std::string::npos && own_chain.find(value) == std::string::npos)
            require(chain.find(value) == std::string::npos, "an error text carries a token from the body");
    return 0;
}
