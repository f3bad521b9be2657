/*
 * Decides whether a launch becomes the running instance or passes its arguments to the one that
 * already runs, and receives the arguments of later launches. claim alternates between trying the
 * lock and sending one message over a local socket, until either succeeds, the lock reports an
 * error or the deadline passes. The holder listens from its constructor on; accepted sockets each
 * get a buffer, which read_from fills until the message is complete. deliver then calls the
 * handler, or keeps the arguments until on_second_instance sets one. Receiving needs a running Qt
 * event loop.
 */
#include "app/single_instance.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "app/handover_message.hpp"

namespace parlo::app {
namespace {

using Clock = std::chrono::steady_clock;

// A hand-over is a few hundred bytes sent at once: a connection that has not
// finished after this long, or one too many at a time, is dropped.
constexpr int connection_deadline_ms = 5000;
constexpr int max_open_connections = 8;
constexpr auto retry_pause = std::chrono::milliseconds(100);

// The lower bound matters: Qt's waitFor functions take -1 as "wait forever", so a deadline already
// passed must give 0. The upper bound keeps the cast to int in range.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// One attempt: true when the running instance acknowledged the message.
bool hand_over(const QString& server_name, const std::string& message, Clock::time_point deadline) {
    QLocalSocket socket;
    socket.connectToServer(server_name);
    if (!socket.waitForConnected(remaining_ms(deadline))) return false;
    socket.write(message.data(), static_cast<qint64>(message.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remaining_ms(deadline))) return false;
    // The instance answers once its event loop runs, which may take a while
    // when it is starting up itself.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(remaining_ms(deadline))) return false;
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == handover_ack;
}

}  // namespace

SingleInstance::Claim SingleInstance::claim(const Arguments& arguments, std::chrono::milliseconds patience) {
    return claim(instance_endpoint(), arguments, patience);
}

SingleInstance::Claim SingleInstance::claim(const base::Result<InstanceEndpoint>& endpoint, const Arguments& arguments,
                                            std::chrono::milliseconds patience) {
    // A lock that fails with an error does not stop the launch: it runs without lock or server,
    // and problem() tells why.
    const auto alone = [](const base::Error& why) {
        return Claim{Role::Running, std::unique_ptr<SingleInstance>(new SingleInstance(
                                        nullptr, nullptr, "could not take the single-instance lock: " + why.chain()))};
    };
    if (!endpoint) return alone(endpoint.error());
    // Arguments too long for a hand-over are not needed by the running
    // instance: it only shows itself.
    const std::string message = encode_handover(arguments).value_or(*encode_handover({}));
    const QString server_name = QString::fromStdString(endpoint->server_name);
    const Clock::time_point deadline = Clock::now() + patience;
    // The lock is tried again in every round, so a launch takes over if the holder ends meanwhile.
    // The deadline is checked after an attempt, so even zero patience gets one. With 250 ms and
    // connections refused at once, attempts start at about 0, 100, 200 and 300 ms.
    for (;;) {
        base::Result<std::unique_ptr<InstanceLock>> lock = try_instance_lock(*endpoint);
        if (!lock) return alone(lock.error());
        if (*lock)
            return Claim{Role::Running,
                         std::unique_ptr<SingleInstance>(new SingleInstance(std::move(*lock), &*endpoint, {}))};
        if (hand_over(server_name, message, deadline)) return Claim{Role::HandedOver, nullptr};
        if (Clock::now() >= deadline) return Claim{Role::NoAnswer, nullptr};
        QThread::msleep(static_cast<unsigned long>(retry_pause.count()));
    }
}

SingleInstance::SingleInstance(std::unique_ptr<InstanceLock> lock, const InstanceEndpoint* endpoint,
                               std::string problem)
    : lock_(std::move(lock)), problem_(std::move(problem)) {
    if (!lock_ || endpoint == nullptr) return;
    const QString name = QString::fromStdString(endpoint->server_name);
    server_ = new QLocalServer(this);
    // Must be set before listen() to take effect; it limits the socket to the same user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder listens: a socket found here is a dead instance's.
    QLocalServer::removeServer(name);
    // On failure the lock is kept, so this process stays the instance but cannot hear later
    // launches.
    if (!server_->listen(name)) {
        problem_ = "could not listen for later launches: " + server_->errorString().toStdString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listening() const { return server_ != nullptr && server_->isListening(); }

void SingleInstance::on_second_instance(std::function<void(const Arguments&)> handler) {
    handler_ = std::move(handler);
    // Emptied before the handler runs, so a handler that calls back into this method does not get
    // the same arguments twice.
    if (waiting_) {
        Arguments arguments = std::move(*waiting_);
        waiting_.reset();
        deliver(std::move(arguments));
    }
}

void SingleInstance::accept_connections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (open_connections_ >= max_open_connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_connections_;
        // Counted down when the socket is destroyed, so every way a connection can end gives its
        // place back exactly once. Sockets refused above were never counted.
        connect(socket, &QObject::destroyed, this, [this] { --open_connections_; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Qt stops taking bytes from the system once this much waits unread.
        socket->setReadBufferSize(static_cast<qint64>(max_handover_bytes) + 1);
        // The socket is the timer's context, so the timer does nothing once the socket is gone.
        QTimer::singleShot(connection_deadline_ms, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto received = std::make_shared<std::string>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] { read_from(socket, *received); });
        // Bytes that arrived before readyRead was connected may not raise the signal again.
        if (socket->bytesAvailable() > 0) read_from(socket, *received);
    }
}

// A message may come in pieces: an incomplete one stays in `received` for the next readyRead.
// Exactly max_handover_bytes may still be incomplete; one byte more without a complete message
// drops the connection.
void SingleInstance::read_from(QLocalSocket* socket, std::string& received) {
    while (socket->bytesAvailable() > 0) {
        // Never more than one byte past the cap is taken in.
        const qint64 room = static_cast<qint64>(max_handover_bytes + 1 - received.size());
        const QByteArray chunk = socket->read(room);
        if (chunk.isEmpty()) return;
        received.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        HandoverReading reading = read_handover(received);
        if (reading.state == HandoverReading::State::Incomplete && received.size() <= max_handover_bytes) continue;
        if (reading.state != HandoverReading::State::Complete) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->write(&handover_ack, 1);
        // Closes only after the pending acknowledgement is written, unlike abort(), which would
        // discard it.
        socket->disconnectFromServer();
        deliver(std::move(reading.arguments));
        return;
    }
}

// Without a handler only the latest arguments are kept; newer ones replace those waiting.
void SingleInstance::deliver(Arguments arguments) {
    if (handler_) handler_(arguments);
    else waiting_ = std::move(arguments);
}

}  // namespace parlo::app
