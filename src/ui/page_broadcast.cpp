/*
 * Hands events from any thread to the registered bridges on the main thread. Ordinary events each
 * carry their own text there through deliver(). Overlay states instead share one slot,
 * overlay_state_, guarded by the mutex: senders fold into it and a single task empties it for all
 * pages.
 */
#include "ui/page_broadcast.hpp"

#include "ui/main_thread.hpp"

namespace parlo::ui {

void PageBroadcast::add(PageBridge* bridge) {
    bridges_.insert(bridge);
    // By the time destroyed is emitted the PageBridge part is gone, so the pointer serves only as
    // a key.
    connect(bridge, &QObject::destroyed, this, [this, bridge] { bridges_.erase(bridge); });
}

void PageBroadcast::send(std::string_view event, const nlohmann::ordered_json& payload) {
    // Text that is not valid UTF-8 is replaced rather than refused.
    send_text(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void PageBroadcast::send_text(std::string_view event, std::string json_text) {
    const QString name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
    if (event != "overlay-state") {
        ui::on_main_thread([this, name, text = QString::fromStdString(json_text)] { deliver(name, text); });
        return;
    }
    send_overlay({std::move(json_text), std::nullopt});
}

void PageBroadcast::send_overlay(discord::overlay::OverlayPublish publish) {
    {
        std::lock_guard lock(overlay_state_mu_);
        const std::uint64_t seq = ++overlay_seq_;
        NumberedOverlay next{seq, std::make_shared<const std::string>(std::move(publish.text)), seq - 1,
                             std::move(publish.change)};
        const bool queued = overlay_state_.has_value();
        if (queued) fold(*overlay_state_, std::move(next));
        else overlay_state_ = std::move(next);
        // A filled slot means a task is already due. If 5, 6 and 7 come before it runs, it
        // delivers 7 once, with a change from 4 when all three chain.
        if (queued) return;
    }
    // Called after the lock is released: on the main thread this runs at once and locks the same
    // mutex, which is not recursive.
    ui::on_main_thread([this] {
        NumberedOverlay newest;
        {
            std::lock_guard lock(overlay_state_mu_);
            newest = std::move(*overlay_state_);
            overlay_state_.reset();
        }
        for (PageBridge* bridge : bridges_) bridge->send_overlay(newest);
    });
}

void PageBroadcast::deliver(const QString& name, const QString& text) {
    for (PageBridge* bridge : bridges_) bridge->send_event(name, text);
}

}  // namespace parlo::ui
