// The single-instance lock as a named mutex: the system closes the handle
// when the process ends, however it ends, so no claim outlives its holder.
#include <windows.h>

#include "app/instance_lock.hpp"

namespace parlo::app {
namespace {

class MutexLock final : public InstanceLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
    ~MutexLock() override { CloseHandle(mutex_); }

private:
    HANDLE mutex_;
};

}  // namespace

base::Result<std::unique_ptr<InstanceLock>> try_instance_lock(const InstanceEndpoint& endpoint) {
    const std::wstring wide(endpoint.lock_name.begin(), endpoint.lock_name.end());  // the name is ASCII
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (mutex == nullptr)
        return base::fail("could not create the single-instance mutex (error " + std::to_string(GetLastError()) + ")");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return std::unique_ptr<InstanceLock>();
    }
    return std::unique_ptr<InstanceLock>(std::make_unique<MutexLock>(mutex));
}

}  // namespace parlo::app
