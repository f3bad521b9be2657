#pragma once
// Events to every open page. Any thread may send; the pages get them on the
// main thread, in order. Of the overlay states only the newest waits for the
// main thread: a burst of speaking changes never piles up there, and while
// states come faster than a page shows them they go at most one a frame
// (OverlayPace), folded into one.
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ui/overlay_pace.hpp"
#include "ui/page_bridge.hpp"

namespace parlo::ui {

class PageBroadcast : public QObject {
public:
    explicit PageBroadcast(QObject* parent = nullptr);

    // Adds a page's bridge (main thread); it leaves when it is destroyed.
    void add(PageBridge* bridge);

    void send(std::string_view event, const nlohmann::ordered_json& payload);
    // The same with the payload already written as compact JSON text.
    void send_text(std::string_view event, std::string json_text);
    // An overlay state, numbered here in the order the states come.
    void send_overlay(discord::overlay::OverlayPublish publish);

private:
    void deliver(const QString& name, const QString& text);
    // Hands the waiting overlay state to the pages (main thread).
    void deliver_overlay();

    std::set<PageBridge*> bridges_;  // main thread
    QTimer overlay_pace_timer_;      // main thread: a state held for its frame
    std::mutex overlay_state_mu_;
    std::uint64_t overlay_seq_ = 0;
    std::optional<NumberedOverlay> overlay_state_;  // the newest state not yet handed to the pages
    bool overlay_delivery_due_ = false;             // the main thread will hand it over
    OverlayPace overlay_pace_;
};

}  // namespace parlo::ui
