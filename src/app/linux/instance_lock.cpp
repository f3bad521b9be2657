#include "app/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/config_dir.hpp"

namespace parlo::app {
namespace {
namespace fs = std::filesystem;

// sun_path holds 107 bytes and a zero; the owner-only server first binds
// in a temporary folder beside the socket, whose name is 8 bytes longer.
constexpr std::size_t max_socket_path = 107 - 8;

// The identifier with an ending, in the folder.
std::string named_in(const fs::path& folder, const char* ending) {
    fs::path file = folder / base::app_identifier;
    file += ending;
    return file.string();
}

std::string socket_in(const fs::path& folder) { return named_in(folder, ".sock"); }

// A real folder (not a link) of this user that nobody else may enter.
bool private_folder(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool usable(const fs::path& folder) {
    return folder.is_absolute() && private_folder(folder) && socket_in(folder).size() <= max_socket_path;
}

class FileLock final : public InstanceLock {
public:
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock() override { ::close(fd_); }

private:
    int fd_;
};

// An absolute path from the environment, else none.
std::optional<fs::path> absolute_from(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !fs::path(value).is_absolute()) return std::nullopt;
    return fs::path(value);
}

// Creates `folder` owner-only when it is missing; what is there already must
// be a real folder of this user's (never a link, never another user's).
base::Status own_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return base::fail("could not create " + folder.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return base::fail(folder.string() + " is not a folder of this user's");
    return {};
}

// Without a runtime folder of the user's: a folder of our own in the user's
// cache folder, a place nobody else can make first (unlike the temporary
// folder, where another user could).
base::Result<fs::path> cache_endpoint_folder() {
    std::optional<fs::path> cache = absolute_from("XDG_CACHE_HOME");
    if (!cache) {
        const std::optional<fs::path> home = absolute_from("HOME");
        if (!home) return base::fail("no runtime folder and no home folder to hold the single-instance lock");
        cache = *home / ".cache";
    }
    if (base::Status made = own_folder(*cache); !made) return base::fail(std::move(made.error()));
    const fs::path folder = *cache / "parlo";
    if (base::Status made = own_folder(folder); !made) return base::fail(std::move(made.error()));
    if (!usable(folder)) return base::fail(folder.string() + " is not a folder that only this user can enter");
    return folder;
}

}  // namespace

base::Result<InstanceEndpoint> instance_endpoint() {
    fs::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && usable(runtime)) {
        folder = runtime;
    } else {
        auto cache = cache_endpoint_folder();
        if (!cache) return base::fail(std::move(cache.error()));
        folder = std::move(*cache);
    }
    return InstanceEndpoint{socket_in(folder), named_in(folder, ".lock")};
}

base::Result<std::unique_ptr<InstanceLock>> try_instance_lock(const InstanceEndpoint& endpoint) {
    const int fd = ::open(endpoint.lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return base::fail("could not open " + endpoint.lock_name + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return std::unique_ptr<InstanceLock>();
        return base::fail("could not lock " + endpoint.lock_name + ": " + std::strerror(error));
    }
    return std::unique_ptr<InstanceLock>(std::make_unique<FileLock>(fd));
}

}  // namespace parlo::app
