#pragma once
// How the overlay lays out its rows (view-options.json in the configuration
// folder): only the members who speak, a horizontal strip, the row size,
// leaving out the signed-in user's own row, and showing the overlay only while
// the user is in a voice channel. Kept apart from settings.json so
// that file keeps its fields; every option is off by default, which is the
// overlay's usual vertical list.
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
#include <optional>
#include <string_view>

namespace parlo::storage {

// The row sizes offered, in percent of the usual size.
inline constexpr std::array<std::uint8_t, 4> row_sizes{75, 100, 125, 150};
bool is_row_size(std::uint64_t percent);

struct ViewOptions {
    bool only_speaking = false;  // rows fade out a moment after their member stops speaking
    bool horizontal = false;     // members side by side, growing with the alignment
    std::uint8_t size = 100;     // one of row_sizes
    bool hide_me = false;        // the signed-in user's own row is left out
    bool only_in_voice = false;  // the overlay hides while the user is in no voice channel

    friend bool operator==(const ViewOptions&, const ViewOptions&) = default;
};

// `current` with the options an object of changes names ("only_speaking",
// "horizontal", "size", "hide_me", "only_in_voice"; any subset) changed, or the plain text of
// the first thing wrong with it: not an object, an unknown key, a value of
// the wrong type or a size that is not offered.
base::Result<ViewOptions> with_changes(ViewOptions current, const nlohmann::json& changes);

// Keys in record order: only_speaking, horizontal, size, hide_me, only_in_voice.
nlohmann::ordered_json to_json(const ViewOptions& o);
// None when the text is unusable as a whole.
std::optional<ViewOptions> parse_view_options(std::string_view text);

// Never fails: any problem gives the defaults.
ViewOptions load_view_options(const base::ConfigDir& dir);
// Creates the folder when missing and replaces view-options.json whole.
base::Status save_view_options(const base::ConfigDir& dir, const ViewOptions& options);

}  // namespace parlo::storage
