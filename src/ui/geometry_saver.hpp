#pragma once
// The debounced save of the overlay's placement. Moves and resizes only
// record the newest placement; the first one after a save schedules one write
// 750 ms later, which takes whatever is newest then and writes it unless it
// equals what the file already holds. A change of layout gives the saved
// placement the layout's size, where it stands.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "base/error.hpp"
#include "storage/overlay_geometry.hpp"

namespace parlo::ui {

inline constexpr std::chrono::milliseconds geometry_save_delay{750};

class GeometrySaver {
public:
    // Runs `task` once after `delay`, off the main thread.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
    // Replaces the file with this placement.
    using Writer = std::function<base::Status(const storage::WindowGeometry&)>;

    GeometrySaver(Scheduler schedule, Writer write);

    // The placement the file holds at start (none: no usable one).
    void set_saved(std::optional<storage::WindowGeometry> placement);

    // The window moved or was resized and now has this placement.
    void placement_changed(const storage::WindowGeometry& placement);

    // The overlay took the size of another layout: the placement waiting to
    // be saved, else the saved one, is saved again with that size (nothing
    // when there is neither).
    void layout_resized(storage::WindowSize size);

    // Quit: the placement waiting for its turn is written now.
    void flush() { save_pending(); }

private:
    void save_pending();

    Scheduler schedule_;
    Writer write_;
    std::mutex pending_mutex_;
    std::optional<storage::WindowGeometry> pending_;
    std::mutex saved_mutex_;
    std::optional<storage::WindowGeometry> saved_;
};

}  // namespace parlo::ui
