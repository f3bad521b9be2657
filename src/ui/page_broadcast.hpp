#pragma once
// Events to every open page. Any thread may send; the pages get them on the
// main thread, in order. Of the overlay states only the newest waits for the
// main thread: a burst of speaking changes never piles up there.
#include <QObject>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ui/page_bridge.hpp"

namespace parlo::ui {

class PageBroadcast : public QObject {
public:
    using QObject::QObject;

    // Adds a page's bridge (main thread); it leaves when it is destroyed.
    void add(PageBridge* bridge);

    void send(std::string_view event, const nlohmann::ordered_json& payload);
    // The same with the payload already written as compact JSON text.
    void send_text(std::string_view event, std::string json_text);
    // An overlay state, numbered here in the order the states come.
    void send_overlay(discord::overlay::OverlayPublish publish);

private:
    void deliver(const QString& name, const QString& text);

    std::set<PageBridge*> bridges_;  // main thread
    std::mutex overlay_state_mu_;
    std::uint64_t overlay_seq_ = 0;
    std::optional<NumberedOverlay> overlay_state_;  // the newest state not yet handed to the pages
};

}  // namespace parlo::ui
