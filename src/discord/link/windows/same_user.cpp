/*
 * Tells whether a process runs as the current user by comparing the user SIDs in the two process
 * tokens. A step that fails counts as a refusal, so success means that both users were read and
 * are equal.
 */
#include "discord/link/windows/same_user.hpp"

#include <memory>
#include <string>
#include <vector>

namespace parlo::discord::link {
namespace {

// Win32 calls report failure with either null or INVALID_HANDLE_VALUE, so neither is closed.
struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Call it straight after the failed call, before another one replaces the thread's last error.
std::string last_error_text(const char* what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

// The TOKEN_USER of a process token, in a buffer of its own size.
bool token_user(HANDLE token, std::vector<unsigned char>& buffer) {
    DWORD size = 0;
    // Meant to fail: a SID varies in length, and this call only fetches the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    buffer.resize(size);
    return GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != FALSE;
}

base::Result<std::vector<unsigned char>> user_of(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return base::fail(last_error_text("could not open its token"));
    OwnedHandle token(raw);
    std::vector<unsigned char> user;
    if (!token_user(token.get(), user)) return base::fail(last_error_text("could not read its user"));
    return user;
}

// The SID lies inside the buffer, so the pointer is valid only as long as that buffer.
PSID sid_of(std::vector<unsigned char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

}  // namespace

base::Status check_same_user_process(DWORD pid) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return base::fail(last_error_text("could not check who runs it"));
    auto theirs = user_of(process.get());
    if (!theirs) return fail(std::move(theirs.error()));
    // GetCurrentProcess returns a pseudo handle that needs no closing, hence no OwnedHandle.
    auto mine = user_of(GetCurrentProcess());
    if (!mine) return fail(std::move(mine.error()));
    if (!EqualSid(sid_of(*theirs), sid_of(*mine))) return base::fail("it is run by another user (process " + std::to_string(pid) + ")");
    return {};
}

}  // namespace parlo::discord::link
