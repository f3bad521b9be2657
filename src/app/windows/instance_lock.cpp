#include "app/instance_lock.hpp"

#include <windows.h>

#include <QCryptographicHash>
#include <QDir>

#include "base/config_dir.hpp"

namespace parlo::lib {
namespace {

class MutexLock final : public InstanceLock {
public:
    explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
    ~MutexLock() override { CloseHandle(mutex_); }

private:
    HANDLE mutex_;
};

}  // namespace

Result<InstanceEndpoint> instance_endpoint() {
    // The user's home folder names the user; the hash keeps the name short.
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const std::string name = std::string(app_identifier) + "-" + user.toStdString();
    return InstanceEndpoint{name, "Local\\" + name};
}

Result<std::unique_ptr<InstanceLock>> try_instance_lock(const InstanceEndpoint& endpoint) {
    const std::wstring wide(endpoint.lock_name.begin(), endpoint.lock_name.end());  // the name is ASCII
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (mutex == nullptr)
        return fail("could not create the single-instance mutex (error " + std::to_string(GetLastError()) + ")");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return std::unique_ptr<InstanceLock>();
    }
    return std::unique_ptr<InstanceLock>(std::make_unique<MutexLock>(mutex));
}

}  // namespace parlo::lib
