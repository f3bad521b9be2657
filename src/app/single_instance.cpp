#include "app/single_instance.hpp"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "base/config_dir.hpp"
#include "logging/log.hpp"

namespace parlo::lib {
namespace {
constexpr int handover_timeout_ms = 2000;
// Arguments are small; anything bigger is not a Parlo launch.
constexpr qint64 max_message_bytes = 64 * 1024;
}  // namespace

QString SingleInstance::lock_name() {
    // The user's home folder names the user on every platform without asking
    // the system for an account name; the hash keeps the name short.
    const QByteArray user = QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QString::fromLatin1(app_identifier) + "-" + QString::fromLatin1(user);
}

bool SingleInstance::hand_over(const QString& name, const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(handover_timeout_ms)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    socket.write(message);
    socket.flush();
    socket.waitForBytesWritten(handover_timeout_ms);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(handover_timeout_ms);
    return true;
}

SingleInstance::SingleInstance(const QString& name, std::function<void(const QStringList&)> on_second_instance)
    : server_(new QLocalServer(this)), on_second_instance_(std::move(on_second_instance)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // A socket left behind by an instance that crashed.
        QLocalServer::removeServer(name);
        if (!server_->listen(name))
            PARLO_WARN("parlo_lib", "could not take the single-instance lock: " + server_->errorString().toStdString());
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
                if (socket->bytesAvailable() > max_message_bytes) return;
                QDataStream in(socket->readAll());
                QStringList arguments;
                in >> arguments;
                on_second_instance_(arguments);
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listening() const { return server_->isListening(); }

}  // namespace parlo::lib
