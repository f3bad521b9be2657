// overlay-window.json as a damaged or hostile file may hold it. A placement
// that was read is written back as text that reads to the same placement, and
// the on-screen test takes it with any monitor layout.
#include <array>

#include "fuzz_input.hpp"
#include "storage/overlay_geometry.hpp"

using parlo::fuzz::require;
namespace storage = parlo::storage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = parlo::fuzz::as_text(data, size);
    const std::optional<storage::WindowGeometry> parsed = storage::parse_geometry(text);
    if (!parsed) return 0;
    const std::string written = storage::format_geometry(*parsed);
    require(storage::parse_geometry(written) == parsed, "the written placement reads back differently");

    const std::array<storage::Monitor, 3> monitors{storage::Monitor{0, 0, 1920, 1080, 1.0},
                                             storage::Monitor{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 2.5},
                                             storage::Monitor{2147483000, 2147483000, 647, 647, 0.0}};
    (void)storage::placement_on_screen(*parsed, monitors);
    return 0;
}
