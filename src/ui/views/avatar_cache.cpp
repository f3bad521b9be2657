/*
 * Keeps pictures in a list ordered by last use, with an index of iterators into it and a running
 * byte total. The three must change together.
 */
#include "ui/views/avatar_cache.hpp"

namespace parlo::ui::views {

std::size_t AvatarPicture::bytes() const {
    std::size_t n = 0;
    for (const QImage& f : frames) n += std::size_t(f.sizeInBytes());
    return n;
}

// With delays 100, 50 and 100, 370 ms wraps to 120, passes the first frame and lands 20 ms into
// frame 1.
qsizetype AvatarPicture::frame_index(std::int64_t ms) const {
    if (frames.size() < 2) return 0;
    std::int64_t total = 0;
    for (int d : delays_ms) total += d;
    if (total <= 0) return 0;
    std::int64_t at = ms % total;
    for (qsizetype i = 0; i < delays_ms.size(); ++i) {
        if (at < delays_ms[i]) return i;
        at -= delays_ms[i];
    }
    return frames.size() - 1;
}

// Needs at least one frame; put refuses pictures without any.
const QImage& AvatarPicture::frame_at(std::int64_t ms) const { return frames[frame_index(ms)]; }

void AvatarCache::put(const QString& address, AvatarPicture picture) {
    if (const auto found = index_.find(address); found != index_.end()) {
        bytes_ -= found->second->picture.bytes();
        entries_.erase(found->second);
        index_.erase(found);
    }
    const std::size_t size = picture.bytes();
    // Checked after the old entry is gone, so a refused replacement also removes what was stored.
    if (size > max_bytes_ || max_count_ == 0 || picture.frames.isEmpty()) return;
    entries_.push_front({address, std::move(picture)});
    index_.emplace(address, entries_.begin());
    bytes_ += size;
    while (entries_.size() > max_count_ || bytes_ > max_bytes_) drop_oldest();
}

const AvatarPicture* AvatarCache::get(const QString& address) {
    const auto found = index_.find(address);
    if (found == index_.end()) return nullptr;
    // Splicing moves the node without invalidating its iterator, so the index stays right.
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->picture;
}

void AvatarCache::drop_oldest() {
    const Entry& last = entries_.back();
    bytes_ -= last.picture.bytes();
    // The address lives in the entry, so the index is cleared before the pop.
    index_.erase(last.address);
    entries_.pop_back();
}

}  // namespace parlo::ui::views
