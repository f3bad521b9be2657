#pragma once
// The overlay for screen readers: its painted rows and buttons as items with
// a name and a role ("Ana, speaking", "Ben, muted", "Pin the window in
// place"), and the user card as a menu of menu items.
namespace parlo::ui::views {

// Installs the accessibility factory for the overlay's widgets (once).
void install_overlay_accessibility();

}  // namespace parlo::ui::views
