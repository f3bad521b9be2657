#include "ui/views/avatar_cache.hpp"

namespace parlo::ui::views {

void AvatarCache::put(const QString& address, QImage image) {
    if (const auto found = index_.find(address); found != index_.end()) {
        bytes_ -= std::size_t(found->second->image.sizeInBytes());
        entries_.erase(found->second);
        index_.erase(found);
    }
    const auto size = std::size_t(image.sizeInBytes());
    if (size > max_bytes_ || max_count_ == 0) return;
    entries_.push_front({address, std::move(image)});
    index_.emplace(address, entries_.begin());
    bytes_ += size;
    while (entries_.size() > max_count_ || bytes_ > max_bytes_) drop_oldest();
}

const QImage* AvatarCache::get(const QString& address) {
    const auto found = index_.find(address);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->image;
}

void AvatarCache::drop_oldest() {
    const Entry& last = entries_.back();
    bytes_ -= std::size_t(last.image.sizeInBytes());
    index_.erase(last.address);
    entries_.pop_back();
}

}  // namespace parlo::ui::views
