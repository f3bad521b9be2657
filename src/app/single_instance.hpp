#pragma once
// One running Parlo per user. A launch first claims the instance lock (see
// instance_lock.hpp): the one that holds it listens on the endpoint and is the
// running instance; any other launch hands its arguments to that one and
// ends. The claim is the first thing a launch does, before any window or web
// engine exists, and a socket is only ever removed by the lock's holder, so
// no launch can take the place of a live instance.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/instance_lock.hpp"

class QLocalServer;
class QLocalSocket;

namespace parlo::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Arguments = std::vector<std::string>;

    enum class Role {
        Running,     // this process is the instance
        HandedOver,  // the running instance took the arguments: end this process
        NoAnswer,    // an instance holds the lock but never answered: end this process
    };
    struct Claim {
        Role role = Role::Running;
        std::unique_ptr<SingleInstance> instance;  // when Running
    };

    // Claims the instance for this user (the endpoint of instance_endpoint),
    // or hands `arguments` to the one that runs, waiting up to `patience` for
    // it to answer (it may be starting up itself). Needs a QCoreApplication.
    static Claim claim(const Arguments& arguments, std::chrono::milliseconds patience);
    static Claim claim(const base::Result<InstanceEndpoint>& endpoint, const Arguments& arguments,
                       std::chrono::milliseconds patience);

    ~SingleInstance() override;

    // Every later launch's arguments reach `handler` on the main thread; one
    // that arrived before the handler was set is delivered now.
    void on_second_instance(std::function<void(const Arguments&)> handler);

    // Why this instance runs without the lock or without listening; empty
    // when it has both. Logged once the log is open.
    const std::string& problem() const { return problem_; }
    bool listening() const;

private:
    SingleInstance(std::unique_ptr<InstanceLock> lock, const InstanceEndpoint* endpoint, std::string problem);
    void accept_connections();
    void read_from(QLocalSocket* socket, std::string& received);
    void deliver(Arguments arguments);

    std::unique_ptr<InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
    std::string problem_;
    int open_connections_ = 0;
    std::function<void(const Arguments&)> handler_;
    std::optional<Arguments> waiting_;
};

}  // namespace parlo::app
