#include "ui/page_broadcast.hpp"

#include "ui/main_thread.hpp"

namespace parlo::windows {

void PageBroadcast::add(PageBridge* bridge) {
    bridges_.insert(bridge);
    connect(bridge, &QObject::destroyed, this, [this, bridge] { bridges_.erase(bridge); });
}

void PageBroadcast::send(std::string_view event, const nlohmann::ordered_json& payload) {
    // Text that is not valid UTF-8 is replaced rather than refused.
    send_text(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void PageBroadcast::send_text(std::string_view event, std::string json_text) {
    const QString name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
    if (event != "overlay-state") {
        lib::on_main_thread([this, name, text = QString::fromStdString(json_text)] { deliver(name, text); });
        return;
    }
    {
        std::lock_guard lock(overlay_state_mu_);
        const bool queued = overlay_state_.has_value();
        overlay_state_ = std::move(json_text);
        if (queued) return;
    }
    lib::on_main_thread([this, name] {
        std::string newest;
        {
            std::lock_guard lock(overlay_state_mu_);
            newest = std::move(*overlay_state_);
            overlay_state_.reset();
        }
        deliver(name, QString::fromStdString(newest));
    });
}

void PageBroadcast::deliver(const QString& name, const QString& text) {
    for (PageBridge* bridge : bridges_) bridge->send_event(name, text);
}

}  // namespace parlo::windows
