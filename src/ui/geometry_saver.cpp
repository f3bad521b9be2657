/*
 * Collects placements in pending_ and writes them from a delayed task, with saved_ as the memory
 * of what the file holds. Each has its own mutex and the two are never held together, so a slow
 * write does not hold up placement_changed.
 */
#include "ui/geometry_saver.hpp"

#include "logging/log.hpp"

namespace parlo::ui {

GeometrySaver::GeometrySaver(Scheduler schedule, Writer write)
    : schedule_(std::move(schedule)), write_(std::move(write)) {}

void GeometrySaver::set_saved(std::optional<storage::WindowGeometry> placement) {
    std::lock_guard lock(saved_mutex_);
    saved_ = placement;
}

void GeometrySaver::placement_changed(const storage::WindowGeometry& placement) {
    bool was_empty;
    {
        std::lock_guard lock(pending_mutex_);
        was_empty = !pending_.has_value();
        pending_ = placement;
    }
    // Only the change that fills pending_ schedules a task; later ones ride along. The task keeps
    // `this`, so the saver must outlive it.
    if (was_empty) schedule_(geometry_save_delay, [this] { save_pending(); });
}

void GeometrySaver::layout_resized(storage::WindowSize size) {
    std::optional<storage::WindowGeometry> placement;
    {
        std::lock_guard lock(pending_mutex_);
        if (pending_) {
            pending_->width = size.width;
            pending_->height = size.height;
            return;
        }
    }
    {
        std::lock_guard lock(saved_mutex_);
        placement = saved_;
    }
    if (!placement) return;
    placement->width = size.width;
    placement->height = size.height;
    placement_changed(*placement);
}

void GeometrySaver::save_pending() {
    std::optional<storage::WindowGeometry> placement;
    {
        std::lock_guard lock(pending_mutex_);
        placement.swap(pending_);
    }
    if (!placement) return;
    std::lock_guard lock(saved_mutex_);
    if (saved_ == placement) return;
    if (base::Status written = write_(*placement); !written) {
        PARLO_WARN("parlo_lib::windows", "could not save the overlay position: " + written.error().chain());
        // saved_ keeps its old value, so the same placement is tried again when it is next
        // reported.
        return;
    }
    saved_ = placement;
}

}  // namespace parlo::ui
