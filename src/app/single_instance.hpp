#pragma once
// One running Parlo per user. The first launch listens on a local socket
// named after the identifier and the user; a later launch hands its
// arguments to it and ends. The socket is owner-only, so another user's
// program cannot reach it.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace parlo::lib {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The lock name for this user.
    static QString lock_name();

    // Tries to hand `arguments` to a running instance; true when one took them
    // (this process should then end).
    static bool hand_over(const QString& name, const QStringList& arguments);

    // Becomes the running instance: every later launch's arguments reach
    // `on_second_instance` on the main thread.
    SingleInstance(const QString& name, std::function<void(const QStringList&)> on_second_instance);
    ~SingleInstance() override;

    bool listening() const;

private:
    QLocalServer* server_;
    std::function<void(const QStringList&)> on_second_instance_;
};

}  // namespace parlo::lib
