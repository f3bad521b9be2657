#pragma once
// Where the rows lie along the overlay's list: each row takes its extent
// (1 for a whole row, less while it collapses, 0 once gone quiet) times the
// row's length, plus a fixed gap after every row. Kept as running sums, so
// a change of one row and the question of which rows a stretch of the list
// shows cost the logarithm of the rows, not their number. Extents are kept
// in steps of 1/65536, so the sums stay exact however often rows change.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace parlo::ui::views {

class RowSpans {
public:
    // `length`: a whole row's length along the list; `gap`: after each row.
    void assign(std::vector<double> extents, double length, double gap);
    void set(std::size_t row, double extent);
    std::size_t size() const { return extents_.size(); }
    double extent(std::size_t row) const { return double(extents_[row]) / unit; }
    // Where a row starts, from the start of the first one; `start(size())`
    // is where the rows end, the last gap included.
    double start(std::size_t row) const;
    // The rows that reach into [from, to): first and one past the last.
    // Collapsed rows (extent 0) inside take no room there.
    std::pair<std::size_t, std::size_t> within(double from, double to) const;
    // The first row from `row` on that takes room (size() when none does),
    // so a stretch is walked without its collapsed rows.
    std::size_t next_open(std::size_t row) const;

private:
    static constexpr double unit = 65536;
    static std::int64_t steps(double extent);
    std::int64_t sum_before(std::size_t row) const;  // of the extents of the rows before
    // The number of rows whose ends lie at or before `at`.
    std::size_t ended_by(double at) const;

    // Fenwick trees of the extents and of the rows that take room.
    std::vector<std::int64_t> extents_, tree_, open_;
    double length_ = 1, gap_ = 0;
};

}  // namespace parlo::ui::views
