// The platform-free half of the file helpers; the replacement itself and the
// folder creation live in linux/ and windows/.
#include "base/atomic_file.hpp"

#include "base/ids_and_time.hpp"
#include "base/user_file.hpp"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

namespace parlo::base {
namespace {
// Process-wide on purpose: the hook is a test seam at the bottom of every
// file write (settings, token, history, layout, window placement), which the
// tests reach through the storage functions; handing it down would put a
// parameter for tests alone on every save in the program.
std::mutex hook_mu;
WriteFaultHook fault_hook;
}  // namespace

Error os_error(int code) {
    return Error(std::system_category().message(code) + " (os error " + std::to_string(code) + ")");
}

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(os_error(errno != 0 ? errno : ENOENT));
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return fail(os_error(errno != 0 ? errno : EIO));
    return std::move(out).str();
}

std::filesystem::path resolve_links(const std::filesystem::path& file) {
    std::filesystem::path at = file;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
        const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) return at;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return file;
}

void set_write_fault_hook(WriteFaultHook hook) {
    std::lock_guard lock(hook_mu);
    fault_hook = std::move(hook);
}

namespace detail {

Status run_write_fault_hook(WriteStep step, const std::filesystem::path& temp_file) {
    WriteFaultHook hook;
    {
        std::lock_guard lock(hook_mu);
        hook = fault_hook;
    }
    if (hook) return hook(step, temp_file);
    return {};
}

std::filesystem::path temp_path_for(const std::filesystem::path& file) {
    std::string name = "." + file.filename().string() + "." + uuid_v4().substr(24) + ".tmp";
    return file.parent_path() / name;
}

}  // namespace detail
}  // namespace parlo::base
