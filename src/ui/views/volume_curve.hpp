#pragma once
// The card's volume slider runs 0..200 with 100 as Discord's normal level.
// The lower half follows a power curve; above the middle every 100 steps add
// 6 dB, so the top end is about twice as loud.

namespace parlo::ui::views {

inline constexpr int slider_max = 200;

// Discord's volume (percent) for a slider position, and back.
double slider_to_volume(double position);
double volume_to_slider(double volume);

// The slider's starting position for a member's volume: rounded, within 0..200
// (a volume that is not finite counts as none: 0).
int initial_slider_position(double volume);


}  // namespace parlo::ui::views
