/*
 * Turns window readings into placements that can be saved, judges whether a saved one still lies
 * on a monitor, and works out window sizes and positions when the layout or the screens change.
 * parse_geometry reads the text that format_geometry writes, and save_geometry_file uses both.
 * layout_size prefers a remembered size over the layout's own; start_size falls back on it and
 * change_layout takes the new size from it. The functions share no mutable state, and input that
 * can't be used gives an empty optional or leaves the window as it was.
 */
#include "storage/overlay_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "storage/json_file.hpp"

namespace parlo::storage {
namespace {

template <class Int>
Int saturate(double value) {
    // NaN fails both range tests below and would reach the cast, where converting it is undefined.
    if (std::isnan(value)) return 0;
    constexpr auto lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

template <class Int>
std::optional<Int> fitting(const nlohmann::json& v) {
    // The library's is_number_integer is also true for unsigned values, so these go first:
    // 18446744073709551615 read as int64_t would come out as -1 and pass for a valid x.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(n);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
            n <= static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return static_cast<Int>(n);
    }
    // Floats end here too: 320.0 is refused, not converted.
    return std::nullopt;
}

}  // namespace

std::optional<WindowGeometry> geometry_from_reading(const WindowReading& r) {
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales, before
    // the divisions.
    if (r.minimized || !(r.scale > 0)) return std::nullopt;
    const double w = r.physical_width / r.scale;
    const double h = r.physical_height / r.scale;
    // Tested before rounding, so 0.6 is refused although it would round to 1. A physical width of
    // 480 at scale 1.5 becomes 320, while x and y stay physical.
    if (!(w >= 1) || !(h >= 1)) return std::nullopt;
    return WindowGeometry{r.x, r.y, saturate<std::uint32_t>(std::round(w)), saturate<std::uint32_t>(std::round(h))};
}

bool placement_on_screen(const WindowGeometry& p, std::span<const Monitor> monitors) {
    for (const Monitor& m : monitors) {
        // A 320 wide window at x 100, y 50 on a monitor of scale 1.5 gives the point 100 + 240, 50
        // + 39. The sums are 64-bit because x plus a saturated offset can exceed 32 bits.
        const std::int64_t px = std::int64_t{p.x} + saturate<std::int32_t>(std::trunc(p.width * m.scale / 2));
        const std::int64_t py = std::int64_t{p.y} + saturate<std::int32_t>(std::trunc(26 * m.scale));
        // Right and bottom edges are exclusive, so a point on the seam of two adjoining monitors
        // belongs to just one of them.
        if (m.left <= px && px < std::int64_t{m.left} + m.width && m.top <= py && py < std::int64_t{m.top} + m.height)
            return true;
    }
    return false;
}

std::optional<WindowGeometry> parse_geometry(std::string_view text) {
    const std::optional<nlohmann::json> parsed = parse_strict_json(text);
    if (!parsed) return std::nullopt;
    const nlohmann::json& doc = *parsed;
    const nlohmann::json *x, *y, *w, *h;
    if (doc.is_object()) {
        // Indexing a const json object with a missing key is undefined, so all four are checked
        // before any is read.
        for (const char* key : {"x", "y", "width", "height"})
            if (!doc.contains(key)) return std::nullopt;
        x = &doc["x"], y = &doc["y"], w = &doc["width"], h = &doc["height"];
    } else if (doc.is_array() && doc.size() == 4) {
        x = &doc[0], y = &doc[1], w = &doc[2], h = &doc[3];
    } else {
        return std::nullopt;
    }
    const auto px = fitting<std::int32_t>(*x);
    const auto py = fitting<std::int32_t>(*y);
    const auto pw = fitting<std::uint32_t>(*w);
    const auto ph = fitting<std::uint32_t>(*h);
    // One unfit value rejects the whole placement; a width or height of 0 passes.
    if (!px || !py || !pw || !ph) return std::nullopt;
    return WindowGeometry{*px, *py, *pw, *ph};
}

WindowSize overlay_size(const ViewOptions& options) {
    const WindowSize base = options.horizontal ? WindowSize{560, 150} : WindowSize{320, 480};
    // Multiplied before the integer division: 320 at size 125 gives 400, while dividing first
    // would give 3 * 125 = 375.
    return {base.width * options.size / 100, base.height * options.size / 100};
}

WindowSize layout_size(const ViewOptions& options) {
    const auto remembered = options.window_sizes.find(layout_name(options));
    return remembered != options.window_sizes.end() ? remembered->second : overlay_size(options);
}

WindowSize start_size(const std::optional<WindowGeometry>& saved, const ViewOptions& options) {
    if (saved) return {saved->width, saved->height};
    return layout_size(options);
}

LayoutChange change_layout(const ViewOptions& from, const ViewOptions& to, std::optional<WindowSize> size_in_from) {
    LayoutChange change{to, std::nullopt};
    if (from.horizontal == to.horizontal && from.size == to.size) return change;
    if (size_in_from) {
        // Stored under the layout being left and kept within 1..max_window_side, so a width of 0
        // is remembered as 1.
        const WindowSize kept{std::clamp<std::uint32_t>(size_in_from->width, 1, max_window_side),
                              std::clamp<std::uint32_t>(size_in_from->height, 1, max_window_side)};
        change.options.window_sizes.insert_or_assign(layout_name(from), kept);
    }
    // Looks in change.options, not in to, so the size just stored is in the map searched. Set even
    // when size_in_from is empty.
    change.resize_to = layout_size(change.options);
    return change;
}

Area fit_onto_screens(const Area& window, std::span<const Area> areas) {
    // Widened so no sum of two coordinates overflows.
    struct Box {
        std::int64_t left, top, right, bottom;
    };
    const auto box = [](const Area& a) {
        return Box{a.x, a.y, std::int64_t{a.x} + std::max(a.width, 0), std::int64_t{a.y} + std::max(a.height, 0)};
    };
    const Box w = box(window);
    const Area* best = nullptr;
    std::int64_t best_overlap = -1;
    double best_distance = 0;
    for (const Area& area : areas) {
        const Box a = box(area);
        // An empty area can't be chosen, so best->width and best->height are above 0 and valid as
        // upper bounds for the clamps below.
        if (a.left >= a.right || a.top >= a.bottom) continue;
        if (a.left <= w.left && w.right <= a.right && a.top <= w.top && w.bottom <= a.bottom) return window;
        const std::int64_t overlap_w = std::min(w.right, a.right) - std::max(w.left, a.left);
        const std::int64_t overlap_h = std::min(w.bottom, a.bottom) - std::max(w.top, a.top);
        // Both sides must be positive: two negative ones would multiply to a positive overlap.
        const std::int64_t overlap = overlap_w > 0 && overlap_h > 0 ? overlap_w * overlap_h : 0;
        const std::int64_t dx = std::max({a.left - w.right, w.left - a.right, std::int64_t{0}});
        const std::int64_t dy = std::max({a.top - w.bottom, w.top - a.bottom, std::int64_t{0}});
        const double distance = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
        // More overlap wins, and distance counts only while neither area overlaps the window. On a
        // tie the earlier area stays.
        const bool better = best == nullptr || overlap > best_overlap ||
                            (overlap == 0 && best_overlap == 0 && distance < best_distance);
        if (better) best = &area, best_overlap = overlap, best_distance = distance;
    }
    if (best == nullptr) return window;
    Area fitted = window;
    fitted.width = std::clamp(window.width, 0, best->width);
    fitted.height = std::clamp(window.height, 0, best->height);
    const auto place = [](std::int32_t at, std::int32_t size, std::int32_t start, std::int32_t length) {
        // size is at most length by now, so last is not below start, as std::clamp requires. A 320
        // wide window at 1800 on an area spanning 0..1920 has last 1600 and moves there.
        const std::int64_t last = std::int64_t{start} + length - size;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, start, last));
    };
    fitted.x = place(window.x, fitted.width, best->x, best->width);
    fitted.y = place(window.y, fitted.height, best->y, best->height);
    return fitted;
}

std::string format_geometry(const WindowGeometry& p) {
    // ordered_json keeps the keys in insertion order; plain json would sort them and put height
    // first.
    nlohmann::ordered_json doc;
    doc["x"] = p.x;
    doc["y"] = p.y;
    doc["width"] = p.width;
    doc["height"] = p.height;
    return doc.dump(2);
}

base::Status save_geometry_file(const base::ConfigDir& dir, const WindowGeometry& placement) {
    // The check is parse_geometry itself, so a file counts as usable exactly when it can be read
    // back as a placement.
    static const JsonFileRules rules{geometry_file_name,
                                     [](std::string_view text) { return parse_geometry(text).has_value(); },
                                     "parlo_lib::windows"};
    return save_file_text(dir, rules, format_geometry(placement));
}

}  // namespace parlo::storage
