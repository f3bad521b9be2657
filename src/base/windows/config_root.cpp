// Windows: the signed-in user's roaming application-data folder.
#include "base/config_dir.hpp"

#include "base/atomic_file.hpp"

#include <shlobj.h>
#include <windows.h>

namespace parlo::base {

Result<std::filesystem::path> platform_config_root() {
    PWSTR raw = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    // The caller must free the buffer even when the call fails; CoTaskMemFree accepts null.
    if (FAILED(hr)) {
        ::CoTaskMemFree(raw);
        return fail(os_error(static_cast<int>(hr)));
    }
    // The path copies the string, so the buffer can go before the return.
    std::filesystem::path root(raw);
    ::CoTaskMemFree(raw);
    return root;
}

}  // namespace parlo::base
