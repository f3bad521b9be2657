/*
 * Passes events from any thread to the bridges on the main thread. Overlay states take their own
 * path: send_overlay numbers each and folds it into the waiting one under the mutex, and the first
 * since the last delivery schedules deliver_overlay, at once or through the timer. That takes the
 * folded state and hands it to the bridges.
 */
#include "ui/page_broadcast.hpp"

#include "ui/main_thread.hpp"

namespace parlo::ui {

PageBroadcast::PageBroadcast(QObject* parent) : QObject(parent) {
    overlay_pace_timer_.setSingleShot(true);
    overlay_pace_timer_.setTimerType(Qt::PreciseTimer);
    connect(&overlay_pace_timer_, &QTimer::timeout, this, [this] { deliver_overlay(); });
}

void PageBroadcast::add(PageBridge* bridge) {
    bridges_.insert(bridge);
    // The bridge is already being destroyed here; its pointer serves only as the key to erase.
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
    const OverlayPace::Clock::time_point now = OverlayPace::Clock::now();
    std::optional<OverlayPace::Clock::time_point> hold;
    {
        std::lock_guard lock(overlay_state_mu_);
        const std::uint64_t seq = ++overlay_seq_;
        // State 7 names 6 as its base, so its change can chain onto a waiting 6.
        NumberedOverlay next{seq, std::make_shared<const std::string>(std::move(publish.text)), seq - 1,
                             std::move(publish.change)};
        if (overlay_state_) fold(*overlay_state_, std::move(next));
        else overlay_state_ = std::move(next);
        // Counted before the early return, so the pace also sees states that join a delivery
        // already due.
        hold = overlay_pace_.came(now);
        if (overlay_delivery_due_) return;
        overlay_delivery_due_ = true;
    }
    if (!hold) return ui::on_main_thread([this] { deliver_overlay(); });
    // Rounded up so the timer is not set short of the hold: 3.2 ms becomes 4.
    ui::on_main_thread([this, wait = std::chrono::ceil<std::chrono::milliseconds>(*hold - now)] {
        overlay_pace_timer_.start(wait);
    });
}

void PageBroadcast::deliver_overlay() {
    NumberedOverlay newest;
    {
        std::lock_guard lock(overlay_state_mu_);
        // Cleared under the same lock that takes the state, so a later one schedules its own
        // delivery.
        overlay_delivery_due_ = false;
        if (!overlay_state_) return;
        newest = std::move(*overlay_state_);
        overlay_state_.reset();
        overlay_pace_.sent(OverlayPace::Clock::now());
    }
    for (PageBridge* bridge : bridges_) bridge->send_overlay(newest);
}

void PageBroadcast::deliver(const QString& name, const QString& text) {
    for (PageBridge* bridge : bridges_) bridge->send_event(name, text);
}

}  // namespace parlo::ui
