#pragma once
// The settings window's on/off choices: the overlay's options, each with the
// command that changes it and its value before any settings came, and the
// layout's flags, each with its key in a change of view options.
#include "storage/settings_store.hpp"
#include "storage/view_options.hpp"

#include <QString>

#include <array>

namespace parlo::ui::views {

struct OverlayToggle {
    const char* key;
    QString text;  // empty: the start-at-login option's own name
    bool (*checked)(const storage::Settings&);
    bool fallback;
};

struct LayoutFlag {
    const char* key;
    QString text;
    bool storage::ViewOptions::*field;
};

const std::array<OverlayToggle, 6>& overlay_toggles();
const std::array<LayoutFlag, 5>& layout_flags();

// The opacity moves in steps of five percent.
inline constexpr int opacity_step = 5;

}  // namespace parlo::ui::views
