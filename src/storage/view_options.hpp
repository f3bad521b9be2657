#pragma once
// How the overlay lays out its rows (view-options.json in the configuration
// folder): only the members who speak, a horizontal strip, the row size,
// leaving out the signed-in user's own row, showing the overlay only while
// the user is in a voice channel, and reduced motion. Kept apart from settings.json so
// that file keeps its fields; every option is off by default, which is the
// overlay's usual vertical list. The file also remembers the overlay's size
// in each layout the user has left (window_sizes), so a layout that comes back
// comes back at the user's size.
//
// Reading is strict and tolerant as for every file of the program: a missing
// or unusable file means the defaults, silently; fields missing from a usable
// file keep their defaults and unknown keys are ignored. Writing replaces the
// file atomically and returns the failure to the caller.
#include "base/config_dir.hpp"
#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace parlo::storage {

// The row sizes offered, in percent of the usual size.
inline constexpr std::array<std::uint8_t, 4> row_sizes{75, 100, 125, 150};
bool is_row_size(std::uint64_t percent);

// The overlay's inner size in logical pixels.
struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The largest side a remembered size may have (the largest window Qt makes).
inline constexpr std::uint32_t max_window_side = 16777215;

struct ViewOptions {
    bool only_speaking = false;  // rows fade out a moment after their member stops speaking
    bool horizontal = false;     // members side by side, growing with the alignment
    std::uint8_t size = 100;     // one of row_sizes
    bool hide_me = false;        // the signed-in user's own row is left out
    bool only_in_voice = false;  // the overlay hides while the user is in no voice channel
    bool reduce_motion = false;  // the windows keep their reduced-motion look whatever the desktop says
    // The overlay's size the user last had in each layout, by layout_name;
    // none of the windows' business.
    std::map<std::string, WindowSize, std::less<>> window_sizes = {};

    friend bool operator==(const ViewOptions&, const ViewOptions&) = default;
};

// `current` with the options an object of changes names ("only_speaking",
// "horizontal", "size", "hide_me", "only_in_voice", "reduce_motion"; any
// subset) changed, or the plain text of
// the first thing wrong with it: not an object, an unknown key, a value of
// the wrong type or a size that is not offered.
base::Result<ViewOptions> with_changes(ViewOptions current, const nlohmann::json& changes);

// The layout's name in window_sizes: "vertical-" or "horizontal-" and the row
// size ("vertical-100", "horizontal-75", ...).
std::string layout_name(const ViewOptions& o);

// The options in record order: only_speaking, horizontal, size, hide_me,
// only_in_voice, reduce_motion. The windows get them with the desktop's own
// wish for reduced motion beside them, which is never stored.
nlohmann::ordered_json to_json(const ViewOptions& o);
// The file's record: the same keys, then "window_sizes" when any size is
// remembered, an object of layout names to {"width", "height"}. Reading
// ignores names that are no layout's, as it ignores unknown keys; a size that
// is not a whole number from 1 to max_window_side makes the file unusable, as
// any other bad value does.
// Parsing gives none when the text is unusable as a whole.
std::optional<ViewOptions> parse_view_options(std::string_view text);

// Never fails: any problem gives the defaults.
ViewOptions load_view_options(const base::ConfigDir& dir);
// Creates the folder when missing and replaces view-options.json whole.
base::Status save_view_options(const base::ConfigDir& dir, const ViewOptions& options);

}  // namespace parlo::storage
