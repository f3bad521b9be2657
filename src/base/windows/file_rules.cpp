#include "base/windows/file_rules.hpp"

#include <aclapi.h>

#include <memory>
#include <vector>

namespace parlo::base {
namespace {

// Whether the file behind `h` is owned by the user this process runs as.
bool owned_by_user(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, decltype(&::LocalFree)> sd_owner(sd, &::LocalFree);
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    std::unique_ptr<void, decltype(&::CloseHandle)> token_handle(token, &::CloseHandle);
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return false;
    return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid) != FALSE;
}

}  // namespace

FileRefusal judge_handle(HANDLE h, bool is_link, std::uintmax_t& size) {
    if (::GetFileType(h) != FILE_TYPE_DISK) return FileRefusal::not_a_file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return FileRefusal::unreadable;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return FileRefusal::not_a_file;
    // The configuration folder lies in the user's own profile; a link may
    // lead anywhere, so its target must be the user's.
    if (is_link && !owned_by_user(h)) return FileRefusal::not_yours;
    if (info.nNumberOfLinks > 1) return FileRefusal::hard_linked;
    size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return FileRefusal::none;
}

}  // namespace parlo::base
