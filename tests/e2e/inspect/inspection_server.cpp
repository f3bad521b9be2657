// The test program's inspection: a local socket in the runtime folder
// ("parlo-inspect", the user's only) that answers one JSON line for each
// request line. A request is {"id", "op", ...}; the answer {"id", "ok",
// "value"} or {"id", "ok": false, "error"}. Only "call" changes anything:
//   overlay             the overlay window as drawn
//   settings            the settings window as shown
//   snapshot            both, {"overlay", "settings"}
//   events              the events the windows were sent since the last take
//   call                {"command", "args"}: a command, as the windows run
//                       it; the value is {"ok", "value"} (the command's
//                       result, or its error's text)
#include "event_log.hpp"
#include "overlay_snapshot.hpp"
#include "settings_snapshot.hpp"
#include "ui/test_inspection.hpp"

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cstdio>
#include <memory>

namespace parlo::e2e::inspect {
namespace {

// A request line longer than this is not one of the tests'.
constexpr qsizetype longest_request = 1 << 20;

struct Inspection {
    ui::InspectionAccess access;
    EventLog events;
    QLocalServer server;
};

void answer(QLocalSocket* socket, const Json& id, bool ok, Json value) {
    Json out{{"id", id}, {"ok", ok}};
    out[ok ? "value" : "error"] = std::move(value);
    socket->write(QByteArray::fromStdString(out.dump() + "\n"));
}

void run_call(Inspection& in, QLocalSocket* socket, const Json& id, const nlohmann::json& request) {
    const auto command = request.find("command");
    if (command == request.end() || !command->is_string()) return answer(socket, id, false, "call needs a command");
    const auto args = request.find("args");
    QPointer<QLocalSocket> to(socket);
    in.access.call(command->get<std::string>(), args == request.end() ? nlohmann::json::object() : *args,
                   [to, id](bool ok, std::string payload) {
                       if (!to) return;
                       Json value = ok ? Json::parse(payload, nullptr, false) : Json(payload);
                       answer(to, id, true, Json{{"ok", ok}, {"value", std::move(value)}});
                   });
}

void handle(Inspection& in, QLocalSocket* socket, const QByteArray& line) {
    const nlohmann::json request = nlohmann::json::parse(line.toStdString(), nullptr, false);
    if (!request.is_object()) return answer(socket, nullptr, false, "a request is one JSON object");
    const Json id = request.contains("id") ? Json(request["id"]) : Json(nullptr);
    const std::string op = request.value("op", "");
    if (op == "overlay") return answer(socket, id, true, overlay_snapshot());
    if (op == "settings") return answer(socket, id, true, settings_snapshot());
    if (op == "snapshot") return answer(socket, id, true, Json{{"overlay", overlay_snapshot()}, {"settings", settings_snapshot()}});
    if (op == "events") return answer(socket, id, true, in.events.take());
    if (op == "call") return run_call(in, socket, id, request);
    answer(socket, id, false, "no such operation");
}

void serve(Inspection& in, QLocalSocket* socket) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [&in, socket] {
        while (socket->canReadLine()) {
            QByteArray line = socket->readLine();
            line.chop(1);
            if (!line.trimmed().isEmpty()) handle(in, socket, line);
        }
        if (socket->bytesAvailable() > longest_request) socket->abort();
    });
}

ui::EventSink start(ui::InspectionAccess access) {
    // Lives as long as the program: the windows send events until the end.
    static Inspection* in = nullptr;
    if (in) return {};
    in = new Inspection;
    in->access = std::move(access);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(QStringLiteral("parlo-inspect"));
    in->server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!in->server.listen(path)) {
        std::fprintf(stderr, "inspection: cannot listen at %s: %s\n", qPrintable(path), qPrintable(in->server.errorString()));
    }
    QObject::connect(&in->server, &QLocalServer::newConnection, &in->server, [] {
        while (QLocalSocket* socket = in->server.nextPendingConnection()) serve(*in, socket);
    });
    return [](std::string_view event, const nlohmann::ordered_json& payload) { in->events.add(event, payload); };
}

// Registered before main runs: the desktop starts it once the windows exist.
[[maybe_unused]] const bool registered = (ui::register_test_inspection(&start), true);

}  // namespace
}  // namespace parlo::e2e::inspect
