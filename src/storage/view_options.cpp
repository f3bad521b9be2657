/*
 * Turns the overlay's view options into JSON and back, and applies changes the windows ask for.
 * Text and files are read through view_options_from_json, which either yields a complete record or
 * nothing, so one bad value discards the rest. with_changes is stricter about names than the file
 * reader: it refuses an unknown key, where the reader ignores it. Remembered window sizes travel
 * through the file alone; they are absent from to_json and cannot be set by a change.
 */
#include "storage/view_options.hpp"

#include "storage/json_file.hpp"

#include <algorithm>

namespace parlo::storage {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view view_options_file = "view-options.json";

// Both sides are required and must lie in 1..max_window_side; zero is refused separately because
// json_unsigned is given an upper bound only. The returned rules write through references into the
// local size, so they must be used before it goes away.
std::optional<WindowSize> window_size_from_json(const json& value) {
    WindowSize size;
    const auto side = [](std::uint32_t& out) {
        return [&out](const json& v) {
            const auto n = json_unsigned(v, max_window_side);
            if (!n || *n == 0) return false;
            out = static_cast<std::uint32_t>(*n);
            return true;
        };
    };
    const std::array<FieldRule, 2> fields{{{"width", true, side(size.width)}, {"height", true, side(size.height)}}};
    if (!read_record(value, fields, /*accept_array_form=*/false)) return std::nullopt;
    return size;
}

// Compares with the eight names layout_name can produce, two directions times four row sizes, so
// "vertical-100" matches while "vertical-0100" and "vertical-110" do not.
bool is_layout_name(std::string_view name) {
    for (const bool horizontal : {false, true})
        for (const std::uint8_t size : row_sizes)
            if (name == layout_name(ViewOptions{.horizontal = horizontal, .size = size})) return true;
    return false;
}

std::optional<ViewOptions> view_options_from_json(const json& value) {
    ViewOptions o;
    const std::array<FieldRule, 7> fields{{
        {"only_speaking", false, store_bool(o.only_speaking)},
        {"horizontal", false, store_bool(o.horizontal)},
        {"size", false,
         [&o](const json& v) {
             // The bound of 255 and the row size test come before the cast, so 356 is refused
             // instead of wrapping to 100.
             const auto n = json_unsigned(v, 255);
             if (!n || !is_row_size(*n)) return false;
             o.size = static_cast<std::uint8_t>(*n);
             return true;
         }},
        {"hide_me", false, store_bool(o.hide_me)},
        {"only_in_voice", false, store_bool(o.only_in_voice)},
        {"reduce_motion", false, store_bool(o.reduce_motion)},
        {"window_sizes", false,
         [&o](const json& v) {
             if (!v.is_object()) return false;
             for (const auto& [name, value] : v.items()) {
                 // The name is tested before its value is looked at: under "vertical-90" anything
                 // may stand, but a zero width under "vertical-100" rejects the whole file.
                 if (!is_layout_name(name)) continue;
                 const auto size = window_size_from_json(value);
                 if (!size) return false;
                 o.window_sizes[name] = *size;
             }
             return true;
         }},
    }};
    if (!read_record(value, fields, /*accept_array_form=*/false)) return std::nullopt;
    return o;
}

}  // namespace

bool is_row_size(std::uint64_t percent) { return std::ranges::find(row_sizes, percent) != row_sizes.end(); }

// Works on its own copy of the options, so when a later key fails, the changes already made from
// earlier keys are dropped with it. An empty object gives the options back unchanged.
base::Result<ViewOptions> with_changes(ViewOptions current, const json& changes) {
    if (!changes.is_object()) return base::fail("The view options must be an object.");
    for (const auto& [key, value] : changes.items()) {
        bool* flag = key == "only_speaking" ? &current.only_speaking
                     : key == "horizontal"  ? &current.horizontal
                     : key == "hide_me"     ? &current.hide_me
                     : key == "only_in_voice" ? &current.only_in_voice
                     : key == "reduce_motion" ? &current.reduce_motion
                                            : nullptr;
        if (flag != nullptr) {
            if (!value.is_boolean()) return base::fail("The view option " + key + " must be true or false.");
            *flag = value.get<bool>();
        } else if (key == "size") {
            // A window's number arrives unsigned, one built in the program may be
            // a signed integer: both are the same size.
            const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
            // The sign is tested first because -75 read as unsigned would become a huge number. A
            // fraction type such as 100.0 is not whole here and is refused too.
            if (!whole || !is_row_size(value.get<std::uint64_t>())) return base::fail("The size must be 75, 100, 125 or 150.");
            current.size = value.get<std::uint8_t>();
        } else {
            // "window_sizes" also ends here, so a window cannot overwrite the remembered sizes.
            return base::fail("There is no such view option.");
        }
    }
    return current;
}

std::string layout_name(const ViewOptions& o) {
    return (o.horizontal ? "horizontal-" : "vertical-") + std::to_string(o.size);
}

ordered_json to_json(const ViewOptions& o) {
    return ordered_json{
        {"only_speaking", o.only_speaking},
        {"horizontal", o.horizontal},
        {"size", o.size},
        {"hide_me", o.hide_me},
        {"only_in_voice", o.only_in_voice},
        {"reduce_motion", o.reduce_motion},
    };
}

std::optional<ViewOptions> parse_view_options(std::string_view text) {
    return read_strict_json(text, view_options_from_json);
}

ViewOptions load_view_options(const base::ConfigDir& dir) {
    const auto value = load_json_file(dir, view_options_file);
    if (!value) return ViewOptions{};
    return view_options_from_json(*value).value_or(ViewOptions{});
}

base::Status save_view_options(const base::ConfigDir& dir, const ViewOptions& options) {
    static const JsonFileRules rules{
        view_options_file, [](std::string_view text) { return parse_view_options(text).has_value(); }, "parlo_lib"};
    ordered_json record = to_json(options);
    // Added after the options so it comes last in the file, and left out while no size is
    // remembered. The map orders names as text, which puts "horizontal-100" before
    // "horizontal-75".
    if (!options.window_sizes.empty()) {
        ordered_json sizes = ordered_json::object();
        for (const auto& [name, size] : options.window_sizes)
            sizes[name] = ordered_json{{"width", size.width}, {"height", size.height}};
        record["window_sizes"] = std::move(sizes);
    }
    return save_json_file(dir, rules, record);
}

}  // namespace parlo::storage
