#include "ui/views/row_spans.hpp"

#include <algorithm>
#include <cmath>

namespace parlo::ui::views {

std::int64_t RowSpans::steps(double extent) { return std::llround(extent * unit); }

namespace {

std::size_t low_bit(std::size_t i) { return i & (~i + 1); }

// A Fenwick tree of `values` built in one pass: each node hands its sum on to its parent.
std::vector<std::int64_t> fenwick(std::vector<std::int64_t> values) {
    for (std::size_t i = 1; i <= values.size(); ++i)
        if (const std::size_t parent = i + low_bit(i); parent <= values.size()) values[parent - 1] += values[i - 1];
    return values;
}

void add(std::vector<std::int64_t>& tree, std::size_t row, std::int64_t delta) {
    for (std::size_t i = row + 1; i <= tree.size(); i += low_bit(i)) tree[i - 1] += delta;
}

}  // namespace

void RowSpans::assign(std::vector<double> extents, double length, double gap) {
    extents_.resize(extents.size());
    for (std::size_t i = 0; i < extents.size(); ++i) extents_[i] = steps(extents[i]);
    length_ = length;
    gap_ = gap;
    tree_ = fenwick(extents_);
    std::vector<std::int64_t> open(extents_.size());
    for (std::size_t i = 0; i < open.size(); ++i) open[i] = extents_[i] > 0 ? 1 : 0;
    open_ = fenwick(std::move(open));
}

void RowSpans::set(std::size_t row, double extent) {
    const std::int64_t delta = steps(extent) - extents_[row];
    if (delta == 0) return;
    const bool was_open = extents_[row] > 0;
    extents_[row] += delta;
    add(tree_, row, delta);
    if (was_open != (extents_[row] > 0)) add(open_, row, was_open ? -1 : 1);
}

std::size_t RowSpans::next_open(std::size_t row) const {
    // The rows that take room before `row`, then a walk down the tree to
    // the one after them.
    std::int64_t before = 0;
    for (std::size_t i = std::min(row, open_.size()); i > 0; i -= low_bit(i)) before += open_[i - 1];
    std::size_t at = 0;
    std::size_t step = 1;
    while (step * 2 <= open_.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (at + step <= open_.size() && open_[at + step - 1] <= before) {
            at += step;
            before -= open_[at - 1];
        }
    return at;  // rows [0, at) hold no more than the count before `row`
}

std::int64_t RowSpans::sum_before(std::size_t row) const {
    std::int64_t sum = 0;
    for (std::size_t i = row; i > 0; i -= low_bit(i)) sum += tree_[i - 1];
    return sum;
}

double RowSpans::start(std::size_t row) const { return double(sum_before(row)) / unit * length_ + double(row) * gap_; }

std::size_t RowSpans::ended_by(double at) const {
    // The end of row k (its gap left out) only grows with k: a binary search.
    std::size_t low = 0, high = extents_.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const double end = start(mid) + extent(mid) * length_;
        if (end <= at) low = mid + 1;
        else high = mid;
    }
    return low;
}

std::pair<std::size_t, std::size_t> RowSpans::within(double from, double to) const {
    const std::size_t first = ended_by(from);
    // Rows start in order too: the first that starts at or after `to` ends the stretch.
    std::size_t low = first, high = extents_.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (start(mid) < to) low = mid + 1;
        else high = mid;
    }
    return {first, low};
}

}  // namespace parlo::ui::views
