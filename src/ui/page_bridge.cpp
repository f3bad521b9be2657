#include "ui/page_bridge.hpp"

#include <QWebEnginePage>

#include <nlohmann/json.hpp>

#include "commands/command_args.hpp"
#include "ui/main_thread.hpp"
#include "ui/page_server.hpp"
#include "ui/web_profile.hpp"

namespace parlo::windows {

PageBridge::PageBridge(QWebEnginePage* page, PageWindow* window, CommandFn run_command, OpenUrlFn open_url)
    : QObject(page), page_(page), window_(window), run_command_(std::move(run_command)), open_url_(std::move(open_url)) {}

namespace {
const QString overlay_state = QStringLiteral("overlay-state");
}

void PageBridge::send_event(const QString& name, const QString& payload_json) {
    if (!page_ || !is_own_page(page_->url())) return;
    if (name != overlay_state) {
        emit event(name, payload_json);
        return;
    }
    if (auto now = overlay_states_.offer(payload_json)) emit event(name, *now);
}

void PageBridge::listening() {
    if (!page_ || !is_own_page(page_->url())) return;
    if (auto now = overlay_states_.restarted()) emit event(overlay_state, *now);
}

void PageBridge::handled(const QString& name) {
    if (!page_ || !is_own_page(page_->url()) || name != overlay_state) return;
    if (auto now = overlay_states_.handled()) emit event(overlay_state, *now);
}

void PageBridge::answer(const QString& request_id, bool ok, const std::string& payload) {
    emit reply(request_id, ok, QString::fromStdString(payload));
}

void PageBridge::call(const QString& request_id, const QString& command, const QString& args_json) {
    // Only the program's own pages get answers.
    if (!page_ || !is_own_page(page_->url())) return;
    const std::string name = command.toStdString();
    const std::string args_text = args_json.isEmpty() ? std::string("{}") : args_json.toStdString();
    nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
    if (args.is_discarded()) {
        answer(request_id, false, "invalid args for command " + name + ": not JSON");
        return;
    }
    if (Status checked = commands::check_arguments(name, args); !checked) {
        answer(request_id, false, checked.error().plain());
        return;
    }
    if (handle_window_operation(name, args_text, request_id)) return;

    QPointer<PageBridge> self(this);
    run_command_(name, args_text, [self, request_id](bool ok, std::string payload) {
        lib::run_on_main_thread([self, request_id, ok, payload = std::move(payload)] {
            if (self) self->answer(request_id, ok, payload);
        });
    });
}

bool PageBridge::handle_window_operation(const std::string& command, const std::string& args_json,
                                         const QString& request_id) {
    const auto args = nlohmann::json::parse(args_json);
    if (command == "open_url") {
        const std::string url = args.at("url").get<std::string>();
        if (!openable_externally(QUrl(QString::fromStdString(url), QUrl::StrictMode))) {
            answer(request_id, false, "Only web, mail and phone links can be opened.");
            return true;
        }
        const std::string error = open_url_(url);
        answer(request_id, error.empty(), error.empty() ? "null" : error);
        return true;
    }
    if (command != "window_start_dragging") return false;
    if (window_ != nullptr) window_->start_dragging();
    answer(request_id, true, "null");
    return true;
}

}  // namespace parlo::windows
