#include "app/instance_lock.hpp"

#include <QCryptographicHash>
#include <QDir>

#include "base/config_dir.hpp"

namespace parlo::app {

base::Result<InstanceEndpoint> instance_endpoint() {
    // The user's home folder names the user; the hash keeps the name short.
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const std::string name = std::string(base::app_identifier) + "-" + user.toStdString();
    return InstanceEndpoint{name, "Local\\" + name};
}

}  // namespace parlo::app
