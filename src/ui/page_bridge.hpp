#pragma once
// The object a page reaches over Qt WebChannel as `parlo`. JSON travels as
// text both ways: Qt 6.4 turns JSON-valued signal arguments into [] on the
// page side.
//   call(requestId, command, argsJson)         page -> host
//   reply(requestId, ok, payload)              host -> page: JSON text, or the plain error text
//   event(name, payloadJson)                   host -> every page
//   overlay(seq, base, payloadJson)            host -> every page: overlay state `seq`, whole
//                                              (base 0) or as the change from state `base`
//   listening()                                page -> host: the page follows the events and
//                                              knows no overlay state: send the newest whole
//   handled(name)                              page -> host: the page is done with an event
//   overlay_handled(seq)                       page -> host: the page has handled overlay state
//                                              `seq` and those before it (at the next frame
//                                              once 8 came since it last told, or a whole one)
// Overlay states go through an OverlayFeed: at most 16 are on their way to the
// page and one waits, whatever the page's pace.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "commands/command_args.hpp"
#include "ui/overlay_feed.hpp"

class QWebEnginePage;

namespace parlo::ui {

// What a page may do to its own window: start moving it with the pointer
// (a primary-button press on the page's drag handle).
class PageWindow {
public:
    virtual ~PageWindow() = default;
    virtual void start_dragging() = 0;
};

// Runs a program command whose arguments were already checked; its reply may
// come from any thread, once.
using CommandFn =
    std::function<void(const commands::CommandEntry& command, const nlohmann::json& args, commands::Reply reply)>;
// Opens an address with the system's handler.
using OpenUrlFn = std::function<base::Status(const std::string& url)>;

class PageBridge : public QObject {
    Q_OBJECT
public:
    PageBridge(QWebEnginePage* page, PageWindow* window, CommandFn run_command, OpenUrlFn open_url);

    // Sends one event to this page.
    void send_event(const QString& name, const QString& payload_json);
    // Sends an overlay state when the page is ready for it.
    void send_overlay(const NumberedOverlay& state);

public slots:
    void call(const QString& request_id, const QString& command, const QString& args_json);
    void listening();
    void handled(const QString& name);
    void overlay_handled(double seq);

signals:
    void reply(const QString& request_id, bool ok, const QString& payload);
    void event(const QString& name, const QString& payload_json);
    void overlay(double seq, double base, const QString& payload_json);

private:
    // Sends the JSON text of the result, or the error's plain text.
    void answer(const QString& request_id, const base::Result<std::string>& result);
    base::Result<std::string> window_operation(commands::WindowOperation operation, const nlohmann::json& args);
    void emit_overlay(const std::optional<OverlayMessage>& message);

    QPointer<QWebEnginePage> page_;
    PageWindow* window_;
    CommandFn run_command_;
    OpenUrlFn open_url_;
    OverlayFeed overlay_states_;
};

}  // namespace parlo::ui
