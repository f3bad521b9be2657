/*
 * Holds the two fixed tables that the settings window turns into check boxes, tying each choice to
 * its key, its text and the way its current value is read. Each table is built on the first call
 * and lives until the program ends, so references to its entries stay valid in click handlers.
 */
#include "ui/views/settings_choices.hpp"

namespace parlo::ui::views {

// The order here is the order of the boxes, and a box is known by its position in the table. The
// alignment is shown as a yes or no: checked means Right.
const std::array<OverlayToggle, 6>& overlay_toggles() {
    static const std::array<OverlayToggle, 6> toggles{{
    {"set_keep_names_visible", QStringLiteral("Keep names fully visible (only the rest of the overlay fades)"),
     [](const storage::Settings& s) { return s.keep_names_visible; }, false},
    {"set_pinned", QStringLiteral("Pin the overlay (hides the move handle so the window stays put)"),
     [](const storage::Settings& s) { return s.pinned; }, false},
    {"set_click_through",
     QStringLiteral("Click-through (mouse clicks pass through the overlay into the game or app below)"),
     [](const storage::Settings& s) { return s.click_through; }, false},
    {"set_alignment", QStringLiteral("Align the member list to the right (name, then avatar)"),
     [](const storage::Settings& s) { return s.alignment == storage::Alignment::Right; }, false},
    {"set_launch_at_startup", QString(), [](const storage::Settings& s) { return s.launch_at_startup; }, true},
    {"set_only_show_while_discord_running", QStringLiteral("Only show overlay while Discord is running"),
     [](const storage::Settings& s) { return s.only_show_while_discord_running; }, true},
}};
    return toggles;
}

// Each flag is a pointer to a member of the view options, so one handler can read whichever field
// belongs to its box.
const std::array<LayoutFlag, 5>& layout_flags() {
    static const std::array<LayoutFlag, 5> flags{{
    {"only_speaking", QStringLiteral("Only show members while they speak (silent rows fade out after a moment)"),
     &storage::ViewOptions::only_speaking},
    {"horizontal", QStringLiteral("Horizontal strip (members side by side, growing from the aligned side)"),
     &storage::ViewOptions::horizontal},
    {"hide_me", QStringLiteral("Hide my own row"), &storage::ViewOptions::hide_me},
    {"only_in_voice", QStringLiteral("Only while in a voice channel"), &storage::ViewOptions::only_in_voice},
    {"reduce_motion", QStringLiteral("Reduce motion"), &storage::ViewOptions::reduce_motion},
}};
    return flags;
}

}  // namespace parlo::ui::views
