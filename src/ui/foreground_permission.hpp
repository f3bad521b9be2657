#pragma once
// Letting another process bring its own window to the front (so the Discord
// client can raise itself when asked to open a profile).
namespace parlo::ui {
void allow_any_process_foreground();
}  // namespace parlo::ui
