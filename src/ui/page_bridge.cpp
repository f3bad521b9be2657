/*
 * Connects one page to the program. A command enters through call(), is parsed and checked, then
 * is either answered on the spot as a window operation or handed to run_command_, whose result
 * comes back over the main thread to answer(). Overlay states take another path: send_overlay(),
 * listening() and overlay_handled() ask overlay_states_ what may go out now and pass it to
 * emit_overlay(). These entry points do nothing while the page shows an address that is not the
 * program's own.
 */
#include "ui/page_bridge.hpp"

#include <QWebEnginePage>

#include "commands/command_args.hpp"
#include "ui/main_thread.hpp"
#include "ui/page_server.hpp"
#include "ui/web_profile.hpp"
#include "storage/json_file.hpp"

namespace parlo::ui {

PageBridge::PageBridge(QWebEnginePage* page, PageWindow* window, CommandFn run_command, OpenUrlFn open_url)
    : QObject(page), page_(page), window_(window), run_command_(std::move(run_command)), open_url_(std::move(open_url)) {}

void PageBridge::send_event(const QString& name, const QString& payload_json) {
    if (!page_ || !is_own_page(page_->url())) return;
    emit event(name, payload_json);
}

void PageBridge::send_overlay(const NumberedOverlay& state) {
    if (!page_ || !is_own_page(page_->url())) return;
    emit_overlay(overlay_states_.offer(state));
}

void PageBridge::listening() {
    if (!page_ || !is_own_page(page_->url())) return;
    emit_overlay(overlay_states_.restarted());
}

void PageBridge::handled(const QString&) {
    // Events other than the overlay states need no answer; those have their own.
}

void PageBridge::overlay_handled(double seq) {
    // The bound lies just under 2^53 (about 9.007e15), up to which a double holds every whole
    // number exactly. NaN fails both comparisons, so the negated test drops it too, and the cast
    // below only gets values that fit.
    if (!page_ || !is_own_page(page_->url()) || !(seq >= 0 && seq < 9.0e15)) return;
    emit_overlay(overlay_states_.handled(static_cast<std::uint64_t>(seq)));
}

void PageBridge::emit_overlay(const std::optional<OverlayMessage>& message) {
    if (!message) return;
    emit overlay(static_cast<double>(message->seq), static_cast<double>(message->base),
                 QString::fromStdString(message->text));
}

void PageBridge::answer(const QString& request_id, const base::Result<std::string>& result) {
    emit reply(request_id, result.has_value(),
               QString::fromStdString(result ? *result : result.error().plain()));
}

void PageBridge::call(const QString& request_id, const QString& command, const QString& args_json) {
    // Only the program's own pages get answers.
    if (!page_ || !is_own_page(page_->url())) return;
    const std::string name = command.toStdString();
    // Empty text counts as an empty object, so a command without arguments still parses.
    auto args = storage::parse_json(args_json.isEmpty() ? std::string("{}") : args_json.toStdString());
    if (!args) return answer(request_id, base::fail("invalid args for command " + name + ": not JSON"));
    const auto checked = commands::check_arguments(name, *args);
    if (!checked) return answer(request_id, fail(checked.error()));
    const commands::CommandEntry& entry = **checked;
    if (entry.window != commands::WindowOperation::none)
        return answer(request_id, window_operation(entry.window, *args));

    // The reply may come from another thread and after the page is gone. The pointer is therefore
    // tested inside the posted work, on the main thread, and a result for a destroyed bridge is
    // dropped.
    QPointer<PageBridge> self(this);
    run_command_(entry, *args, [self, request_id](base::Result<std::string> result) {
        ui::post_to_main_thread([self, request_id, result = std::move(result)] {
            if (self) self->answer(request_id, result);
        });
    });
}

base::Result<std::string> PageBridge::window_operation(commands::WindowOperation operation, const nlohmann::json& args) {
    switch (operation) {
        case commands::WindowOperation::start_dragging:
            if (window_ != nullptr) window_->start_dragging();
            return "null";
        case commands::WindowOperation::open_url: {
            // at() and get() throw on a missing or non-string value, so this relies on call()
            // having checked the arguments first.
            const std::string url = args.at("url").get<std::string>();
            if (!openable_externally(QUrl(QString::fromStdString(url), QUrl::StrictMode)))
                return base::fail("Only web, mail and phone links can be opened.");
            if (base::Status opened = open_url_(url); !opened) return fail(opened.error());
            return "null";
        }
        case commands::WindowOperation::none: break;
    }
    // call() sends entries marked `none` to run_command_, so they do not get here.
    return base::fail("command not found");
}

}  // namespace parlo::ui
